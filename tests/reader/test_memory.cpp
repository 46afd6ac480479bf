// Both commands under memory limits from too little to start up to enough:
// wherever memory runs out, reading, checking, posting, drawing or writing
// the summary, the command ends with its documented status and one line,
// never by a signal, and writes nothing it cannot finish.
#include "tests/support/command_test.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using support::outcome;
using support::slurp;
using support::spit;

#if defined(__SANITIZE_ADDRESS__)
#define VENDRA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VENDRA_UNDER_ASAN 1
#endif
#endif

// A nest of 40 000 hits: its program, page and summary need megabytes.
const char *const many_hits =
    "{\"machine\": {\"variant\": 14020, \"max_blocks\": 2147483647},\n"
    " \"sheet\": {\"name\": \"MANY\", \"size\": [3000, 1500]},\n"
    " \"tools\": [{\"tool\": 1, \"shape\": 0, \"dims\": [5, 0]}],\n"
    " \"stations\": [{\"tool\": 1, \"station\": 1, \"h_length\": 30, \"descriptor\": \"F\"}],\n"
    " \"turret\": [{\"station\": 1, \"s\": 1}],\n"
    " \"body\": [{\"op\": \"grid\", \"x\": 500, \"y\": 10, \"dir1\": 30, \"dir2\": 120,"
    " \"count1\": 200, \"pitch1\": 2, \"count2\": 200, \"pitch2\": 2, \"tool\": 1}]}";

class Memory : public support::command_test {
protected:
    outcome run(const char *program, std::vector<std::string> args, rlim_t megabytes)
    {
        args.insert(args.begin(), program);
        support::child_setup s = setup();
        s.memory_limit = megabytes << 20;
        return support::run_child(args, s);
    }
    // Limits from where the command cannot start to where it has enough.
    static std::vector<rlim_t> limits()
    {
        std::vector<rlim_t> out;
        for (rlim_t mb = 16; mb <= 512; mb += mb < 128 ? 8 : 32)
            out.push_back(mb);
        return out;
    }
};

TEST_F(Memory, VendraViewEndsWithItsStatusWhereverMemoryRunsOut)
{
#ifdef VENDRA_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's own reservations do not fit under a memory limit";
#endif
    spit(dir / "many.json", many_hits);
    ASSERT_EQ(support::run_child({VENDRA_POST, "many.json", "-o", "many.nc"}, setup()).status, 0);
    std::size_t fine = 0;
    for (rlim_t mb : limits()) {
        SCOPED_TRACE(std::to_string(mb) + " MiB");
        fs::remove(dir / "many.html");
        fs::remove(dir / "many.svg");
        outcome o = run(VENDRA_VIEW,
                        {"many.nc", "--nest", "many.json", "--json", "--plot", "many.html", "--svg", "many.svg"}, mb);
        ASSERT_EQ(o.signal, 0) << o.err;
        if (o.status == 0) {
            ++fine;
            EXPECT_EQ(nlohmann::json::parse(o.out)["hits"], 40000);
            EXPECT_NE(slurp(dir / "many.html").find("</html>"), std::string::npos);
            EXPECT_NE(slurp(dir / "many.svg").find("</svg>"), std::string::npos);
            continue;
        }
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(support::count_lines(o.err), 1) << o.err;
        EXPECT_NE(o.err.find("out of memory"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        // A page and an SVG are whole or not there (memory may run out after
        // both are written, for the summary).
        std::string html = slurp(dir / "many.html"), svg = slurp(dir / "many.svg");
        EXPECT_TRUE(html.empty() || html.find("</html>") != std::string::npos);
        EXPECT_TRUE(svg.empty() || svg.find("</svg>") != std::string::npos);
    }
    EXPECT_GT(fine, 0u) << "no limit was enough";
}

TEST_F(Memory, VendraPostEndsWithItsStatusWhereverMemoryRunsOut)
{
#ifdef VENDRA_UNDER_ASAN
    GTEST_SKIP() << "the sanitizer's own reservations do not fit under a memory limit";
#endif
    spit(dir / "many.json", many_hits);
    ASSERT_EQ(support::run_child({VENDRA_POST, "many.json", "-o", "wanted.nc"}, setup()).status, 0);
    const std::string wanted = slurp(dir / "wanted.nc");
    std::size_t fine = 0;
    for (rlim_t mb : limits()) {
        SCOPED_TRACE(std::to_string(mb) + " MiB");
        fs::remove(dir / "many.nc");
        fs::remove(dir / "many.html");
        outcome o = run(VENDRA_POST, {"many.json", "-o", "many.nc", "--plot", "many.html"}, mb);
        ASSERT_EQ(o.signal, 0) << o.err;
        std::string program = slurp(dir / "many.nc");
        if (o.status == 0) {
            ++fine;
            EXPECT_EQ(program, wanted);
            EXPECT_NE(slurp(dir / "many.html").find("</html>"), std::string::npos);
            continue;
        }
        EXPECT_NE(o.err.find("out of memory"), std::string::npos) << o.err;
        EXPECT_TRUE(slurp(dir / "many.html").empty());
        if (o.status == 4) {
            // Out of memory once the program was written: the picture alone is lost.
            EXPECT_EQ(program, wanted);
            EXPECT_EQ(o.err.find("error: "), o.err.rfind("error: ")) << "one error line: " << o.err;
        } else {
            // Reading the nest (2) or during the run (1): nothing written.
            EXPECT_TRUE(o.status == 1 || o.status == 2) << o.status << ": " << o.err;
            EXPECT_TRUE(program.empty());
        }
        // No temporary file left behind either.
        std::set<std::string> left = {"many.json", "wanted.nc"};
        if (!program.empty()) left.insert("many.nc");
        EXPECT_EQ(files(), left);
    }
    EXPECT_GT(fine, 0u) << "no limit was enough";
}

}
