// The byte records the host hands to the plug-in, byte for byte.
#include "sim/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vendra;

namespace {

int int_at(const unsigned char *p, std::size_t offset)
{
    int v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

double double_at(const unsigned char *p, std::size_t offset)
{
    double v;
    std::memcpy(&v, p + offset, 8);
    return v;
}

TEST(Records, StationTableFieldsCountedFromTheTableStart)
{
    std::vector<nest::station_def> stations = {{11, 5, 30.5, "FLH1"}, {12, 7, -2.25, std::string(618, 'Q')}};
    std::vector<unsigned char> table(sim::station_table_bytes(2) + 16, 0xee);
    sim::fill_station_table(stations, table.data());
    EXPECT_EQ(int_at(table.data(), 0), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        std::size_t base = 664 * i;
        EXPECT_EQ(int_at(table.data(), 12 + base), stations[i].tool);
        EXPECT_EQ(int_at(table.data(), 16 + base), stations[i].station);
        EXPECT_EQ(double_at(table.data(), 20 + base), stations[i].h_length);
        EXPECT_STREQ(reinterpret_cast<const char *>(table.data()) + 49 + base, stations[i].descriptor.c_str());
    }
    // The longest descriptor ends in the record's last byte.
    EXPECT_EQ(table[4 + 664 + 663], 0);
    EXPECT_EQ(table[4 + 664 + 662], 'Q');
    // Nothing past the table is touched.
    EXPECT_EQ(table[sim::station_table_bytes(2)], 0xee);
}

TEST(Records, TurretTableFieldsCountedFromTheTableStart)
{
    std::vector<nest::turret_def> turret = {{5, 2, true}, {7, 3, false}};
    std::vector<unsigned char> table(sim::turret_table_bytes(2), 0xee);
    sim::fill_turret_table(turret, table.data());
    EXPECT_EQ(int_at(table.data(), 0), 2);
    EXPECT_EQ(table[16], 1) << "K flag bit 0 of record 0 at byte 12 + 4";
    EXPECT_EQ(int_at(table.data(), 20), 5);
    EXPECT_EQ(int_at(table.data(), 24), 2);
    EXPECT_EQ(table[16 + 120], 0);
    EXPECT_EQ(int_at(table.data(), 20 + 120), 7);
    EXPECT_EQ(int_at(table.data(), 24 + 120), 3);
    EXPECT_EQ(table[5], 0) << "unread bytes are zero";
}

TEST(Records, ToolRecordWithAndWithoutGValue)
{
    unsigned char r[sim::TOOL_RECORD];
    nest::tool_def t;
    t.shape = 2;
    t.dims[0] = 10;
    t.dims[1] = 20;
    t.has_g_value = true;
    t.g_value = 90;
    sim::fill_tool_record(t, r);
    EXPECT_EQ(int_at(r, 4), 2);
    EXPECT_EQ(int_at(r, 12), 0) << "G flag 0: a G word may be written";
    EXPECT_EQ(double_at(r, 16), 90.0);
    EXPECT_EQ(double_at(r, 24), 10.0);
    EXPECT_EQ(double_at(r, 32), 20.0);

    t.has_g_value = false;
    sim::fill_tool_record(t, r);
    EXPECT_EQ(int_at(r, 12), 1);
}

TEST(Records, ShapeFifteenHoldsItsReferenceInPlaceOfTheFirstDimension)
{
    unsigned char r[sim::TOOL_RECORD];
    nest::tool_def t;
    t.shape = 15;
    t.dims[0] = 10;
    t.dims[1] = 20;
    t.ref = 4711;
    sim::fill_tool_record(t, r);
    EXPECT_EQ(int_at(r, 24), 4711);
    EXPECT_EQ(int_at(r, 28), 0);
    EXPECT_EQ(double_at(r, 32), 20.0);
}

// The element record expected for each op, built field by field, compared
// whole so that a stray byte shows too.
struct element_case {
    const char *name;
    nest::element e;
    std::vector<std::pair<std::size_t, int>> ints;
    std::vector<std::pair<std::size_t, double>> doubles;
    std::vector<std::pair<std::size_t, unsigned char>> bytes;
    std::string text;
};

nest::element make(nest::op kind)
{
    nest::element e;
    e.kind = kind;
    e.tool = 42;
    e.index = 1;
    e.x = 1;
    e.y = 2;
    e.x2 = 3;
    e.y2 = 4;
    e.cx = 5;
    e.cy = 6;
    e.radius = 12.5;
    e.pitch = 7.5;
    e.pitch1 = 8.5;
    e.pitch2 = 9.5;
    e.count1 = 3;
    e.count2 = 4;
    e.hits = 6;
    e.holes = 8;
    e.direction = -1;
    e.s_value = 2.75;
    e.value3 = 5;
    e.value1 = 1;
    e.pitch_angle = 45;
    e.rate = 25;
    e.distance = 300;
    e.text = "M08";
    return e;
}

std::vector<element_case> element_cases()
{
    return {
        {"cut", make(nest::op::cut), {{28, 42}, {32, 1}, {100, 6}}, {{84, 7.5}}, {{21, 5 << 2}, {22, 1 << 6}}, ""},
        {"nibble_line", make(nest::op::nibble_line), {{28, 42}, {32, 1}}, {{232, 2.75}}, {}, ""},
        {"nibble_circle",
         make(nest::op::nibble_circle),
         {{28, 42}, {32, 1}, {120, -1}},
         {{64, 12.5}, {292, 2.75}},
         {},
         ""},
        {"nibble_arc", make(nest::op::nibble_arc), {{28, 42}, {32, 1}, {120, -1}}, {{64, 12.5}, {292, 2.75}}, {}, ""},
        {"grid", make(nest::op::grid), {{28, 42}, {32, 1}, {60, 3}, {80, 4}}, {{72, 8.5}, {92, 9.5}}, {}, ""},
        {"bolt_circle",
         make(nest::op::bolt_circle),
         {{28, 42}, {32, 1}, {100, 8}},
         {{60, 12.5}, {92, 45 * 0.017453292519943295}},
         {{21, 5 << 2}, {22, 1 << 6}},
         ""},
        {"nc", make(nest::op::nc), {}, {}, {}, "M08"},
        {"feedrate", make(nest::op::feedrate), {}, {{60, 25.0}}, {}, ""},
        {"reposition", make(nest::op::reposition), {}, {{60, 1.0}, {68, 2.0}, {76, 300.0}}, {}, ""},
        {"hit_has_no_record_fields", make(nest::op::hit), {}, {}, {}, ""},
        {"stop", make(nest::op::stop), {}, {}, {}, ""},
    };
}

TEST(Records, ElementRecordOfEveryOp)
{
    for (const element_case &c : element_cases()) {
        unsigned char expected[sim::ELEMENT_RECORD] = {};
        for (auto &f : c.ints)
            std::memcpy(expected + f.first, &f.second, 4);
        for (auto &f : c.doubles)
            std::memcpy(expected + f.first, &f.second, 8);
        for (auto &f : c.bytes)
            expected[f.first] = f.second;
        std::memcpy(expected + 60, c.text.data(), c.text.size());

        unsigned char record[sim::ELEMENT_RECORD];
        std::memset(record, 0xee, sizeof record);
        sim::fill_element_record(c.e, record);
        for (std::size_t i = 0; i < sim::ELEMENT_RECORD; ++i)
            ASSERT_EQ(record[i], expected[i]) << c.name << ": byte " << i;
    }
}

TEST(Records, SmallValuesKeepToTheirBits)
{
    nest::element e = make(nest::op::cut);
    e.value3 = 7;
    e.value1 = 1;
    unsigned char record[sim::ELEMENT_RECORD];
    sim::fill_element_record(e, record);
    EXPECT_EQ(record[21], 0x1c);
    EXPECT_EQ(record[22], 0x40);
    e.value3 = 0;
    e.value1 = 0;
    sim::fill_element_record(e, record);
    EXPECT_EQ(record[21], 0);
    EXPECT_EQ(record[22], 0);
}

TEST(Records, PassThroughTextTakesTheRecordItNeeds)
{
    // Up to 451 bytes the text ends within 512 bytes; a longer one gets a
    // record as long as it is, its NUL the record's last byte.
    for (std::size_t length : {std::size_t(451), std::size_t(452), std::size_t(1000), std::size_t(5000)}) {
        nest::element e = make(nest::op::nc);
        e.text = std::string(length, 'X');
        std::size_t bytes = sim::element_record_bytes(e);
        EXPECT_EQ(bytes, length + 61 > 512 ? length + 61 : 512) << length;
        std::vector<unsigned char> record(bytes, 0xee);
        sim::fill_element_record(e, record.data());
        EXPECT_EQ(record[60 + length - 1], 'X') << length;
        EXPECT_EQ(record[60 + length], 0) << length;
        EXPECT_EQ(record[bytes - 1], 0) << length;
    }
    EXPECT_EQ(sim::element_record_bytes(make(nest::op::cut)), 512u);
}

}
