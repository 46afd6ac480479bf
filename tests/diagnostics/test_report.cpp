// The printer: lines worded, placed, escaped and capped by the table, and
// the exit status that what it printed gives.
#include "diagnostics/kinds.h"
#include "diagnostics/report.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vendra::diagnostics;

struct printed {
    std::ostringstream out;
    report r;
    explicit printed(settings s = {}) : r(out, s) {}
    std::string text() const { return out.str(); }
};

TEST(Report, TheTableIsComplete)
{
    std::set<std::string> names;
    for (const kind_info &k : KINDS) {
        std::string name = k.name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos) << name;
        EXPECT_NE(k.wording, nullptr) << name;
        if (k.cap > 0) {
            EXPECT_NE(k.more, nullptr) << name << ": a capped kind counts what it leaves out";
            EXPECT_LE(arity(k.more), 3u) << name;
        }
        if (k.strict) {
            EXPECT_EQ(k.lead, severity::warning) << name << ": --strict makes warnings errors";
        }
        if (k.usage) {
            EXPECT_EQ(k.status, exit_status::refused) << name;
        }
        if (k.lead == severity::error) {
            EXPECT_NE(k.status, exit_status::done) << name << ": an error gives a status";
        }
    }
}

TEST(Report, ALineIsItsKindsWordingWithItsValues)
{
    printed p;
    p.r.say<kind::cannot_read>("nest.json", "No such file or directory");
    p.r.say<kind::plugin_slot_empty>("lib.so", std::size_t(2), "pp_main");
    p.r.say<kind::run_stopped>("stopped: a message was answered with stop (--stop-on-message)");
    p.r.say<kind::trace>("init_pp_variables()");
    EXPECT_EQ(p.text(),
              "error: cannot read nest.json: No such file or directory\n"
              "error: the plug-in lib.so left 2 slot(s) empty, the first pp_main\n"
              "stopped: a message was answered with stop (--stop-on-message)\n"
              "trace: init_pp_variables()\n");
}

TEST(Report, ThePlaceComesBeforeTheWording)
{
    struct {
        at where;
        const char *line;
    } cases[] = {
        {{"n.json", 3, 26, "stations[1].station"}, "warning: n.json:3:26: stations[1].station: odd\n"},
        {{"p.nc", 14, 0, ""}, "warning: p.nc:14: odd\n"},
        {{"n.json", 0, 0, "body[0]"}, "warning: n.json: body[0]: odd\n"},
        {{"", 0, 0, "body[3] hit, tool 1, station 2"}, "warning: body[3] hit, tool 1, station 2: odd\n"},
        {{}, "warning: odd\n"},
    };
    for (const auto &c : cases) {
        printed p;
        p.r.say_at<kind::program_warning>(c.where, "odd");
        EXPECT_EQ(p.text(), c.line);
    }
}

TEST(Report, TheUsageFollowsAnErrorOfTheCommandLine)
{
    printed p({command::post, false, "usage: vendra-post NEST.json\n"});
    p.r.say<kind::no_nest>();
    p.r.say<kind::cannot_read>("a", "b");
    EXPECT_EQ(p.text(), "error: no nest file given\nusage: vendra-post NEST.json\nerror: cannot read a: b\n");
    EXPECT_EQ(p.r.exit_code(), 2);
}

TEST(Report, EveryLineIsOneLineWithinTheBound)
{
    const std::string hostile = "two\nlines\x1b[2J\xff";
    printed p;
    p.r.say<kind::cannot_write>(hostile, hostile);
    p.r.say_at<kind::nest_refused>({hostile, 1, 2, hostile}, hostile);
    p.r.say<kind::cannot_read>(std::string(2000, 'x'), "why");
    std::istringstream lines(p.text());
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        EXPECT_LE(line.size(), MAX_LINE_BYTES);
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\xff'), std::string::npos) << line;
    }
    EXPECT_EQ(n, 3);
    EXPECT_NE(p.text().find("error: cannot write two\\nlines\\x1b[2J\\xff: two\\nlines"), std::string::npos);
}

TEST(Report, StrictMakesAWarningAnErrorOfTheCommandsStatus)
{
    for (command c : {command::post, command::view}) {
        printed plain({c, false, {}}), strict({c, true, {}});
        for (printed *p : {&plain, &strict}) {
            p->r.say_at<kind::nest_warning>({"n.json", 2, 5, "body[0].direction"}, "3 is neither 1 nor -1");
            p->r.say<kind::trace>("not a warning");
        }
        EXPECT_EQ(plain.text(),
                  "warning: n.json:2:5: body[0].direction: 3 is neither 1 nor -1\n"
                  "trace: not a warning\n");
        EXPECT_EQ(plain.r.status(), exit_status::done);
        EXPECT_EQ(strict.text(),
                  "error: n.json:2:5: body[0].direction: 3 is neither 1 nor -1 (--strict)\n"
                  "trace: not a warning\n");
        EXPECT_EQ(strict.r.status(), c == command::post ? exit_status::refused : exit_status::falls_short);
    }
}

TEST(Report, ALongLineUnderStrictKeepsItsMark)
{
    printed p({command::post, true, {}});
    p.r.say_at<kind::program_warning>({"out.nc", 2, 0, ""}, std::string(1000, 'w'));
    std::string line = p.text();
    EXPECT_EQ(line.size(), MAX_LINE_BYTES + 1);
    EXPECT_EQ(line.substr(line.size() - 15), "... (--strict)\n");
    EXPECT_EQ(line.rfind("error: out.nc:2: www", 0), 0u);
}

TEST(Report, ACappedKindCountsWhatItLeavesOutByGroup)
{
    printed p;
    std::size_t built = 0;
    for (int i = 0; i < 25; ++i)
        if (p.r.admit(kind::nest_warning, "index-angle")) {
            ++built;
            p.r.say_at<kind::nest_warning>({"n.json", i + 1, 1, "body"}, "a");
        }
    for (int i = 0; i < 3; ++i)
        p.r.say_in<kind::nest_warning>("no-hits", {"n.json", 0, 0, "body"}, "b");
    p.r.say_counts(kind::nest_warning, "n.json");
    EXPECT_EQ(built, 20u);
    std::vector<std::string> lines;
    std::istringstream in(p.text());
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[19], "warning: n.json:20:1: body: a");
    EXPECT_EQ(lines[22], "warning: n.json: body: b");
    EXPECT_EQ(lines[23], "warning: n.json: and 5 more of the kind index-angle");
    // Counted once: asked again, no line.
    const std::string before = p.text();
    p.r.say_counts(kind::nest_warning, "n.json");
    EXPECT_EQ(p.text(), before);
}

TEST(Report, LinesOnlyCountedStillDecideTheStatus)
{
    // A source that kept no more than the cap tells the rest by number.
    printed p({command::post, true, {}});
    p.r.count(kind::program_warning, "outside-sheet", 9980);
    EXPECT_EQ(p.r.status(), exit_status::refused);
    p.r.say_counts(kind::program_warning, "out.nc");
    EXPECT_EQ(p.text(), "error: out.nc: and 9980 more of the kind outside-sheet (--strict)\n");

    printed d({command::view, false, {}});
    d.r.count(kind::difference, "position", 3);
    EXPECT_EQ(d.r.status(), exit_status::falls_short);
    d.r.say_counts(kind::difference, "p.nc");
    EXPECT_EQ(d.text(), "difference: p.nc: and 3 more of the kind position\n");

    printed r;
    r.r.count(kind::nest_refused, "", 7);
    r.r.say_counts(kind::nest_refused, "nest.json");
    EXPECT_EQ(r.text(), "error: nest.json: and 7 more\n");
    EXPECT_EQ(r.r.exit_code(), 2);
}

TEST(Report, TheStatusIsTheHighestOfTheLines)
{
    printed p({command::view, false, {}});
    EXPECT_FALSE(p.r.errored());
    p.r.say_at<kind::difference>({"p.nc", 15, 0, "body[1]"}, "moved");
    EXPECT_EQ(p.r.exit_code(), 1);
    p.r.say<kind::picture_not_written>("cannot write x.svg: No space left on device");
    p.r.say<kind::cannot_read>("a", "b");
    EXPECT_EQ(p.r.exit_code(), 4);
    p.r.raise(exit_status::refused);
    EXPECT_EQ(p.r.status(), exit_status::not_written);
}

TEST(Report, SeveralNestsLeadEachLineByTheirName)
{
    printed p;
    p.r.lead_by("panels/a\n.json");
    p.r.relay("error: one\nstopped: two");
    p.r.say<kind::run_signal>(9);
    p.r.lead_by("");
    p.r.relay("raw \x1b[2J\n");
    EXPECT_EQ(p.text(),
              "panels/a\\n.json: error: one\n"
              "panels/a\\n.json: stopped: two\n"
              "panels/a\\n.json: error: the run ended by signal 9\n"
              "raw \\x1b[2J\n");
    EXPECT_EQ(p.r.status(), exit_status::falls_short);
}

TEST(Report, FoldedMessagesAndTheirText)
{
    printed p;
    p.r.say_folded<kind::plugin_message>({"", 0, 0, "body[0] grid, tool 1, station 7"}, 11, "Block number exceeds 1.");
    p.r.say_folded<kind::plugin_message>({}, 1, "Bad\ttext\x1b");
    p.r.say_at<kind::plugin_message>({}, std::string(300, 'm'));
    std::istringstream in(p.text());
    std::string a, b, c;
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, c);
    EXPECT_EQ(a, "message (11 times): body[0] grid, tool 1, station 7: Block number exceeds 1.");
    EXPECT_EQ(b, "message: Bad\\ttext\\x1b");
    EXPECT_EQ(c, "message: " + std::string(MESSAGE_TEXT_BYTES - 3, 'm') + "...");
}

TEST(Report, HelpListsTheStatusesOfItsCommand)
{
    const std::string post = exit_status_help(command::post), view = exit_status_help(command::view);
    EXPECT_EQ(post.rfind("Exit status:\n  0  the program was written\n", 0), 0u);
    EXPECT_NE(post.find("  3  the plug-in could not be loaded"), std::string::npos);
    EXPECT_NE(view.find("  2  the program or the nest was refused"), std::string::npos);
    EXPECT_EQ(view.find("  3  "), std::string::npos) << "vendra-view loads no plug-in";
}

}
