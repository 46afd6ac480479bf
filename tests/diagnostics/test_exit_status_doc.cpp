// docs/exit-status.md against the tables it documents: every kind of line
// with its lead, status, --strict and cap, every status of each command.
#include "diagnostics/exit_status.h"
#include "diagnostics/kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vendra::diagnostics;

std::vector<std::string> cells(const std::string &row)
{
    std::vector<std::string> out;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, '|');) {
        std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        out.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
    }
    return out;   // "" first: the row starts with '|'
}

TEST(ExitStatusDoc, ListsEveryKindAsTheTableHasIt)
{
    std::ifstream doc(std::string(VENDRA_SOURCE_DIR) + "/docs/exit-status.md");
    ASSERT_TRUE(doc) << "docs/exit-status.md";
    std::map<std::string, std::vector<std::string>> rows;   // by kind name
    std::map<std::string, std::vector<std::string>> statuses;   // by status
    for (std::string line; std::getline(doc, line);) {
        std::vector<std::string> c = cells(line);
        if (c.size() >= 7 && c[1].size() > 2 && c[1].front() == '`' && c[1].back() == '`')
            rows[c[1].substr(1, c[1].size() - 2)] = c;
        else if (c.size() == 4 && c[1].size() == 1 && c[1][0] >= '0' && c[1][0] <= '9') statuses[c[1]] = c;
    }
    for (const kind_info &k : KINDS) {
        auto row = rows.find(k.name);
        ASSERT_NE(row, rows.end()) << k.name << " is not in docs/exit-status.md";
        const std::vector<std::string> &c = row->second;
        EXPECT_EQ(c[2], k.lead == severity::none ? "its own" : severity_word(k.lead)) << k.name;
        EXPECT_EQ(c[3], std::to_string(static_cast<int>(k.status))) << k.name;
        EXPECT_EQ(c[4], k.strict ? "yes" : "no") << k.name;
        if (k.cap > 0) EXPECT_EQ(c[5].rfind(std::to_string(k.cap) + " ", 0), 0u) << k.name << ": " << c[5];
        else EXPECT_EQ(c[5], "—") << k.name;
        rows.erase(row);
    }
    for (const auto &r : rows)
        ADD_FAILURE() << r.first << " is in docs/exit-status.md but no kind of line";

    for (const status_row &s : STATUSES) {
        std::string n = std::to_string(static_cast<int>(s.status));
        ASSERT_TRUE(statuses.count(n)) << "status " << n;
        EXPECT_EQ(statuses[n][3].rfind("(never", 0) == 0, s.view == nullptr) << "vendra-view's " << n;
    }
    EXPECT_EQ(statuses.size(), sizeof STATUSES / sizeof STATUSES[0]);
}

}
