// X/Y words with the current position, T words with the tool bookkeeping.
#include "tests/support/recording_host.h"
#include "tooling/modes.h"

#include <gtest/gtest.h>

namespace {

struct Positions : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
    }
};

TEST_F(Positions, AbsoluteAndIncrementalWords)
{
    c_nc_absolute = 1;
    pp_x_y(1, 100.0, 50.0);
    EXPECT_STREQ(c_nc_buff, " X100 Y50");
    EXPECT_EQ(c_nc_x, 100.0);
    EXPECT_EQ(c_nc_y, 50.0);

    c_nc_buff[0] = '\0';
    c_nc_absolute = 0;
    pp_x_y(1, 120.0, 50.0);
    EXPECT_STREQ(c_nc_buff, " X20 Y0") << "unchanged coordinates still get their word";
    EXPECT_EQ(c_nc_x, 120.0);
    EXPECT_EQ(c_nc_y, 50.0);
}

TEST_F(Positions, IncrementalInchesConvertTheMillimetreDifference)
{
    c_nc_absolute = 0;
    c_mch_units = 1;
    c_nc_x = 10.0;
    c_nc_y = 10.0;
    pp_x_y(1, 35.4, -15.4);
    EXPECT_STREQ(c_nc_buff, " X1 Y-1");
}

TEST_F(Positions, TinyIncrementsWriteZeroButThePositionAdvancesExactly)
{
    c_nc_absolute = 0;
    for (int i = 0; i < 4; ++i)
        pp_x_y(1, 0.003 * (i + 1), 0.0);
    EXPECT_STREQ(c_nc_buff, " X0 Y0 X0 Y0 X0 Y0 X0 Y0");
    EXPECT_DOUBLE_EQ(c_nc_x, 0.012);
}

TEST_F(Positions, ToolChangeTellsTheHostInOrder)
{
    c_nc_tool = 3;
    c_nc_tool_a = 12.5;
    pp_tool(5);
    EXPECT_STREQ(c_nc_buff, " T5");
    EXPECT_EQ(
        rec::host().calls,
        (std::vector<std::string>{"te_update_tool(5, 3)", "te_update_index(12.5, 0)", "hz_make_all_forms_active()"}));
    EXPECT_EQ(c_nc_tool, 5);
    EXPECT_EQ(c_nc_tool_a, 0.0);
}

TEST_F(Positions, SameToolWritesTheWordOnly)
{
    c_nc_tool = 5;
    c_nc_tool_a = 2.0;
    pp_tool(5);
    EXPECT_STREQ(c_nc_buff, " T5");
    EXPECT_TRUE(rec::host().calls.empty());
    EXPECT_EQ(c_nc_tool_a, 2.0);
}

TEST_F(Positions, FirstToolIsTheFirstNumberAboveZero)
{
    pp_tool(0);
    EXPECT_STREQ(c_nc_buff, " T1") << "0 reads T1";
    EXPECT_EQ(special_state.first_tool, 0);
    EXPECT_EQ(c_nc_tool, 0) << "T1 for 0 is no tool change";
    EXPECT_TRUE(rec::host().calls.empty());

    pp_tool(7);
    pp_tool(3);
    pp_tool(5);
    EXPECT_EQ(special_state.first_tool, 7);
    EXPECT_EQ(c_nc_tool, 5);
    EXPECT_STREQ(c_nc_buff, " T1 T7 T3 T5");
}

TEST_F(Positions, NegativeToolBringsMessage837AndNoWord)
{
    c_nc_tool = 4;
    for (int answer : {0, 1}) {
        rec::host().wait_answers = {answer};
        pp_tool(-2);
    }
    EXPECT_STREQ(c_nc_buff, "");
    ASSERT_EQ(rec::host().waits.size(), 2u);
    EXPECT_EQ(rec::host().waits[0], "Tool number -2 is negative.");
    EXPECT_EQ(rec::find_call("pp_wait_for_key(2, "), 1);
    EXPECT_EQ(c_nc_tool, 4);
    EXPECT_EQ(special_state.first_tool, 0);
}

}
