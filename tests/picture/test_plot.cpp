// The two forms of the picture, read back as a browser or a printer would
// get them.
#include "picture/plot.h"
#include "tests/picture/page_data.h"
#include "tests/picture/well_formed.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <regex>
#include <set>

using namespace vendra::picture;

namespace {

PlotScene small_scene()
{
    PlotScene s;
    s.title = "O7 PLATE";
    s.lines = {"O7", "N1 G02 X10 Y20 T1 F20", "N2 G02 X30 Y20 T5 F20 C90",
               "N3 G161 X0 Y0 I1 J0 P0 L50 A0 H0 T1 F2 M0 K3", "%"};
    s.line_block = {-1, 1, 2, 3, -1};
    s.sheet = PlotSize{100, 50};
    s.tools = {{1, PlotShape::round, 10, 10, "F1 A10", ""}, {5, PlotShape::rectangle, 20, 4, "F4 A20 B4", ""}};
    s.hits = {{10, 20, 0, 0, 1, 0}, {30, 20, 1, 90, 2, 1}};
    PlotPath p;
    p.tool = 0;
    p.x0 = 0;
    p.y0 = 0;
    p.x1 = 50;
    p.y1 = 0;
    p.line = 3;
    p.step = 2;
    s.paths = {p};
    return s;
}

}   // namespace

TEST(PlotPage, CarriesItsWholeSceneAndNeedsNoNetwork)
{
    PlotScene s = small_scene();
    std::string html = render_html(s);
    nlohmann::json j = page_scene(html);
    EXPECT_EQ(page_lines(html), s.lines);
    EXPECT_EQ(j["hits"]["count"], s.hits.size());
    EXPECT_EQ(j["tools"][1]["station"], 5);
    EXPECT_EQ(j["tools"][1]["hits"], 1);
    EXPECT_EQ(j["steps"], 3);
    EXPECT_EQ(j["sheet"], nlohmann::json::array({100, 50}));
    EXPECT_TRUE(j["table"].is_null());
    // Nothing that a browser would fetch.
    for (const char *fetch : {"src=", "href=", "@import", "url(", "http://", "https://"})
        EXPECT_EQ(html.find(fetch), std::string::npos) << fetch;
}

TEST(PlotPage, ProgramTextCannotBreakOutOfThePage)
{
    // Table of texts that would end the data early, open a comment or are no
    // UTF-8; each must come back as a line, the page intact.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"N9 (</script><script>alert(1)</script>)", "N9 (</script><script>alert(1)</script>)"},
        {"N9 <!-- <script>", "N9 <!-- <script>"},
        {"N9 M\xff\xfe", "N9 M\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"N9 @SCENE@ @TITLE@", "N9 @SCENE@ @TITLE@"},
    };
    for (const auto &[line, back] : cases) {
        PlotScene s = small_scene();
        s.lines[1] = line;
        s.title = line;
        std::string html = render_html(s);
        EXPECT_EQ(page_lines(html)[1], back) << line;
        // Exactly the template's three scripts, and the title escaped.
        EXPECT_EQ(std::count(html.begin(), html.end(), '\0'), 0);
        std::size_t scripts = 0;
        for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1))
            ++scripts;
        EXPECT_EQ(scripts, 3u) << line;
    }
}

TEST(PlotSvg, AnyTextStaysWellFormed)
{
    // Texts with characters that XML 1.0 forbids or that are no UTF-8, as a
    // program's name, a tool's label or a warning may bring them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"noncharacter U+FFFE", "SHEET\xEF\xBF\xBE"},
        {"noncharacter U+FFFF",
         "\xEF\xBF\xBF"
         "B"},
        {"control characters",
         "A\x01"
         "B\x1b[31m"
         "C\x7f"},
        {"a lone surrogate",
         "A\xED\xA0\x80"
         "B"},
        {"stray bytes", "\xff\xfe\xc3"},
        {"markup", "<!-- & \"x\" ]]> -->"},
    };
    for (const auto &[what, text] : cases) {
        SCOPED_TRACE(what);
        PlotScene s = small_scene();
        s.title = text;
        s.tools[1].label = text;
        s.tools[1].shape = PlotShape::special;
        s.events = {{PlotEvent::stop, 1, 2, 1, 0, text}};
        s.warnings = {{true, 1, 2, 1, 0, text}};
        std::string svg = render_svg(s), why;
        EXPECT_TRUE(well_formed(svg, why)) << why;
        std::string html = render_html(s);
        std::string title = html.substr(html.find("<title>"), html.find("</title>") - html.find("<title>"));
        EXPECT_TRUE(well_formed(title + "</title>", why)) << why;
    }
}

TEST(PlotSvg, OneUseOfTheToolsOutlinePerHitTurnedByItsAngle)
{
    PlotScene s = small_scene();
    std::string svg = render_svg(s);
    std::regex use(
        R"re(<use xlink:href="#t(\d+)" transform="translate\(([-0-9.]+) ([-0-9.]+)\)( rotate\(([-0-9.]+)\))?"/>)re");
    std::vector<std::smatch> found;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), use); it != std::sregex_iterator(); ++it)
        found.push_back(*it);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0][1], "0");
    EXPECT_EQ(found[0][2], "10");
    EXPECT_EQ(found[0][3], "-20");   // Y up on the sheet, down in SVG
    EXPECT_FALSE(found[0][4].matched);
    EXPECT_EQ(found[1][1], "1");
    EXPECT_EQ(found[1][5], "-90");   // counter-clockwise on the sheet
    // The outlines: a circle of radius 5, a 20 x 4 rectangle.
    EXPECT_NE(svg.find("<path id=\"t0\" d=\"M5 0A5 5 0 1 0 -5 0A5 5 0 1 0 5 0Z\""), std::string::npos);
    EXPECT_NE(svg.find("<path id=\"t1\" d=\"M-10 -2H10V2H-10Z\""), std::string::npos);
    // The nibbled line at the round tool's width.
    EXPECT_NE(svg.find("<line x1=\"0\" y1=\"0\" x2=\"50\" y2=\"0\" stroke=\"#1f77b4\" stroke-width=\"10\""),
              std::string::npos);
    EXPECT_NE(svg.find("T5  rectangle  20 \xC3\x97 4  1 hit"), std::string::npos);
}

TEST(PlotSvg, OblongOutlineLiesAlongItsLongSide)
{
    const struct {
        double w, h;
        const char *d;
    } cases[] = {
        {30, 8, "M-11 -4H11A4 4 0 0 1 11 4H-11A4 4 0 0 1 -11 -4Z"},
        {8, 30, "M4 -11V11A4 4 0 0 1 -4 11V-11A4 4 0 0 1 4 -11Z"},
        {8, 8, "M-4 -4H4V4H-4Z"},
    };
    for (const auto &c : cases) {
        PlotScene s = small_scene();
        s.tools[1] = {5, PlotShape::oblong, c.w, c.h, "F2", ""};
        EXPECT_NE(render_svg(s).find(std::string("<path id=\"t1\" d=\"") + c.d + "\""), std::string::npos)
            << c.w << "x" << c.h;
    }
}

TEST(PlotPalette, ManyToolsStayApartAndVisible)
{
    std::set<std::string> seen;
    for (std::size_t i = 0; i < 64; ++i) {
        std::string c = palette_color(i);
        ASSERT_TRUE(std::regex_match(c, std::regex("#[0-9a-f]{6}"))) << c;
        EXPECT_TRUE(seen.insert(c).second) << "colour repeated at " << i;
        int r = std::stoi(c.substr(1, 2), nullptr, 16), g = std::stoi(c.substr(3, 2), nullptr, 16),
            b = std::stoi(c.substr(5, 2), nullptr, 16);
        EXPECT_GT(std::max({r, g, b}) - std::min({r, g, b}), 40) << c << " is too grey to tell from the sheet";
    }
}

TEST(PlotSvg, HitsOnTheSheetsOtherFaceAreOutlined)
{
    PlotScene s = small_scene();
    s.hits.push_back({10, 20, 0, 0, 1, 3, 1});   // the first hit again, after a flip
    std::string svg = render_svg(s);
    auto other = svg.find("<g class=\"hits other-face\" fill=\"none\" stroke=\"#1f77b4\"");
    ASSERT_NE(other, std::string::npos);
    EXPECT_EQ(svg.find("<use", svg.find('>', other)),
              svg.find("<use xlink:href=\"#t0\" transform=\"translate(10 -20)\"", other));
    auto filled = svg.find("<g class=\"hits\" fill=\"#1f77b4\">");
    ASSERT_NE(filled, std::string::npos);
    EXPECT_LT(filled, other);
    EXPECT_EQ(page_runs(page_scene(render_html(s))["hits"]["side"]), (std::vector<long long>{0, 0, 1}));
}

TEST(PlotPage, ItsColumnsGiveBackEveryItem)
{
    // Values the differences must carry exactly to a thousandth: negative
    // places, thirds, an angle near a turn, repeats, times of many places.
    PlotScene s = small_scene();
    s.hits.clear();
    s.travel.clear();
    const double places[][2] = {{-12.3456, 7}, {1.0 / 3, -2.0 / 3}, {1.0 / 3, -2.0 / 3}, {999999.9995, -999999.9995}};
    int step = 0;
    for (const auto &p : places) {
        PlotHit h{p[0], p[1], step % 2, step == 1 ? 359.9996 : 0.0, 1, step, step == 3 ? 2 : 0, 0.1 * step + 1.0 / 7};
        s.hits.push_back(h);
        s.travel.push_back({h.x, h.y, 1, step, true, h.time});
        if (step == 1) {
            s.travel.push_back({5, 5, 3, step, true, 0});   // a move of its own
            s.travel.push_back({6, 6, 3, step, false, 0});   // a nibbled path's end
        }
        ++step;
    }
    nlohmann::json j = page_scene(render_html(s));
    const nlohmann::json &h = j["hits"];
    std::vector<double> x = page_sums(h["x"], 1000), y = page_sums(h["y"], 1000),
                        angle = page_delta_runs(h["angle"], 1000), steps = page_delta_runs(h["step"]),
                        time = page_sums(h["time"], 1e5);
    std::vector<long long> tool = page_runs(h["tool"]), side = page_runs(h["side"]);
    ASSERT_EQ(x.size(), s.hits.size());
    ASSERT_EQ(tool.size(), s.hits.size());
    for (std::size_t i = 0; i < s.hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(x[i], s.hits[i].x, 5e-4);
        EXPECT_NEAR(y[i], s.hits[i].y, 5e-4);
        EXPECT_NEAR(angle[i], s.hits[i].angle, 5e-4);
        EXPECT_EQ(steps[i], s.hits[i].step);
        EXPECT_NEAR(time[i], s.hits[i].time, 5e-6);
        EXPECT_EQ(tool[i], s.hits[i].tool);
        EXPECT_EQ(side[i], s.hits[i].side);
    }
    // The head's way: a hit's place by kind 0, the others of their own.
    const nlohmann::json &t = j["travel"];
    std::vector<long long> kind = page_runs(t["kind"]);
    std::vector<double> tx = page_sums(t["x"], 1000), ty = page_sums(t["y"], 1000), ts = page_delta_runs(t["step"]);
    ASSERT_EQ(kind.size(), s.travel.size());
    std::size_t next_hit = 0, own = 0;
    for (std::size_t i = 0; i < kind.size(); ++i) {
        SCOPED_TRACE(i);
        const PlotPoint &p = s.travel[i];
        bool at_hit = kind[i] == 0;
        double px = at_hit ? x[next_hit] : tx[own], py = at_hit ? y[next_hit] : ty[own];
        double ps = at_hit ? steps[next_hit] : ts[own];
        (at_hit ? next_hit : own)++;
        EXPECT_NEAR(px, p.x, 5e-4);
        EXPECT_NEAR(py, p.y, 5e-4);
        EXPECT_EQ(ps, p.step);
        EXPECT_EQ(kind[i] != 2, p.moved);
    }
    EXPECT_EQ(next_hit, s.hits.size());
    EXPECT_EQ(own, 2u);
}

TEST(PlotPage, RunsTooDenseToShowHitByHitAreOneShapeWithTheirCount)
{
    // A grid of `across` x `up` hits `pitch` apart from (50, 50), of one tool
    // and face, on a sheet of 500 x 400: a cell of the grid is about 1 mm.
    auto grid = [](PlotScene &s, int tool, int across, int up, double pitch, int side = 0) {
        int step = s.hits.empty() ? 0 : s.hits.back().step + 1;
        for (int j = 0; j < up; ++j)
            for (int i = 0; i < across; ++i)
                s.hits.push_back({50 + i * pitch, 50 + j * pitch, tool, 0, 1, step, side, 0});
    };
    struct Case {
        const char *what;
        std::function<void(PlotScene &)> make;
        std::vector<long long> counts;   // of the shapes, each the dense part of one tool's hits on one face
        std::size_t single;   // hits drawn one by one
    };
    const std::vector<Case> cases = {
        {"a dense grid", [&](PlotScene &s) { grid(s, 0, 200, 100, 0.25); }, {20000}, 0},
        {"a grid a few pixels apart", [&](PlotScene &s) { grid(s, 0, 40, 30, 8); }, {}, 1200},
        {"too few hits to count", [&](PlotScene &s) { grid(s, 0, 33, 30, 0.01); }, {}, 990},
        {"two tools one after the other",
         [&](PlotScene &s) {
             grid(s, 0, 100, 50, 0.25);
             grid(s, 1, 100, 50, 0.25);
         },
         {5000, 5000},
         0},
        {"the other face is a run of its own",
         [&](PlotScene &s) {
             grid(s, 0, 100, 50, 0.25);
             grid(s, 0, 100, 50, 0.25, 1);
         },
         {5000, 5000},
         0},
        {"the same places run after run, between hits of another tool",
         [&](PlotScene &s) {
             for (int run = 0; run < 4; ++run) {
                 grid(s, 0, 25, 20, 3);
                 grid(s, 1, 1, 1, 1);
             }
         },
         {2000},
         4},
        {"a dense part and a sparse part of one tool",
         [&](PlotScene &s) {
             grid(s, 0, 100, 50, 0.25);
             for (int i = 0; i < 30; ++i)
                 s.hits.push_back({300 + 5.0 * i, 300, 0, 0, 1, s.hits.back().step + 1, 0, 0});
         },
         {5000},
         30},
        {"a dense grid between single hits",
         [&](PlotScene &s) {
             grid(s, 1, 1, 1, 1);
             grid(s, 0, 100, 50, 0.25);
             grid(s, 1, 2, 1, 300);
         },
         {5000},
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlotScene s = small_scene();
        s.sheet = PlotSize{500, 400};
        s.hits.clear();
        s.paths.clear();
        c.make(s);
        nlohmann::json j = page_scene(render_html(s));
        std::vector<long long> counts;
        for (const auto &r : j["regions"])
            counts.push_back(r["count"]);
        EXPECT_EQ(counts, c.counts);
        EXPECT_EQ(j["hits"]["count"], c.single);
        // The legend still counts every hit of a tool.
        std::size_t legend = 0;
        for (const auto &t : j["tools"])
            legend += t["hits"].get<std::size_t>();
        EXPECT_EQ(legend, s.hits.size());
        // Nor does the SVG draw the hits of a shape one by one.
        std::string svg = render_svg(s), why;
        EXPECT_TRUE(well_formed(svg, why)) << why;
        std::size_t uses = 0;
        for (std::size_t at = svg.find("<use "); at != std::string::npos; at = svg.find("<use ", at + 1))
            ++uses;
        EXPECT_EQ(uses, c.single);
        EXPECT_EQ(counts.empty(), svg.find("class=\"dense\"") == std::string::npos);
    }
}

TEST(PlotPage, TheFirstWarningsAreToldAndTheLinesOfAllMarked)
{
    PlotScene s = small_scene();
    for (int i = 0; i < 1500; ++i)
        s.warnings.push_back({true, 1, 2, i % 5, 0, "warning " + std::to_string(i)});
    nlohmann::json j = page_scene(render_html(s));
    ASSERT_EQ(j["warnings"].size(), 1000u);
    EXPECT_EQ(j["warnings"][999]["text"], "warning 999");
    EXPECT_EQ(j["warning_count"], 1500);
    std::vector<double> more = page_delta_runs(j["more_warning_lines"]);
    ASSERT_EQ(more.size(), 500u);
    EXPECT_EQ(more[1], 1001 % 5);
}

TEST(PlotPage, ALongTextIsDeflatedAndReadsBackWhole)
{
    // Past a mebibyte the text stands deflated; below it as a string. Lines
    // of every kind come back as they were, the last one empty too.
    for (std::size_t count : {std::size_t(1000), std::size_t(40000)}) {
        SCOPED_TRACE(count);
        PlotScene s = small_scene();
        s.lines.clear();
        for (std::size_t i = 0; i < count; ++i)
            s.lines.push_back("N" + std::to_string(i) + " G02 X" + std::to_string(i % 977) +
                              ".25 Y12.5 T1 F20 (\"<\\>\")");
        s.lines.push_back("N9 M\xff (stray) \xc3\xa9");
        s.lines.push_back("");
        std::string html = render_html(s);
        std::vector<std::string> back = page_lines(html);
        ASSERT_EQ(back.size(), s.lines.size());
        for (std::size_t i = 0; i + 2 < back.size(); ++i)
            ASSERT_EQ(back[i], s.lines[i]) << i;
        EXPECT_EQ(back[back.size() - 2], "N9 M\xEF\xBF\xBD (stray) \xc3\xa9");
        EXPECT_EQ(back.back(), "");
        bool deflated =
            html.find("<script id=\"vendra-text\" type=\"application/json\">{\"deflated\":\"") != std::string::npos;
        EXPECT_EQ(deflated, count > 10000);
        if (deflated) {
            EXPECT_LT(html.size(), 1u << 20);
        }
    }
}

TEST(PlotPage, ALongSceneIsDeflatedAndReadsBackWhole)
{
    PlotScene s = small_scene();
    s.hits.clear();
    for (int i = 0; i < 60000; ++i)
        s.hits.push_back({1.5 * (i % 300), 2.25 * (i / 300), i % 2, 0, 1, i, 0, 0.37 * i});
    std::string html = render_html(s);
    EXPECT_NE(html.find("<script id=\"vendra-scene\" type=\"application/json\">{\"deflated\":\""), std::string::npos);
    nlohmann::json j = page_scene(html);
    EXPECT_EQ(j["hits"]["count"], 60000);
    std::vector<double> x = page_sums(j["hits"]["x"], 1000), time = page_sums(j["hits"]["time"], 1e5);
    ASSERT_EQ(x.size(), 60000u);
    EXPECT_NEAR(x[59999], 1.5 * 299, 5e-4);
    EXPECT_NEAR(time[59999], 0.37 * 59999, 5e-6);
}
