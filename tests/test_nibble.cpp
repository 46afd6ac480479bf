// Nibbling along lines, circles and arcs, in the plain and the Q/U form.
#include "cycles/cycles.h"
#include "tests/support/recording_host.h"
#include "tooling/modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

const double PI = std::acos(-1.0);
using lines_t = std::vector<std::string>;

// The calls a cycle makes itself, without what the word handlers call in turn.
lines_t cycle_calls()
{
    static const std::set<std::string> nested = {
        "gen_nc_d_o_u",     "gen_nc_let", "te_update_tool", "te_update_index", "hz_make_all_forms_active",
        "check_laser_tool", "cmsg"};
    lines_t out;
    for (const std::string &call : rec::host().calls)
        if (!nested.count(call.substr(0, call.find('(')))) out.push_back(call);
    return out;
}

int count_of(const std::string &text, const std::string &part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

enum { PLAIN_TOOL = 7, PLAIN_STATION = 3, QU_TOOL = 9, QU_STATION = 5 };

struct Nibble : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        rec::add_station(PLAIN_TOOL, PLAIN_STATION, 0.0, "");
        rec::add_station(QU_TOOL, QU_STATION, 0.0, "Q1.5,2,3,0.5,1,2");
        c_nc_feedrate = 1.5;
    }

    static rec::element line_record(int tool, double s_value, int index_flag = 0)
    {
        rec::element e;
        e.set_int(28, tool).set_int(32, index_flag).set_double(232, s_value);
        return e;
    }

    static rec::element arc_record(int tool, double radius, int direction, double s_value = 0.0, int index_flag = 0)
    {
        rec::element e;
        e.set_int(28, tool)
            .set_int(32, index_flag)
            .set_double(64, radius)
            .set_int(120, direction)
            .set_double(292, s_value);
        return e;
    }

    // A first Q/U line from (0, 0) to (30, 40): the Q/U function on, tool 5
    // current, last point (30, 40), log and output cleared.
    void start_qu_path()
    {
        c_post_processor = 14030;
        rec::element e = line_record(QU_TOOL, 0.0);
        ASSERT_EQ(pp_nibble_l(0.0, 0.0, 30.0, 40.0, e.data(), 0.0), 0);
        ASSERT_EQ(special_state.qu_mode, 1);
        rec::clear_log();
        rec::host().output.clear();
    }
};

struct s_case {
    double value;
    int code;
};

TEST_F(Nibble, SCodeThresholds)
{
    const s_case cases[] = {
        {0.9, 1},
        {0.9 + 0.000001, 2},
        {0.9 + 0.0000005, 1},
        {1.2, 2},
        {2.1 + 0.000002, 4},
        {2.7, 4},
        {3.0, 5},
        {5.1, 8},
        {5.7, 9},
        {5.7 + 0.000001, 10},
        {0.0, 1},
        {-1.0, 1},
        {100.0, 10},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {std::numeric_limits<double>::infinity(), 10},
        {-std::numeric_limits<double>::infinity(), 1},
    };
    for (const s_case &c : cases)
        EXPECT_EQ(nibble_s_code(c.value), c.code) << c.value;
}

TEST_F(Nibble, PlainLineWritesItsWordsInOrder)
{
    rec::element e = line_record(PLAIN_TOOL, 1.0);
    EXPECT_EQ(pp_nibble_l(0.0, 0.0, 30.0, 40.0, e.data(), 0.0), 0);

    EXPECT_EQ(rec::lines(), lines_t{"N1 G80 X0 Y0 P0 L50 A53.13 S2 T3 F1.5"});
    EXPECT_EQ(cycle_calls(),
              (lines_t{"tool_to_turret_station(7)", "gen_nc_n()",
                       "gen_nc_laser_disable()",   // the laser is off: the host passes nothing on
                       "gen_nc_ni_on(1)", "gen_nc_g(80)", "gen_nc_x_y(1, 0, 0)", "gen_nc_tool(3)",
                       "gen_nc_feedrate(1, 1.5)", "gen_nc_index(1, 0, 0, 0)", "gen_nc_eob()", "flush_nc_buffer()"}));
}

struct line_case {
    double x, y, x2, y2;
    const char *words;
};

TEST_F(Nibble, PlainLineDirectionIsNeverReduced)
{
    const line_case cases[] = {
        {10.0, 0.0, 0.0, 0.0, "X10 Y0 P0 L10 A180"},
        {0.0, 10.0, 0.0, 0.0, "X0 Y10 P0 L10 A-90"},
        {0.0, 0.0, -10.0, -10.0, "X0 Y0 P0 L14.14 A-135"},
        {5.0, 5.0, 5.0, 5.0, "X5 Y5 P0 L0 A0"},
    };
    for (const line_case &c : cases) {
        SetUp();
        rec::element e = line_record(PLAIN_TOOL, 0.0);
        pp_nibble_l(c.x, c.y, c.x2, c.y2, e.data(), 0.0);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G80 ") + c.words + " S1 T3 F1.5"});
    }
}

struct circle_case {
    double x, y;
    const char *angles;
    const char *fmod_of_start;
};

TEST_F(Nibble, CircleAngleWords)
{
    // Centre (100, 50), radius 12.5; the end lies one turn after the start.
    const circle_case cases[] = {
        {112.5, 50.0, "A0 B0", "cad_fmod(0, 360)"},
        {100.0, 37.5, "A270 B270", "cad_fmod(-90, 360)"},
        {100.0, 62.5, "A90 B90", "cad_fmod(90, 360)"},
        {87.5, 50.0, "A180 B180", "cad_fmod(180, 360)"},
    };
    for (const circle_case &c : cases) {
        SetUp();
        rec::element e = arc_record(PLAIN_TOOL, 12.5, 1);
        pp_nibble_c(c.x, c.y, 100.0, 50.0, e.data(), 0.0);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G81 X100 Y50 P0 R12.5 ") + c.angles + " S1 T3 F1.5"})
            << "start " << c.x << ", " << c.y;
        EXPECT_NE(rec::find_call(c.fmod_of_start), -1) << c.fmod_of_start;
    }
}

struct arc_case {
    double x2, y2;
    int direction;
    const char *calc;   // the direction handed to the host
    const char *fmod_of_end;
    const char *words;
};

TEST_F(Nibble, ArcAngleWordsAndTheSenseOfTheSweep)
{
    // From (10, 0) about (0, 0): the host sweeps counter-clockwise for any
    // direction but -1, whose sweep is turned back.
    const arc_case cases[] = {
        {0.0, 10.0, 1, ", 1)", "cad_fmod(90, 360)", "R10 A0 B90"},
        {0.0, 10.0, -1, ", -1)", "cad_fmod(-270, 360)", "R-10 A0 B90"},
        {0.0, 10.0, 0, ", 0)", "cad_fmod(90, 360)", "R-10 A0 B90"},
        {0.0, -10.0, 1, ", 1)", "cad_fmod(270, 360)", "R10 A0 B270"},
        {0.0, -10.0, -1, ", -1)", "cad_fmod(-90, 360)", "R-10 A0 B270"},
        {-10.0, 0.0, 2, ", 2)", "cad_fmod(180, 360)", "R-10 A0 B180"},
    };
    for (const arc_case &c : cases) {
        SetUp();
        rec::element e = arc_record(PLAIN_TOOL, 10.0, c.direction);
        pp_nibble_a(10.0, 0.0, c.x2, c.y2, 0.0, 0.0, e.data(), 0.0);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G81 X0 Y0 P0 ") + c.words + " S1 T3 F1.5"})
            << "direction " << c.direction << " to " << c.x2 << ", " << c.y2;
        std::string calc = "calc_sra_era_da(10, 0, " + std::to_string(static_cast<int>(c.x2)) + ", " +
            std::to_string(static_cast<int>(c.y2)) + ", 0, 0" + c.calc;
        EXPECT_NE(rec::find_call(calc), -1) << calc;
        EXPECT_NE(rec::find_call(c.fmod_of_end), -1) << c.fmod_of_end;
    }
}

TEST_F(Nibble, ArcStartAngleIsReducedIntoOneTurn)
{
    // From straight below the centre, counter-clockwise to the right of it.
    rec::element e = arc_record(PLAIN_TOOL, 10.0, 1, 3.0);
    pp_nibble_a(0.0, -10.0, 10.0, 0.0, 0.0, 0.0, e.data(), 0.0);
    EXPECT_EQ(rec::lines(), lines_t{"N1 G81 X0 Y0 P0 R10 A270 B0 S5 T3 F1.5"});
}

struct radius_case {
    int direction;
    const char *r;
};

TEST_F(Nibble, RadiusSignFollowsTheDirection)
{
    const radius_case cases[] = {{1, "R12.5"}, {-1, "R-12.5"}, {0, "R-12.5"}, {2, "R-12.5"}};
    for (const radius_case &c : cases) {
        SetUp();
        rec::element e = arc_record(PLAIN_TOOL, 12.5, c.direction);
        pp_nibble_c(12.5, 0.0, 0.0, 0.0, e.data(), 0.0);
        EXPECT_NE(rec::text().find(std::string(" ") + c.r + " "), std::string::npos)
            << "circle, direction " << c.direction << ": " << rec::text();

        SetUp();
        pp_nibble_a(12.5, 0.0, 0.0, 12.5, 0.0, 0.0, e.data(), 0.0);
        EXPECT_NE(rec::text().find(std::string(" ") + c.r + " "), std::string::npos)
            << "arc, direction " << c.direction << ": " << rec::text();
    }
}

struct plain_index_case {
    int index_flag;
    const char *words;
};

TEST_F(Nibble, PlainIndexFlagsWriteCOnlyForOneAndNeverM1)
{
    const plain_index_case cases[] = {{0, ""}, {1, " C30"}, {2, ""}};
    for (const plain_index_case &c : cases) {
        SetUp();
        rec::element line = line_record(PLAIN_TOOL, 0.0, c.index_flag);
        pp_nibble_l(0.0, 0.0, 10.0, 0.0, line.data(), PI / 6);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G80 X0 Y0 P0 L10 A0 S1 T3 F1.5") + c.words});

        SetUp();
        rec::element arc = arc_record(PLAIN_TOOL, 10.0, 1, 0.0, c.index_flag);
        pp_nibble_c(10.0, 0.0, 0.0, 0.0, arc.data(), PI / 6);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G81 X0 Y0 P0 R10 A0 B0 S1 T3 F1.5") + c.words});

        SetUp();
        pp_nibble_a(10.0, 0.0, 0.0, 10.0, 0.0, 0.0, arc.data(), PI / 6);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G81 X0 Y0 P0 R10 A0 B90 S1 T3 F1.5") + c.words});
    }
}

// Each handler with a segment of the given tool; the last point it should
// leave behind after a written Q/U block.
struct segment_case {
    const char *name;
    std::function<int(int tool)> write;
    double end_x, end_y;
};

std::vector<segment_case> segments()
{
    return {
        {"line",
         [](int tool) {
             rec::element e = Nibble::line_record(tool, 2.0);
             return pp_nibble_l(30.0, 40.0, 50.0, 40.0, e.data(), 0.0);
         },
         50.0, 40.0},
        {"circle",
         [](int tool) {
             rec::element e = Nibble::arc_record(tool, 5.0, 1, 2.0);
             return pp_nibble_c(30.0, 40.0, 25.0, 40.0, e.data(), 0.0);
         },
         30.0, 40.0},
        {"arc",
         [](int tool) {
             rec::element e = Nibble::arc_record(tool, 5.0, 1, 2.0);
             return pp_nibble_a(30.0, 40.0, 25.0, 45.0, 25.0, 40.0, e.data(), 0.0);
         },
         25.0, 45.0},
    };
}

TEST_F(Nibble, PlainSegmentsLeaveTheLastPointAndStopOnRequest)
{
    for (const segment_case &c : segments()) {
        for (int answer : {0, 1}) {
            SetUp();
            special_state.last_x = 111.0;
            special_state.last_y = 222.0;
            rec::host().flush_answers = {answer};
            EXPECT_EQ(c.write(PLAIN_TOOL), answer) << c.name;
            EXPECT_EQ(special_state.last_x, 111.0) << c.name;
            EXPECT_EQ(special_state.last_y, 222.0) << c.name;
            EXPECT_EQ(count_of(rec::host().output, "\r\n"), 1) << "the block went out: " << c.name;
        }
    }
}

TEST_F(Nibble, PlainSegmentEndsAnActiveQuFunction)
{
    special_state.qu_mode = 1;
    rec::element e = line_record(PLAIN_TOOL, 0.0);
    EXPECT_EQ(pp_nibble_l(0.0, 0.0, 10.0, 0.0, e.data(), 0.0), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G80 X0 Y0 P0 L10 A0 S1 T3 F1.5"}));
    EXPECT_EQ(special_state.qu_mode, 0);
}

TEST_F(Nibble, QuLineAfterAToolChange)
{
    c_post_processor = 14030;
    rec::element e = line_record(QU_TOOL, 1.0, 1);
    EXPECT_EQ(pp_nibble_l(0.0, 0.0, 30.0, 40.0, e.data(), PI / 2), 0);

    // One G130 for the change, G132 as nibbling starts, then the cycle without
    // S, C or a feed rate word of its own.
    EXPECT_EQ(rec::lines(),
              (lines_t{"N1 G130 I0.5 J1 L2", "N2 G132 I1.5", "N3 G161 X0 Y0 I1.5 J0 P0 L50 A53.13 H0 T5 F2 M0 K3"}));
    EXPECT_EQ(rec::find_call("gen_nc_feedrate"), -1);
    EXPECT_EQ(rec::find_call("gen_nc_index"), -1);
    EXPECT_EQ(special_state.last_x, 30.0);
    EXPECT_EQ(special_state.last_y, 40.0);
}

TEST_F(Nibble, QuCircleAndArcWords)
{
    start_qu_path();
    rec::element e = arc_record(QU_TOOL, 5.0, -1, 2.0, 1);
    // Each starts where the path stands: nibbling stays on, and the host
    // passes no second switch on, so no G132 block comes before them.
    EXPECT_EQ(pp_nibble_c(30.0, 40.0, 25.0, 40.0, e.data(), 0.3), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N4 G162 X25 Y40 I1.5 J0 P0 R-5 A0 B0 H0 T5 F2 M0 K3"}));

    rec::host().output.clear();
    e.set_int(120, 1);
    EXPECT_EQ(pp_nibble_a(30.0, 40.0, 25.0, 45.0, 25.0, 40.0, e.data(), 0.3), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N5 G162 X25 Y40 I1.5 J0 P0 R5 A0 B90 H0 T5 F2 M0 K3"}));
}

TEST_F(Nibble, QuGroupGivesIFAndAnIntegerK)
{
    c_post_processor = 14030;
    rec::add_station(11, 6, 0.0, "Q2.25,-0.75,7,1,2,3");
    rec::element e = line_record(11, 0.0);
    pp_nibble_l(0.0, 0.0, 10.0, 0.0, e.data(), 0.0);
    EXPECT_EQ(rec::lines().back(), "N3 G161 X0 Y0 I2.25 J0 P0 L10 A0 H0 T6 F0.75 M0 K7");
}

struct follow_case {
    double x, y;
    bool lifts;
};

TEST_F(Nibble, QuSegmentFollowsOnOnlyFromTheLastPoint)
{
    const follow_case cases[] = {
        {30.0, 40.0, false}, {30.0 + 5e-7, 40.0 - 5e-7, false}, {35.0, 40.0, true},   // off along X only
        {30.0, 45.0, true},   // off along Y only
        {35.0, 45.0, true},  {30.0 + 2e-6, 40.0, true},
    };
    for (const follow_case &c : cases) {
        SetUp();
        start_qu_path();
        rec::element e = line_record(QU_TOOL, 0.0);
        EXPECT_EQ(pp_nibble_l(c.x, c.y, c.x + 10.0, c.y, e.data(), 0.0), 0);
        lines_t expected = {"tool_to_turret_station(9)", "gen_nc_n()"};
        if (c.lifts) expected.push_back("gen_nc_ni_off()");
        for (const char *call : {"gen_nc_laser_disable()", "gen_nc_ni_on(1)"})
            expected.push_back(call);
        lines_t calls = cycle_calls();
        calls.resize(expected.size());
        EXPECT_EQ(calls, expected) << "start " << c.x << ", " << c.y;
    }
}

TEST_F(Nibble, QuSegmentsMoveTheLastPointOnlyWhenWrittenOut)
{
    for (const segment_case &c : segments()) {
        SetUp();
        start_qu_path();
        rec::host().flush_answers = {1};
        EXPECT_EQ(c.write(QU_TOOL), 1) << c.name;
        EXPECT_EQ(special_state.last_x, 30.0) << c.name;
        EXPECT_EQ(special_state.last_y, 40.0) << c.name;
        EXPECT_EQ(count_of(rec::host().output, "G16"), 1) << "the block went out: " << c.name;

        SetUp();
        start_qu_path();
        EXPECT_EQ(c.write(QU_TOOL), 0) << c.name;
        EXPECT_EQ(special_state.last_x, c.end_x) << c.name;
        EXPECT_EQ(special_state.last_y, c.end_y) << c.name;
    }
}

TEST_F(Nibble, QuGroupOnAMachineWithoutTheQuFunctionNibblesPlainly)
{
    for (int variant : {0, 14020}) {
        SetUp();
        c_post_processor = variant;
        rec::element e = line_record(QU_TOOL, 1.0);
        EXPECT_EQ(pp_nibble_l(0.0, 0.0, 30.0, 40.0, e.data(), 0.0), 0);
        EXPECT_EQ(rec::lines(), lines_t{"N1 G80 X0 Y0 P0 L50 A53.13 S2 T5 F1.5"}) << "variant " << variant;
        EXPECT_EQ(special_state.qu_mode, 0);
    }
}

TEST_F(Nibble, QuFunctionEndedByAHitIsSwitchedOnAgainForTheSameTool)
{
    start_qu_path();
    EXPECT_EQ(pp_hit(50.0, 50.0, QU_TOOL, 0, 0.0, 0, 0), 0);
    EXPECT_EQ(special_state.qu_mode, 0);

    rec::element e = line_record(QU_TOOL, 0.0);
    EXPECT_EQ(pp_nibble_l(50.0, 50.0, 60.0, 50.0, e.data(), 0.0), 0);

    EXPECT_EQ(rec::lines(),
              (lines_t{"N4 G131", "N5 G02 X50 Y50 T5 F1.5", "N6 G130 I0.5 J1 L2", "N7 G132 I1.5",
                       "N8 G161 X50 Y50 I1.5 J0 P0 L10 A0 H0 T5 F2 M0 K3"}));
    EXPECT_EQ(special_state.qu_mode, 1);
    EXPECT_EQ(special_state.last_x, 60.0);
    EXPECT_EQ(special_state.last_y, 50.0);
}

TEST_F(Nibble, QuFunctionStaysOnAcrossSegmentsOfOneTool)
{
    start_qu_path();
    rec::element e = line_record(QU_TOOL, 0.0);
    pp_nibble_l(30.0, 40.0, 30.0, 50.0, e.data(), 0.0);
    pp_nibble_l(30.0, 50.0, 40.0, 50.0, e.data(), 0.0);
    EXPECT_EQ(count_of(rec::text(), "G130"), 0);
    EXPECT_EQ(count_of(rec::text(), "G131"), 0);
    // The path's first segment switched nibbling on; the host passes a switch
    // on only when it changes the state, so joined segments of one tool
    // write no G132 block of their own, as vendra-post's programs show.
    EXPECT_EQ(count_of(rec::text(), "G132"), 0);
    EXPECT_EQ(rec::find_call("gen_nc_ni_off"), -1);
}

}
