// The read-back on a thread of its own gives the lines that the read-back in
// the writer's thread gives, however the program is cut into chunks, and a
// run given up halfway leaves no reader behind.
#include "nest/nest.h"
#include "readback/background_checks.h"
#include "readback/program_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace vendra;

namespace {

// Many hits off a 100 x 50 sheet and one off the table, far more program
// than the chunks that may wait.
std::string warning_program(int hits, bool trailer)
{
    std::string t = "O1\r\nO1 X100 Y50 T1 A40\r\nT001 S1 K1 F1 A10 H30\r\n";
    for (int i = 1; i <= hits; ++i)
        t += "N" + std::to_string(i) + " G02 X" + std::to_string(100 + i % 50) + " Y25 T" +
            (i == hits / 2 ? "2" : "1") + " F20\r\n";
    t += "N" + std::to_string(hits + 1) + " G03\r\n";
    if (trailer) t += "%\r\n";
    return t;
}

nest::nest sheet_nest()
{
    nest::nest n;
    n.size[0] = 100;
    n.size[1] = 50;
    return n;
}

template <class checks> std::string lines_of(checks &c, const std::string &text, std::size_t chunk)
{
    for (std::size_t at = 0; at < text.size(); at += chunk)
        c.feed(text.data() + at, std::min(chunk, text.size() - at));
    std::ostringstream out;
    diagnostics::report r(out);
    c.finish(r, "p.nc");
    return out.str();
}

TEST(BackgroundChecks, SameLinesAsTheChecksInTheWritersThread)
{
    struct program_case {
        const char *name;
        std::string text;
    };
    const std::vector<program_case> programs = {
        {"warnings past the kept ones", warning_program(30000, true)},
        {"a few warnings", warning_program(40, true)},
        {"cut short, does not read back", warning_program(30000, false)},
        {"no warning", "O1\r\nN1 G02 X10 Y10 T1 F20\r\nN2 G03\r\n%\r\n"},
        {"empty", ""},
    };
    const nest::nest n = sheet_nest();
    for (const program_case &p : programs) {
        readback::program_checks in_line(n);
        const std::string want = lines_of(in_line, p.text, p.text.size() + 1);
        for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4093), std::size_t(1) << 16}) {
            if (chunk < 100 && p.text.size() > 100000) continue;   // small cuts are shown on the small programs
            readback::background_checks threaded(n);
            EXPECT_EQ(lines_of(threaded, p.text, chunk), want) << p.name << ", chunks of " << chunk;
        }
    }
}

// A stopped run drops its checks unfinished, with chunks still waiting or
// being read: the destructor returns, and a later read-back is unaffected.
TEST(BackgroundChecks, GivenUpHalfwayTheReaderEnds)
{
    const nest::nest n = sheet_nest();
    const std::string text = warning_program(30000, true);
    for (std::size_t fed : {std::size_t(0), std::size_t(1) << 16, text.size() / 2}) {
        readback::background_checks threaded(n);
        for (std::size_t at = 0; at < fed; at += 4096)
            threaded.feed(text.data() + at, std::min<std::size_t>(4096, fed - at));
    }
    readback::program_checks in_line(n);
    readback::background_checks threaded(n);
    EXPECT_EQ(lines_of(threaded, text, 1 << 16), lines_of(in_line, text, text.size()));
}

}
