// The header's tool table line: turret data, F part by shape code, G and H.
#include "program/tool_table.h"
#include "tests/support/recording_host.h"
#include "tooling/modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

struct ToolTable : ::testing::Test {
    void SetUp() override
    {
        rec::reset();
        special_state = special_record();
        c_post_processor = 14030;
    }

    // Station 5 holds tool 50 with H 30.5 on turret position S2 K2.
    static void station_five(int shape, double first, double second, int g_flag = 0, double g_value = 90.0,
                             const std::string &descriptor = "")
    {
        rec::add_station(50, 5, 30.5, descriptor);
        rec::add_turret(5, 2, true);
        rec::add_tool(50, shape, first, second, g_flag, g_value);
    }

    static std::string line_of(int station)
    {
        emit_tool_table_line(station);
        return c_nc_buff;
    }
};

void set_tool_int(int tool, int offset, int value)
{
    std::memcpy(&rec::host().tools[tool][static_cast<std::size_t>(offset)], &value, 4);
}

struct line_case {
    const char *what;
    std::function<void()> setup;
    int station;
    const char *line;   // without CR LF; "" for no line at all
};

void check_cases(const line_case *cases, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const line_case &c = cases[i];
        rec::reset();
        special_state = special_record();
        c_post_processor = 14030;
        c.setup();
        emit_tool_table_line(c.station);
        std::string expected = *c.line ? std::string(c.line) + "\r\n" : "";
        EXPECT_EQ(std::string(c_nc_buff), expected) << c.what;
        EXPECT_EQ(rec::host().output, "") << c.what << ": the routine never flushes";
    }
}

TEST_F(ToolTable, WordsByShapeCode)
{
    auto shape = [](int code) { return [code] { station_five(code, 10.0, 20.0); }; };
    const line_case cases[] = {
        {"shape 2, the reference line", shape(2), 5, "T005 S2 K2 F4 A10 B20 G90 H30.5"},
        {"shape 3", shape(3), 5, "T005 S2 K2 F2 A10 B20 G90 H30.5"},
        {"shape 8 swaps the dimensions", shape(8), 5, "T005 S2 K2 F12 A20 B10 G90 H30.5"},
        {"shape 1 writes its first dimension twice", [] { station_five(1, 12.0, 20.0); }, 5,
         "T005 S2 K2 F3 A12 B12 G90 H30.5"},
        {"shape 0 has no G word even with G flag 0", shape(0), 5, "T005 S2 K2 F1 A10 H30.5"},
        {"shape 4 takes the host's reference number",
         [] {
             station_five(4, 10.0, 20.0);
             rec::host().special_refs[50] = 77;
         },
         5, "T005 S2 K2 F19 A77 G90 H30.5"},
        {"shape 9 likewise",
         [] {
             station_five(9, 10.0, 20.0);
             rec::host().special_refs[50] = 3;
         },
         5, "T005 S2 K2 F19 A3 G90 H30.5"},
        {"shape 15 reads an integer where the first dimension lies",
         [] {
             station_five(15, 0.0, 20.0);
             set_tool_int(50, 24, 42);
         },
         5, "T005 S2 K2 F19 A42 G90 H30.5"},
        {"shape 10: no F part, no G word", shape(10), 5, "T005 S2 K2 H30.5"},
        {"shape 14", shape(14), 5, "T005 S2 K2 H30.5"},
        {"shape 16 is outside the table", shape(16), 5, "T005 S2 K2 H30.5"},
        {"a negative shape code", shape(-1), 5, "T005 S2 K2 H30.5"},
    };
    check_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(ToolTable, SpecialReferenceShapesAllUseTheHost)
{
    for (int code : {4, 5, 6, 7, 9}) {
        rec::reset();
        station_five(code, 10.0, 20.0, 1);
        rec::host().special_refs[50] = 8;
        EXPECT_EQ(line_of(5), "T005 S2 K2 F19 A8 H30.5\r\n") << "shape " << code;
        EXPECT_NE(rec::find_call("special_tool_ref_num(50)"), -1);
    }
}

TEST_F(ToolTable, GWordOnlyWithGFlagZero)
{
    for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15}) {
        rec::reset();
        station_five(code, 10.0, 20.0, 1);
        EXPECT_EQ(line_of(5).find(" G"), std::string::npos) << "shape " << code;
        rec::reset();
        station_five(code, 10.0, 20.0, 0, 45.25);
        EXPECT_NE(line_of(5).find(" G45.25 H"), std::string::npos) << "shape " << code;
    }
}

TEST_F(ToolTable, GValueIsTrimmedAndNeverConverted)
{
    const struct {
        double value;
        const char *word;
    } cases[] = {
        {90.0, " G90 "}, {12.5, " G12.5 "}, {0.0, " G0 "}, {-45.0, " G-45 "}, {7.126, " G7.13 "},
    };
    for (const auto &c : cases) {
        for (int units : {0, 1}) {
            rec::reset();
            c_mch_units = units;
            station_five(2, 25.4, 50.8, 0, c.value);
            std::string line = line_of(5);
            EXPECT_NE(line.find(c.word), std::string::npos) << line << " units " << units;
        }
    }
    // The lengths around it are converted.
    rec::reset();
    c_mch_units = 1;
    station_five(2, 25.4, 50.8, 0, 90.0);
    rec::add_station(51, 6, 254.0, "");
    rec::add_tool(51, 2, 25.4, 50.8, 0, 90.0);
    EXPECT_EQ(line_of(6), "T006 S0 K1 F4 A1 B2 G90 H10\r\n");
}

TEST_F(ToolTable, QAndUGroupsChangeOnlyTheFCode)
{
    const line_case cases[] = {
        {"Q group: F23 in place of F4", [] { station_five(2, 10.0, 20.0, 0, 90.0, "Q1,2,3,4,5,6"); }, 5,
         "T005 S2 K2 F23 A10 B20 G90 H30.5"},
        {"U group: F24", [] { station_five(8, 10.0, 20.0, 0, 90.0, "U1,2,3,4,5,6"); }, 5,
         "T005 S2 K2 F24 A20 B10 G90 H30.5"},
        {"U group on a shape without F part: no F24 either",
         [] { station_five(11, 10.0, 20.0, 0, 90.0, "U1,2,3,4,5,6"); }, 5, "T005 S2 K2 H30.5"},
        {"a malformed group leaves the shape's F code", [] { station_five(2, 10.0, 20.0, 0, 90.0, "Q1,2"); }, 5,
         "T005 S2 K2 F4 A10 B20 G90 H30.5"},
    };
    check_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(ToolTable, TurretLookup)
{
    const line_case cases[] = {
        {"no turret record: S0 K1",
         [] {
             rec::add_station(50, 5, 1.0, "");
             rec::add_tool(50, 10, 0, 0);
         },
         5, "T005 S0 K1 H1"},
        {"turret records for other stations only",
         [] {
             rec::add_station(50, 5, 1.0, "");
             rec::add_tool(50, 10, 0, 0);
             rec::add_turret(4, 9, true);
             rec::add_turret(6, 8, true);
         },
         5, "T005 S0 K1 H1"},
        {"the last matching record wins",
         [] {
             rec::add_station(50, 5, 1.0, "");
             rec::add_tool(50, 10, 0, 0);
             rec::add_turret(5, 2, true);
             rec::add_turret(6, 8, true);
             rec::add_turret(5, 3, false);
         },
         5, "T005 S3 K1 H1"},
        {"only bit 0 of the flag byte counts",
         [] {
             rec::add_station(50, 5, 1.0, "");
             rec::add_tool(50, 10, 0, 0);
             rec::add_turret(5, 4, false);
             c_turret[4 + 12] = 0xfe;
         },
         5, "T005 S4 K1 H1"},
        {"a count of 0 or less means no records",
         [] {
             rec::add_station(50, 5, 1.0, "");
             rec::add_tool(50, 10, 0, 0);
             rec::add_turret(5, 4, true);
             int count = -1;
             std::memcpy(c_turret, &count, 4);
         },
         5, "T005 S0 K1 H1"},
    };
    check_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(ToolTable, StationLookup)
{
    const line_case cases[] = {
        {"two records with the number: the last one's tool and H",
         [] {
             rec::add_station(50, 5, 1.0, "");
             rec::add_station(51, 5, 2.0, "");
             rec::add_tool(50, 2, 10, 20);
             rec::add_tool(51, 0, 30, 0);
         },
         5, "T005 S0 K1 F1 A30 H2"},
        {"a laser record with the number is passed over",
         [] {
             rec::add_station(50, 5, 1.0, "");
             rec::add_station(60, 5, 2.0, "");
             rec::host().laser_tools.insert(60);
             rec::add_tool(50, 0, 10, 0);
             rec::add_tool(60, 0, 30, 0);
         },
         5, "T005 S0 K1 F1 A10 H1"},
        {"only laser records carry the number: no line",
         [] {
             rec::add_station(60, 5, 2.0, "");
             rec::host().laser_tools.insert(60);
             rec::add_tool(60, 0, 30, 0);
         },
         5, ""},
        {"no record with the number",
         [] {
             rec::add_station(50, 4, 1.0, "");
             rec::add_tool(50, 0, 1, 0);
         },
         5, ""},
        {"tool number 0 in the record",
         [] {
             rec::add_station(0, 5, 1.0, "");
             rec::add_tool(0, 0, 1, 0);
         },
         5, ""},
        {"the host does not know the tool", [] { rec::add_station(50, 5, 1.0, ""); }, 5, ""},
        {"one digit",
         [] {
             rec::add_station(50, 7, 1.0, "");
             rec::add_tool(50, 10, 0, 0);
         },
         7, "T007 S0 K1 H1"},
        {"four digits",
         [] {
             rec::add_station(50, 1234, 1.0, "");
             rec::add_tool(50, 10, 0, 0);
         },
         1234, "T1234 S0 K1 H1"},
    };
    check_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(ToolTable, BadGroupBringsItsMessageEvenWithoutALine)
{
    rec::add_station(50, 5, 1.0, "Q1,2");   // the host knows no tool 50
    EXPECT_EQ(line_of(5), "");
    ASSERT_EQ(rec::host().waits.size(), 1u);
    EXPECT_EQ(rec::host().waits[0], "Bad Q or U parameter group in a tool station descriptor.");
}

TEST_F(ToolTable, EmptyStationTableLooksNothingUp)
{
    rec::add_tool(50, 0, 1, 0);
    EXPECT_EQ(line_of(5), "");
    EXPECT_EQ(rec::find_call("find_tool_p"), -1);
}

TEST_F(ToolTable, FindsTheToolInTheHostLibrary)
{
    station_five(0, 10.0, 0.0);
    line_of(5);
    EXPECT_NE(rec::find_call("find_tool_p(50, \"mt1\")"), -1);
}

TEST_F(ToolTable, AppendsToTheBufferWithoutABlockNumber)
{
    station_five(10, 0, 0);
    std::strcpy(c_nc_buff, "N7 G00\r\n");
    emit_tool_table_line(5);
    EXPECT_STREQ(c_nc_buff, "N7 G00\r\nT005 S2 K2 H30.5\r\n");
    EXPECT_EQ(rec::find_call("gen_nc_n"), -1);
}

}
