// Tool-change blocks of the special functions.
#include "tests/support/recording_host.h"
#include "tooling/special_state.h"
#include "tooling/specials.h"
#include "words/block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lines_t = std::vector<std::string>;

// The block must be begun before update_tool_specials(), which writes its functions into it and
// leaves a numbered block open for the caller's words. change_to() plays that caller and sets
// c_nc_tool last, so the previous station still stands there while the specials are worked out.
struct Specials : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        c_post_processor = 14030;
    }
    // The caller's side: a block begun, the specials, the caller's words.
    void change_to(int station, const char *words = " G02")
    {
        gen_nc_n();
        update_tool_specials(station);
        append_to_block(words);
        gen_nc_eob();
        c_nc_tool = station;
    }
};

TEST_F(Specials, NewToolWritesFRAInOrderEachWithItsOwnNumber)
{
    rec::add_station(1, 5, 0.0, "FH1K3 R2 I0.5 A3");
    change_to(5);
    // F takes the N1 already begun, and G02 lands in N4, the block opened after the last function.
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G30 H1 K3", "N2 G33 I0.5", "N3 G97 V3", "N4 G02"}));
}

TEST_F(Specials, QuGroupEndedAtOnceThenStartedAgain)
{
    rec::add_station(1, 5, 0.0, "Q1.5,-2,3,0.5,1,2");
    rec::add_station(2, 6, 0.0, "Q1.5,-2,3,0.5,1,2");
    change_to(5);
    EXPECT_EQ(special_state.qu_mode, 1);
    EXPECT_EQ(special_state.qu_params.qu_v2, 2.0);
    change_to(6);
    // Ending the group sends the blocks up to G131 to the host. N4 and N5 still wait in c_nc_buff,
    // and rec::lines() counts them too.
    EXPECT_EQ(rec::host().output, "N1 G130 I0.5 J1 L2\r\nN2 G02\r\nN3 G131\r\n");
    EXPECT_EQ(rec::lines(), (lines_t{"N1 G130 I0.5 J1 L2", "N2 G02", "N3 G131",
                                     "N4 G130 I0.5 J1 L2", "N5 G02"}));
}

}
