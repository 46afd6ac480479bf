// Positioning moves, single hits and rows of hits.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

const double PI = std::acos(-1.0);

// The calls a cycle makes itself, without what the word handlers call in turn.
std::vector<std::string> cycle_calls()
{
    static const std::set<std::string> nested = {
        "gen_nc_d_o_u",     "gen_nc_let", "te_update_tool", "te_update_index", "hz_make_all_forms_active",
        "check_laser_tool", "cmsg"};
    std::vector<std::string> out;
    for (const std::string &call : rec::host().calls)
        if (!nested.count(call.substr(0, call.find('(')))) out.push_back(call);
    return out;
}

using lines_t = std::vector<std::string>;

struct Hits : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        rec::add_station(7, 3, 0.0, "");
        c_nc_feedrate = 1.5;
    }

    // A cut record of tool 7: 5 mm between hits.
    rec::element cut_record(int hits, int index_flag)
    {
        rec::element e;
        e.set_int(28, 7).set_int(32, index_flag).set_double(84, 5.0).set_int(100, hits);
        return e;
    }
};

TEST_F(Hits, HitWritesOneBlockInItsOrder)
{
    EXPECT_EQ(pp_hit(10.0, 20.0, 7, 0, PI / 2, 5, 0), 0);

    EXPECT_EQ(rec::lines(), lines_t{"N1 G02 X10 Y20 T3 F1.5"});
    // The angle goes to the index word also when no C word is written.
    EXPECT_EQ(cycle_calls(),
              (lines_t{"tool_to_turret_station(7)", "gen_nc_n()",
                       "gen_nc_laser_disable()",   // the laser is off: the host passes nothing on
                       "gen_nc_ni_off()", "gen_nc_g(2)", "gen_nc_x_y(1, 10, 20)", "gen_nc_tool(3)",
                       "gen_nc_feedrate(1, 1.5)", "gen_nc_index(0, 0, 0, 90)", "gen_nc_eob()", "flush_nc_buffer()"}));
    EXPECT_EQ(rec::find_call("gen_nc_hit_off"), -1);
}

TEST_F(Hits, HitOffMovesWithG01AndSaysSoBeforeTheSpecials)
{
    c_post_processor = 14030;
    rec::add_station(8, 4, 0.0, "A3");

    EXPECT_EQ(pp_hit(1.0, 2.0, 8, 0, 0.0, 0, 1), 0);

    // The tool change brings its A function block before the move.
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G97 V3", "N2 G01 X1 Y2 T4 F1.5"}));
    int ni_off = rec::find_call("gen_nc_ni_off");
    int hit_off = rec::find_call("gen_nc_hit_off()");
    int specials = rec::find_call("gen_nc_g(97)");
    ASSERT_GE(ni_off, 0);
    EXPECT_LT(ni_off, hit_off);
    EXPECT_LT(hit_off, specials);
}

struct index_case {
    int index_flag;
    double angle;
    const char *words;
};

TEST_F(Hits, HitIndexFlags)
{
    const index_case cases[] = {
        {0, PI / 2, ""},
        {1, PI / 2, " C90"},
        {1, -PI / 4, " C-45"},
        {2, PI / 2, ""},
    };
    for (const index_case &c : cases) {
        SetUp();
        pp_hit(0.0, 0.0, 7, c.index_flag, c.angle, 0, 0);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G02 X0 Y0 T3 F1.5") + c.words})
            << "index flag " << c.index_flag;
    }
}

TEST_F(Hits, HitEndsAnActiveQuFunctionFirst)
{
    special_state.qu_mode = 1;
    EXPECT_EQ(pp_hit(4.0, 5.0, 7, 0, 0.0, 0, 0), 0);

    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G02 X4 Y5 T3 F1.5"}));
    EXPECT_EQ(special_state.qu_mode, 0);
}

struct stop_case {
    int answer;
    int result;
};

TEST_F(Hits, HitAndCutStopWhenTheFlushSaysSo)
{
    const stop_case cases[] = {{1, 1}, {7, 1}, {0, 0}, {-1, 0}};
    for (const stop_case &c : cases) {
        SetUp();
        rec::host().flush_answers = {c.answer};
        EXPECT_EQ(pp_hit(1.0, 1.0, 7, 0, 0.0, 0, 0), c.result) << "hit, answer " << c.answer;
        EXPECT_EQ(rec::host().output, "N1 G02 X1 Y1 T3 F1.5\r\n") << "the block went out";

        SetUp();
        rec::host().flush_answers = {c.answer};
        rec::element e = cut_record(3, 0);
        EXPECT_EQ(pp_cut(0.0, 0.0, 10.0, 0.0, e.data(), 0.0), c.result) << "cut, answer " << c.answer;
        EXPECT_EQ(rec::host().output, "N1 G71 X0 Y0 I5 A0 H3 T3 F1.5\r\n");
    }
}

TEST_F(Hits, CutOfThreeHitsWritesOneRowBlock)
{
    rec::element e = cut_record(3, 0);
    EXPECT_EQ(pp_cut(0.0, 0.0, 0.0, -10.0, e.data(), 0.0), 0);

    EXPECT_EQ(rec::lines(), lines_t{"N1 G71 X0 Y0 I5 A-90 H3 T3 F1.5"});
    EXPECT_EQ(cycle_calls(),
              (lines_t{"tool_to_turret_station(7)", "gen_nc_n()",
                       "gen_nc_laser_disable()",   // the laser is off: the host passes nothing on
                       "gen_nc_ni_off()", "gen_nc_g(71)", "gen_nc_x_y(1, 0, 0)", "gen_nc_tool(3)",
                       "gen_nc_feedrate(1, 1.5)", "gen_nc_eob()", "flush_nc_buffer()"}));
    // The second point is written in no word.
    EXPECT_EQ(rec::find_call("gen_nc_d_o_u(-10)"), -1);
}

struct direction_case {
    double x2, y2;
    const char *a;
};

TEST_F(Hits, CutDirectionIsTheUnreducedAngleToTheSecondPoint)
{
    const direction_case cases[] = {
        {20.0, 10.0, "A0"},  {10.0, 20.0, "A90"}, {0.0, 10.0, "A180"},          {10.0, 0.0, "A-90"},
        {20.0, 20.0, "A45"}, {0.0, 0.0, "A-135"}, {0.0, 10.0 - 1e-12, "A-180"},   // a hair below the row's line
    };
    for (const direction_case &c : cases) {
        SetUp();
        rec::element e = cut_record(4, 0);
        pp_cut(10.0, 10.0, c.x2, c.y2, e.data(), 0.0);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G71 X10 Y10 I5 ") + c.a + " H4 T3 F1.5"})
            << "towards " << c.x2 << ", " << c.y2;
    }
}

TEST_F(Hits, CutIndexFlags)
{
    const index_case cases[] = {
        {0, PI, ""},
        {1, PI, " M1 C180"},
        {2, PI, " M1"},
        {-1, PI, " M1"},
    };
    for (const index_case &c : cases) {
        SetUp();
        rec::element e = cut_record(2, c.index_flag);
        pp_cut(0.0, 0.0, 1.0, 0.0, e.data(), c.angle);
        EXPECT_EQ(rec::lines(), lines_t{std::string("N1 G71 X0 Y0 I5 A0 H2 T3 F1.5") + c.words})
            << "index flag " << c.index_flag;
        if (c.index_flag != 0) {
            std::string call = "gen_nc_index(1, 0, " + std::to_string(c.index_flag) + ", 180)";
            EXPECT_NE(rec::find_call(call), -1) << call;
        }
    }
}

TEST_F(Hits, CutOfOneHitIsAnOrdinaryHit)
{
    rec::element e = cut_record(1, 1);
    // Bits 2 to 4 of byte 21 and bit 6 of byte 22, among bits that must not count.
    e.set_byte(21, 0xe3 | (5 << 2)).set_byte(22, 0xbf);

    EXPECT_EQ(pp_cut(3.0, 4.0, 30.0, 40.0, e.data(), 0.5), 0);

    EXPECT_EQ(rec::find_call("tool_to_turret_station(7)"), 0);
    EXPECT_EQ(rec::host().calls[1], "gen_nc_hit(rec, 3, 4, 7, 1, 0.5, 5, 0)");
    EXPECT_EQ(rec::lines(), lines_t{"N1 G02 X3 Y4 T3 F1.5 C28.65"});
    EXPECT_EQ(rec::find_call("gen_nc_g(71)"), -1);

    SetUp();
    e.set_byte(21, 0x00).set_byte(22, 0x40);
    pp_cut(3.0, 4.0, 30.0, 40.0, e.data(), 0.5);
    EXPECT_EQ(rec::host().calls[1], "gen_nc_hit(rec, 3, 4, 7, 1, 0.5, 0, 1)");
}

TEST_F(Hits, CutOfOneHitStopsWhenTheHitDoes)
{
    rec::element e = cut_record(1, 0);
    rec::host().flush_answers = {1};
    EXPECT_EQ(pp_cut(0.0, 0.0, 1.0, 0.0, e.data(), 0.0), 1);
}

TEST_F(Hits, CutWithoutHitsWritesNothing)
{
    for (int hits : {0, -2}) {
        SetUp();
        rec::element e = cut_record(hits, 1);
        EXPECT_EQ(pp_cut(0.0, 0.0, 1.0, 0.0, e.data(), 0.0), 0);
        EXPECT_STREQ(c_nc_buff, "");
        EXPECT_EQ(rec::host().calls, lines_t{"tool_to_turret_station(7)"}) << hits << " hits";
    }
}

TEST_F(Hits, CutEndsAnActiveQuFunctionFirst)
{
    special_state.qu_mode = 2;
    rec::element e = cut_record(2, 0);
    EXPECT_EQ(pp_cut(0.0, 0.0, 1.0, 0.0, e.data(), 0.0), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G71 X0 Y0 I5 A0 H2 T3 F1.5"}));
}

TEST_F(Hits, MovementWritesIntoTheBegunBlockAndBeginsTheNext)
{
    c_nc_tool = 4;
    gen_nc_n();
    rec::clear_log();

    pp_movement(5.0, 6.0);

    EXPECT_STREQ(c_nc_buff, "N1 G01 X5 Y6 T4 F1.5\r\nN2");
    EXPECT_EQ(rec::find_call("flush_nc_buffer"), -1);
    EXPECT_EQ(rec::host().calls[0], "gen_nc_ni_off()");
}

TEST_F(Hits, MovementRecordsTheLastPointOnlyWhileQuIsOn)
{
    for (int mode : {0, 1, 2}) {
        SetUp();
        special_state.qu_mode = mode;
        special_state.last_x = 11.0;
        special_state.last_y = 22.0;
        pp_movement(5.0, 6.0);
        double x = mode == 0 ? 11.0 : 5.0;
        double y = mode == 0 ? 22.0 : 6.0;
        EXPECT_EQ(special_state.last_x, x) << "qu_mode " << mode;
        EXPECT_EQ(special_state.last_y, y) << "qu_mode " << mode;
        EXPECT_EQ(special_state.qu_mode, mode) << "a move leaves the Q/U function on";
    }
}

}
