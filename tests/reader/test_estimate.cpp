// The timing model against figures worked out by hand (docs/timing.md has
// the formulas), each within 0.1 %; the estimate of a program read as it
// comes against the same program replayed whole.
#include "machine/timing.h"
#include "reader/reader.h"
#include "readback/estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vendra;

namespace {

// Within 0.1 % of the hand figure.
#define EXPECT_HAND(got, want) EXPECT_NEAR((got), (want), 0.001 * std::fabs(want) + 1e-12)

readback::estimate estimate_of(const std::string &text, const machine::timing_profile &p = {},
                               reader::units unit = reader::units::mm)
{
    readback::estimator e({p});
    reader::options o;
    o.unit = unit;
    reader::reader r(e, o);
    EXPECT_TRUE(r.feed(text) && r.finish()) << (r.failed() ? r.failure().what : "");
    readback::estimate streamed = e.result();
    // The same program held whole and replayed in the machine's order.
    reader::program whole;
    reader::error why;
    EXPECT_TRUE(reader::read_program(text, whole, why, o));
    readback::estimate replayed = readback::estimate_program(whole, p);
    EXPECT_NEAR(streamed.total, replayed.total, 1e-9);
    EXPECT_EQ(streamed.tool_changes.count, replayed.tool_changes.count);
    EXPECT_EQ(streamed.indexing.count, replayed.indexing.count);
    return streamed;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The default profile's axes: X 100 m/min (5/3 m/s) at 10 m/s², Y 80 m/min
// (4/3 m/s) at 8 m/s². A move reaches top speed from v²/a: 0.2778 m on X,
// 0.2222 m on Y.
TEST(TimingModel, EachAxisIsATrapezoid)
{
    struct axis_case {
        const char *what;
        double mm, speed, accel, feed, seconds;
    } cases[] = {
        {"no move", 0, 100, 10, 0, 0},
        {"X, short of top speed: 2 sqrt(0.1 / 10)", 100, 100, 10, 0, 0.2},
        {"X, at top speed: 0.5 / (5/3) + (5/3) / 10", 500, 100, 10, 0, 0.3 + 1.0 / 6},
        {"X backwards as forwards", -500, 100, 10, 0, 0.3 + 1.0 / 6},
        {"Y, short: 2 sqrt(0.1 / 8)", 100, 80, 8, 0, 2 * std::sqrt(0.1 / 8)},
        {"Y, at top speed: 0.4 / (4/3) + (4/3) / 8", 400, 80, 8, 0, 0.3 + 1.0 / 6},
        {"F30 caps the top speed: 0.6 / 0.5 + 0.5 / 10", 600, 100, 10, 30, 1.25},
        {"an F above the top speed does not raise it", 500, 100, 10, 200, 0.3 + 1.0 / 6},
        {"just at v²/a: both forms agree", 1000.0 * (100.0 / 60) * (100.0 / 60) / 10, 100, 10, 0,
         2 * (100.0 / 60) / 10},
    };
    for (const axis_case &c : cases)
        EXPECT_HAND(machine::axis_time(c.mm, c.speed, c.accel, c.feed), c.seconds) << c.what;
}

TEST(TimingModel, PitchesStrokesTurretAndIndex)
{
    EXPECT_DOUBLE_EQ(machine::nibble_pitch(1), 0.9);
    EXPECT_DOUBLE_EQ(machine::nibble_pitch(10), 6.3);
    EXPECT_DOUBLE_EQ(machine::nibble_pitch(0), 0.9);   // outside 1 to 10: the nearest end
    EXPECT_DOUBLE_EQ(machine::nibble_pitch(12), 6.3);

    struct stroke_case {
        const char *what;
        double length, pitch;
        bool circle;
        double strokes;
    } strokes[] = {
        {"50 at 1.5: ceil(33.3) + 1", 50, 1.5, false, 35},
        {"30 at 1.5 is 20 pitches exactly", 30, 1.5, false, 21},
        {"a rounding above a whole number of pitches adds none", 30 + 1e-10, 1.5, false, 21},
        {"past the tolerance it does", 30 + 1e-6, 1.5, false, 22},
        {"a full circle's last stroke is its first", 30, 1.5, true, 20},
        {"a point", 0, 1.5, false, 1},
        {"a circle of no size", 0, 1.5, true, 1},
    };
    for (const stroke_case &c : strokes)
        EXPECT_EQ(machine::nibble_strokes(c.length, c.pitch, c.circle), c.strokes) << c.what;

    EXPECT_EQ(machine::turret_steps(1, 19, 20), 2);   // the short way, back through 20
    EXPECT_EQ(machine::turret_steps(19, 1, 20), 2);
    EXPECT_EQ(machine::turret_steps(3, 12, 20), 9);
    EXPECT_EQ(machine::turret_steps(5, 25, 20), 0);   // a station past the turret's size wraps
    EXPECT_DOUBLE_EQ(machine::index_degrees(90, 350), 100);
    EXPECT_DOUBLE_EQ(machine::index_degrees(350, -10), 0);
    EXPECT_DOUBLE_EQ(machine::index_degrees(0, 270), 90);
}

// Hand figures of small programs on the default profile. Axis times that
// recur: X 100 mm 0.2 s; Y 100 mm 0.2236 s; X 20 mm 2 sqrt(0.002) 0.0894 s;
// X 10 mm 0.0632 s.
const double X100 = 0.2, Y100 = 2 * std::sqrt(0.1 / 8), X20 = 2 * std::sqrt(0.002), X10 = 2 * std::sqrt(0.001);

TEST(Estimate, ProgramsAgainstHandFigures)
{
    const char *tools20 = "T001 S1 K1 F1 A10 H30\nT019 S1 K1 F1 A10 H30\nT020 S1 K1 F1 A10 H30\n";
    struct program_case {
        const char *what;
        std::string text;
        double seconds;
    } cases[] = {
        {"one hit: X 100 mm from X0 Y0, then the stroke", "N1 G02 X100 Y0 T1\n%\n", X100 + 0.1},
        {"along X: 500 mm at top speed, then 20 mm short of it", "N1 G02 X500 Y0 T1\nN2 G02 X520 Y0 T1\n%\n",
         0.3 + 1.0 / 6 + 0.1 + X20 + 0.1},
        {"a diagonal takes its longer axis: Y 400 mm at top speed over X 300 mm", "N1 G02 X300 Y400 T1\n%\n",
         0.3 + 1.0 / 6 + 0.1},
        {"a diagonal with X at top speed, Y short of it: X 600 mm", "N1 G02 X600 Y100 T1\n%\n", 0.36 + 1.0 / 6 + 0.1},
        {"the F word caps both axes: F30, X 600 mm at 0.5 m/s", "N1 G02 X600 Y100 T1 F30\n%\n", 1.25 + 0.1},
        {"F is no feed rate of the next block", "N1 G02 X600 Y100 T1 F30\nN2 G02 X0 Y100 T1\n%\n",
         1.25 + 0.1 + 0.36 + 1.0 / 6 + 0.1},
        {"a row: to its first hit, then four steps of 20 mm", "N1 G71 X100 Y100 I20 A0 H5 T1\n%\n",
         Y100 + 4 * X20 + 5 * 0.1},
        {"a grid row by row, each row from its own start", "N1 G73 X100 Y100 I10 J20 H3 K2 T1\n%\n",
         // to (100, 100); 10, 10 along X; back 20 and up 20 (Y 20 mm: 0.1 s); 10, 10
         Y100 + 4 * X10 + 0.1 + 6 * 0.1},
        {"a tool change the short way round: T1 to T19 on 20 stations is 2 steps, 0.58 s over the 10 mm",
         std::string(tools20) + "N1 G02 X100 Y0 T1\nN2 G02 X110 Y0 T19\n%\n", X100 + 0.1 + 0.58 + 0.1},
        {"a pattern without hits still turns the turret",
         std::string(tools20) + "N1 G02 X0 Y0 T1\nN2 G71 X0 Y0 I10 A0 H0 T19\nN3 G02 X0 Y0 T19\n%\n", 0.1 + 0.58 + 0.1},
        {"an index: 90 degrees at 180 deg/s over 100 mm, then 260 the short way (100), then none",
         "N1 G02 X100 Y0 T1 C90\nN2 G02 X100 Y0 T1 C350\nN3 G02 X100 Y0 T1 C-10\n%\n",
         0.5 + 0.1 + 100.0 / 180 + 0.1 + 0.1},
        {"a nibbled line of 50 mm at S2 (1.5 mm): 35 strokes, 34 steps of 50/34 mm",
         "N1 G80 X100 Y0 P0 L50 A0 S2 T1\n%\n", X100 + 35 * 0.1 + 34 * 2 * std::sqrt(50.0 / 34 / 1000 / 10)},
        {"a Q/U line at qu_pitch 1 mm: 11 strokes, 10 steps of 1 mm, its F no feed rate",
         "N1 G161 X100 Y0 I2.5 J0 P0 L10 A0 H0 T1 F1.2 M0 K3\n%\n", X100 + 11 * 0.1 + 10 * 2 * std::sqrt(0.0001)},
        {"a reposition: 3 s and 1000 mm at F20, the carriage then 1000 mm back in the new frame",
         "N1 G02 X1200 Y0 T1\nN2 G10 X-1000 F20\nN3 G02 X300 Y0 T1\n%\n",
         (0.72 + 1.0 / 6) + 0.1 + (3 + 3 + 1.0 / 30) + X100 + 0.1},
        {"the start is at the Y of the first load block, even the last block",
         "N1 G02 X0 Y300 T1\nN2 G05 Y300 T1 M0 C0\n%\n", 0.1},
        {"a subroutine 3 x 2 runs along X first",
         "N1 G83 X100 Y100 I100 J50 D0 H3 K2 V3 W3\nN2 G03\nN3 G02 X0 Y0 T1\n%\n",
         // (100, 100); 100, 100 along X; back 200 (X 0.2 m: 2 sqrt(0.02)) and up 50; 100, 100
         Y100 + 4 * X100 + 2 * std::sqrt(0.02) + 6 * 0.1},
    };
    for (const program_case &c : cases)
        EXPECT_HAND(estimate_of(c.text).total, c.seconds) << c.what;
}

TEST(Estimate, CountsAndParts)
{
    std::string text = "T001 S1 K1 F1 A10 H30\nT019 S1 K1 F1 A10 H30\nT020 S1 K1 F1 A10 H30\n"
                       "N1 G14\nN2 G00\n"
                       "N3 G02 X100 Y0 T1 C90\n"
                       "N4 G02 X110 Y0 T19\n"
                       "N5 G01 X300 Y0 T19\n"
                       "N6 G10 X-100 F20\n"
                       "N7 G00\n"
                       "N8 G05 Y0 T1 M0 C0\nN9 G00\n%\n";
    readback::estimate e = estimate_of(text);
    EXPECT_EQ(e.tool_changes.count, 2u);   // T1 is in the punch at the start: T19, then T1 again
    EXPECT_EQ(e.indexing.count, 2u);   // T1 to 90, and back to 0 by the load block's C0
    EXPECT_EQ(e.repositions.count, 1u);
    EXPECT_EQ(e.moves.count, 2u);
    EXPECT_EQ(e.stops, 3u);   // after the clamp check, a stop, after the load block
    EXPECT_EQ(e.profile.turret_stations, 20);
    double parts = e.moves.seconds + e.tool_changes.seconds + e.indexing.seconds + e.repositions.seconds;
    for (const readback::tool_time &t : e.tools)
        parts += t.seconds();
    EXPECT_NEAR(parts, e.total, 1e-12);
    // The index of N3 (0.5 s) over its positioning (0.2 s) adds 0.3 s.
    EXPECT_HAND(e.tool(1)->positioning, X100);
    EXPECT_EQ(e.tool(20)->strokes, 0);   // in the tool table, never punched
}

TEST(Estimate, InchProgramsFeedInInchesPerMinute)
{
    // F590.551 inch/min is 15 m/min: 10 inches (0.254 m) take 0.254 / 0.25 + 0.25 / 10.
    readback::estimate e = estimate_of("N1 G02 X10 Y0 T2 F590.551\n%\n", {}, reader::units::inch);
    EXPECT_HAND(e.total, 0.254 / 0.25 + 0.025 + 0.1);
}

TEST(Estimate, ProfileKeysChangeWhatTheySet)
{
    const std::string bracket = file_text(VENDRA_SOURCE_DIR "/examples/bracket.nc");
    const std::string flip = file_text(VENDRA_SOURCE_DIR "/examples/flip_reposition.nc");
    readback::estimate base = estimate_of(bracket);
    ASSERT_GT(base.strokes, 0);

    // Doubling the stroke adds exactly strokes × stroke, and nothing else moves.
    machine::timing_profile p;
    p.stroke = 0.2;
    readback::estimate doubled = estimate_of(bracket, p);
    EXPECT_NEAR(doubled.total - base.total, base.strokes * 0.1, 1e-9);

    // Each key against the parts it may change: the others stay as they were.
    enum part { PUNCHING = 1, POSITIONING = 2, TURRET = 4, INDEX = 8, REPOSITION = 16 };
    auto parts = [](const readback::estimate &e) {
        double punching = 0, positioning = e.moves.seconds;
        for (const readback::tool_time &t : e.tools) {
            punching += t.punching;
            positioning += t.positioning;
        }
        return std::vector<double>{punching, positioning, e.tool_changes.seconds, e.indexing.seconds,
                                   e.repositions.seconds};
    };
    struct key_case {
        int key;
        double value;
        int may_change, must_change;
    } keys[] = {
        {machine::TK_STROKE, 0.3, PUNCHING, PUNCHING},
        {machine::TK_X_SPEED, 50, POSITIONING | TURRET | INDEX | REPOSITION, POSITIONING | REPOSITION},
        {machine::TK_Y_ACCEL, 2, POSITIONING | TURRET | INDEX, POSITIONING},
        {machine::TK_QU_PITCH, 2, PUNCHING | POSITIONING | TURRET | INDEX, PUNCHING | POSITIONING},
        {machine::TK_TOOL_CHANGE, 3, TURRET | INDEX, TURRET},
        {machine::TK_TURRET_STEP, 0.5, TURRET | INDEX, TURRET},
        {machine::TK_TURRET_STATIONS, 40, TURRET | INDEX, 0},
        {machine::TK_INDEX_SPEED, 10, INDEX, INDEX},
        {machine::TK_REPOSITION, 10, REPOSITION, REPOSITION},
    };
    for (const std::string *program : {&bracket, &flip}) {
        std::vector<double> before = parts(estimate_of(*program));
        for (const key_case &k : keys) {
            machine::timing_profile changed;
            machine::set_timing_value(changed, k.key, k.value);
            readback::estimate e = estimate_of(*program, changed);
            std::vector<double> after = parts(e);
            const char *name = machine::timing_key_of(k.key).name;
            for (int i = 0; i < 5; ++i) {
                bool differs = std::fabs(after[i] - before[i]) > 1e-9;
                if (!(k.may_change & (1 << i))) {
                    EXPECT_FALSE(differs) << name << " changed part " << i;
                }
            }
            if (program == &bracket)
                for (int i = 0; i < 5; ++i)
                    if (k.must_change & (1 << i) & ~REPOSITION) {
                        EXPECT_NE(after[i], before[i]) << name << " left part " << i;
                    }
        }
    }
    // The reposition key: each of flip_reposition's two adds exactly its change.
    machine::timing_profile longer;
    longer.reposition = 10;
    EXPECT_NEAR(estimate_of(flip, longer).total - estimate_of(flip).total, 2 * 7.0, 1e-9);
}

TEST(Estimate, ClockText)
{
    EXPECT_EQ(readback::clock_text(0), "0:00");
    EXPECT_EQ(readback::clock_text(59.5), "1:00");
    EXPECT_EQ(readback::clock_text(61.49), "1:01");
    EXPECT_EQ(readback::clock_text(3725), "62:05");
}

}

namespace {

// The fenced block of docs/timing.md that follows `after`.
std::string doc_block(const std::string &doc, const std::string &after, const std::string &fence)
{
    std::size_t at = doc.find(after);
    EXPECT_NE(at, std::string::npos) << after;
    std::size_t open = doc.find(fence, at);
    EXPECT_NE(open, std::string::npos) << after;
    open = doc.find('\n', open) + 1;
    std::size_t close = doc.find("```", open);
    return doc.substr(open, close - open);
}

TEST(Estimate, TheWorkedExampleOfTheDocs)
{
    const std::string doc = file_text(VENDRA_SOURCE_DIR "/docs/timing.md");
    const std::string program = doc_block(doc, "## A worked example", "```nc");
    readback::estimate e = estimate_of(program);
    // The hand computation of the page, block by block.
    double n3 = 0.2 + 0.1, n4 = 0.54 + 3 * 0.1 + 0.4,
           n5 = 2 * std::sqrt(0.1 / 8) + 2.1 + 20 * 2 * std::sqrt(0.0015 / 10), n6 = 3 + 0.3 + 1.0 / 30, n7 = 1 + 0.1;
    EXPECT_HAND(e.total, n3 + n4 + n5 + n6 + n7);
    std::size_t total = doc.find("| total | | **");
    ASSERT_NE(total, std::string::npos);
    EXPECT_NEAR(std::stod(doc.substr(total + 14)), e.total, 1e-5);
    // What the page says vendra-view prints.
    EXPECT_EQ(readback::estimate_text(e, ""), doc_block(doc, "`vendra-view` prints", "```"));
}

}

namespace {

// The profile's table in docs/timing.md says what machine/ holds: every
// key, its default and its range.
TEST(Estimate, TheDocsListEveryKeyOfTheProfile)
{
    const std::string doc = file_text(VENDRA_SOURCE_DIR "/docs/timing.md");
    const machine::timing_profile defaults;
    for (int k = 0; k < machine::TIMING_KEY_COUNT; ++k) {
        const machine::timing_key_info &key = machine::timing_key_of(k);
        std::size_t row = doc.find("\n| `" + std::string(key.name) + "` | ");
        ASSERT_NE(row, std::string::npos) << key.name;
        std::string line = doc.substr(row + 1, doc.find('\n', row + 1) - row - 1);
        std::ostringstream range;
        range << key.lo << " to " << key.hi;
        EXPECT_NE(line.find("| " + range.str()), std::string::npos) << line;
        if (k != machine::TK_TURRET_STATIONS) {
            std::ostringstream value;
            value << "| " << machine::timing_value(defaults, k) << " |";
            EXPECT_NE(line.find(value.str()), std::string::npos) << line;
        }
        EXPECT_NE(line.find(std::string("| ") + key.unit + " |"), std::string::npos) << line;
    }
}

}
