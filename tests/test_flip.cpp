// Sheet flip and turn: load-position blocks, specials switched off first, and
// tool and special modes forgotten only once both blocks went out.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using lines_t = std::vector<std::string>;

// Everything that a flip or turn may change, as text to compare and show.
std::string state_text()
{
    const special_record &s = special_state;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "f %d %d %d r %d %d %.17g a %d %d b %d %d qu %d %.17g %.17g %d %.17g %.17g "
                  "%.17g last %.17g %.17g first %d | tool %d comp %.17g %.17g repos %.17g %.17g "
                  "%.17g pos %.17g %.17g feed %.17g block %d",
                  s.f_mode, s.f_h, s.f_k, s.r_active, s.r_code, s.r_i, s.a_active, s.a_v, s.b_active, s.b_v, s.qu_mode,
                  s.qu_params.qu_v1, s.qu_params.qu_v2, s.qu_params.qu_v3, s.qu_params.qu_v4, s.qu_params.qu_v5,
                  s.qu_params.qu_v6, s.last_x, s.last_y, s.first_tool, c_nc_tool, c_nc_comp_x, c_nc_comp_y, c_repos_x,
                  c_repos_y, current_repos_x, c_nc_x, c_nc_y, c_nc_feedrate, c_nc_block);
    return text;
}

struct FlipTurn : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        c_load_pos_y = 1250.5;
        c_initial_feedrate = 40.0;
        c_nc_feedrate = 12.0;
        c_nc_tool = 6;
        c_nc_x = 100.0;
        c_nc_y = 200.0;
        c_nc_comp_x = 1.5;
        c_nc_comp_y = -2.5;
        c_repos_x = 300.0;
        c_repos_y = 4.0;
        current_repos_x = 310.0;
        special_state.first_tool = 3;
        special_state.qu_params = qu_group{1.25, 2.0, 3, 0.5, 0.75, 1.0};
        special_state.last_x = 7.0;
        special_state.last_y = 8.0;
    }

    static void expect_offsets_cleared()
    {
        EXPECT_EQ(c_nc_comp_x, 0.0);
        EXPECT_EQ(c_nc_comp_y, 0.0);
        EXPECT_EQ(c_repos_x, 0.0);
        EXPECT_EQ(c_repos_y, 0.0);
        EXPECT_EQ(current_repos_x, 0.0);
    }
};

struct flip_handler {
    const char *name;
    int (*&slot)(void);
};

const flip_handler both[] = {{"flip", pp_sheet_flip_sheet}, {"turn", pp_sheet_turn_sheet}};

TEST_F(FlipTurn, NothingOnGivesTheLoadBlockAndAStop)
{
    for (const flip_handler &h : both) {
        SetUp();
        EXPECT_EQ(h.slot(), 0) << h.name;
        EXPECT_EQ(rec::lines(), (lines_t{"N1 G05 Y1250.5 T6 F40 M0 C0", "N2 G00"})) << h.name;
        EXPECT_STREQ(c_nc_buff, "");
        EXPECT_EQ(rec::find_call("gen_nc_x_y"), -1) << "the Y word is no position word";
        EXPECT_EQ(rec::find_call("gen_nc_let(0, \" Y\", 1250.5)"), rec::find_call("gen_nc_let"));
        EXPECT_EQ(c_nc_x, 100.0) << h.name;
        EXPECT_EQ(c_nc_y, 200.0) << h.name;
        EXPECT_EQ(c_nc_tool, 0) << h.name;
        expect_offsets_cleared();
        EXPECT_EQ(special_state.first_tool, 3);
        EXPECT_EQ(special_state.last_x, 7.0);
        EXPECT_EQ(special_state.qu_params.qu_v1, 1.25);
    }
}

// Starting states: nothing on, F and A, Q/U, everything.
void no_modes() {}
void f_and_a()
{
    special_state.f_mode = 1;
    special_state.f_h = 1;
    special_state.f_k = 3;
    special_state.a_active = 1;
    special_state.a_v = 3;
}
void qu_on() { special_state.qu_mode = 1; }
void everything()
{
    special_state.qu_mode = 2;
    special_state.f_mode = 2;
    special_state.f_h = 0;
    special_state.f_k = 9;
    special_state.r_active = 1;
    special_state.r_code = 3;
    special_state.r_i = 0.5;
    special_state.a_active = 1;
    special_state.a_v = 25;
    special_state.b_active = 1;
    special_state.b_v = 1;
}

struct start_case {
    const char *name;
    void (*set)();
    lines_t lines;
};

const start_case starts[] = {
    {"nothing on", no_modes, {"N1 G05 Y1250.5 T6 F40 M0 C0", "N2 G00"}},
    {"F and A", f_and_a, {"N1 G31 H0 K0", "N2 G98", "N3 G05 Y1250.5 T6 F40 M0 C0", "N4 G00"}},
    {"Q/U", qu_on, {"N1 G131", "N2 G05 Y1250.5 T6 F40 M0 C0", "N3 G00"}},
    {"everything",
     everything,
     {"N1 G131", "N2 G141 H0 K0", "N3 G32 I0", "N4 G98", "N5 G36", "N6 G05 Y1250.5 T6 F40 M0 C0", "N7 G00"}},
};

TEST_F(FlipTurn, SpecialsAreSwitchedOffBeforeTheLoadBlock)
{
    for (const start_case &c : starts) {
        for (const flip_handler &h : both) {
            SetUp();
            c.set();
            EXPECT_EQ(h.slot(), 0) << c.name << ", " << h.name;
            EXPECT_EQ(rec::lines(), c.lines) << c.name << ", " << h.name;

            special_record off{};
            off.qu_params = qu_group{1.25, 2.0, 3, 0.5, 0.75, 1.0};
            off.last_x = 7.0;
            off.last_y = 8.0;
            off.first_tool = 3;
            special_record kept = special_state;
            special_state = off;
            std::string expected = state_text();
            special_state = kept;
            EXPECT_EQ(state_text(), expected)
                << c.name << ", " << h.name << ": modes off, Q/U group, last point, first tool kept";
        }
    }
}

TEST_F(FlipTurn, FlipAndTurnGiveTheSameTextAndState)
{
    for (const start_case &c : starts) {
        std::string text[2], state[2];
        lines_t calls[2];
        for (int i = 0; i < 2; ++i) {
            SetUp();
            c.set();
            EXPECT_EQ(both[i].slot(), 0);
            text[i] = rec::text();
            state[i] = state_text();
            calls[i] = rec::host().calls;
        }
        EXPECT_EQ(text[0], text[1]) << c.name;
        EXPECT_EQ(state[0], state[1]) << c.name;
        EXPECT_EQ(calls[0], calls[1]) << c.name;
    }
}

TEST_F(FlipTurn, LoadBlockInInches)
{
    c_mch_units = 1;
    c_load_pos_y = 254.0;
    c_initial_feedrate = 1.0;
    EXPECT_EQ(pp_sheet_flip_sheet(), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G05 Y10 T6 F39.37 M0 C0", "N2 G00"}));
}

TEST_F(FlipTurn, OffsetsAreClearedBeforeTheFirstBlock)
{
    // The host reads the offsets while the block is being built.
    double comp_at_n = -1.0;
    rec::host().flush_answers = {1};
    rec::host().on_wait = [&](int, const char *) {
        comp_at_n = c_nc_comp_x + c_repos_y;
        return 0;
    };
    c_nc_max_lines = 0;   // makes gen_nc_n show a message at once
    EXPECT_EQ(pp_sheet_flip_sheet(), 1);
    EXPECT_EQ(comp_at_n, 0.0);
    expect_offsets_cleared();
}

TEST_F(FlipTurn, StopAfterEitherBlockKeepsToolAndModes)
{
    for (int stop_at : {1, 2}) {
        for (const flip_handler &h : both) {
            SetUp();
            rec::host().flush_answers = stop_at == 1 ? std::deque<int>{1} : std::deque<int>{0, 1};
            EXPECT_EQ(h.slot(), 1) << h.name << " stop at " << stop_at;
            lines_t expected{"N1 G05 Y1250.5 T6 F40 M0 C0"};
            if (stop_at == 2) expected.push_back("N2 G00");
            EXPECT_EQ(rec::lines(), expected) << h.name;
            EXPECT_EQ(c_nc_tool, 6) << "not forgotten after a stop";
            expect_offsets_cleared();
        }
    }
}

TEST_F(FlipTurn, FirstCycleAfterAFlipSwitchesTheToolsSpecialsOnAgain)
{
    c_post_processor = 14030;
    rec::add_station(60, 6, 0.0, "FH1K3");
    c_nc_tool = 0;
    gen_nc_n();
    update_tool_specials(6);
    c_nc_tool = 6;   // as the cycle's T word leaves it
    ASSERT_EQ(special_state.f_mode, 1);

    // Control: the same tool again is no change.
    std::string before = c_nc_buff;
    update_tool_specials(6);
    EXPECT_EQ(c_nc_buff, before);

    for (const flip_handler &h : both) {
        c_nc_buff[0] = '\0';
        rec::host().output.clear();
        c_nc_block = 10;
        ASSERT_EQ(h.slot(), 0);
        gen_nc_n();
        update_tool_specials(6);
        EXPECT_EQ(rec::lines(),
                  (lines_t{"N10 G31 H0 K0", "N11 G05 Y1250.5 T6 F40 M0 C0", "N12 G00", "N13 G30 H1 K3", "N14"}))
            << h.name;
        EXPECT_EQ(special_state.f_mode, 1);
        c_nc_tool = 6;
    }
}

TEST_F(FlipTurn, FirstToolWordAfterAFlipIsAToolChange)
{
    // Control: the same tool without a flip is no change.
    gen_nc_tool(6);
    EXPECT_EQ(rec::find_call("te_update_tool"), -1);

    for (const flip_handler &h : both) {
        SetUp();
        ASSERT_EQ(h.slot(), 0);
        rec::clear_log();
        c_nc_buff[0] = '\0';
        gen_nc_tool(6);
        EXPECT_EQ(
            rec::host().calls,
            (lines_t{"gen_nc_tool(6)", "te_update_tool(6, 0)", "te_update_index(0, 0)", "hz_make_all_forms_active()"}))
            << h.name;
    }
}

}
