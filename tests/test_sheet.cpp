// Sheet events: program stop, pass-through text, feed rate, sheet move and
// clamp reposition, with the host asking to stop after each block.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using lines_t = std::vector<std::string>;

struct SheetEvents : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
    }

    // A record as long as a host with 512-byte records makes it, on the heap,
    // so that a read past its end shows up under the sanitizers.
    static std::vector<unsigned char> nc_record(const std::string &text)
    {
        std::vector<unsigned char> record(rec::ELEMENT_RECORD, 0);
        std::memcpy(record.data() + 60, text.data(), text.size());
        return record;
    }

    static std::vector<unsigned char> reposition_record(double x, double y, double distance)
    {
        std::vector<unsigned char> record(rec::ELEMENT_RECORD, 0);
        std::memcpy(record.data() + 60, &x, 8);
        std::memcpy(record.data() + 68, &y, 8);
        std::memcpy(record.data() + 76, &distance, 8);
        return record;
    }
};

TEST_F(SheetEvents, ProgramStopIsOneG00Block)
{
    EXPECT_EQ(pp_sheet_stop(), 0);
    EXPECT_EQ(rec::lines(), lines_t{"N1 G00"});
    EXPECT_EQ(rec::call_names(), (lines_t{"gen_nc_n", "gen_nc_ni_off", "gen_nc_g", "gen_nc_eob", "flush_nc_buffer"}));
    EXPECT_STREQ(c_nc_buff, "") << "the block went out";
}

struct pass_case {
    const char *text;
    const char *line;
};

TEST_F(SheetEvents, PassThroughTextIsWrittenAsReceived)
{
    const pass_case cases[] = {
        {"", "N1"},
        {"G01X5", "N1G01X5"},   // no blank put before it
        {"  m08 ; Coolant (ON)", "N1  m08 ; Coolant (ON)"},
        {" %d %s %n", "N1 %d %s %n"},   // never used as a format
    };
    for (const pass_case &c : cases) {
        rec::reset();
        std::vector<unsigned char> record = nc_record(c.text);
        EXPECT_EQ(pp_sheet_nc(record.data()), 0) << c.text;
        EXPECT_EQ(rec::lines(), lines_t{c.line}) << c.text;
        EXPECT_EQ(rec::find_call("gen_nc_ni_off"), 1) << "nibbling off after the N word";
    }
}

TEST_F(SheetEvents, PassThroughTextEndsAtItsFirstLineBreak)
{
    // A host text never starts a line of the program; every other byte is
    // passed on as it is.
    const pass_case cases[] = {
        {"M08\r\nM30\r\n%", "N1M08"},
        {"M08\nG28", "N1M08"},
        {"\rM30", "N1"},
        {" M08\x1b[2J\t", "N1 M08\x1b[2J\t"},
    };
    for (const pass_case &c : cases) {
        rec::reset();
        std::vector<unsigned char> record = nc_record(c.text);
        EXPECT_EQ(pp_sheet_nc(record.data()), 0) << c.text;
        EXPECT_EQ(rec::host().output, std::string(c.line) + "\r\n") << c.text;
    }
}

struct room_case {
    size_t waiting;
    size_t text;
    size_t text_kept;
};

TEST_F(SheetEvents, PassThroughTextIsReadToItsNulAndCutToTheRoomInTheBuffer)
{
    // The text is as long as the host made it, not as an element record of
    // one host would hold. Blocks of `waiting` characters (CR LF included)
    // wait in the buffer when the event comes; its N word takes two more.
    // The block must still end with CR LF and leave the buffer short of
    // full, which the host would read as a block that did not fit.
    const size_t most = NC_BUFF_SIZE - 2;   // characters after CR LF
    const room_case cases[] = {
        {0, 1000, 1000},
        {0, 5000, most - 2 - 2},
        {2, 452, 452},
        {2, 5000, most - 2 - 2 - 2},
        {most - 2 - 1000 - 2, 1000, 1000},   // fits exactly
        {most - 2 - 1000 - 1, 1000, 999},   // one too long
        {4000, 1000, most - 4000 - 2 - 2},
        {4000, 5000, most - 4000 - 2 - 2},
        {most - 2 - 2, 5000, 0},   // room for the N word and CR LF only
    };
    for (const room_case &c : cases) {
        rec::reset();
        if (c.waiting > 0) {
            std::memset(c_nc_buff, 'w', c.waiting - 2);
            std::memcpy(c_nc_buff + c.waiting - 2, "\r\n", 3);
        }
        // A record that ends at the text's NUL, on the heap: a read past it
        // shows up under the sanitizers.
        const std::string text(c.text, 'A');
        std::vector<unsigned char> record(60 + text.size() + 1, 0);
        std::memcpy(record.data() + 60, text.data(), text.size());

        EXPECT_EQ(pp_sheet_nc(record.data()), 0) << "waiting " << c.waiting;

        const std::string &out = rec::host().output;
        ASSERT_EQ(out.size(), c.waiting + 2 + c.text_kept + 2) << "waiting " << c.waiting << ", text " << c.text;
        EXPECT_LE(out.size(), most);
        EXPECT_EQ(out.substr(c.waiting), "N1" + text.substr(0, c.text_kept) + "\r\n");
        EXPECT_STREQ(c_nc_buff, "");
    }
}

TEST_F(SheetEvents, PassThroughNeverWritesPastTheBuffer)
{
    // Waiting blocks so long that even the N word hardly fits.
    std::vector<unsigned char> record = nc_record(std::string(452, 'A'));
    for (size_t waiting = NC_BUFF_SIZE - 8; waiting <= NC_BUFF_SIZE - 1; ++waiting) {
        rec::reset();
        std::memset(c_nc_buff, 'w', waiting - 2);
        std::memcpy(c_nc_buff + waiting - 2, "\r\n", 3);
        pp_sheet_nc(record.data());
        const std::string &out = rec::host().output;
        EXPECT_LE(out.size(), size_t(NC_BUFF_SIZE - 1)) << "waiting " << waiting;
        EXPECT_EQ(c_nc_buff[NC_BUFF_SIZE - 1], '\0');
        if (waiting + 2 + 2 <= size_t(NC_BUFF_SIZE - 2)) {
            // N word and CR LF fit: the text takes only what is left.
            EXPECT_EQ(out.size(), size_t(NC_BUFF_SIZE - 2)) << "waiting " << waiting;
            EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
        }
    }
}

TEST_F(SheetEvents, FeedRateEventOnlySetsTheFeedRate)
{
    std::vector<unsigned char> record(rec::ELEMENT_RECORD, 0);
    double rate = 3.5;
    std::memcpy(record.data() + 60, &rate, 8);
    rec::host().flush_answers = {1};

    EXPECT_EQ(pp_sheet_feedrate(record.data()), 0);
    EXPECT_EQ(rec::host().calls, lines_t{"gen_nc_feedrate(2, 3.5)"});
    EXPECT_EQ(c_nc_feedrate, 3.5);
    EXPECT_TRUE(rec::text().empty()) << "no line";
}

TEST_F(SheetEvents, SheetMoveBlockWithCurrentToolAndFeedRate)
{
    c_nc_tool = 7;
    c_nc_feedrate = 12.5;
    EXPECT_EQ(pp_sheet_move(100.0, 50.25), 0);
    EXPECT_EQ(rec::lines(), lines_t{"N1 G01 X100 Y50.25 T7 F12.5"});
    EXPECT_EQ(rec::find_call("gen_nc_ni_off"), 1);
    EXPECT_EQ(c_nc_x, 100.0);
    EXPECT_EQ(c_nc_y, 50.25);
    EXPECT_EQ(rec::find_call("te_update_tool"), -1) << "the current tool is no change";
}

TEST_F(SheetEvents, RepositionMovesThenRepositionsAtF20AndRestoresTheFeedRate)
{
    struct distance_case {
        double distance;
        const char *g10;
    };
    const distance_case cases[] = {
        {250.0, "N2 G10 X-250 F20"},
        {-120.5, "N2 G10 X120.5 F20"},
        {0.0, "N2 G10 X0 F20"},
    };
    for (const distance_case &c : cases) {
        rec::reset();
        c_nc_tool = 4;
        c_nc_feedrate = 30.0;
        c_repos_y = 77.0;
        std::vector<unsigned char> record = reposition_record(500.0, 300.0, c.distance);

        EXPECT_EQ(pp_sheet_reposition(record.data()), 0);

        EXPECT_EQ(rec::lines(), (lines_t{"N1 G01 X500 Y300 T4 F30", c.g10}));
        EXPECT_EQ(rec::host().calls.back(), "gen_nc_feedrate(2, 30)")
            << "the feed rate read at the start comes back, after the blocks";
        EXPECT_EQ(c_nc_feedrate, 30.0);
        EXPECT_EQ(c_repos_y, 0.0);
        EXPECT_EQ(c_nc_x, 500.0);
    }
    EXPECT_EQ(rec::call_names(),
              (lines_t{"gen_nc_n", "gen_nc_laser_disable", "gen_nc_ni_off", "gen_nc_g", "gen_nc_x_y", "gen_nc_d_o_u",
                       "gen_nc_d_o_u", "gen_nc_tool", "gen_nc_feedrate", "gen_nc_eob", "flush_nc_buffer", "gen_nc_n",
                       "gen_nc_g", "gen_nc_let", "gen_nc_d_o_u", "gen_nc_feedrate", "gen_nc_eob", "flush_nc_buffer",
                       "gen_nc_feedrate"}))
        << "the laser is off: its switch reaches no handler";
    EXPECT_NE(rec::find_call("gen_nc_let(0, \" X\", "), -1) << "the distance is a length word";
}

TEST_F(SheetEvents, RepositionEndsAnActiveQuFunctionFirst)
{
    special_state.qu_mode = 2;
    c_nc_tool = 4;
    c_nc_feedrate = 30.0;
    std::vector<unsigned char> record = reposition_record(500.0, 300.0, 250.0);
    EXPECT_EQ(pp_sheet_reposition(record.data()), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G131", "N2 G01 X500 Y300 T4 F30", "N3 G10 X-250 F20"}));
    EXPECT_EQ(special_state.qu_mode, 0);
}

TEST_F(SheetEvents, RepositionInInches)
{
    c_mch_units = 1;
    c_nc_tool = 2;
    c_nc_feedrate = 1.0;
    std::vector<unsigned char> record = reposition_record(254.0, 25.4, 50.8);
    EXPECT_EQ(pp_sheet_reposition(record.data()), 0);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G01 X10 Y1 T2 F39.37", "N2 G10 X-2 F787.402"}));
}

TEST_F(SheetEvents, StopAfterABlockLeavesTheRestUndone)
{
    // Each single-block handler hands the stop back.
    rec::host().flush_answers = {1};
    EXPECT_EQ(pp_sheet_stop(), 1);
    rec::host().flush_answers = {1};
    EXPECT_EQ(pp_sheet_move(1.0, 2.0), 1);
    rec::host().flush_answers = {1};
    std::vector<unsigned char> text = nc_record("M08");
    EXPECT_EQ(pp_sheet_nc(text.data()), 1);
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G00", "N2 G01 X1 Y2 T1 F0", "N3M08"}));
}

TEST_F(SheetEvents, RepositionStopped)
{
    std::vector<unsigned char> record = reposition_record(500.0, 300.0, 250.0);
    for (int stop_at : {1, 2}) {
        rec::reset();
        c_nc_tool = 4;
        c_nc_feedrate = 30.0;
        c_repos_y = 77.0;
        rec::host().flush_answers = stop_at == 1 ? std::deque<int>{1} : std::deque<int>{0, 1};

        EXPECT_EQ(pp_sheet_reposition(record.data()), 1) << "stop at " << stop_at;

        lines_t expected{"N1 G01 X500 Y300 T4 F30"};
        if (stop_at == 2) expected.push_back("N2 G10 X-250 F20");
        EXPECT_EQ(rec::lines(), expected);
        EXPECT_EQ(rec::find_call("gen_nc_feedrate(2"), -1) << "feed rate not restored";
        EXPECT_EQ(c_nc_feedrate, stop_at == 1 ? 30.0 : 20.0);
        EXPECT_EQ(c_repos_y, 77.0) << "kept after a stop";
    }
}

}
