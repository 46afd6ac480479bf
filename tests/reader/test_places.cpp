// The table of places punched: which punch finds an earlier one of its
// group, and which line it names, wherever the places fall on the table's
// units, squares and cells.
#include "reader/places.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using vendra::reader::place_table;

namespace {

struct punch_step {
    std::size_t group;
    double x, y;
    std::int32_t line;
    std::int32_t first;   // the line it repeats, 0 for none
};

struct places_case {
    const char *name;
    std::vector<punch_step> steps;
};

TEST(PlaceTable, FindsTheFirstPunchOfAPlaceWithinItsReach)
{
    const places_case cases[] = {
        {"the same place again", {{0, 100, 100, 1, 0}, {0, 100, 100, 2, 1}}},
        {"within 0.05 along both axes", {{0, 100, 100, 1, 0}, {0, 100.04, 99.96, 2, 1}}},
        {"just past it along X", {{0, 100, 100, 1, 0}, {0, 100.06, 100, 2, 0}}},
        {"just past it along Y", {{0, 100, 100, 1, 0}, {0, 100, 99.94, 2, 0}}},
        {"another group at the same place", {{0, 100, 100, 1, 0}, {1, 100, 100, 2, 0}, {1, 100, 100, 3, 2}}},
        // 0.05 apart as written: what the difference of the two numbers
        // gives decides, 450.54 - 450.49 being a little more than 0.05.
        {"0.05 apart, a little more as numbers", {{0, 450.49, 730.97, 1, 0}, {0, 450.54, 730.97, 2, 0}}},
        {"0.05 apart, exactly so as numbers", {{0, 0, 10, 1, 0}, {0, 0.05, 10, 2, 1}}},
        {"across a square's edge", {{0, 99.99, 49.99, 1, 0}, {0, 100.02, 50.03, 2, 1}}},
        {"across 0", {{0, -0.02, -0.01, 1, 0}, {0, 0.02, 0.03, 2, 1}}},
        {"across a unit's rounding", {{0, 10.00004, 5, 1, 0}, {0, 10.00006, 5, 2, 1}}},
        {"the earliest of two near ones",
         {{0, 10, 10, 1, 0}, {0, 10.04, 10, 2, 1}, {0, 10.08, 10, 3, 2}, {0, 10.03, 10, 4, 1}}},
        {"a place punched again is the first time's",
         {{0, 10, 10, 5, 0}, {0, 10, 10, 6, 5}, {0, 10, 10, 7, 5}, {0, 10.01, 10, 8, 5}}},
        {"places no unit gives back, beside one that is",
         {{0, 0.1 + 0.2, 1, 1, 0}, {0, 0.3, 1, 2, 1}, {0, 0.1 + 0.2, 1, 3, 1}, {0, 0.35 + 1e-9, 1, 4, 0}}},
        {"an inch program's places", {{0, 25.4 * 1.001, 0, 1, 0}, {0, 25.4 * 1.002, 0, 2, 1}}},
        {"far beyond the table: not compared", {{0, 3e5, 0, 1, 0}, {0, 3e5, 0, 2, 0}}},
    };
    for (const places_case &c : cases) {
        place_table t;
        for (const punch_step &s : c.steps) {
            std::int32_t first = -1;
            bool again = t.punch(s.group, s.x, s.y, s.line, &first);
            EXPECT_EQ(again ? first : 0, s.first) << c.name << ", line " << s.line;
        }
    }
}

TEST(PlaceTable, KeepsEveryPlaceAsItGrows)
{
    // A grid of 2 mm pitch, punched twice over in two groups: every place
    // of the second pass finds its own first, none another's.
    place_table t;
    const int side = 120;
    std::int32_t line = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t group = 0; group < 2; ++group)
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j) {
                    ++line;
                    std::int32_t first = -1;
                    bool again = t.punch(group, i * 2.0, j * 2.0 + 0.01 * pass, line, &first);
                    std::int32_t want = 1 + (static_cast<std::int32_t>(group) * side + i) * side + j;
                    ASSERT_EQ(again, pass == 1) << i << " " << j;
                    if (again) {
                        ASSERT_EQ(first, want) << i << " " << j;
                    }
                }
    EXPECT_EQ(t.places(), 4u * side * side);
}

}
