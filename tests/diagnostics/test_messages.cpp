// The plug-in's messages: folded while one element runs, capped by kind of
// element, the element's words built for printed lines only.
#include "diagnostics/messages.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vendra::diagnostics;

struct element {
    std::string words;
};

struct run {
    std::ostringstream out;
    report r{out};
    std::size_t words_built = 0;
    plugin_messages m{r, [this](const void *e) {
                          ++words_built;
                          return static_cast<const element *>(e)->words;
                      }};
    std::vector<std::string> lines() const
    {
        std::vector<std::string> v;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }
};

TEST(PluginMessages, RepeatsInOneRunOfAnElementFold)
{
    run t;
    element grid{"body[0] grid, tool 1, station 7"}, hit{"body[1] hit, tool 3, station 1"};
    t.m.take("Header");
    t.m.element_running(&grid, "grid");
    for (int i = 0; i < 11; ++i)
        t.m.take("Block number exceeds 1.");
    t.m.element_running(&hit, "hit");
    t.m.take("A");
    t.m.take("B");
    t.m.take("A");
    // The same element run again (the second pass) is a new run.
    t.m.element_running(&hit, "hit");
    t.m.take("A");
    t.m.element_running(nullptr, nullptr);
    t.m.take("Closing");
    t.m.finish();
    EXPECT_EQ(t.lines(),
              (std::vector<std::string>{
                  "message: Header",
                  "message (11 times): body[0] grid, tool 1, station 7: Block number exceeds 1.",
                  "message: body[1] hit, tool 3, station 1: A",
                  "message: body[1] hit, tool 3, station 1: B",
                  "message: body[1] hit, tool 3, station 1: A",
                  "message: body[1] hit, tool 3, station 1: A",
                  "message: Closing",
              }));
    EXPECT_EQ(t.r.status(), exit_status::done);
}

TEST(PluginMessages, EachKindOfElementShowsAtMostItsCap)
{
    run t;
    std::vector<element> hits(30, element{"hit words"}), grids(3, element{"grid words"});
    for (std::size_t i = 0; i < hits.size(); ++i) {
        t.m.element_running(&hits[i], "hit");
        // The last ones repeat: each repeat counts.
        for (int k = 0; k < (i < 25 ? 1 : 4); ++k)
            t.m.take("Block number exceeds 1.");
        if (i < grids.size()) {
            t.m.element_running(&grids[i], "grid");
            t.m.take("Grid");
        }
    }
    t.m.element_running(nullptr, nullptr);
    for (int i = 0; i < 22; ++i)
        t.m.take("Outside");
    t.m.finish();
    std::vector<std::string> lines = t.lines();
    ASSERT_EQ(lines.size(), 20u + 3u + 20u + 2u);
    EXPECT_EQ(lines[lines.size() - 2], "message: 25 more at hit elements, not shown");
    EXPECT_EQ(lines.back(), "message: 2 more outside the elements, not shown");
    EXPECT_EQ(t.words_built, 23u) << "words only for the lines printed";
}

TEST(PluginMessages, AnElementIsNamedAsItRan)
{
    // A body read element by element into one place, as the nest's lists
    // are: the next element overwrites the one before.
    run t;
    element current{"body[0] hit"};
    t.m.element_running(&current, "hit");
    t.m.take("First");
    current.words = "body[1] hit";
    t.m.element_running(&current, "hit");
    t.m.take("Second");
    current.words = "body[2] hit";
    t.m.element_running(&current, "hit");
    t.m.finish();
    EXPECT_EQ(t.lines(), (std::vector<std::string>{"message: body[0] hit: First", "message: body[1] hit: Second"}));
}

TEST(PluginMessages, TextsCompareByWhatIsShown)
{
    run t;
    element e{"e"};
    const std::string shared(MESSAGE_TEXT_BYTES + 1, 'x');
    t.m.element_running(&e, "hit");
    t.m.take((shared + "tail one").c_str());
    t.m.take((shared + "tail two").c_str());   // the same as far as it shows
    t.m.take(std::string(150, 'x').c_str());   // not the same
    t.m.take(nullptr);
    t.m.take("");
    t.m.take("ctl \x1b[2J \xff");
    t.m.finish();
    std::vector<std::string> lines = t.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("message (2 times): e: xxx", 0), 0u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "x...");
    EXPECT_EQ(lines[1], "message: e: " + std::string(150, 'x'));
    EXPECT_EQ(lines[2], "message (2 times): e: ");
    EXPECT_EQ(lines[3], "message: e: ctl \\x1b[2J \\xff");
}

}
