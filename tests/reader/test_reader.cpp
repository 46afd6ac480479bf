// The reader of the dialect: what each block makes the machine do, the
// header, subroutine runs, units, feeding by pieces, and the refusals.
#include "diagnostics/report.h"
#include "reader/checks.h"
#include "reader/reader.h"
#include "readback/summary.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

using namespace vendra;

namespace {

// A finding's line as the commands print it.
std::string warning_line(const std::string &file, const reader::finding &f)
{
    return "warning: " + diagnostics::placed({file, f.at.line, 0, f.element}, f.what);
}

using support::slurp;

// A body between a G03 end and the trailer, lines joined with CR LF.
std::string program_of(const std::vector<std::string> &lines)
{
    std::string t;
    for (const std::string &l : lines)
        t += l + "\r\n";
    return t;
}

reader::program read_ok(const std::string &text, reader::units u = reader::units::mm)
{
    reader::program p;
    reader::error e;
    reader::options o;
    o.unit = u;
    EXPECT_TRUE(reader::read_program(text, p, e, o)) << reader::describe("test.nc", e);
    return p;
}

struct point {
    double x, y;
};

std::vector<point> hit_points(const reader::program &p)
{
    std::vector<point> v;
    for (const reader::hit &h : p.hits)
        v.push_back({h.x, h.y});
    return v;
}

void expect_points(const std::vector<point> &got, const std::vector<point> &want, const std::string &what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " hit " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " hit " << i;
    }
}

// ---- cycles ----

struct cycle_case {
    const char *name;
    const char *block;
    std::vector<point> hits;
};

TEST(ReaderCycles, EachCycleBlockPunchesWhereTheControlPutsItsHits)
{
    const double r3 = std::sqrt(3.0);
    const cycle_case cases[] = {
        {"single hit", "N1 G02 X10 Y20 T1 F20", {{10, 20}}},
        {"row along -Y", "N1 G71 X0 Y0 I5 A-90 H3 T2 F20", {{0, 0}, {0, -5}, {0, -10}}},
        {"bolt circle from 0 with a negative pitch",
         "N1 G72 X10 Y10 R2 A0 B-90 H3 T2 F20",
         {{12, 10}, {10, 8}, {8, 10}}},
        {"bolt circle from 30", "N1 G72 X0 Y0 R2 A30 B120 H2 T2 F20", {{r3, 1}, {-r3, 1}}},
        {"grid along the axes (no A)",
         "N1 G73 X100 Y100 I-10 J5 H2 K2 T4 F25",
         {{100, 100}, {90, 100}, {100, 105}, {90, 105}}},
        {"grid turned by A, J to the left of I",
         "N1 G73 X0 Y0 I10 J5 A90 H2 K2 T4 F25",
         {{0, 0}, {0, 10}, {-5, 0}, {-5, 10}}},
        {"grid of no hits", "N1 G73 X0 Y0 I10 J5 H0 K4 T4 F25", {}},
        {"hit with its hit off is no hit", "N1 G01 X10 Y20 T1 F20", {}},
    };
    for (const cycle_case &c : cases) {
        reader::program p = read_ok(program_of({c.block, "%"}));
        expect_points(hit_points(p), c.hits, c.name);
    }
}

// Every number is the double nearest its text, to the last bit, however
// many digits it has and wherever its point stands.
TEST(ReaderNumbers, ReadToTheNearestDouble)
{
    const char *texts[] = {"0",
                           "-0",
                           "0.05",
                           "450.54",
                           "0007.50",
                           "-1234.567",
                           "0.1",
                           "999999999.999",
                           "123456789012345",
                           "1234567890123456",
                           "1.23456789012345",
                           "0.000000000000001",
                           "12345.6789012345678",
                           "-0.00001"};
    for (const char *t : texts) {
        std::string x(t);
        reader::program p = read_ok(program_of({"N1 G02 X" + x + " Y1 T1 F20", "%"}));
        ASSERT_EQ(p.hits.size(), 1u) << t;
        double want = 0;
        std::from_chars(x.data(), x.data() + x.size(), want);
        EXPECT_EQ(std::memcmp(&p.hits[0].x, &want, sizeof want), 0) << t << ": " << p.hits[0].x;
    }
}

TEST(ReaderCycles, HitsCarryToolIndexAngleBlockAndLine)
{
    reader::program p =
        read_ok(program_of({"O5", "N10 G02 X1 Y2 T7 F20 C90", "N20 G71 X0 Y0 I5 A0 H2 T3 F20 M1", "%"}));
    ASSERT_EQ(p.hits.size(), 3u);
    EXPECT_EQ(p.hits[0].station, 7);
    EXPECT_TRUE(p.hits[0].indexed);
    EXPECT_DOUBLE_EQ(p.hits[0].angle, 90);
    EXPECT_EQ(p.hits[0].at.block, 10);
    EXPECT_EQ(p.hits[0].at.line, 2);
    EXPECT_EQ(p.hits[2].station, 3);
    EXPECT_FALSE(p.hits[2].indexed) << "M1 alone names an indexed tool, not an angle";
    EXPECT_EQ(p.hits[2].at.line, 3);
    EXPECT_LT(p.hits[0].order, p.hits[1].order);
}

TEST(ReaderCycles, RoundingOfTheWordsBoundsEveryHit)
{
    // A row's far hits carry the rounding of its pitch and of its direction.
    reader::program p = read_ok(program_of({"N1 G71 X0 Y0 I40 A0 H21 T1 F20", "%"}));
    ASSERT_EQ(p.hits.size(), 21u);
    EXPECT_NEAR(p.hits[0].tolerance, 0.005, 1e-6);
    EXPECT_GT(p.hits[20].tolerance, 20 * 0.005 + 800 * 0.005 * 0.017453292519943295 - 1e-6);
    reader::program inch = read_ok(program_of({"N1 G02 X1 Y1 T1 F20", "%"}), reader::units::inch);
    EXPECT_NEAR(inch.hits[0].tolerance, 0.0005 * 25.4, 1e-6);
}

// ---- nibbling ----

struct path_case {
    const char *name;
    const char *block;
    reader::path_kind kind;
    bool qu;
    point start, end;
    double sweep, length;
};

TEST(ReaderPaths, EachNibblingBlockGivesItsPath)
{
    const double pi = 3.14159265358979323846;
    const path_case cases[] = {
        {"plain line",
         "N1 G80 X0 Y0 P0 L50 A53.13 S2 T4 F20",
         reader::path_kind::line,
         false,
         {0, 0},
         {50 * std::cos(53.13 * pi / 180), 50 * std::sin(53.13 * pi / 180)},
         0,
         50},
        {"Q/U line",
         "N1 G161 X10 Y0 I1.5 J0 P0 L20 A180 H0 T20 F2 M0 K3",
         reader::path_kind::line,
         true,
         {10, 0},
         {-10, 0},
         0,
         20},
        {"counter-clockwise arc",
         "N1 G81 X0 Y0 P0 R10 A0 B90 S1 T4 F20",
         reader::path_kind::arc,
         false,
         {10, 0},
         {0, 10},
         90,
         10 * pi / 2},
        {"clockwise arc: the long way from A to B",
         "N1 G81 X0 Y0 P0 R-10 A0 B90 S1 T4 F20",
         reader::path_kind::arc,
         false,
         {10, 0},
         {0, 10},
         -270,
         10 * 3 * pi / 2},
        {"clockwise circle",
         "N1 G162 X5 Y5 I1.5 J0 P0 R-5 A270 B270 H0 T20 F2 M0 K3",
         reader::path_kind::circle,
         true,
         {5, 0},
         {5, 0},
         -360,
         10 * pi},
        {"counter-clockwise circle with A -90 and B 270",
         "N1 G81 X0 Y0 P0 R1 A-90 B270 S1 T4 F20",
         reader::path_kind::circle,
         false,
         {0, -1},
         {0, -1},
         360,
         2 * pi},
    };
    for (const path_case &c : cases) {
        reader::program p = read_ok(program_of({c.block, "%"}));
        ASSERT_EQ(p.paths.size(), 1u) << c.name;
        const reader::path &q = p.paths[0];
        EXPECT_EQ(q.kind, c.kind) << c.name;
        EXPECT_EQ(q.qu, c.qu) << c.name;
        EXPECT_NEAR(q.x0, c.start.x, 1e-9) << c.name;
        EXPECT_NEAR(q.y0, c.start.y, 1e-9) << c.name;
        EXPECT_NEAR(q.x1, c.end.x, 1e-9) << c.name;
        EXPECT_NEAR(q.y1, c.end.y, 1e-9) << c.name;
        EXPECT_NEAR(q.sweep, c.sweep, 1e-9) << c.name;
        EXPECT_NEAR(q.length, c.length, 1e-9) << c.name;
        EXPECT_TRUE(p.hits.empty()) << c.name;
    }
}

// ---- subroutines ----

TEST(ReaderSubroutines, RunsRepeatTheRelativeBlocksAtEveryRunPoint)
{
    std::string text = program_of({
        "N1 G83 X100 Y100 I0 J0 D0 H1 K1 V5 W6",
        "N2 G83 X300 Y100 I150 J0 D0 H3 K1 V5 W6",
        "N3 G83 X0 Y0 I0 J60 D0 H1 K2 V7 W7",
        "N4 G03",
        "N5 G02 X0 Y0 T6 F20",
        "N6 G02 X20 Y5 T6 F20",
        "N7 G02 X1 Y1 T6 F20",
        "%",
    });
    reader::program p = read_ok(text);
    expect_points(hit_points(p),
                  {{100, 100},
                   {120, 105},
                   {300, 100},
                   {320, 105},
                   {450, 100},
                   {470, 105},
                   {600, 100},
                   {620, 105},
                   {1, 1},
                   {1, 61}},
                  "runs");
    ASSERT_EQ(p.calls.size(), 3u);
    ASSERT_EQ(p.subroutines.size(), 2u);
    EXPECT_EQ(p.calls[1].subroutine, 0);
    EXPECT_EQ(p.calls[2].subroutine, 1);
    EXPECT_EQ(p.hits[4].from.call, 1);
    EXPECT_EQ(p.hits[4].from.run, 1);
    EXPECT_EQ(p.hits[4].at.block, 5);
    EXPECT_TRUE(p.has_end);
    // Each increment adds its own rounding.
    EXPECT_GT(p.hits[1].tolerance, p.hits[0].tolerance);
}

TEST(ReaderSubroutines, CallsInsideSubroutinesRunFromTheirOwnPoint)
{
    std::string text = program_of({
        "N1 G83 X100 Y0 I0 J0 D0 H1 K1 V4 W5",
        "N2 G02 X1 Y1 T1 F20",
        "N3 G99",
        "N4 G83 X10 Y0 I0 J0 D0 H1 K1 V6 W6",
        "N5 G02 X5 Y0 T1 F20",   // relative to the nested call's point
        "N6 G02 X0 Y3 T1 F20",
        "%",
    });
    reader::program p = read_ok(text);
    // Machine order: the call's runs, then the hit after it.
    std::vector<reader::hit> in_order = p.hits;
    std::sort(in_order.begin(), in_order.end(), [](const reader::hit &a, const reader::hit &b) {
        return a.order != b.order ? a.order < b.order : a.from.step < b.from.step;
    });
    std::vector<point> got;
    for (const reader::hit &h : in_order)
        got.push_back({h.x, h.y});
    expect_points(got, {{110, 3}, {115, 0}, {1, 1}}, "nested");
}

TEST(ReaderSubroutines, AToolChangeIsATWordForAnotherToolThanThePunchHolds)
{
    // Wherever the block stands: in the main program, in a run, in a nested
    // run, and in the main program after a call, whose runs come first.
    struct {
        const char *what;
        std::vector<std::string> lines;
        std::size_t changes;
    } cases[] = {
        {"one tool, a subroutine run 3 x 2 times",
         {"N1 G02 X1 Y1 T1 F20", "N2 G83 X10 Y10 I50 J50 D0 H3 K2 V4 W5", "N3 G03", "N4 G02 X0 Y0 T1 F20",
          "N5 G02 X5 Y0 T1 F20", "%"},
         1},
        {"the call first, one tool",
         {"N1 G83 X10 Y10 I50 J0 D0 H3 K1 V4 W4", "N2 G02 X1 Y1 T1 F20", "N3 G03", "N4 G02 X0 Y0 T1 F20", "%"},
         1},
        {"the main program goes on with the tool the runs left",
         {"N1 G02 X1 Y1 T6 F20", "N2 G83 X10 Y10 I0 J0 D0 H1 K1 V5 W5", "N3 G02 X2 Y2 T15 F20", "N4 G03",
          "N5 G02 X0 Y0 T15 F20", "%"},
         2},
        {"and back",
         {"N1 G02 X1 Y1 T6 F20", "N2 G83 X10 Y10 I0 J0 D0 H1 K1 V5 W5", "N3 G02 X2 Y2 T6 F20", "N4 G03",
          "N5 G02 X0 Y0 T15 F20", "%"},
         3},
        {"each run changes twice",
         {"N1 G83 X10 Y10 I50 J0 D0 H2 K1 V3 W4", "N2 G03", "N3 G02 X0 Y0 T1 F20", "N4 G02 X5 Y0 T2 F20", "%"},
         4},
        {"a nested run",
         {"N1 G02 X1 Y1 T1 F20", "N2 G83 X10 Y0 I0 J0 D0 H2 K1 V4 W5", "N3 G99", "N4 G83 X10 Y0 I0 J0 D0 H1 K1 V6 W6",
          "N5 G02 X5 Y0 T1 F20", "N6 G02 X0 Y3 T2 F20", "%"},
         5},
    };
    for (const auto &c : cases) {
        reader::program p = read_ok(program_of(c.lines));
        EXPECT_EQ(readback::summarize(p).tool_changes, c.changes) << c.what;
    }
    // The example's own rule: T6, then T15 in the runs of N4, then T6 again
    // in those of N6; its load block's T6 is the tool in the punch.
    EXPECT_EQ(
        readback::summarize(read_ok(slurp(std::string(VENDRA_SOURCE_DIR) + "/examples/subroutines.nc"))).tool_changes,
        3u);
}

TEST(ReaderSubroutines, WithoutAnEndTheControlRunsTheSubroutinesInOrderToo)
{
    // No G03 or G99: the blocks after the body run as main program blocks.
    reader::program p = read_ok(program_of({"N1 G83 X100 Y100 I0 J0 D0 H1 K1 V2 W2", "N2 G02 X5 Y5 T1 F20", "%"}));
    EXPECT_FALSE(p.has_end);
    expect_points(hit_points(p), {{105, 105}, {5, 5}}, "the call's run, then the block after it");
    EXPECT_LT(p.hits[0].order, p.hits[1].order);
}

// The blocks after the first call are read again once the subroutines are
// known; those a call may run are kept as well, and the main program's own
// are dropped at its end, so that a call into them is refused by its line.
TEST(ReaderSubroutines, BlocksKeptForTheCallsAndBlocksAfterTheFirstCall)
{
    std::vector<reader::hit> hits;
    auto in_order = [&](const reader::program &p) {
        hits = p.hits;
        std::sort(hits.begin(), hits.end(), [](const reader::hit &a, const reader::hit &b) {
            return a.order != b.order ? a.order < b.order : a.from.step < b.from.step;
        });
        std::vector<point> got;
        for (const reader::hit &h : hits)
            got.push_back({h.x, h.y});
        return got;
    };
    // No end: N1 is kept before the first call, N4 and N5 both kept and
    // read again after it (in a run, a hit after the first is an increment).
    reader::program p = read_ok(program_of({
        "N1 G02 X1 Y1 T1 F20",
        "N2 G83 X100 Y0 I0 J0 D0 H1 K1 V1 W1",
        "N3 G83 X200 Y0 I0 J0 D0 H1 K1 V4 W5",
        "N4 G02 X2 Y2 T1 F20",
        "N5 G02 X3 Y3 T1 F20",
        "%",
    }));
    expect_points(in_order(p), {{1, 1}, {101, 1}, {202, 2}, {205, 5}, {2, 2}, {3, 3}}, "without an end");
    ASSERT_EQ(p.subroutines.size(), 2u);
    EXPECT_EQ(p.subroutines[0].first_block, 1);
    EXPECT_EQ(p.subroutines[0].last_line, 1);
    EXPECT_EQ(p.subroutines[1].first_block, 4);
    EXPECT_EQ(p.subroutines[1].last_block, 5);
    EXPECT_EQ(p.subroutines[1].first_line, 4);
    EXPECT_EQ(p.subroutines[1].last_line, 5);
    ASSERT_EQ(p.calls.size(), 2u);
    EXPECT_EQ(p.calls[1].subroutine, 1);
    EXPECT_EQ(p.calls[1].at.block, 3);
    EXPECT_EQ(hits[2].from.call, 1);

    // The end among the blocks after the first call: N1 was the main
    // program's, and the call at N3 that names it is refused with its line.
    const std::string into_main = program_of({
        "N1 G02 X1 Y1 T1 F20",
        "N2 G83 X100 Y0 I0 J0 D0 H1 K1 V5 W5",
        "N3 G83 X0 Y0 I0 J0 D0 H1 K1 V1 W1",
        "N4 G03",
        "N5 G02 X2 Y2 T1 F20",
        "%",
    });
    reader::error e;
    EXPECT_FALSE(reader::read_program(into_main, p, e));
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(e.text, "N3 G83 X0 Y0 I0 J0 D0 H1 K1 V1 W1");
    EXPECT_NE(e.what.find("which are no subroutine"), std::string::npos) << e.what;
    // Without that call the same text reads: the end's own call runs N5.
    std::string fine = into_main;
    fine.replace(fine.find("V1 W1"), 5, "V5 W5");
    p = read_ok(fine);
    expect_points(in_order(p), {{1, 1}, {102, 2}, {2, 2}}, "the end after the first call");
    EXPECT_TRUE(p.has_end);
}

// What a run does to the machine holds for the next run and for everything
// after the call, as on the press: a reposition, a flip or turn, the tool in
// place and its special functions.
TEST(ReaderSubroutines, ARunLeavesTheMachineAsItWasAtItsEnd)
{
    std::string text = program_of({
        "N1 G02 X10 Y10 T1 F20",
        "N2 G83 X100 Y100 I50 J0 D0 H2 K1 V10 W13",
        "N3 G02 X20 Y20 F20",   // no T word: the tool the runs left in place
        "N4 G83 X0 Y0 I0 J0 D0 H1 K1 V14 W15",
        "N5 G02 X30 Y30 T1 F20",
        "N6 G03",
        "N10 G97 V2",
        "N11 G02 X0 Y0 T2 F20",
        "N12 G01 X5 Y0 T2 F20",
        "N13 G10 X-100 F20",   // the clamps travel 100 in each run
        "N14 G05 Y600 T1 F20 M0 C0",
        "N15 G00",   // a flip or turn inside the run
        "%",
    });
    reader::program p = read_ok(text);
    std::vector<reader::hit> hits = p.hits;
    std::sort(hits.begin(), hits.end(), [](const reader::hit &a, const reader::hit &b) {
        return a.order != b.order ? a.order < b.order : a.from.step < b.from.step;
    });
    ASSERT_EQ(hits.size(), 5u);
    // The second run starts from the first run's reposition.
    EXPECT_DOUBLE_EQ(hits[1].shift_x, 0);
    EXPECT_DOUBLE_EQ(hits[2].shift_x, 100);
    EXPECT_DOUBLE_EQ(hits[2].x, 150);
    // After the call: the clamp travel of both runs, the runs' tool and the
    // A function they switched on.
    EXPECT_EQ(hits[3].at.block, 3);
    EXPECT_DOUBLE_EQ(hits[3].shift_x, 200);
    EXPECT_DOUBLE_EQ(hits[3].sheet_x(), 220);
    EXPECT_EQ(hits[3].station, 2);
    EXPECT_TRUE(hits[3].specials & reader::special_bit(reader::special::a));
    // After the second call's flip: a new side, the clamp travel from 0.
    EXPECT_EQ(hits[4].side, 1);
    EXPECT_DOUBLE_EQ(hits[4].shift_x, 0);
    int changes = 0;
    for (const reader::event &e : p.events)
        changes += e.kind == reader::event_kind::tool_change;
    EXPECT_EQ(changes, 3) << "T1, T2 in the first run only, T1 again at N5";
}

TEST(ReaderCycles, APunchingBlockWithoutATWordPunchesWithTheToolInPlace)
{
    // The T of any block puts its tool in place: a load block, a move or a
    // punching block.
    reader::program p = read_ok(program_of({
        "N1 G05 Y600 T4 F20 M0 C0",
        "N2 G00",
        "N3 G02 X10 Y10 F20",
        "N4 G01 X20 Y20 T6 F20",
        "N5 G71 X30 Y30 I5 A0 H2 F20",
        "N6 G80 X0 Y0 P0 L50 A0 S2 F20",
        "%",
    }));
    ASSERT_EQ(p.hits.size(), 3u);
    EXPECT_EQ(p.hits[0].station, 4);
    EXPECT_EQ(p.hits[1].station, 6);
    EXPECT_EQ(p.hits[2].station, 6);
    ASSERT_EQ(p.paths.size(), 1u);
    EXPECT_EQ(p.paths[0].station, 6);
    int changes = 0;
    for (const reader::event &e : p.events)
        changes += e.kind == reader::event_kind::tool_change;
    EXPECT_EQ(changes, 2) << "T4 at N3 and T6 at N5: tool changes are counted where a tool punches";
}

TEST(ReaderSubroutines, WhatTheOptionsSayIsNoSubroutineIsRefused)
{
    // Told that the main program ends first, or that there are no calls,
    // the reader keeps nothing before the end, or nothing at all.
    std::string run_on = program_of({"N1 G83 X100 Y100 I0 J0 D0 H1 K1 V2 W2", "N2 G02 X5 Y5 T1 F20", "%"});
    std::string ended = program_of({"N1 G83 X100 Y100 I0 J0 D0 H1 K1 V3 W3", "N2 G03", "N3 G02 X5 Y5 T1 F20", "%"});
    reader::options end_first, no_calls;
    end_first.expect_end = true;
    no_calls.no_calls = true;
    reader::program p;
    reader::error e;
    EXPECT_FALSE(reader::read_program(run_on, p, e, end_first));
    EXPECT_EQ(e.line, 1);
    EXPECT_TRUE(reader::read_program(ended, p, e, end_first)) << e.what;
    EXPECT_EQ(p.hits.size(), 1u);
    EXPECT_FALSE(reader::read_program(ended, p, e, no_calls));
    EXPECT_NE(e.what.find("no subroutine"), std::string::npos) << e.what;
}

TEST(ReaderSubroutines, AnEmptySubroutineRunsNothing)
{
    // The host names an empty subroutine by a last block before its first.
    reader::program p = read_ok(program_of({"N1 G83 X1 Y1 I0 J0 D0 H1 K1 V3 W2", "N2 G03", "%"}));
    EXPECT_TRUE(p.hits.empty());
    EXPECT_EQ(p.calls.size(), 1u);
    EXPECT_EQ(p.calls[0].subroutine, -1);
}

// ---- header, events, specials, units ----

TEST(ReaderProgram, HeaderAndToolTable)
{
    reader::program p = read_ok(slurp(VENDRA_SOURCE_DIR "/examples/bracket.nc"));
    EXPECT_TRUE(p.head.has_program_number);
    EXPECT_EQ(p.head.program_number, 1201);
    EXPECT_EQ(p.head.name, "BRACKET-A12");
    EXPECT_EQ(p.head.long_name, "BRACKET-A12");
    EXPECT_EQ(p.head.material, "DC01 1.5");
    ASSERT_TRUE(p.head.has_sheet);
    EXPECT_DOUBLE_EQ(p.head.sheet.size_x, 600);
    EXPECT_DOUBLE_EQ(p.head.sheet.thickness, 1.5);
    EXPECT_EQ(p.head.sheet.clamps, (std::vector<double>{150, 450}));
    ASSERT_EQ(p.tools.size(), 5u);
    const reader::tool_entry *t2 = p.find_tool(2);
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->shape, reader::tool_shape::rectangle);
    EXPECT_EQ(t2->k, 2);
    EXPECT_DOUBLE_EQ(t2->width(), 20);
    EXPECT_DOUBLE_EQ(t2->height(), 5);
    EXPECT_TRUE(t2->has_g);
    EXPECT_DOUBLE_EQ(t2->g, 90);
    EXPECT_EQ(p.find_tool(4)->qu, true);
    EXPECT_EQ(p.find_tool(15)->shape, reader::tool_shape::oblong);
    EXPECT_EQ(p.blocks, 32u);
    EXPECT_TRUE(p.has_trailer);
}

TEST(ReaderProgram, NamesCutShortLoseTheirClosingQuote)
{
    reader::program p =
        read_ok(program_of({"O1", "O\"ABCDEFGHIJKLMN", "OP\"A \"QUOTED\" NAME\"", "OM\"\"", "N1 G03", "%"}));
    EXPECT_EQ(p.head.name, "ABCDEFGHIJKLMN");
    EXPECT_EQ(p.head.long_name, "A \"QUOTED\" NAME");
    EXPECT_TRUE(p.head.has_material);
    EXPECT_EQ(p.head.material, "");
}

TEST(ReaderProgram, SheetEventsRepositionsAndSpecials)
{
    reader::program p = read_ok(slurp(VENDRA_SOURCE_DIR "/examples/flip_reposition.nc"));
    int stops = 0, changes = 0, repositions = 0, texts = 0;
    for (const reader::event &e : p.events) {
        stops += e.kind == reader::event_kind::program_stop;
        changes += e.kind == reader::event_kind::sheet_change;
        repositions += e.kind == reader::event_kind::reposition;
        if (e.kind == reader::event_kind::nc_text) {
            ++texts;
            EXPECT_EQ(e.text, "(LONG TRAY, FIRST SIDE)");
        }
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(changes, 2) << "a flip and a turn";
    EXPECT_EQ(repositions, 2);
    EXPECT_EQ(texts, 1);
    // The hit after the reposition by 1000 lies 1000 further along the sheet;
    // a sheet change starts the clamp travel afresh.
    const reader::hit &after = p.hits[22];
    EXPECT_EQ(after.at.block, 110);
    EXPECT_DOUBLE_EQ(after.shift_x, 1000);
    EXPECT_DOUBLE_EQ(after.sheet_x(), 2300);
    EXPECT_EQ(after.side, 0);
    EXPECT_EQ(p.hits[23].side, 1);
    EXPECT_DOUBLE_EQ(p.hits[23].shift_x, 0);
    EXPECT_EQ(p.hits[24].side, 2);
    // The A function (G97) is on at the first hit, off before the row.
    EXPECT_TRUE(p.hits[0].specials & reader::special_bit(reader::special::a));
    EXPECT_FALSE(p.hits[1].specials & reader::special_bit(reader::special::a));
    EXPECT_TRUE(p.hits[1].specials & reader::special_bit(reader::special::r));
    ASSERT_FALSE(p.specials.empty());
    EXPECT_EQ(p.specials[0].function, reader::special::a);
    EXPECT_EQ(p.specials[0].on.block, 20);
    EXPECT_EQ(p.specials[0].off.block, 50);
}

TEST(ReaderProgram, EveryHitAndPathCarriesTheFunctionsOnWithTheirValues)
{
    // bracket.nc: F (G30 H0 K0) for T1, R (G33 I1.5) for T2, A and B for
    // T3, Q/U for T4 from G130 on, with G132 before its first path.
    reader::program p = read_ok(slurp(VENDRA_SOURCE_DIR "/examples/bracket.nc"));
    auto functions_at = [&](int block) -> const reader::function_state & {
        for (const reader::hit &h : p.hits)
            if (h.at.block == block) return p.functions.at(h.functions);
        for (const reader::path &q : p.paths)
            if (q.at.block == block) return p.functions.at(q.functions);
        ADD_FAILURE() << "no hit or path at N" << block;
        return p.functions.at(0);
    };
    using reader::special;
    using reader::special_bit;
    const reader::function_state &f = functions_at(4);
    EXPECT_EQ(f.on, special_bit(special::f));
    EXPECT_EQ(f.code[0], 30);
    const reader::function_state &r = functions_at(10);
    EXPECT_EQ(r.on, special_bit(special::r));
    EXPECT_EQ(r.code[1], 33);
    EXPECT_DOUBLE_EQ(r.values[1][0], 1.5);
    const reader::function_state &ab = functions_at(15);
    EXPECT_EQ(ab.on, special_bit(special::a) | special_bit(special::b));
    EXPECT_DOUBLE_EQ(ab.values[2][0], 3);
    EXPECT_DOUBLE_EQ(ab.values[3][0], 2);
    const reader::function_state &qu = functions_at(21);
    EXPECT_EQ(qu.on, special_bit(special::qu));
    EXPECT_TRUE(qu.qu_started);
    EXPECT_DOUBLE_EQ(qu.qu_start_i, 2.5);
    EXPECT_EQ(&functions_at(22), &qu) << "one record for the same functions";
    EXPECT_EQ(functions_at(27).code[0], 140);
    EXPECT_EQ(p.functions[0], reader::function_state()) << "number 0 is all off";
    EXPECT_EQ(&functions_at(11), &r) << "R stays on for the hit after the row";
    // G131 ends Q/U and its start: a G132 is needed again.
    reader::program again = read_ok(program_of({"N1 G130 I1 J2 L3", "N2 G132 I4", "N3 G131", "N4 G130 I1 J2 L3",
                                                "N5 G161 X0 Y0 I4 J0 P0 L10 A0 H0 T1 F1 M0 K1", "N6 G03", "%"}));
    ASSERT_EQ(again.paths.size(), 1u);
    EXPECT_FALSE(again.functions.at(again.paths[0].functions).qu_started);
}

TEST(ReaderProgram, AFirstLoadBlockIsAFlipWhereTheProgramHasNoneOfItsOwn)
{
    // Variant 14030 writes no load block at the start: a G05 then G00 there
    // is a flip or turn; elsewhere it is the start's load block.
    std::string text = program_of({"N1 G05 Y50 T1 F60 M0 C0", "N2 G00", "N3 G02 X10 Y10 T1 F60", "N4 G03", "%"});
    auto changes = [](const reader::program &p) {
        int n = 0;
        for (const reader::event &e : p.events)
            n += e.kind == reader::event_kind::sheet_change;
        return n;
    };
    EXPECT_EQ(changes(read_ok(text)), 0);
    reader::program p;
    reader::error e;
    reader::options o;
    o.load_block_first = false;
    ASSERT_TRUE(reader::read_program(text, p, e, o)) << e.what;
    EXPECT_EQ(changes(p), 1);
    EXPECT_EQ(p.hits.at(0).side, 1);
}

TEST(ReaderProgram, InchProgramsReadInMillimetres)
{
    std::string text = slurp(VENDRA_SOURCE_DIR "/examples/inch_plate.nc");
    reader::program p = read_ok(text, reader::units::inch);
    ASSERT_FALSE(p.hits.empty());
    EXPECT_NEAR(p.hits[0].x, 25.4, 1e-9);
    EXPECT_NEAR(p.hits[1].x, 23 * 25.4, 1e-9);
    ASSERT_EQ(p.paths.size(), 2u);
    EXPECT_NEAR(p.paths[0].radius, 25.4, 1e-9);
}

TEST(ReaderUnits, TheTextTellsItsUnitsByWhatItCarries)
{
    struct {
        const char *name;
        std::vector<std::string> lines;
        reader::units unit;
        bool told;
        const char *because;   // part of it
    } cases[] = {
        {"three decimals",
         {"N1 G02 X1 Y1 T1 F20", "N2 G02 X19.685 Y1 T1 F20", "%"},
         reader::units::inch,
         true,
         "X19.685 on line 2 has three decimals"},
        {"a feed no axis makes in m/min",
         {"N1 G02 X1 Y1 T1 F600", "%"},
         reader::units::inch,
         true,
         "F600 on line 1 is faster than any feed in m/min"},
        {"a Q/U F word is no feed",
         {"N1 G161 X1 Y1 I1 J0 P0 L5 A0 H0 T1 F600 M0 K1", "%"},
         reader::units::mm,
         false,
         "as mm and as inch alike"},
        {"a sheet too small in mm",
         {"O7 X24 Y12 T0.05", "N1 G02 X1 Y1 T1 F20", "%"},
         reader::units::inch,
         true,
         "X24 on line 1: no sheet in mm is so small"},
        {"a sheet too large in inches",
         {"O7 X600 Y300 T1.5", "N1 G02 X1 Y1 T1 F20", "%"},
         reader::units::mm,
         true,
         "X600 on line 1: no sheet in inches is so large"},
        {"a punch too small in mm",
         {"T001 S1 K1 F1 A0.25 H1", "N1 G02 X1 Y1 T1 F20", "%"},
         reader::units::inch,
         true,
         "A0.25 on line 1: no punch in mm is so small"},
        {"a special tool's A is its number",
         {"T001 S1 K1 F19 A0.5 H1", "N1 G02 X1 Y1 T1 F20", "%"},
         reader::units::mm,
         false,
         "alike"},
        {"a position too far in inches",
         {"N1 G02 X575 Y25 T1 F60", "%"},
         reader::units::mm,
         true,
         "X575 on line 1 is farther than any position in inches"},
        {"nothing tells",
         {"N1 G02 X25 Y25 T1 F60", "%"},
         reader::units::mm,
         false,
         "every number reads as mm and as inch alike"},
        {"they disagree",
         {"O7 X24 Y12 T1", "N1 G02 X575 Y1 T1 F20", "%"},
         reader::units::mm,
         false,
         "X575 on line 2 is farther than any position in inches, but X24 on line 1: no sheet in mm is so small"},
        {"read as the control reads a hand-edited line",
         {"N1  G02 X1 Y1 T1  F600 (CHECK)", "%"},
         reader::units::inch,
         true,
         "F600"},
        {"after the trailer nothing counts",
         {"N1 G02 X1 Y1 T1 F20", "%", "N2 G02 X1.234 Y1 T1 F20"},
         reader::units::mm,
         false,
         "alike"},
    };
    for (const auto &c : cases) {
        reader::units_reading r = reader::read_units(program_of(c.lines));
        EXPECT_EQ(r.unit, c.unit) << c.name << ": " << r.because;
        EXPECT_EQ(r.told, c.told) << c.name << ": " << r.because;
        EXPECT_NE(r.because.find(c.because), std::string::npos) << c.name << ": " << r.because;
    }
    // Every example says its units.
    for (const char *name : {"bracket", "cover_14030", "flip_reposition", "grid_14020", "subroutines", "inch_plate"}) {
        reader::units_reading r = reader::read_units(slurp(std::string(VENDRA_SOURCE_DIR "/examples/") + name + ".nc"));
        EXPECT_TRUE(r.told) << name << ": " << r.because;
        EXPECT_EQ(r.unit, std::string(name) == "inch_plate" ? reader::units::inch : reader::units::mm) << name;
    }
}

// ---- lines edited by hand ----

struct edits_sink : reader::sink {
    std::vector<reader::hand_edit> edits;
    void on_hand_edit(const reader::hand_edit &e) override { edits.push_back(e); }
};

TEST(ReaderHandEdits, ALineEditedByHandReadsAsTheControlReadsIt)
{
    // Each line in place of its clean form in one program: the same hits,
    // and what the line holds told once.
    const std::vector<std::string> clean = {"O1201 X600 Y300 T1.5 A150 B450",
                                            "T001 S1 K1 F1 A10 H30",
                                            "N1 G02 X25 Y25 T1 F60",
                                            "N2 G71 X100 Y150 I18 A0 H6 T1 F60",
                                            "N3 G03",
                                            "%"};
    using E = reader::hand_edit;
    struct {
        const char *name;
        std::size_t line;   // of `clean`, from 0
        const char *edited;
        unsigned found;
        const char *comment;
    } cases[] = {
        {"two blanks", 2, "N1 G02  X25 Y25 T1 F60", E::extra_blanks, ""},
        {"two blanks after the number", 2, "N1  G02 X25 Y25 T1 F60", E::extra_blanks, ""},
        {"a tab", 2, "N1 G02\tX25 Y25 T1 F60", E::extra_blanks, ""},
        {"a tab, then a blank", 2, "N1 G02\t X25 Y25 T1 F60", E::extra_blanks, ""},
        {"a blank at the end", 2, "N1 G02 X25 Y25 T1 F60 ", E::extra_blanks, ""},
        {"blanks before the number", 2, "  N1 G02 X25 Y25 T1 F60", E::extra_blanks, ""},
        {"a comment at the end", 2, "N1 G02 X25 Y25 T1 F60 (CHECK)", E::comment, "(CHECK)"},
        {"a comment between words", 3, "N2 G71 X100 Y150 (ROW) I18 A0 H6 T1 F60", E::comment, "(ROW)"},
        {"a comment without blanks", 3, "N2 G71 X100 Y150(ROW)I18 A0 H6 T1 F60", E::comment, "(ROW)"},
        {"both", 3, "N2 G71  X100 Y150 I18 A0 H6 T1 F60 (ROW) (AGAIN)", E::extra_blanks | E::comment, "(ROW)"},
        {"a sheet line", 0, "O1201 X600  Y300 T1.5 A150 B450 (SHEET)", E::extra_blanks | E::comment, "(SHEET)"},
        {"a tool table line", 1, "T001 S1 K1\tF1 A10 H30 ", E::extra_blanks, ""},
        {"the trailer", 5, "% ", E::extra_blanks, ""},
    };
    reader::program want = read_ok(program_of(clean));
    for (const auto &c : cases) {
        std::vector<std::string> lines = clean;
        lines[c.line] = c.edited;
        edits_sink edits;
        reader::collector got;
        reader::tee both(edits, got);
        reader::reader r(both);
        ASSERT_TRUE(r.feed(program_of(lines)) && r.finish()) << c.name << ": " << r.failure().what;
        EXPECT_EQ(hit_points(got.result).size(), hit_points(want).size()) << c.name;
        expect_points(hit_points(got.result), hit_points(want), c.name);
        EXPECT_EQ(got.result.head.has_sheet, want.head.has_sheet) << c.name;
        EXPECT_EQ(got.result.head.sheet.clamps, want.head.sheet.clamps) << c.name;
        EXPECT_EQ(got.result.tools.size(), want.tools.size()) << c.name;
        ASSERT_EQ(edits.edits.size(), 1u) << c.name;
        EXPECT_EQ(edits.edits[0].found, c.found) << c.name;
        EXPECT_EQ(edits.edits[0].at.line, static_cast<int>(c.line) + 1) << c.name;
        EXPECT_EQ(edits.edits[0].comment_text, c.comment) << c.name;
    }
}

TEST(ReaderHandEdits, LinesOfNoBlockAndPassThroughText)
{
    // Empty lines and comment lines are skipped; a pass-through text is the
    // control's, blanks and parentheses and all.
    edits_sink edits;
    reader::collector got;
    reader::tee both(edits, got);
    reader::reader r(both);
    ASSERT_TRUE(r.feed(program_of({"(FIRST NEST)", "O7", "", "N1 G02 X1 Y1 T1 F20", "  ", "N2(LONG  TRAY)",
                                   "N3  M08 (COOLANT)", "N5G02 X1  Y1 T1 F20", "(CHECK) (AGAIN)", "N4 G03", "%"})) &&
                r.finish())
        << r.failure().what;
    EXPECT_TRUE(got.result.head.has_program_number);
    ASSERT_EQ(got.result.hits.size(), 1u);
    EXPECT_EQ(got.result.blocks, 5u);
    ASSERT_EQ(got.result.events.size(), 5u);
    EXPECT_EQ(got.result.events[1].text, "(LONG  TRAY)");
    EXPECT_EQ(got.result.events[2].kind, reader::event_kind::nc_text);
    EXPECT_EQ(got.result.events[2].text, "  M08 (COOLANT)");
    EXPECT_EQ(got.result.events[3].kind, reader::event_kind::nc_text);
    EXPECT_EQ(got.result.events[3].text, "G02 X1  Y1 T1 F20");
    std::vector<std::pair<int, unsigned>> seen;
    for (const reader::hand_edit &e : edits.edits)
        seen.emplace_back(e.at.line, e.found);
    using E = reader::hand_edit;
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, unsigned>>{
                  {1, E::comment}, {3, E::empty_line}, {5, E::empty_line}, {9, E::comment}}));
}

TEST(ReaderHandEdits, TheChecksSayWhatTheControlReadsPast)
{
    reader::checker checks;
    reader::reader r(checks);
    ASSERT_TRUE(r.feed(program_of({"N1 G02  X1 Y1 T1 F20 (CHECK)", "", "N2 G03", "%"})) && r.finish());
    ASSERT_EQ(checks.findings().size(), 2u);
    EXPECT_EQ(checks.findings()[0].kind, reader::finding_kind::hand_edited);
    EXPECT_EQ(warning_line("t.nc", checks.findings()[0]),
              "warning: t.nc:1: extra blanks: the control reads past them; a comment (CHECK): the control skips it");
    EXPECT_EQ(warning_line("t.nc", checks.findings()[1]), "warning: t.nc:2: an empty line: the control skips it");
}

// ---- feeding ----

struct counting_sink : reader::sink {
    std::size_t hits = 0;
    void on_hit(const reader::hit &) override { ++hits; }
};

TEST(ReaderFeeding, AnySplitOfTheTextReadsTheSame)
{
    for (const char *name : {"bracket", "subroutines", "flip_reposition", "grid_14020"}) {
        std::string text = slurp(std::string(VENDRA_SOURCE_DIR "/examples/") + name + ".nc");
        reader::program whole = read_ok(text);
        for (std::size_t piece : {1u, 2u, 7u, 64u}) {
            reader::collector c;
            reader::reader r(c);
            for (std::size_t i = 0; i < text.size(); i += piece)
                ASSERT_TRUE(r.feed(std::string_view(text).substr(i, piece))) << name;
            ASSERT_TRUE(r.finish()) << name;
            ASSERT_EQ(c.result.hits.size(), whole.hits.size()) << name << " in pieces of " << piece;
            for (std::size_t i = 0; i < whole.hits.size(); ++i) {
                EXPECT_EQ(c.result.hits[i].x, whole.hits[i].x);
                EXPECT_EQ(c.result.hits[i].at.line, whole.hits[i].at.line);
            }
            EXPECT_EQ(c.result.events.size(), whole.events.size());
        }
    }
}

TEST(ReaderFeeding, TheMainProgramsHitsComeOutAsTheyAreRead)
{
    counting_sink s;
    reader::reader r(s);
    ASSERT_TRUE(r.feed("N1 G02 X1 Y1 T1 F20\r\nN2 G71 X0 Y0 I5 A0 H3 T1 F20\r\n"));
    EXPECT_EQ(s.hits, 4u) << "no need to hold the program to see its hits";
    ASSERT_TRUE(r.feed("%\r\n"));
    EXPECT_TRUE(r.finish());
}

// ---- refusals ----

struct refusal_case {
    const char *name;
    std::vector<std::string> lines;
    int line;
    const char *what;   // part of the message
};

TEST(ReaderRefusals, BadTextIsRefusedWithItsLine)
{
    const refusal_case cases[] = {
        {"truncated: no closing %", {"O7", "N1 G02 X1 Y1 T1 F20", "N2 G02 X2 Y1 T1 F20"}, 3, "ends without %"},
        {"truncated inside a block", {"N1 G02 X1 Y1 T1 F20", "N2 G02 X2 Y"}, 2, "malformed word Y"},
        {"unknown G code", {"N1 G02 X1 Y1 T1 F20", "N2 G04 X1", "%"}, 2, "unknown G code G04"},
        {"bad word: a letter without a number", {"N1 G02 X Y1 T1 F20", "%"}, 1, "malformed word X"},
        {"bad word: a comma", {"N1 G02 X1,5 Y1 T1 F20", "%"}, 1, "malformed word X1,5"},
        {"a word the block does not carry", {"N1 G02 X1 Y1 R5 T1 F20", "%"}, 1, "does not belong"},
        {"a word twice", {"N1 G02 X1 Y1 X2 T1 F20", "%"}, 1, "given twice"},
        {"a required word missing", {"N1 G71 X0 Y0 I5 H3 T1 F20", "%"}, 1, "without its A word"},
        {"G83 with no subroutine",
         {"N1 G83 X1 Y1 I0 J0 D0 H1 K1 V9 W11", "N2 G03", "N3 G02 X0 Y0 T1 F20", "%"},
         1,
         "no subroutine"},
        {"G83 naming main program blocks",
         {"N1 G02 X0 Y0 T1 F20", "N2 G83 X1 Y1 I0 J0 D0 H1 K1 V1 W1", "N3 G03", "%"},
         2,
         "no subroutine"},
        {"a call after the first naming no subroutine, its line as written",
         {"N1 G83 X0 Y0 I0 J0 D0 H1 K1 V5 W5", "N2 G02 X5 Y5 T1 F20", "N3 G83 X1 Y1 I0 J0 D0 H1 K1 V9 W11", "N4 G03",
          "N5 G02 X0 Y0 T1 F20", "%"},
         3,
         "no subroutine"},
        {"a subroutine that calls itself",
         {"N1 G83 X0 Y0 I0 J0 D0 H1 K1 V3 W3", "N2 G03", "N3 G83 X1 Y0 I0 J0 D0 H1 K1 V3 W3", "%"},
         3,
         "calls itself"},
        {"a negative count", {"N1 G73 X0 Y0 I1 J1 H-1 K2 T1 F20", "%"}, 1, "negative"},
        {"a header line after a block", {"N1 G02 X0 Y0 T1 F20", "T001 S1 K1 H30", "%"}, 2, "header line"},
        {"a malformed tool table line", {"T001 S1 K3x H30", "%"}, 1, "tool table"},
        {"a malformed sheet line", {"O1 X600 Y300", "%"}, 1, "sheet line"},
        {"a line of no kind", {"G02 X1 Y1", "%"}, 1, "not a line"},
        {"text after the trailer", {"N1 G03", "%", "N2 G02 X1 Y1 T1 F20"}, 3, "after the closing"},
        {"an empty program", {}, 0, "empty"},
        {"a comment left open in a block", {"N1 G02 X1 Y1 T1 F20 (CHECK", "%"}, 1, "without its closing parenthesis"},
        {"a comment left open in the header", {"T001 S1 K1 H30 (PUNCH", "%"}, 1, "without its closing parenthesis"},
        {"a comment left open on its own", {"(CHECK", "%"}, 1, "without its closing parenthesis"},
        {"text after a comment line", {"(CHECK) G02 X1 Y1", "%"}, 1, "not a line"},
    };
    for (const refusal_case &c : cases) {
        reader::program p;
        reader::error e;
        EXPECT_FALSE(reader::read_program(program_of(c.lines), p, e)) << c.name;
        EXPECT_EQ(e.line, c.line) << c.name << ": " << e.what;
        EXPECT_NE(e.what.find(c.what), std::string::npos) << c.name << ": " << e.what;
        if (c.line > 0 && c.line <= static_cast<int>(c.lines.size())) {
            EXPECT_EQ(e.text, c.lines[static_cast<std::size_t>(c.line - 1)]) << c.name;
        }
    }
}

TEST(ReaderRefusals, AProgramMayNotExpandPastItsBound)
{
    struct {
        const char *name;
        std::vector<std::string> lines;
        int line;
        const char *what;
    } cases[] = {
        {"one grid", {"N1 G73 X0 Y0 I1 J1 H20 K20 T1 F20", "%"}, 1, "too many hits in one block (400, more than 100)"},
        {"rows in all", {"N1 G71 X0 Y0 I1 A0 H60 T1 F20", "N2 G71 X0 Y0 I1 A0 H60 T1 F20", "%"}, 2, "more than 100"},
        {"runs of a call",
         {"N1 G83 X0 Y0 I5 J0 D0 H30 K1 V3 W3", "N2 G03", "N3 G71 X0 Y0 I1 A0 H10 T1 F20", "%"},
         1,
         "more than 100 hits and paths"},
        {"runs of one call", {"N1 G83 X0 Y0 I5 J0 D0 H200 K1 V3 W3", "N2 G03", "N3 G00", "%"}, 1, "too many runs"},
        {"blocks that calls run",
         {"N1 G83 X0 Y0 I5 J0 D0 H60 K1 V3 W4", "N2 G03", "N3 G00", "N4 G00", "%"},
         1,
         "subroutine calls run more than 100 blocks"},
    };
    reader::options small;
    small.max_items = 100;
    small.max_called_blocks = 100;
    for (const auto &c : cases) {
        reader::program p;
        reader::error e;
        EXPECT_FALSE(reader::read_program(program_of(c.lines), p, e, small)) << c.name;
        EXPECT_EQ(e.line, c.line) << c.name << ": " << e.what;
        EXPECT_NE(e.what.find(c.what), std::string::npos) << c.name << ": " << e.what;
    }
}

TEST(ReaderRefusals, PassThroughTextIsNoWordOfTheDialect)
{
    // Anything after a block number that is no G block is the control's.
    reader::program p = read_ok(program_of({"N1(COMMENT)", "N2", "N3 M08", "N4 X10 garbage", "%"}));
    ASSERT_EQ(p.events.size(), 4u);
    EXPECT_EQ(p.events[0].kind, reader::event_kind::nc_text);
    EXPECT_EQ(p.events[1].kind, reader::event_kind::nc_text);
    EXPECT_EQ(p.events[2].kind, reader::event_kind::m_function);
    EXPECT_EQ(p.events[2].code, 8);
    EXPECT_EQ(p.events[3].kind, reader::event_kind::nc_text);
    EXPECT_TRUE(p.hits.empty());
}

// ---- checks ----

TEST(ReaderChecks, SheetTableClampZoneAndToolTable)
{
    std::string text = program_of({
        "O1",
        "O1 X100 Y50 T1 A40",
        "T001 S1 K1 F1 A10 H30",
        "N1 G02 X50 Y25 T1 F20",   // fine
        "N2 G02 X120 Y25 T1 F20",   // off the sheet
        "N3 G02 X40 Y5 T1 F20",   // in clamp A's zone
        "N4 G02 X50 Y30 T2 F20",   // T2 is not in the tool table
        "N5 G71 X10 Y10 I50 A0 H4 T1 F20",   // its last hits off the sheet and the table: one per block
        "N6 G03",
        "%",
    });
    reader::limits lim;
    lim.has_table = true;
    lim.table[0] = 150;
    lim.table[1] = 100;
    lim.has_clamp_zone = true;
    lim.clamp_zone[0] = 20;
    lim.clamp_zone[1] = 10;
    reader::checker checks(lim);
    reader::reader r(checks);
    ASSERT_TRUE(r.feed(text));
    ASSERT_TRUE(r.finish());
    std::vector<std::pair<int, reader::finding_kind>> got;
    for (const reader::finding &f : checks.findings())
        got.emplace_back(f.at.line, f.kind);
    std::vector<std::pair<int, reader::finding_kind>> want = {{5, reader::finding_kind::outside_sheet},
                                                              {6, reader::finding_kind::clamp_zone},
                                                              {7, reader::finding_kind::unknown_tool},
                                                              {8, reader::finding_kind::outside_sheet},
                                                              {8, reader::finding_kind::outside_table}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(
        warning_line("p.nc", checks.findings()[0]),
        "warning: p.nc:5: hit at X120 Y25: its punch (T1, round D10) lies wholly off the sheet (0 to 100 by 0 to 50)");
    // T2 has no tool table line: its centre is checked alone.
    EXPECT_EQ(checks.findings()[2].what, "T2 is not in the tool table (first block that uses it)");
}

// Each check on what the punch takes out of the sheet, one line each: a
// program of a 1000 x 500 sheet with a clamp at X300 and the tool table
// below, then the blocks of the case.
struct footprint_case {
    const char *name;
    std::vector<std::string> blocks;
    std::string line;   // the one warning, "" for none
    std::string second = "";   // and one more where two checks find it
};

TEST(ReaderChecks, WhatEachPunchTakesOutIsChecked)
{
    const footprint_case cases[] = {
        {"a 50 x 6 oblong at X990 hangs 15 over the sheet's edge",
         {"N1 G02 X990 Y250 T5 F20"},
         "p.nc:9: hit at X990 Y250: its punch (T5, oblong 50 x 6) reaches 15 past the sheet's edge at X1000 "
         "(0 to 1000 by 0 to 500)"},
        {"the same oblong turned by C90 fits", {"N1 G02 X990 Y250 T5 F20 C90"}, ""},
        {"a grid whose last row sits on the edge",
         {"N1 G73 X100 Y400 I50 J50 H3 K3 T1 F20"},
         "p.nc:9: hit at X100 Y500: its punch (T1, round D10) reaches 5 past the sheet's edge at Y500 "
         "(0 to 1000 by 0 to 500)"},
        {"a hit right on a clamp, no zone given: the default one",
         {"N1 G02 X300 Y20 T1 F20"},
         "p.nc:9: hit at X300 Y20: its punch (T1, round D10) reaches into the dead zone of clamp A (X250 to 350, "
         "Y below 50: the default zone)"},
        {"beside the clamp, its outline reaching in",
         {"N1 G02 X240 Y60 T3 F20"},
         "p.nc:9: hit at X240 Y60: its punch (T3, square 30) reaches into the dead zone of clamp A (X250 to 350, "
         "Y below 50: the default zone)"},
        {"a round corner clear of the zone's corner", {"N1 G02 X246 Y54 T1 F20"}, ""},
        {"the same hole twice",
         {"N1 G02 X100 Y100 T1 F20", "N2 G02 X100 Y100 T1 F20"},
         "p.nc:10: hit at X100 Y100 with T1: the same tool punched the same place at line 9 already"},
        {"the same place with another tool, or on the other side, is no repeat",
         {"N1 G02 X100 Y100 T1 F20", "N2 G02 X100 Y100 T3 F20", "N3 G05 Y600 T3 F20 M0 C0", "N4 G00",
          "N5 G02 X100 Y100 T1 F20"},
         ""},
        {"a rectangle at C0 and C180 is the same punch",
         {"N1 G02 X500 Y100 T4 F20 C0", "N2 G02 X500 Y100 T4 F20 C180"},
         "p.nc:10: hit at X500 Y100 with T4: the same tool punched the same place at line 9 already"},
        {"a grid of pitch 0 punches its place again in its own block",
         {"N1 G73 X600 Y200 I0 J10 H2 K1 T1 F20"},
         "p.nc:9: hit at X600 Y200 with T1: the same tool punched the same place in this block already"},
        {"the same line nibbled back",
         {"N1 G80 X100 Y300 P0 L100 A0 S1 T3 F20", "N2 G80 X200 Y300 P0 L100 A180 S1 T3 F20"},
         "p.nc:10: nibbled path from X200 Y300 with T3: the same tool nibbled the same path at line 9 already"},
        {"a square tool's line takes the tool's ends along",
         {"N1 G80 X900 Y250 P0 L90 A0 S1 T3 F20"},
         "p.nc:9: nibbled path from X900 Y250: what its strokes remove (T3, square 30) reaches 5 past the sheet's "
         "edge at X1000 (0 to 1000 by 0 to 500)"},
        {"an arc whose outline reaches off the sheet",
         {"N1 G81 X500 Y480 P0 R20 A0 B180 S1 T1 F20"},
         "p.nc:9: nibbled path from X520 Y480: what its strokes remove (T1, round D10) reaches 5 past the sheet's "
         "edge at Y500 (0 to 1000 by 0 to 500)"},
        {"a tall punch beside a clamp: the free width, and the zone it reaches",
         {"N1 G02 X300 Y250 T6 F20"},
         "p.nc:9: hit at X300 Y250: its punch (T6, rectangle 20 x 460) reaches into the dead zone of clamp A "
         "(X250 to 350, Y below 50: the default zone)",
         "p.nc:9: hit at X300 Y250: the punch (T6, rectangle 20 x 460) is 460 along Y, more than the sheet's free "
         "width of 450 at clamp A (Y50 to 500): within X250 to 350 it reaches into the dead zone or off the sheet"},
        {"a hit far past any sheet, twice: off the sheet, past where places are compared",
         {"N1 G02 X22222222222222222222225 Y250 T1 F20", "N2 G02 X22222222222222222222225 Y250 T1 F20"},
         "p.nc:9: hit at X22222222222222222688256 Y250: its punch (T1, round D10) lies wholly off the sheet "
         "(0 to 1000 by 0 to 500)",
         "p.nc:10: hit at X22222222222222222688256 Y250: its punch (T1, round D10) lies wholly off the sheet "
         "(0 to 1000 by 0 to 500)"},
        {"a special tool is checked at its centre",
         {"N1 G02 X999 Y250 T7 F20", "N2 G02 X1001 Y250 T7 F20"},
         "p.nc:10: hit at X1001 Y250 is outside the sheet (0 to 1000 by 0 to 500)"},
    };
    for (const footprint_case &c : cases) {
        std::vector<std::string> lines = {"O1",
                                          "O1 X1000 Y500 T1 A300",
                                          "T001 S1 K1 F1 A10 H30",
                                          "T003 S1 K1 F3 A30 B30 H30",
                                          "T004 S1 K1 F4 A20 B5 H30",
                                          "T005 S1 K1 F2 A50 B6 H30",
                                          "T006 S1 K1 F4 A20 B460 H30",
                                          "T007 S1 K1 F19 A12 H30"};
        lines.insert(lines.end(), c.blocks.begin(), c.blocks.end());
        lines.push_back("%");
        reader::checker checks;
        reader::reader r(checks);
        ASSERT_TRUE(r.feed(program_of(lines)) && r.finish()) << c.name;
        std::vector<std::string> got;
        for (const reader::finding &f : checks.findings())
            got.push_back(warning_line("p.nc", f).substr(9));
        if (c.line.empty()) EXPECT_TRUE(got.empty()) << c.name << ": " << got[0];
        else if (c.second.empty()) EXPECT_EQ(got, std::vector<std::string>{c.line}) << c.name;
        else EXPECT_EQ(got, (std::vector<std::string>{c.line, c.second})) << c.name;
    }
}

TEST(ReaderChecks, AZoneOfNoSizeIsNoZone)
{
    std::string text =
        program_of({"O1", "O1 X1000 Y500 T1 A300", "T001 S1 K1 F1 A10 H30", "N1 G02 X300 Y20 T1 F20", "%"});
    reader::limits off;
    off.has_clamp_zone = true;
    reader::checker checks(off);
    reader::reader r(checks);
    ASSERT_TRUE(r.feed(text) && r.finish());
    EXPECT_TRUE(checks.findings().empty());
    // The nest's tools stand for the tool table's: a D100 at Y20 hangs off.
    reader::limits nest_tools;
    nest_tools.has_tools = true;
    nest_tools.tools.push_back({1, reader::tool_shape::round, 100, 100});
    nest_tools.has_clamp_zone = true;
    reader::checker with(nest_tools);
    reader::reader r2(with);
    ASSERT_TRUE(r2.feed(text) && r2.finish());
    ASSERT_EQ(with.findings().size(), 1u);
    EXPECT_NE(with.findings()[0].what.find("(T1, round D100) reaches 30 past the sheet's edge at Y0"),
              std::string::npos)
        << with.findings()[0].what;
}

TEST(ReaderChecks, PastTheFindingsKeptOfAKindEachBlockIsCountedOnce)
{
    std::string text = program_of({
        "O1",
        "O1 X100 Y50 T1 A40",
        "T001 S1 K1 F1 A10 H30",
        "N1 G02 X120 Y25 T1 F20",   // off the sheet: kept
        "N2 G71 X10 Y10 I50 A0 H4 T1 F20",   // two hits off the sheet, one block: counted once
        "N3 G02 X130 Y25 T1 F20",   // counted
        "N4 G02 X50 Y30 T2 F20",   // T2 is not in the tool table: kept
        "N5 G02 X50 Y30 T3 F20",   // nor T3: counted
        "N6 G03",
        "%",
    });
    reader::limits no_zone;
    no_zone.has_clamp_zone = true;   // [0, 0]: no dead zones
    reader::checker checks(no_zone, 1);
    reader::reader r(checks);
    ASSERT_TRUE(r.feed(text) && r.finish());
    std::vector<std::pair<int, reader::finding_kind>> got;
    for (const reader::finding &f : checks.findings())
        got.emplace_back(f.at.line, f.kind);
    std::vector<std::pair<int, reader::finding_kind>> want = {{4, reader::finding_kind::outside_sheet},
                                                              {7, reader::finding_kind::unknown_tool}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(checks.more(reader::finding_kind::outside_sheet), 2u);
    EXPECT_EQ(checks.more(reader::finding_kind::unknown_tool), 1u);
    EXPECT_EQ(checks.more(reader::finding_kind::clamp_zone), 0u);
}

TEST(ReaderChecks, ThePostsOwnExamplesAreClean)
{
    for (const char *name : {"bracket", "cover_14030", "subroutines", "grid_14020"}) {
        std::string text = slurp(std::string(VENDRA_SOURCE_DIR "/examples/") + name + ".nc");
        reader::checker checks;
        reader::reader r(checks);
        ASSERT_TRUE(r.feed(text) && r.finish()) << name;
        EXPECT_TRUE(checks.findings().empty()) << name << ": " << checks.findings()[0].what;
    }
}

}

TEST(ReaderSummary, CountedAsReadIsTheSummaryOfTheWholeProgram)
{
    // The summary of vendra-view alone keeps no hit: its counts, lengths,
    // box and stations must be those of the program read whole.
    for (const char *name : {"bracket", "cover_14030", "inch_plate", "grid_14020", "subroutines", "flip_reposition"}) {
        std::string text = slurp(std::string(VENDRA_SOURCE_DIR) + "/examples/" + name + ".nc");
        reader::units u = std::string(name) == "inch_plate" ? reader::units::inch : reader::units::mm;
        reader::program whole = read_ok(text, u);
        readback::summary_sink counted;
        reader::options o;
        o.unit = u;
        reader::reader r(counted, o);
        ASSERT_TRUE(r.feed(text) && r.finish()) << name;
        EXPECT_TRUE(counted.result.hits.empty() && counted.result.paths.empty()) << name << ": hits kept";
        readback::summary a = readback::summarize(whole), b = counted.result_summary();
        EXPECT_EQ(readback::summary_text(name, whole, a), readback::summary_text(name, counted.result, b)) << name;
        EXPECT_EQ(a.hits, whole.hits.size()) << name;
        EXPECT_EQ(a.paths, whole.paths.size()) << name;
        EXPECT_GT(b.hits + b.paths, 0u) << name;
    }
}
