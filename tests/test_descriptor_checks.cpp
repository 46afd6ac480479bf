// The job checks read the stations' descriptors as the plug-in does. For
// every station of a table, the Q/U group that the checks say the station
// takes is the one that the plug-in's group search takes, and the checks
// warn of as many malformed groups as the plug-in shows message 1338 for.
#include "machine/descriptor.h"
#include "nest/checks.h"
#include "tests/support/recording_host.h"
#include "tooling/modes.h"
#include "tooling/tool_options.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vendra;

namespace {

struct record {
    int tool;
    int station;
    std::string descriptor;
};

// Tools 1 to 4 punch; tool 9 is a laser tool, whose records every lookup passes over.
const int LASER_TOOL = 9;

std::size_t malformed_group_warnings(const nest::nest &n, int station)
{
    std::size_t count = 0;
    for (const nest::warning &w : nest::nest_warnings(n)) {
        if (w.kind != nest::warning_kind::descriptor_group) continue;
        std::size_t i = std::stoul(w.path.substr(w.path.find('[') + 1));
        count += n.stations[i].station == station;
    }
    return count;
}

void expect_same_reading(const std::vector<record> &table, const std::string &name)
{
    rec::reset();
    special_state = special_record();
    rec::host().laser_tools = {LASER_TOOL};
    nest::nest n;
    for (int tool : {1, 2, 3, 4, LASER_TOOL}) {
        nest::tool_def t;
        t.tool = tool;
        t.laser = tool == LASER_TOOL;
        n.tools.push_back(t);
    }
    for (const record &r : table) {
        rec::add_station(r.tool, r.station, 0.0, r.descriptor);
        n.stations.push_back({r.tool, r.station, 0.0, r.descriptor});
    }
    n.index();

    for (int station = 1; station <= 3; ++station) {
        std::string at = name + ", station " + std::to_string(station);
        rec::host().waits.clear();
        int mode = 0;
        qu_group group = qu_group();
        bool found = read_qu_params(station, &mode, &group);

        nest::group_search said = nest::search_groups(n, station);
        ASSERT_EQ(found, said.found) << at;
        EXPECT_EQ(rec::host().waits.size(), malformed_group_warnings(n, station)) << at;
        if (!found) continue;
        EXPECT_EQ(mode, said.letter == 'Q' ? 1 : 2) << at;
        const std::string &d = n.stations[said.record].descriptor;
        qu_group want = qu_group();
        ASSERT_EQ(machine::record_group(d.data(), d.size(), said.letter, &want), machine::GROUP_READ) << at;
        EXPECT_EQ(group.qu_v1, want.qu_v1) << at;
        EXPECT_EQ(group.qu_v2, want.qu_v2) << at;
        EXPECT_EQ(group.qu_v3, want.qu_v3) << at;
        EXPECT_EQ(group.qu_v4, want.qu_v4) << at;
        EXPECT_EQ(group.qu_v5, want.qu_v5) << at;
        EXPECT_EQ(group.qu_v6, want.qu_v6) << at;
    }
}

TEST(DescriptorChecks, TakeTheGroupThatThePlugInTakes)
{
    struct table_case {
        const char *name;
        std::vector<record> table;
    };
    const table_case cases[] = {
        {"Q before U in one record", {{1, 1, "U6,5,4,3,2,1 Q1,2,3,4,5,6"}}},
        {"a malformed Q, then U", {{1, 1, "Q1,2 U1,2,3,4,5,6"}}},
        {"a malformed U after a good Q is never looked at", {{1, 1, "Q1,2,3,4,5,6 U1"}}},
        {"the first record's group, not the second's", {{1, 1, "Q1,2,3,4,5,6"}, {2, 1, "Q6,5,4,3,2,1"}}},
        {"malformed in the first record, good in the second", {{1, 1, "Q1,,3,4,5,6 U"}, {2, 1, "U1,2,3,4,5,6"}}},
        {"a laser tool's record is passed over", {{LASER_TOOL, 1, "Q1,2,3,4,5,6"}, {2, 1, "Q1,2,3.5,4,5,6"}}},
        {"other stations stay apart", {{1, 2, "Q1,2,3,4,5,6"}, {2, 1, "U1,2,3,4,5,6"}, {3, 3, "Q1"}}},
        {"the first Q of a record only", {{1, 1, "Q1 Q1,2,3,4,5,6"}}},
        {"numbers as the grammar reads them", {{1, 1, "Q +1e2, -2.5e-1,+7, .5,6.,1E+400"}}},
        {"a letter inside a word", {{1, 1, "QUICK1,2,3,4,5,6"}, {2, 1, "ROUND"}}},
    };
    for (const table_case &c : cases)
        expect_same_reading(c.table, c.name);
}

TEST(DescriptorChecks, TakeTheGroupThatThePlugInTakesOnGeneratedTables)
{
    // Pieces of descriptors around the group's grammar: groups that read,
    // groups a field short or with a fraction in the integer field, words
    // and letters that ask for the search, numbers with signs and exponents.
    static const char *const pieces[] = {
        "Q",
        "U",
        "Q1,2,3,4,5,6",
        "U-1,-2,-3,-4,-5,-6",
        "Q1,2,3,4,5",
        "U1,2,3.5,4,5,6",
        "Q 1 ,2,3,4,5,6",
        "U1,2,3,4,5,6,7",
        "Q1e5,2E-3,+4,.5,6.,7",
        "U1e,2,3,4,5,6",
        "Q,1,2,3,4,5,6",
        "QUALITY",
        "ROUND",
        " ",
        ",",
        "1",
        "-",
        ".",
        "e",
        "F",
        "L",
        "H1",
        "K2",
        "R3",
        "I2.5",
        "A4",
        "B5",
        "q1,2,3,4,5,6",
    };
    std::mt19937 random(20270105);
    for (int t = 0; t < 400; ++t) {
        std::vector<record> table;
        int records = 1 + static_cast<int>(random() % 5);
        for (int r = 0; r < records; ++r) {
            std::string d;
            int count = static_cast<int>(random() % 6);
            for (int p = 0; p < count; ++p)
                d += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            int tool = random() % 6 == 0 ? LASER_TOOL : 1 + static_cast<int>(random() % 4);
            table.push_back({tool, 1 + static_cast<int>(random() % 3), d});
        }
        expect_same_reading(table, "table " + std::to_string(t));
        if (HasFatalFailure()) return;
    }
}

}
