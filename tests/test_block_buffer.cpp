// The block buffer at and around its capacity: nothing is ever written past
// it, and a word that does not fit leaves the buffer full for the host to see.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "words/block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct BlockBuffer : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
    }

    // Fills the buffer to `used` characters.
    void fill(size_t used)
    {
        std::memset(c_nc_buff, 'x', used);
        c_nc_buff[used] = '\0';
    }
};

TEST_F(BlockBuffer, AppendAroundCapacity)
{
    const size_t capacity = NC_BUFF_SIZE - 1;   // characters, NUL aside
    struct fill_case {
        size_t used;
        const char *word;
        size_t length_after;
    };
    const fill_case cases[] = {
        {capacity - 4, " G02", capacity},   // fits exactly
        {capacity - 3, " G02", capacity},   // one too long: cut
        {capacity - 1, " G02", capacity},     {capacity, " G02", capacity},   // full already
        {capacity - 5, " G02", capacity - 1},   // fits with room to spare
    };
    for (const fill_case &c : cases) {
        fill(c.used);
        append_to_block(c.word);
        EXPECT_EQ(std::strlen(c_nc_buff), c.length_after) << "used " << c.used;
        EXPECT_EQ(c_nc_buff[NC_BUFF_SIZE - 1], '\0');
    }
}

TEST_F(BlockBuffer, HandlersNeverWritePastTheBuffer)
{
    // Every word handler, called on a nearly full buffer.
    for (size_t room = 0; room < 12; ++room) {
        fill(NC_BUFF_SIZE - 1 - room);
        gen_nc_n();
        gen_nc_g(132);
        gen_nc_x_y(1, 123456.789, -98765.4321);
        gen_nc_tool(12);
        gen_nc_let(1, " A", 1e300);
        gen_nc_feedrate(1, 12.5);
        gen_nc_eob();
        EXPECT_EQ(std::strlen(c_nc_buff), static_cast<size_t>(NC_BUFF_SIZE - 1)) << "room " << room;
    }
}

TEST_F(BlockBuffer, BufferWithoutTerminatorIsLeftBounded)
{
    std::memset(c_nc_buff, 'x', NC_BUFF_SIZE);
    append_to_block(" G02");
    EXPECT_EQ(c_nc_buff[NC_BUFF_SIZE - 1], '\0');
    EXPECT_EQ(std::strlen(c_nc_buff), static_cast<size_t>(NC_BUFF_SIZE - 1));
}

TEST_F(BlockBuffer, LongWordsAreCutToTheirLocalText)
{
    // A 512-character local text bounds a single word.
    std::string prefix(2000, 'P');
    gen_nc_let(1, prefix.c_str(), 1.0);
    EXPECT_EQ(std::strlen(c_nc_buff), static_cast<size_t>(WORD_TEXT - 1));
}

}
