// Grids (G73) and bolt-hole circles (G72).
#include "tests/support/recording_host.h"
#include "tooling/modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

const double PI = std::acos(-1.0);
using lines_t = std::vector<std::string>;

double rad(double degrees) { return degrees * PI / 180.0; }

// The calls a cycle makes itself, without what the word handlers call in turn
// and without the host's arithmetic.
lines_t cycle_calls()
{
    static const std::set<std::string> nested = {
        "gen_nc_d_o_u",     "gen_nc_let", "te_update_tool", "te_update_index", "hz_make_all_forms_active",
        "check_laser_tool", "cmsg",       "cad_fmod"};
    lines_t out;
    for (const std::string &call : rec::host().calls)
        if (!nested.count(call.substr(0, call.find('(')))) out.push_back(call);
    return out;
}

struct Patterns : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        rec::add_station(7, 3, 0.0, "");
        c_nc_feedrate = 1.5;
    }

    // Tool 7; 4 hits 10 apart along the first direction, 3 hits 20 apart along the second.
    static rec::element grid_record(int index_flag = 0, int cnt1 = 4, int cnt2 = 3, double p1 = 10.0, double p2 = 20.0)
    {
        rec::element e;
        e.set_int(28, 7)
            .set_int(32, index_flag)
            .set_int(60, cnt1)
            .set_double(72, p1)
            .set_int(80, cnt2)
            .set_double(92, p2);
        return e;
    }

    // Tool 7 on a circle of radius 50.
    static rec::element circle_record(int holes, double pitch_degrees, int index_flag = 0)
    {
        rec::element e;
        e.set_int(28, 7)
            .set_int(32, index_flag)
            .set_double(60, 50.0)
            .set_double(92, rad(pitch_degrees))
            .set_int(100, holes);
        return e;
    }
};

struct grid_case {
    double d1, d2;   // degrees
    const char *axis;   // words on 14020, nullptr when refused there
    const char *rotated;   // words elsewhere, nullptr when refused
};

TEST_F(Patterns, GridDirectionsAndForms)
{
    const grid_case cases[] = {
        {0, 90, "I10 J20 H4 K3", "I10 J20 A0 H4 K3"},
        {90, 0, "I20 J10 H3 K4", "I10 J-20 A90 H4 K3"},
        {0, 270, "I10 J-20 H4 K3", "I10 J-20 A0 H4 K3"},
        {0, -90, "I10 J-20 H4 K3", "I10 J-20 A0 H4 K3"},
        {-90, 0, "I20 J-10 H3 K4", "I10 J20 A270 H4 K3"},
        {-90, 180, "I-20 J-10 H3 K4", "I10 J-20 A270 H4 K3"},
        {270, 0, "I20 J-10 H3 K4", "I10 J20 A270 H4 K3"},
        {180, 90, "I-10 J20 H4 K3", "I10 J-20 A180 H4 K3"},
        {180, 270, "I-10 J-20 H4 K3", "I10 J20 A180 H4 K3"},
        {90, 180, "I-20 J10 H3 K4", "I10 J20 A90 H4 K3"},
        {360, 90, "I10 J20 H4 K3", "I10 J20 A0 H4 K3"},
        {30, 120, nullptr, "I10 J20 A30 H4 K3"},
        {30, -60, nullptr, "I10 J-20 A30 H4 K3"},
        {0, 89.9, nullptr, nullptr},
        {0, 0, nullptr, nullptr},
        {45, 45 + 90.00001, nullptr, nullptr},
    };
    for (const grid_case &c : cases) {
        for (int variant : {14020, 14030, 0}) {
            SetUp();
            c_post_processor = variant;
            const char *words = variant == 14020 ? c.axis : c.rotated;
            rec::element e = grid_record();
            int result = pp_grid(5.0, 6.0, rad(c.d1), rad(c.d2), e.data(), 0.0);
            if (words == nullptr) {
                EXPECT_EQ(result, -1) << c.d1 << ", " << c.d2 << " on " << variant;
                EXPECT_STREQ(c_nc_buff, "");
                continue;
            }
            EXPECT_EQ(result, 0) << c.d1 << ", " << c.d2 << " on " << variant;
            EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G73 X5 Y6 ") + words + " T3 F1.5"})
                << c.d1 << ", " << c.d2 << " on " << variant;
        }
    }
}

TEST_F(Patterns, GridBlockInItsOrder)
{
    rec::element e = grid_record(1);
    EXPECT_EQ(pp_grid(5.0, 6.0, 0.0, rad(90), e.data(), rad(45)), 0);

    EXPECT_EQ(rec::lines(), lines_t{"N1 G73 X5 Y6 I10 J20 A0 H4 K3 T3 F1.5 M1 C45"});
    EXPECT_EQ(cycle_calls(),
              (lines_t{"tool_to_turret_station(7)", "gen_nc_n()",
                       "gen_nc_laser_disable()",   // the laser is off: the host passes nothing on
                       "gen_nc_ni_off()", "gen_nc_g(73)", "gen_nc_x_y(1, 5, 6)", "gen_nc_tool(3)",
                       "gen_nc_feedrate(1, 1.5)", "gen_nc_index(1, 0, 1, 45)", "gen_nc_eob()", "flush_nc_buffer()"}));
}

TEST_F(Patterns, RefusedGridWritesNothingAndLeavesTheQuFunctionOn)
{
    const grid_case cases[] = {{0, 89.9, nullptr, nullptr}, {30, 120, nullptr, nullptr}};
    for (const grid_case &c : cases) {
        SetUp();
        c_post_processor = 14020;
        special_state.qu_mode = 1;
        rec::element e = grid_record(1);
        EXPECT_EQ(pp_grid(5.0, 6.0, rad(c.d1), rad(c.d2), e.data(), 0.0), -1);
        EXPECT_STREQ(c_nc_buff, "");
        EXPECT_EQ(rec::host().output, "");
        EXPECT_EQ(special_state.qu_mode, 1);
        EXPECT_EQ(cycle_calls(), lines_t{"tool_to_turret_station(7)"}) << c.d1 << ", " << c.d2;
    }
}

TEST_F(Patterns, GridPitchesAreLengthsAndItsTurnIsNot)
{
    c_mch_units = 1;
    rec::element e = grid_record(0, 4, 3, 25.4, 12.7);
    pp_grid(0.0, 0.0, rad(30), rad(120), e.data(), 0.0);
    EXPECT_EQ(rec::lines(), lines_t{"N1 G73 X0 Y0 I1 J0.5 A30 H4 K3 T3 F59.055"});
}

TEST_F(Patterns, GridCountsAreWrittenAsTheyStand)
{
    for (int variant : {14020, 14030}) {
        SetUp();
        c_post_processor = variant;
        rec::element e = grid_record(0, 1, 0);
        EXPECT_EQ(pp_grid(5.0, 6.0, 0.0, rad(90), e.data(), 0.0), 0);
        EXPECT_NE(rec::text().find(" H1 K0 T3"), std::string::npos) << rec::text();
    }
}

struct index_case {
    int index_flag;
    const char *words;
};

TEST_F(Patterns, GridIndexFlags)
{
    const index_case cases[] = {{0, ""}, {1, " M1 C45"}, {2, " M1"}};
    for (const index_case &c : cases) {
        for (int variant : {14020, 14030}) {
            SetUp();
            c_post_processor = variant;
            rec::element e = grid_record(c.index_flag);
            pp_grid(5.0, 6.0, 0.0, rad(90), e.data(), rad(45));
            std::string words = variant == 14020 ? "I10 J20 H4 K3" : "I10 J20 A0 H4 K3";
            EXPECT_EQ(rec::lines(), lines_t{"N1 G73 X5 Y6 " + words + " T3 F1.5" + c.words})
                << "index flag " << c.index_flag << " on " << variant;
        }
    }
}

TEST_F(Patterns, GridEndsAnActiveQuFunctionFirst)
{
    special_state.qu_mode = 1;
    rec::element e = grid_record();
    EXPECT_EQ(pp_grid(5.0, 6.0, 0.0, rad(90), e.data(), 0.0), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G73 X5 Y6 I10 J20 A0 H4 K3 T3 F1.5"}));
}

struct stop_case {
    int answer;
    int result;
};

TEST_F(Patterns, PatternsStopWhenTheFlushSaysSo)
{
    const stop_case cases[] = {{1, 1}, {3, 1}, {0, 0}, {-1, 0}};
    for (const stop_case &c : cases) {
        SetUp();
        rec::host().flush_answers = {c.answer};
        rec::element grid = grid_record();
        EXPECT_EQ(pp_grid(5.0, 6.0, 0.0, rad(90), grid.data(), 0.0), c.result) << "grid, answer " << c.answer;
        EXPECT_EQ(rec::host().output, "N1 G73 X5 Y6 I10 J20 A0 H4 K3 T3 F1.5\r\n");

        SetUp();
        rec::host().flush_answers = {c.answer};
        rec::element circle = circle_record(6, 60);
        EXPECT_EQ(pp_bolt_hole_circle(150, 100, 150, 100, 100, 100, circle.data(), 0.0), c.result)
            << "circle, answer " << c.answer;
        EXPECT_EQ(rec::host().output, "N1 G72 X100 Y100 R50 A0 B60 H6 T3 F1.5\r\n");

        SetUp();
        rec::host().flush_answers = {c.answer};
        rec::element one = circle_record(1, 60);
        EXPECT_EQ(pp_bolt_hole_circle(150, 100, 150, 100, 100, 100, one.data(), 0.0), c.result)
            << "one hole, answer " << c.answer;
    }
}

TEST_F(Patterns, BoltHoleCircleBlockInItsOrder)
{
    rec::element e = circle_record(6, 60);
    EXPECT_EQ(pp_bolt_hole_circle(150, 100, 125, 56.7, 100, 100, e.data(), 0.0), 0);

    EXPECT_EQ(rec::lines(), lines_t{"N1 G72 X100 Y100 R50 A0 B60 H6 T3 F1.5"});
    EXPECT_EQ(cycle_calls(),
              (lines_t{"tool_to_turret_station(7)", "calc_sra_era_da(150, 100, 125, 56.7, 100, 100, 1)", "gen_nc_n()",
                       "gen_nc_laser_disable()", "gen_nc_ni_off()",   // laser already off
                       "gen_nc_g(72)", "gen_nc_x_y(1, 100, 100)", "gen_nc_tool(3)", "gen_nc_feedrate(1, 1.5)",
                       "gen_nc_eob()", "flush_nc_buffer()"}));
}

struct circle_case {
    double x, y;   // first hole; the centre is (100, 100)
    double pitch;   // degrees
    const char *direction;   // as handed to the host
    const char *words;
};

TEST_F(Patterns, BoltHoleCircleAngleWords)
{
    const circle_case cases[] = {
        {150, 100, 60, "1", "A0 B60"},
        {100, 150, 45, "1", "A90 B45"},
        {50, 100, -30, "-1", "A180 B-30"},
        {100, 50, 90, "1", "A-90 B90"},   // the start angle is not reduced
        {100, 50, -90, "-1", "A-90 B-90"},
        {150, 100, -1e-7 * 180.0 / PI, "1", "A0 B0"},   // within the tolerance: forwards
        {150, 100, -2e-6 * 180.0 / PI, "-1", "A0 B0"},
    };
    for (const circle_case &c : cases) {
        SetUp();
        rec::element e = circle_record(8, c.pitch);
        pp_bolt_hole_circle(c.x, c.y, 10.0, 20.0, 100, 100, e.data(), 0.0);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G72 X100 Y100 R50 ") + c.words + " H8 T3 F1.5"})
            << "pitch " << c.pitch;
        std::string calc = "calc_sra_era_da(" + std::to_string(static_cast<int>(c.x)) + ", " +
            std::to_string(static_cast<int>(c.y)) + ", 10, 20, 100, 100, " + c.direction + ")";
        EXPECT_EQ(rec::host().calls[1], calc);
    }
}

TEST_F(Patterns, BoltHoleCircleOfOneHoleIsAnOrdinaryHit)
{
    rec::element e = circle_record(1, 60, 1);
    e.set_byte(21, 0xe3 | (6 << 2)).set_byte(22, 0x40);

    EXPECT_EQ(pp_bolt_hole_circle(150, 100, 10, 20, 100, 100, e.data(), 0.25), 0);

    EXPECT_EQ(rec::host().calls[0], "tool_to_turret_station(7)");
    EXPECT_EQ(rec::host().calls[1], "calc_sra_era_da(150, 100, 10, 20, 100, 100, 1)");
    EXPECT_EQ(rec::host().calls[2], "gen_nc_hit(rec, 150, 100, 7, 1, 0.25, 6, 1)");
    // The 1-bit value stands where the hit takes its hit-off flag.
    EXPECT_EQ(rec::lines(), lines_t{"N1 G01 X150 Y100 T3 F1.5 C14.32"});
    EXPECT_EQ(rec::find_call("gen_nc_g(72)"), -1);
}

TEST_F(Patterns, BoltHoleCircleWithoutHolesWritesNothing)
{
    for (int holes : {0, -1}) {
        SetUp();
        rec::element e = circle_record(holes, 60, 1);
        EXPECT_EQ(pp_bolt_hole_circle(150, 100, 10, 20, 100, 100, e.data(), 0.0), 0);
        EXPECT_STREQ(c_nc_buff, "");
        EXPECT_EQ(rec::host().calls,
                  (lines_t{"tool_to_turret_station(7)", "calc_sra_era_da(150, 100, 10, 20, 100, 100, 1)"}))
            << holes << " holes";
    }
}

TEST_F(Patterns, BoltHoleCircleIndexFlags)
{
    const index_case cases[] = {{0, ""}, {1, " M1 C45"}, {2, " M1"}};
    for (const index_case &c : cases) {
        SetUp();
        rec::element e = circle_record(6, 60, c.index_flag);
        pp_bolt_hole_circle(150, 100, 150, 100, 100, 100, e.data(), rad(45));
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G72 X100 Y100 R50 A0 B60 H6 T3 F1.5") + c.words})
            << "index flag " << c.index_flag;
    }
}

TEST_F(Patterns, BoltHoleCircleEndsAnActiveQuFunctionFirst)
{
    special_state.qu_mode = 2;
    rec::element e = circle_record(6, 60);
    EXPECT_EQ(pp_bolt_hole_circle(150, 100, 150, 100, 100, 100, e.data(), 0.0), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G72 X100 Y100 R50 A0 B60 H6 T3 F1.5"}));
}

TEST_F(Patterns, PatternsSwitchTheSpecialsOfANewTool)
{
    c_post_processor = 14030;
    rec::add_station(8, 4, 0.0, "B2");
    rec::element e = grid_record();
    e.set_int(28, 8);
    EXPECT_EQ(pp_grid(5.0, 6.0, 0.0, rad(90), e.data(), 0.0), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G35 V2", "N2 G73 X5 Y6 I10 J20 A0 H4 K3 T4 F1.5"}));

    rec::element circle = circle_record(6, 60);
    EXPECT_EQ(pp_bolt_hole_circle(150, 100, 150, 100, 100, 100, circle.data(), 0.0), 0);
    EXPECT_EQ(rec::lines().back(), "N4 G72 X100 Y100 R50 A0 B60 H6 T3 F1.5");
    EXPECT_EQ(rec::lines()[2], "N3 G36");
}

}
