// Tool-change blocks of the special functions.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"
#include "words/block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using lines_t = std::vector<std::string>;

// Drives the tool-change functions the way a caller does and compares the NC text and the
// special_state they leave behind. Each test starts from an emptied recording host, a default
// special_record and variant 14030. change_to runs one complete tool change; fresh then drops the
// text but leaves special_state and c_nc_tool, so a second change shows just what differs from the
// options in force. rec::lines() gives flushed and still buffered text together, while
// host().output holds the flushed part alone. Tests that call the end, cancel or start functions
// directly need an open block, since the words go behind its N number.
struct Specials : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        c_post_processor = 14030;
    }

    // The caller's side: a block begun, the specials, the caller's own words,
    // then the host's tool bookkeeping.
    static void change_to(int station)
    {
        // The block must be open before the update, because the first special function writes into
        // it and then opens the next one for whatever follows.
        gen_nc_n();
        update_tool_specials(station);
        append_to_block(" G02");
        gen_nc_eob();
        // Set after the update, which compares the new station with c_nc_tool. Set earlier, the
        // change would look like a return to the same tool and write nothing.
        c_nc_tool = station;
    }

    // Forgets the text so far; numbering starts again at N1.
    static void fresh()
    {
        // special_state stays as it is, so the functions of the last tool count as on while the
        // expected blocks can start at N1 again.
        rec::host().output.clear();
        c_nc_buff[0] = '\0';
        c_nc_block = 1;
        rec::clear_log();
    }
};

TEST_F(Specials, OtherVariantsWriteNothingAtAll)
{
    // 14020 and 14031 differ from 14030 in a digit or two, so a test for a range or a "greater
    // than" would be noticed here.
    for (int variant : {0, 14020, 14031}) {
        rec::reset();
        special_state = special_record();
        c_post_processor = variant;
        // The descriptor asks for all of the functions, so a single one that ignored the variant
        // would leave a call or a word.
        rec::add_station(1, 5, 0.0, "FH1K3 R2 A3 B4 Q1,2,3,4,5,6");
        special_state.qu_mode = 1;   // would be ended on the special-tooling machine
        std::strcpy(c_nc_buff, "N1");
        // Drops the calls logged while the case was set up; the log must then stay empty through
        // the update.
        rec::clear_log();
        update_tool_specials(5);
        EXPECT_TRUE(rec::host().calls.empty()) << variant;
        EXPECT_STREQ(c_nc_buff, "N1") << variant;
        EXPECT_EQ(special_state.qu_mode, 1) << variant;
        EXPECT_EQ(special_state.f_mode, 0) << variant;
    }
}

// Stations 0 and -1 mean no tool, and 4 is the tool already in c_nc_tool. In all three cases the
// update returns before it asks the host anything, so F, R and Q/U stay on.
TEST_F(Specials, NoToolOrTheSameToolLeavesEverythingOn)
{
    rec::add_station(1, 5, 0.0, "A2");
    rec::add_station(2, 4, 0.0, "");
    // Records with the numbers -1 and 0 really exist and ask for A. If the update searched the
    // table for them, a_active would become 1.
    rec::add_station(3, -1, 0.0, "A2");
    rec::add_station(4, 0, 0.0, "A2");
    special_state.qu_mode = 2;
    special_state.f_mode = 1;
    special_state.r_active = 1;
    special_state.r_code = 2;
    // Station 4 has an empty descriptor, so treating it as a new tool would end the three
    // functions set above.
    c_nc_tool = 4;
    std::strcpy(c_nc_buff, "N1");
    rec::clear_log();
    for (int station : {0, -1, 4}) {
        update_tool_specials(station);
        EXPECT_TRUE(rec::host().calls.empty()) << station;
        EXPECT_STREQ(c_nc_buff, "N1") << station;
        EXPECT_EQ(special_state.qu_mode, 2) << station;
        EXPECT_EQ(special_state.f_mode, 1) << station;
        EXPECT_EQ(special_state.r_active, 1) << station;
        EXPECT_EQ(special_state.a_active, 0) << station;
    }
}

// The first function fills the caller's open block, and each one closes its block and begins the
// next. The caller's own G02 therefore ends up in N4, behind three function blocks. R2 selects
// G33, and the F variant without L selects G30.
TEST_F(Specials, NewToolWritesFRAInOrderEachWithItsOwnNumber)
{
    rec::add_station(1, 5, 0.0, "FH1K3 R2 I0.5 A3");
    change_to(5);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G30 H1 K3", "N2 G33 I0.5", "N3 G97 V3", "N4 G02"}));
    EXPECT_EQ(rec::host().output, "") << "the caller flushes";
    EXPECT_EQ(special_state.f_mode, 1);
    EXPECT_EQ(special_state.f_h, 1);
    EXPECT_EQ(special_state.f_k, 3);
    EXPECT_EQ(special_state.r_active, 1);
    EXPECT_EQ(special_state.r_code, 2);
    EXPECT_DOUBLE_EQ(special_state.r_i, 0.5);
    EXPECT_EQ(special_state.a_active, 1);
    EXPECT_EQ(special_state.a_v, 3);
    EXPECT_EQ(special_state.b_active, 0);
    EXPECT_EQ(special_state.qu_mode, 0);
}

// The text "plain" holds no capital letter and so requests nothing. Ending the functions also
// clears their recorded values, so on the return H1 K3, I0.5 and V3 count as new and are written
// once more.
TEST_F(Specials, ToolWithoutOptionsEndsThemAndTheReturnStartsThemAgain)
{
    rec::add_station(1, 5, 0.0, "FH1K3 R2 I0.5 A3");
    rec::add_station(2, 6, 0.0, "plain");
    change_to(5);
    change_to(6);
    change_to(5);
    EXPECT_EQ(rec::lines(),
              (lines_t{"N1 G30 H1 K3", "N2 G33 I0.5", "N3 G97 V3", "N4 G02", "N5 G31 H0 K0", "N6 G32 I0", "N7 G98",
                       "N8 G02", "N9 G30 H1 K3", "N10 G33 I0.5", "N11 G97 V3", "N12 G02"}));
}

struct switch_case {
    const char *from;   // options in force, from the previous tool
    const char *to;   // the new tool's options
    lines_t blocks;   // what the change to the new tool writes
};

TEST_F(Specials, SwitchingTable)
{
    static const switch_case cases[] = {
        // F function
        {"", "F", {"N1 G30 H0 K0", "N2 G02"}},
        {"", "L", {"N1 G02"}},
        {"", "FLH1K5", {"N1 G140 H1 K5", "N2 G02"}},
        {"FH1K3", "FH1K3", {"N1 G02"}},
        {"FH1K3", "FH1K4", {"N1 G30 H1 K4", "N2 G02"}},
        {"FH1K3", "FK3", {"N1 G30 H0 K3", "N2 G02"}},
        {"FH1K3", "FLH1K3", {"N1 G31 H0 K0", "N2 G140 H1 K3", "N3 G02"}},
        {"FLH1K3", "FH1K3", {"N1 G141 H0 K0", "N2 G30 H1 K3", "N3 G02"}},
        {"FLK2", "FLK5", {"N1 G140 H0 K5", "N2 G02"}},
        {"FH1K3", "x", {"N1 G31 H0 K0", "N2 G02"}},
        {"FLK2", "x", {"N1 G141 H0 K0", "N2 G02"}},
        {"FLK2", "L", {"N1 G141 H0 K0", "N2 G02"}},
        // R function
        {"", "R", {"N1 G32 I0", "N2 G02"}},
        {"", "R3 I-1.5", {"N1 G34 I-1.5", "N2 G02"}},
        {"", "I2", {"N1 G02"}},
        {"R2 I0.5", "R2 I0.5", {"N1 G02"}},
        {"R2 I0.5", "R2 I0.5000005", {"N1 G02"}},
        {"R2 I0.5", "R2 I0.4999995", {"N1 G02"}},
        {"R2 I0.5", "R2 I0.6", {"N1 G33 I0.6", "N2 G02"}},
        {"R2 I0.5", "R3 I0.5", {"N1 G34 I0.5", "N2 G02"}},
        {"R2 I0.5", "R1 I0.5", {"N1 G32 I0.5", "N2 G02"}},
        {"R3", "x", {"N1 G32 I0", "N2 G02"}},
        // A and B functions
        {"", "A", {"N1 G97 V1", "N2 G02"}},
        {"A3", "A3", {"N1 G02"}},
        {"A3", "A4", {"N1 G97 V4", "N2 G02"}},
        {"A3", "x", {"N1 G98", "N2 G02"}},
        {"", "B", {"N1 G35 V1", "N2 G02"}},
        {"B2", "B2", {"N1 G02"}},
        {"B2", "B5", {"N1 G35 V5", "N2 G02"}},
        {"B2", "x", {"N1 G36", "N2 G02"}},
        // Each function on its own: one ends, one stays, one starts
        {"FH1 R2", "FH1 A3", {"N1 G32 I0", "N2 G97 V3", "N3 G02"}},
        {"A2 B3", "A2 B3 F", {"N1 G30 H0 K0", "N2 G02"}},
        // The fixed order: F off, F on, R, A, B, G130
        {"F",
         "FL R2 I1 A2 B3 Q1,2,3,4,5,6",
         {"N1 G31 H0 K0", "N2 G140 H0 K0", "N3 G33 I1", "N4 G97 V2", "N5 G35 V3", "N6 G130 I4 J5 L6", "N7 G02"}},
        {"FL R2 I1 A2 B3", "x", {"N1 G141 H0 K0", "N2 G32 I0", "N3 G98", "N4 G36", "N5 G02"}},
    };
    // The change to station 5 puts the "from" options in force and its text is thrown away; the
    // blocks compared come from the change to station 6 alone.
    for (const switch_case &c : cases) {
        rec::reset();
        special_state = special_record();
        c_post_processor = 14030;
        rec::add_station(1, 5, 0.0, c.from);
        rec::add_station(2, 6, 0.0, c.to);
        change_to(5);
        fresh();
        change_to(6);
        EXPECT_EQ(rec::lines(), c.blocks) << "from \"" << c.from << "\" to \"" << c.to << "\"";
    }
}

// All values differ from their defaults before the second tool, so one that is left over from the
// first tool shows up. A stale value would matter later, as it could make a new request look as if
// it were already in force.
TEST_F(Specials, SwitchedOffFunctionsAreCleared)
{
    rec::add_station(1, 5, 0.0, "FLH1K7 R3 I2 A4 B5");
    rec::add_station(2, 6, 0.0, "");
    change_to(5);
    change_to(6);
    EXPECT_EQ(special_state.f_mode, 0);
    EXPECT_EQ(special_state.f_h, 0);
    EXPECT_EQ(special_state.f_k, 0);
    EXPECT_EQ(special_state.r_active, 0);
    EXPECT_EQ(special_state.r_code, 0);
    EXPECT_EQ(special_state.r_i, 0.0);
    EXPECT_EQ(special_state.a_active, 0);
    EXPECT_EQ(special_state.a_v, 0);
    EXPECT_EQ(special_state.b_active, 0);
    EXPECT_EQ(special_state.b_v, 0);
}

TEST_F(Specials, RValueInToleranceKeepsTheValueInForce)
{
    rec::add_station(1, 5, 0.0, "R2 I0.5");
    rec::add_station(2, 6, 0.0, "R2 I0.5000005");
    rec::add_station(3, 7, 0.0, "R2 I0.5000009");
    change_to(5);
    change_to(6);
    EXPECT_DOUBLE_EQ(special_state.r_i, 0.5);
    // Measured against the value in force, not the last tool's.
    fresh();
    change_to(7);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G02"}));
    // This value is 0.000001 from the 0.5 in force and is written. Against 0.5000009 it would be
    // within tolerance, so the case also proves that the last tool's value was not taken over. The
    // word still reads I0.5 because the text is rounded; the stored value shows the difference.
    rec::add_station(4, 8, 0.0, "R2 I0.500001");
    fresh();
    change_to(8);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G33 I0.5", "N2 G02"}));
    EXPECT_DOUBLE_EQ(special_state.r_i, 0.500001);
}

// Of the six values the G130 block carries the last three, as I, J and L. The first three are
// stored only, the second without its sign, so -2 becomes 2. The current position goes to last_x
// and last_y. Starting the function does not flush.
TEST_F(Specials, QuGroupSwitchedOnWithThePosition)
{
    rec::add_station(1, 5, 0.0, "U1.5,-2,3,0.25,-1,2");
    c_nc_x = 120.5;
    c_nc_y = -7.25;
    change_to(5);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G130 I0.25 J-1 L2", "N2 G02"}));
    EXPECT_EQ(special_state.qu_mode, 2);
    EXPECT_DOUBLE_EQ(special_state.qu_params.qu_v1, 1.5);
    EXPECT_DOUBLE_EQ(special_state.qu_params.qu_v2, 2.0);
    EXPECT_EQ(special_state.qu_params.qu_v3, 3);
    EXPECT_DOUBLE_EQ(special_state.qu_params.qu_v4, 0.25);
    EXPECT_DOUBLE_EQ(special_state.last_x, 120.5);
    EXPECT_DOUBLE_EQ(special_state.last_y, -7.25);
    EXPECT_EQ(rec::host().output, "");
}

// Unlike F, R, A and B, an unchanged group is not left running. Each tool change ends the active
// Q/U function with G131 and starts it anew with G130, even if all six values are equal.
TEST_F(Specials, SameQGroupTwiceIsEndedAtOnceAndStartedAgain)
{
    rec::add_station(1, 5, 0.0, "Q1.5,-2,3,0.5,1,2");
    rec::add_station(2, 6, 0.0, "Q1.5,-2,3,0.5,1,2");
    change_to(5);
    fresh();
    change_to(6);
    // G131 goes out at once in the caller's block; the rest waits.
    EXPECT_EQ(rec::host().output, "N1 G131\r\n");
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G130 I0.5 J1 L2", "N3 G02"}));
    EXPECT_EQ(special_state.qu_mode, 1);
    int flush = rec::find_call("flush_nc_buffer");
    // Stops the test unless three calls come before the flush. The lines below index backwards
    // from it, and a call that was not found gives -1, which would turn into a huge index after
    // the cast.
    ASSERT_GE(flush, 3);
    EXPECT_EQ(rec::host().calls[static_cast<std::size_t>(flush) - 3], "gen_nc_ni_off()");
    EXPECT_EQ(rec::host().calls[static_cast<std::size_t>(flush) - 2], "gen_nc_g(131)");
    EXPECT_EQ(rec::host().calls[static_cast<std::size_t>(flush) - 1], "gen_nc_eob()");
    // The next N word comes after the flush, so the flushed text ends with the G131 block and the
    // following words have a block of their own.
    EXPECT_EQ(rec::host().calls[static_cast<std::size_t>(flush) + 1], "gen_nc_n()");
}

TEST_F(Specials, ToolWithoutGroupEndsTheQuFunctionAndKeepsItsGroup)
{
    rec::add_station(1, 5, 0.0, "Q1,2,3,4,5,6");
    rec::add_station(2, 6, 0.0, "A2");
    c_nc_x = 10;
    c_nc_y = 20;
    change_to(5);
    c_nc_x = 30;
    // Three different numbers tell the sources apart: 10 was stored at the start, 30 is the
    // current position, and 33 was put in since. Ending the function must leave 33, and the group
    // values as well.
    special_state.last_x = 33;
    fresh();
    change_to(6);
    EXPECT_EQ(rec::host().output, "N1 G131\r\n");
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G97 V2", "N3 G02"}));
    EXPECT_EQ(special_state.qu_mode, 0);
    EXPECT_DOUBLE_EQ(special_state.qu_params.qu_v6, 6);
    EXPECT_DOUBLE_EQ(special_state.last_x, 33);
    EXPECT_DOUBLE_EQ(special_state.last_y, 20);
}

// The bad group costs one message and the Q/U function, nothing more. The A of the same descriptor
// is still started.
TEST_F(Specials, MalformedGroupBringsMessageAndNoQuFunction)
{
    rec::add_station(1, 5, 0.0, "A2 Q1,2,3");
    change_to(5);
    EXPECT_EQ(rec::host().waits.size(), 1u);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G97 V2", "N2 G02"}));
    EXPECT_EQ(special_state.qu_mode, 0);
}

TEST_F(Specials, ADescriptorChangedBetweenElementsIsReadAgain)
{
    // The same station comes back after another tool, its descriptor
    // rewritten in between (the old text's tail left behind the new NUL).
    auto table = [] {
        rec::add_station(1, 5, 0.0, "FH1K3 R2 I0.5 A3");
        rec::add_station(2, 6, 0.0, "plain");
    };
    // Four bytes of count and 45 bytes into the first record lead to its descriptor. Five bytes
    // cover "B2 F" and one NUL, so " R2 I0.5 A3" remains behind it. A read past the NUL would
    // bring back R and A.
    auto rewrite = [] { std::memcpy(c_tool_stations + 4 + 45, "B2 F\0", 5); };
    table();
    change_to(5);
    change_to(6);
    rewrite();
    fresh();
    change_to(5);
    lines_t after_change = rec::lines();

    rec::reset();
    special_state = special_record();
    c_post_processor = 14030;
    table();
    // In this second run the descriptor is rewritten before the first lookup, so no old text can
    // have been remembered. Both runs must give the same blocks.
    rewrite();
    change_to(6);
    fresh();
    change_to(5);
    EXPECT_EQ(after_change, rec::lines());
    EXPECT_EQ(after_change, (lines_t{"N1 G30 H0 K0", "N2 G35 V2", "N3 G02"}));
}

TEST_F(Specials, EndQuModeDoesNothingWhileOff)
{
    std::strcpy(c_nc_buff, "N1");
    rec::clear_log();
    end_qu_mode();
    EXPECT_TRUE(rec::host().calls.empty());
    EXPECT_STREQ(c_nc_buff, "N1");
}

TEST_F(Specials, EndQuModeKeepsTheFunctionWhenTheFlushAsksToStop)
{
    special_state.qu_mode = 2;
    special_state.qu_params.qu_v4 = 4.5;
    special_state.last_x = 8;
    gen_nc_n();
    rec::clear_log();
    // The next flush answers 1, which asks to stop. G131 is already out by then, yet mode, group
    // and position stay as if the function were still on.
    rec::host().flush_answers = {1};
    end_qu_mode();
    EXPECT_EQ(rec::host().calls,
              (std::vector<std::string>{"gen_nc_ni_off()", "gen_nc_g(131)", "gen_nc_eob()", "flush_nc_buffer()"}));
    EXPECT_EQ(rec::host().output, "N1 G131\r\n");
    EXPECT_STREQ(c_nc_buff, "") << "no N word after the G131 block";
    EXPECT_EQ(special_state.qu_mode, 2);
    EXPECT_DOUBLE_EQ(special_state.qu_params.qu_v4, 4.5);
    EXPECT_DOUBLE_EQ(special_state.last_x, 8);

    // Without the stop (a fresh host: a stop is never taken back): the next
    // block is begun and the function is off.
    rec::reset();
    // special_state is not set again here, so mode 2 from the first half is still on and this call
    // has something to end.
    gen_nc_n();
    rec::clear_log();
    end_qu_mode();
    EXPECT_EQ(rec::host().calls.back(), "gen_nc_n()");
    EXPECT_EQ(special_state.qu_mode, 0);
    EXPECT_STREQ(c_nc_buff, "N2");
    EXPECT_DOUBLE_EQ(special_state.qu_params.qu_v4, 4.5);
}

// update_tool_specials does not report the stop to its caller. Since end_qu_mode leaves without
// beginning a block, the next function writes into an empty buffer.
TEST_F(Specials, StopInsideTheToolChangeIsNotPassedOn)
{
    rec::add_station(1, 5, 0.0, "Q1,2,3,4,5,6");
    rec::add_station(2, 6, 0.0, "B2");
    change_to(5);
    fresh();
    rec::host().flush_answers = {1};
    change_to(6);
    // The function stays recorded; the other functions go on as usual.
    EXPECT_EQ(special_state.qu_mode, 1);
    EXPECT_EQ(special_state.b_active, 1);
    EXPECT_EQ(rec::host().output, "N1 G131\r\n");
    // G35 V2 stands without an N word. Numbering goes on at N2, because the stopped flush used up
    // no number.
    EXPECT_STREQ(c_nc_buff, " G35 V2\r\nN2 G02\r\n");
}

TEST_F(Specials, CancelWithNothingOnWritesNothing)
{
    std::strcpy(c_nc_buff, "N1");
    rec::clear_log();
    cancel_tool_specials();
    EXPECT_TRUE(rec::host().calls.empty());
    EXPECT_STREQ(c_nc_buff, "N1");
}

// The Q/U function ends first, then F, R, A and B. Each end opens the next block, so a lone N6 is
// left for the caller to fill. G141 ends the F variant started with L.
TEST_F(Specials, CancelEndsEveryFunctionInOrder)
{
    rec::add_station(1, 5, 0.0, "FLH1K2 R3 I1 A2 B3 Q1,2,3,4,5,6");
    change_to(5);
    fresh();
    // On any variant: it looks only at what is on.
    c_post_processor = 0;
    gen_nc_n();
    cancel_tool_specials();
    EXPECT_EQ(rec::host().output, "N1 G131\r\n");
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G141 H0 K0", "N3 G32 I0", "N4 G98", "N5 G36", "N6"}));
    special_record zero = special_record();
    EXPECT_EQ(special_state.f_mode, zero.f_mode);
    EXPECT_EQ(special_state.f_h, 0);
    EXPECT_EQ(special_state.f_k, 0);
    EXPECT_EQ(special_state.r_active, 0);
    EXPECT_EQ(special_state.r_code, 0);
    EXPECT_EQ(special_state.r_i, 0.0);
    EXPECT_EQ(special_state.a_active, 0);
    EXPECT_EQ(special_state.a_v, 0);
    EXPECT_EQ(special_state.b_active, 0);
    EXPECT_EQ(special_state.b_v, 0);
    EXPECT_EQ(special_state.qu_mode, 0);

    // Variant 1 of the F function ends with G31.
    rec::add_station(2, 6, 0.0, "F");
    // Ending works on any variant, but starting needs 14030, so it is set back before the change
    // to the next tool.
    c_post_processor = 14030;
    change_to(6);
    fresh();
    gen_nc_n();
    cancel_tool_specials();
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G31 H0 K0", "N2"}));
}

// A station without a group leaves the open N1 block untouched, so the second call can still use
// it. With a group, G130 fills N1, N2 is begun, and mode, values and position are recorded just as
// in a tool change.
TEST_F(Specials, StartQuFunctionWithTheStationsGroup)
{
    rec::add_station(1, 5, 0.0, "Q1,2,3,4,5,6");
    rec::add_station(2, 6, 0.0, "A2");
    c_nc_x = 3;
    c_nc_y = 4;
    gen_nc_n();
    start_qu_function(6);
    EXPECT_STREQ(c_nc_buff, "N1");
    EXPECT_EQ(special_state.qu_mode, 0);

    start_qu_function(5);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G130 I4 J5 L6", "N2"}));
    EXPECT_EQ(special_state.qu_mode, 1);
    EXPECT_DOUBLE_EQ(special_state.qu_params.qu_v1, 1);
    EXPECT_DOUBLE_EQ(special_state.last_x, 3);
    EXPECT_DOUBLE_EQ(special_state.last_y, 4);
}

}
