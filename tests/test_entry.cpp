// The entry point, the slot table and the small handlers.
#include "cycles/handlers.h"
#include "host/host_core.h"
#include "host/slots.h"
#include "program/handlers.h"
#include "sheet/handlers.h"
#include "tests/support/recording_host.h"
#include "tooling/handlers.h"
#include "tooling/modes.h"
#include "words/handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

namespace {

struct Entry : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
    }
};

TEST_F(Entry, EverySlotHoldsItsHandlerAndNothingElseChanges)
{
    host_core::clear_slots();
    // Every host variable that the entry point must not touch, with marks.
    c_nc_block = 77;
    c_nc_tool = 5;
    c_nc_x = 1.5;
    std::strcpy(c_nc_buff, "untouched");
    special_state.first_tool = 9;
    rec::clear_log();

    post_dll_set_pp_vars();

    int filled = 0;
#define VENDRA_CHECK_SLOT(name)                                                                                        \
    EXPECT_EQ(reinterpret_cast<void *>(pp_##name), reinterpret_cast<void *>(handle_##name)) << "pp_" #name;            \
    ++filled;
    VENDRA_SLOTS(VENDRA_CHECK_SLOT)
#undef VENDRA_CHECK_SLOT
    EXPECT_EQ(filled, 47);
    EXPECT_EQ(c_nc_block, 77);
    EXPECT_EQ(c_nc_tool, 5);
    EXPECT_EQ(c_nc_x, 1.5);
    EXPECT_STREQ(c_nc_buff, "untouched");
    EXPECT_EQ(special_state.first_tool, 9);
    EXPECT_TRUE(rec::host().calls.empty()) << "the entry point calls no host function";
}

TEST_F(Entry, LaParmsKeepsOnlyBits11And31)
{
    unsigned int record[4] = {0xffffffffu, 0x12345678u, 0xdeadbeefu, 7u};
    aaa_ps1[0] = 1;
    aaa_ps1[1] = 2;
    aaa_ps1[2] = 3;
    aaa_ps1[3] = 4;
    pp_la_parms(record);
    EXPECT_EQ(record[0], (1u << 11) | (1u << 31));
    EXPECT_EQ(record[1], 0x12345678u);
    EXPECT_EQ(record[2], 0xdeadbeefu);
    EXPECT_EQ(record[3], 7u);
    EXPECT_EQ(aaa_ps1[0], 1);
    EXPECT_EQ(aaa_ps1[1], 2);
    EXPECT_EQ(aaa_ps1[2], 0);
    EXPECT_EQ(aaa_ps1[3], 4);
    EXPECT_STREQ(c_nc_buff, "");
}

TEST_F(Entry, LaserEnableSwitchesNibblingThenHitOff)
{
    pp_laser_enable();
    EXPECT_EQ(rec::host().calls, (std::vector<std::string>{"gen_nc_ni_off()", "gen_nc_hit_off()"}));
}

TEST_F(Entry, LaserDisableLeavesAnActiveQuFunctionAlone)
{
    for (int mode : {0, 1, 2}) {
        rec::clear_log();
        special_state.qu_mode = mode;
        pp_laser_disable();
        size_t expected = mode == 0 ? 1 : 0;
        EXPECT_EQ(rec::host().calls.size(), expected) << "qu_mode " << mode;
    }
}

TEST_F(Entry, AfterLoadNoQuFunctionIsOn)
{
    EXPECT_EQ(special_state.qu_mode, 0);
    pp_laser_disable();
    EXPECT_EQ(rec::host().calls, std::vector<std::string>{"gen_nc_ni_off()"});
    rec::clear_log();
    pp_ni_on();
    EXPECT_STREQ(c_nc_buff, "");
    EXPECT_TRUE(rec::host().calls.empty());
}

TEST_F(Entry, SubBeginAndEndSwitchPositionModes)
{
    c_nc_absolute = 0;
    EXPECT_EQ(pp_sub_begin(), 0);
    EXPECT_EQ(c_nc_absolute, 0);
    EXPECT_EQ(pp_sub_end(), 0);
    EXPECT_EQ(c_nc_absolute, 1);
}

TEST_F(Entry, EmptyHandlersWriteNothingAndReturnZero)
{
    int (*const empty[])(void) = {pp_laser_line,      pp_laser_arc,       pp_laser_tech_table,
                                  pp_sheet_trap_door, pp_sheet_tab_break, pp_sheet_dwell};
    for (auto handler : empty)
        EXPECT_EQ(handler(), 0);
    pp_hit_on();
    pp_ni_off();
    pp_hit_off();
    pp_laser_on();
    pp_laser_off();
    EXPECT_STREQ(c_nc_buff, "");
    EXPECT_TRUE(rec::host().calls.empty());
}

TEST_F(Entry, MainQuestionsAsksNothing)
{
    EXPECT_EQ(pp_main_questions(), 0);
    EXPECT_EQ(rec::host().calls, std::vector<std::string>{"pp_auto_processing_status()"});
}

// The library that ships, loaded the way a host loads it.
TEST_F(Entry, SharedLibraryLoadsAndWritesTheSameWords)
{
    void *library = dlopen(VENDRA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<void (*)(void)>(dlsym(library, "post_dll_set_pp_vars"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(library, "handle_g"), nullptr) << "handlers stay hidden";

    auto words = [] {
        c_nc_block = 10;
        gen_nc_n();
        gen_nc_g(2);
        gen_nc_x_y(1, 12.5, -3.0);
        gen_nc_tool(7);
        gen_nc_feedrate(1, 1.0);
        gen_nc_let(1, " C", 90.0);
        gen_nc_eob();
        return std::string(c_nc_buff);
    };
    std::string linked = words();
    rec::reset();
    host_core::clear_slots();
    entry();
    EXPECT_NE(reinterpret_cast<void *>(pp_g), reinterpret_cast<void *>(handle_g));
    // Freshly loaded: no Q/U function is on.
    rec::clear_log();
    pp_laser_disable();
    pp_ni_on();
    EXPECT_EQ(rec::host().calls, std::vector<std::string>{"gen_nc_ni_off()"});
    EXPECT_STREQ(c_nc_buff, "");

    std::string loaded = words();
    EXPECT_EQ(loaded, "N10 G02 X12.5 Y-3 T7 F1 C90\r\n");
    EXPECT_EQ(loaded, linked);
    rec::reset();
    dlclose(library);
}

}
