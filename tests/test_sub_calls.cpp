// G83 subroutine call blocks: words and their order, the direction of the
// runs, laser on or off, and the tool that is unknown after a call.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using lines_t = std::vector<std::string>;

enum { TOOL = 60, STATION = 6, SUB = 4 };

struct SubCalls : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        rec::add_station(TOOL, STATION, 0.0, "");
        rec::host().sub_start[SUB] = 120;
        rec::host().sub_end[SUB] = 135;
    }
};

TEST_F(SubCalls, SingleCallCarriesZeroPitchesAndOneRunEachWay)
{
    EXPECT_EQ(pp_sub_call(TOOL, 100.0, 50.0, 0, 0, 0, SUB), 0);
    EXPECT_EQ(rec::lines(), lines_t{"N1 G83 X100 Y50 I0 J0 D0 H1 K1 V120 W135"});
    EXPECT_STREQ(c_nc_buff, "") << "the block went out";

    EXPECT_EQ(rec::find_call("tool_to_turret_station(60)"), 0) << "station looked up first";
    EXPECT_EQ(rec::find_call("gen_nc_n"), 1);
    int laser = rec::find_call("check_laser_tool(60)");
    EXPECT_LT(laser, rec::find_call("gen_nc_laser_disable"));
    EXPECT_LT(rec::find_call("gen_nc_laser_disable"), rec::find_call("gen_nc_g(83)"));
    EXPECT_EQ(rec::find_call("gen_nc_laser_enable"), -1);
    EXPECT_EQ(rec::find_call("gen_nc_tool"), -1) << "no T word";
    EXPECT_EQ(rec::find_call("gen_nc_feedrate"), -1) << "no F word";
}

TEST_F(SubCalls, ZeroPitchesAreLengthsInTheMachineUnits)
{
    c_mch_units = 1;
    EXPECT_EQ(pp_sub_call(TOOL, 25.4, 50.8, 0, 0, 0, SUB), 0);
    EXPECT_EQ(rec::lines(), lines_t{"N1 G83 X1 Y2 I0 J0 D0 H1 K1 V120 W135"});
    int x_y = rec::find_call("gen_nc_x_y");
    EXPECT_EQ(rec::find_call("gen_nc_d_o_u(0)", x_y), x_y + 3) << "I through the length text";
    EXPECT_EQ(rec::find_call("gen_nc_d_o_u(0)", x_y + 4), x_y + 4) << "J through the length text";
}

struct repeat_case {
    double pitch_x, pitch_y;
    int runs;
    const char *line;
};

TEST_F(SubCalls, RepeatedCallRunsAlongXOnlyWhenTheYPitchIsZero)
{
    const repeat_case cases[] = {
        {20.0, 0.0, 5, "N1 G83 X10 Y20 I20 J0 D0 H5 K1 V120 W135"},
        {0.0, 20.0, 5, "N1 G83 X10 Y20 I0 J20 D0 H1 K5 V120 W135"},
        {15.0, 20.0, 5, "N1 G83 X10 Y20 I15 J20 D0 H1 K5 V120 W135"},   // both: along Y
        {20.0, 5e-7, 5, "N1 G83 X10 Y20 I20 J0 D0 H5 K1 V120 W135"},
        {20.0, -5e-7, 3, "N1 G83 X10 Y20 I20 J0 D0 H3 K1 V120 W135"},
        {20.0, -1e-6, 5, "N1 G83 X10 Y20 I20 J0 D0 H1 K5 V120 W135"},   // bound is strict
        {20.0, 1e-6, 5, "N1 G83 X10 Y20 I20 J0 D0 H1 K5 V120 W135"},
        {-12.5, 0.0, 0, "N1 G83 X10 Y20 I-12.5 J0 D0 H0 K1 V120 W135"},   // written as received
        {0.0, -7.25, -2, "N1 G83 X10 Y20 I0 J-7.25 D0 H1 K-2 V120 W135"},
    };
    for (const repeat_case &c : cases) {
        rec::reset();
        rec::add_station(TOOL, STATION, 0.0, "");
        rec::host().sub_start[SUB] = 120;
        rec::host().sub_end[SUB] = 135;
        EXPECT_EQ(pp_sub_rep_call(TOOL, 10.0, 20.0, 0, 0, 0, SUB, c.pitch_x, c.pitch_y, c.runs), 0);
        EXPECT_EQ(rec::lines(), lines_t{c.line}) << c.pitch_x << ", " << c.pitch_y;
    }
}

TEST_F(SubCalls, LaserToolSwitchesTheLaserOnBeforeTheGWord)
{
    rec::host().laser_tools = {TOOL};
    for (int repeated : {0, 1}) {
        rec::clear_log();
        if (repeated) pp_sub_rep_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB, 5.0, 0.0, 2);
        else pp_sub_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB);
        int enable = rec::find_call("gen_nc_laser_enable");
        EXPECT_GT(enable, rec::find_call("check_laser_tool(60)")) << "repeated " << repeated;
        EXPECT_LT(enable, rec::find_call("gen_nc_g(83)"));
        EXPECT_EQ(rec::find_call("gen_nc_laser_disable"), -1);
    }
}

TEST_F(SubCalls, WordsAfterYAreNotRead)
{
    const int junk[][3] = {{0, 0, 0}, {-1, 99999, INT_MIN}, {INT_MAX, 7, -3}};
    std::string first;
    for (const auto &j : junk) {
        rec::reset();
        rec::add_station(TOOL, STATION, 0.0, "");
        pp_sub_call(TOOL, 1.0, 2.0, j[0], j[1], j[2], SUB);
        pp_sub_rep_call(TOOL, 1.0, 2.0, j[0], j[1], j[2], SUB, 5.0, 0.0, 2);
        if (first.empty()) first = rec::text();
        EXPECT_EQ(rec::text(), first) << j[0] << " " << j[1] << " " << j[2];
    }
}

TEST_F(SubCalls, SubroutineIsNamedByItsBlockRange)
{
    rec::host().sub_start[9] = 7;
    rec::host().sub_end[9] = 8;
    pp_sub_rep_call(TOOL, 0.0, 0.0, 0, 0, 0, 9, 1.0, 0.0, 2);
    EXPECT_EQ(rec::lines(), lines_t{"N1 G83 X0 Y0 I1 J0 D0 H2 K1 V7 W8"});
    EXPECT_NE(rec::find_call("gen_nc_sub_call_start_n(9)"), -1);
    EXPECT_NE(rec::find_call("gen_nc_sub_call_end_n(9)"), -1);
}

TEST_F(SubCalls, StopAfterTheBlockIsHandedBack)
{
    rec::host().flush_answers = {1, 1};
    EXPECT_EQ(pp_sub_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB), 1);
    EXPECT_EQ(pp_sub_rep_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB, 0.0, 3.0, 2), 1);
    EXPECT_EQ(rec::lines(),
              (lines_t{"N1 G83 X1 Y2 I0 J0 D0 H1 K1 V120 W135", "N2 G83 X1 Y2 I0 J3 D0 H1 K2 V120 W135"}));
}

TEST_F(SubCalls, ActiveQuFunctionEndsBeforeTheCall)
{
    special_state.qu_mode = 1;
    EXPECT_EQ(pp_sub_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G83 X1 Y2 I0 J0 D0 H1 K1 V120 W135"}));
    EXPECT_EQ(special_state.qu_mode, 0);
}

TEST_F(SubCalls, CallSwitchesSpecialsForItsToolAndTheNextCycleSwitchesThemBack)
{
    // Station 6 asks for the F function; the tool before the call, station
    // 7, asks for nothing.
    rec::reset();
    c_post_processor = 14030;
    rec::add_station(TOOL, STATION, 0.0, "FH1K3");
    rec::add_station(70, 7, 0.0, "");
    rec::host().sub_start[SUB] = 120;
    rec::host().sub_end[SUB] = 135;
    for (int repeated : {0, 1}) {
        special_state = special_record();
        c_nc_tool = 7;
        c_nc_block = 1;
        rec::host().output.clear();
        if (repeated) pp_sub_rep_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB, 0.0, 4.0, 3);
        else pp_sub_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB);
        EXPECT_EQ(special_state.f_mode, 1) << "repeated " << repeated;

        // The next cycle runs with station 7 again.
        gen_nc_n();
        update_tool_specials(7);
        lines_t expected{"N1 G30 H1 K3",
                         repeated ? "N2 G83 X1 Y2 I0 J4 D0 H1 K3 V120 W135" : "N2 G83 X1 Y2 I0 J0 D0 H1 K1 V120 W135",
                         "N3 G31 H0 K0", "N4"};
        EXPECT_EQ(rec::lines(), expected) << "repeated " << repeated;
        EXPECT_EQ(special_state.f_mode, 0);
        c_nc_buff[0] = '\0';
    }
}

TEST_F(SubCalls, NextToolWordAfterACallIsAToolChange)
{
    for (int repeated : {0, 1}) {
        c_nc_tool = STATION;
        if (repeated) pp_sub_rep_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB, 5.0, 0.0, 2);
        else pp_sub_call(TOOL, 1.0, 2.0, 0, 0, 0, SUB);
        EXPECT_EQ(c_nc_tool, 0) << "repeated " << repeated;

        // The next cycle with the tool from before the call.
        rec::clear_log();
        gen_nc_tool(STATION);
        EXPECT_NE(rec::find_call("te_update_tool(6, 0)"), -1) << "repeated " << repeated;
        c_nc_buff[0] = '\0';
    }
}

}
