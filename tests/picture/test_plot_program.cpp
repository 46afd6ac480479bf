// From a program read back to the drawing: where things land, in which
// order they appear, and what the drawing says of tools and findings.
#include "reader/reader.h"
#include "tests/support/command.h"
#include "picture/plot_program.h"

#include "tests/picture/page_data.h"
#include "tests/picture/well_formed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <fstream>

using namespace vendra;
using namespace vendra::picture;

namespace {

reader::program read(const std::string &text)
{
    reader::program p;
    reader::error e;
    EXPECT_TRUE(reader::read_program(text, p, e)) << e.line << ": " << e.what << ": " << e.text;
    return p;
}

std::string example(const std::string &name)
{
    return support::slurp(std::string(VENDRA_SOURCE_DIR) + "/examples/" + name);
}

// The longest run of digits in a text.
std::size_t longest_number(const std::string &text)
{
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

const PlotTool &tool_of(const PlotScene &s, const PlotHit &h) { return s.tools[static_cast<std::size_t>(h.tool)]; }

const char *const kRepositioned = "O5\r\n"
                                  "O\"PLATE\"\r\n"
                                  "O5 X300 Y200 T1 A50 B250\r\n"
                                  "T001 S1 K1 F1 A10 H30\r\n"
                                  "T002 S1 K1 F4 A20 B5 G90 H30\r\n"
                                  "T001 S2 K1 F3 A8 B8 H30\r\n"
                                  "N1 G02 X10 Y10 T1 F20\r\n"
                                  "N2 G01 X100 Y50 T1 F20\r\n"
                                  "N3 G10 X-40 F20\r\n"
                                  "N4 G02 X20 Y10 T2 F20 C90\r\n"
                                  "N5 G02 X30 Y10 T7 F20\r\n"
                                  "N6 G03\r\n"
                                  "%\r\n";

}   // namespace

TEST(PlotProgram, RepositionMovesTheSheetUnderTheClamps)
{
    reader::program p = read(kRepositioned);
    PlotScene s = scene_from_program(p, kRepositioned, {});
    ASSERT_EQ(s.hits.size(), 3u);
    // Before the reposition the frames agree; after it the hit lands 40 further
    // along the sheet, and so do the clamps.
    EXPECT_DOUBLE_EQ(s.hits[0].x, 10);
    EXPECT_DOUBLE_EQ(s.hits[1].x, 60);
    EXPECT_DOUBLE_EQ(s.hits[1].angle, 90);
    ASSERT_EQ(s.clamp_shifts.size(), 2u);
    EXPECT_DOUBLE_EQ(s.clamp_shifts[1].shift, 40);
    EXPECT_GT(s.clamp_shifts[1].step, s.hits[0].step);
    EXPECT_LE(s.clamp_shifts[1].step, s.hits[1].step);
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].kind, PlotEvent::reposition);
    EXPECT_EQ(s.lines[static_cast<std::size_t>(s.events[0].line)], "N3 G10 X-40 F20");
    EXPECT_DOUBLE_EQ(s.events[0].x, 100);   // where the head stood: the G01 before it
    EXPECT_DOUBLE_EQ(s.events[0].y, 50);
    EXPECT_GT(s.events[0].step, s.hits[0].step);
    EXPECT_LT(s.events[0].step, s.hits[1].step);
    // Sheet and clamps from the sheet line, blocks from the N words.
    ASSERT_TRUE(s.sheet);
    EXPECT_DOUBLE_EQ(s.sheet->x, 300);
    EXPECT_EQ(s.clamps, (std::vector<double>{50, 250}));
    EXPECT_EQ(s.line_block[static_cast<std::size_t>(s.hits[2].line)], 5);
    EXPECT_EQ(s.title, "O5 PLATE");
}

TEST(PlotProgram, AFlipPutsTheHitsAfterItOnTheOtherFace)
{
    const std::string text =
        "N1 G02 X10 Y10 T1 F20\r\nN2 G05 Y600 T1 F20 M0 C0\r\nN3 G00\r\nN4 G02 X10 Y10 T1 F20\r\nN5 G03\r\n%\r\n";
    PlotScene s = scene_from_program(read(text), text, {});
    ASSERT_EQ(s.hits.size(), 2u);
    EXPECT_EQ(s.hits[0].side, 0);
    EXPECT_EQ(s.hits[1].side, 1);
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].kind, PlotEvent::flip);
    EXPECT_GT(s.events[0].step, s.hits[0].step);
    EXPECT_LT(s.events[0].step, s.hits[1].step);
}

TEST(PlotProgram, ToolsByStationWithTheFirstTableLineAndTheMissingOnesAdded)
{
    reader::program p = read(kRepositioned);
    PlotScene s = scene_from_program(p, kRepositioned, {});
    // Stations 1 and 2 from the table, where the first of two lines of
    // station 1 names it; station 7 only in a block.
    ASSERT_EQ(s.tools.size(), 3u);
    const PlotTool &round = tool_of(s, s.hits[0]);
    EXPECT_EQ(round.station, 1);
    EXPECT_EQ(round.shape, PlotShape::round);
    EXPECT_DOUBLE_EQ(round.width, 10);
    EXPECT_EQ(round.label, "F1 A10");
    const PlotTool &bar = tool_of(s, s.hits[1]);
    EXPECT_EQ(bar.station, 2);
    EXPECT_EQ(bar.shape, PlotShape::rectangle);
    EXPECT_DOUBLE_EQ(bar.width, 20);
    EXPECT_DOUBLE_EQ(bar.height, 5);
    EXPECT_EQ(bar.label, "F4 A20 B5");
    const PlotTool &missing = tool_of(s, s.hits[2]);
    EXPECT_EQ(missing.station, 7);
    EXPECT_EQ(missing.shape, PlotShape::none);
    EXPECT_EQ(&s.tools.back(), &missing);
}

TEST(PlotProgram, SubroutineRunsAppearWhereTheyAreCalled)
{
    std::string text = example("subroutines.nc");
    reader::program p = read(text);
    PlotScene s = scene_from_program(p, text, {});
    // T15 hits come from the one call of V12..W14 (N4, ten runs); T6 hits of
    // V9..W11 from N2 (one run) before it and N6 (three runs) after it.
    std::vector<int> t15, t6_sub;
    int main_hit = -1;
    for (const auto &h : s.hits) {
        int block = static_cast<int>(s.line_block[static_cast<std::size_t>(h.line)]);
        if (tool_of(s, h).station == 15) t15.push_back(h.step);
        else if (block >= 9) t6_sub.push_back(h.step);
        else main_hit = h.step;
    }
    ASSERT_EQ(t15.size(), 20u);
    ASSERT_EQ(t6_sub.size(), 12u);
    int first15 = *std::min_element(t15.begin(), t15.end()), last15 = *std::max_element(t15.begin(), t15.end());
    auto before = std::count_if(t6_sub.begin(), t6_sub.end(), [&](int st) { return st < first15; });
    auto after = std::count_if(t6_sub.begin(), t6_sub.end(), [&](int st) { return st > last15; });
    EXPECT_EQ(before, 3);
    EXPECT_EQ(after, 9);
    EXPECT_LT(main_hit, *std::min_element(t6_sub.begin(), t6_sub.end()));
    // One step a block of a run: ten runs of two hit blocks each.
    std::sort(t15.begin(), t15.end());
    EXPECT_EQ(std::unique(t15.begin(), t15.end()) - t15.begin(), 20);
}

TEST(PlotProgram, FindingsStandWhereTheyAreOrAtTheirLinesFirstMark)
{
    reader::program p = read(kRepositioned);
    PlotOptions opt;
    opt.findings = {{10, 61.0, 12.0, "in the dead zone"},   // a place of its own
                    {10, std::nullopt, std::nullopt, "x"},   // its line's hit
                    {3, std::nullopt, std::nullopt, "y"}};   // the sheet line: no mark
    PlotScene s = scene_from_program(p, kRepositioned, opt);
    ASSERT_EQ(s.warnings.size(), 3u);
    EXPECT_TRUE(s.warnings[0].placed);
    EXPECT_DOUBLE_EQ(s.warnings[0].x, 61);
    EXPECT_TRUE(s.warnings[1].placed);
    EXPECT_DOUBLE_EQ(s.warnings[1].x, 60);
    EXPECT_EQ(s.warnings[1].step, s.hits[1].step);
    EXPECT_FALSE(s.warnings[2].placed);
    EXPECT_EQ(s.warnings[2].line, 2);
}

// Findings past the texts kept (those the page tells) keep their lines and
// places, so that their lines still turn red and the counts hold.
TEST(PlotProgram, FindingsPastTheTextsKeptKeepTheirLinesAndPlaces)
{
    std::vector<reader::finding> found(3);
    for (std::size_t i = 0; i < found.size(); ++i) {
        found[i].at.line = static_cast<int>(i) + 4;
        found[i].has_place = i != 1;
        found[i].x = 10.0 * static_cast<double>(i);
        found[i].y = 5;
        found[i].what = "finding " + std::to_string(i);
    }
    const struct {
        std::size_t texts;
        std::vector<std::string> told;
    } cases[] = {
        {SIZE_MAX, {"finding 0", "finding 1", "finding 2"}}, {2, {"finding 0", "finding 1", ""}}, {0, {"", "", ""}}};
    for (const auto &c : cases) {
        PlotOptions o = picture_options("p.nc", {}, found, nullptr, c.texts);
        ASSERT_EQ(o.findings.size(), 3u) << c.texts;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(o.findings[i].text, c.told[i]) << c.texts << " " << i;
            EXPECT_EQ(o.findings[i].line, static_cast<int>(i) + 4);
            EXPECT_EQ(o.findings[i].x.has_value(), i != 1);
        }
        EXPECT_DOUBLE_EQ(*o.findings[2].x, 20);
    }
}

TEST(PlotProgram, ARefusedProgramWritesNothing)
{
    std::string dir = ::testing::TempDir();
    std::string html = dir + "/refused-" + std::to_string(::getpid()) + ".html";
    std::string svg = dir + "/refused-" + std::to_string(::getpid()) + ".svg";
    std::string error;
    EXPECT_FALSE(plot_text("O5\r\nN1 G02 X10 Y10 T1 F20\r\nN2 G47\r\n", "bad.nc", {}, {}, html, svg, error));
    EXPECT_EQ(error.rfind("bad.nc:3:", 0), 0u) << error;
    EXPECT_FALSE(std::ifstream(html).good());
    EXPECT_FALSE(std::ifstream(svg).good());
    // A good one: both files, and the file's name as the title of a program
    // without a number.
    ASSERT_TRUE(plot_text("N1 G02 X10 Y10 T1 F20\r\nN2 G03\r\n%\r\n", "dir/plain.nc", {}, {}, html, svg, error))
        << error;
    EXPECT_NE(support::slurp(html).find("<title>plain.nc</title>"), std::string::npos);
    EXPECT_TRUE(std::ifstream(svg).good());
    std::remove(html.c_str());
    std::remove(svg.c_str());
}

TEST(PlotProgram, WithoutAToolTableTheNestGivesTheOutlines)
{
    // A variant without tool table: stations 2 and 9 only in blocks. The nest
    // holds station 2 twice (the first record counts) and 9 as a shape 8 tool,
    // whose dimensions stand the other way round; station 4 it lacks.
    const std::string text =
        "N1 G02 X10 Y10 T2 F20\r\nN2 G02 X20 Y10 T9 F20\r\nN3 G02 X30 Y10 T4 F20\r\nN4 G03\r\n%\r\n";
    reader::program p = read(text);
    nest::nest nest;
    nest::tool_def round{}, other{}, bar{};
    round.tool = 7;
    round.shape = 0;
    round.dims[0] = 6.35;
    other.tool = 8;
    other.shape = 1;
    other.dims[0] = 12;
    bar.tool = 9;
    bar.shape = 8;
    bar.dims[0] = 30;
    bar.dims[1] = 5;
    nest.tools = {round, other, bar};
    nest.stations = {{7, 2, 0, ""}, {8, 2, 0, ""}, {9, 9, 0, ""}};
    PlotScene s = scene_from_program(p, text, picture_options("plain.nc", {}, {}, &nest));
    ASSERT_EQ(s.hits.size(), 3u);
    const PlotTool &t2 = tool_of(s, s.hits[0]);
    EXPECT_EQ(t2.shape, PlotShape::round);
    EXPECT_DOUBLE_EQ(t2.width, 6.35);
    const PlotTool &t9 = tool_of(s, s.hits[1]);
    EXPECT_EQ(t9.shape, PlotShape::rectangle);
    EXPECT_DOUBLE_EQ(t9.width, 5);
    EXPECT_DOUBLE_EQ(t9.height, 30);
    EXPECT_EQ(tool_of(s, s.hits[2]).shape, PlotShape::none);
    EXPECT_EQ(s.title, "plain.nc");
}

TEST(PlotProgram, ANibbledPathIsItsOwnWayBetweenTheMoves)
{
    // The contour of the bracket: lines and an arc. The head's way reaches
    // each path's start by a move and leaves from its end; start to end is the
    // path itself, never a straight move across an arc.
    std::string text = example("bracket.nc");
    PlotScene s = scene_from_program(read(text), text, {});
    ASSERT_EQ(s.paths.size(), 4u);
    std::size_t ends = 0;
    for (std::size_t i = 0; i < s.travel.size(); ++i) {
        if (s.travel[i].moved) continue;
        ++ends;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(s.travel[i].line, s.travel[i - 1].line) << "an end without its start";
    }
    EXPECT_EQ(ends, s.paths.size());
    std::string svg = render_svg(s);
    auto d = svg.find("class=\"moves\"");
    ASSERT_NE(d, std::string::npos);
    std::string way = svg.substr(d, svg.find("/>", d) - d);
    EXPECT_EQ(static_cast<std::size_t>(std::count(way.begin(), way.end(), 'M')), 1 + s.paths.size());
}

TEST(PlotProgram, LengthsPastTheReachAreDrawnAtItAndSaidOnce)
{
    // One absurd value in each place a program gives a length or an angle.
    const std::string huge = "1" + std::string(61, '0');
    struct Case {
        const char *what;
        std::string sheet, tool, block;
        bool clipped;
    } cases[] = {
        {"sheet size", "O1 X" + huge + " Y300 T1.5 A150", "T001 S1 K1 F1 A10 H30", "N3 G02 X10 Y25 T1 F60", true},
        {"tool size", "O1 X600 Y300 T1.5 A150", "T001 S1 K1 F1 A" + huge + " H30", "N3 G02 X10 Y25 T1 F60", true},
        {"position", "O1 X600 Y300 T1.5 A150", "T001 S1 K1 F1 A10 H30", "N3 G02 X" + huge + " Y25 T1 F60", true},
        {"radius", "O1 X600 Y300 T1.5 A150", "T001 S1 K1 F1 A10 H30",
         "N3 G81 X100 Y100 P0 R" + huge + " A0 B0 S1 T1 F60", true},
        {"angle", "O1 X600 Y300 T1.5 A150", "T001 S1 K1 F1 A10 H30", "N3 G02 X10 Y25 T1 F60 C" + huge, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "O1\r\nO\"BIG\"\r\n" + c.sheet + "\r\n" + c.tool + "\r\nN1 G14\r\nN2 G00\r\n" + c.block +
            "\r\nN4 G03\r\n%\r\n";
        PlotScene s = scene_from_program(read(text), text, {});
        std::string svg = render_svg(s), html = render_html(s);
        std::string why;
        EXPECT_TRUE(well_formed(svg, why)) << why;
        // The same bytes every time, and no number longer than the reach's.
        EXPECT_EQ(svg, render_svg(scene_from_program(read(text), text, {})));
        EXPECT_LE(longest_number(svg), 10u);
        EXPECT_EQ(html, render_html(scene_from_program(read(text), text, {})));
        EXPECT_EQ(html.find('\0'), std::string::npos);
        // Said once, in the drawing, as the warning the command prints.
        std::size_t said = 0;
        for (const PlotWarning &w : s.warnings)
            said += w.text.find("drawn at that bound") != std::string::npos;
        EXPECT_EQ(said, c.clipped ? 1u : 0u);
        EXPECT_EQ(s.clipped > 0, c.clipped);
    }
}

// Nibbling as the checks take it: a square tool's band keeps its corners at
// both ends and turns with the C word; a round tool's band is its centre
// line; the SVG fills the same pieces.
TEST(PlotProgram, NibblingIsDrawnAsWhatItsStrokesRemove)
{
    const char *text = "O1\r\nO1 X200 Y100 T1\r\n"
                       "T001 S1 K1 F3 A10 B10 H30\r\nT002 S1 K1 F4 A20 B4 H30\r\nT003 S1 K1 F1 A10 H30\r\n"
                       "N1 G80 X30 Y50 P0 L40 A0 S1 T1 F20\r\n"
                       "N2 G80 X30 Y20 P0 L40 A0 S1 T2 F20 C90\r\n"
                       "N3 G81 X160 Y50 P0 R20 A0 B90 S1 T2 F20\r\n"
                       "N4 G80 X30 Y85 P0 L40 A0 S1 T3 F20\r\n"
                       "N5 G03\r\n%\r\n";
    PlotScene s = scene_from_program(read(text), text, PlotOptions{});
    ASSERT_EQ(s.paths.size(), 4u);
    auto box_of = [](const PlotPath &p) {
        double b[4] = {1e9, 1e9, -1e9, -1e9};
        for (const PlotPiece &piece : p.outline)
            for (std::size_t k = 0; k + 1 < piece.xy.size(); k += 2) {
                b[0] = std::min(b[0], piece.xy[k] - piece.radius);
                b[1] = std::min(b[1], piece.xy[k + 1] - piece.radius);
                b[2] = std::max(b[2], piece.xy[k] + piece.radius);
                b[3] = std::max(b[3], piece.xy[k + 1] + piece.radius);
            }
        return std::vector<double>(b, b + 4);
    };
    auto near = [](std::vector<double> got, std::vector<double> want) {
        for (std::size_t i = 0; i < 4; ++i)
            if (std::fabs(got[i] - want[i]) > 1e-6) return false;
        return true;
    };
    ASSERT_EQ(s.paths[0].outline.size(), 1u);
    EXPECT_TRUE(near(box_of(s.paths[0]), {25, 45, 75, 55})) << "the square's ends are in the band";
    EXPECT_TRUE(near(box_of(s.paths[1]), {28, 10, 72, 30})) << "the rectangle stands at C90 all along";
    EXPECT_GT(s.paths[2].outline.size(), 4u) << "an arc is followed by strokes";
    EXPECT_TRUE(near(box_of(s.paths[2]), {150, 48, 190, 72}));
    EXPECT_TRUE(s.paths[3].outline.empty()) << "a round tool's band is drawn from its centre line";
    std::string svg = render_svg(s);
    EXPECT_NE(svg.find("<path fill=\""), std::string::npos);
    EXPECT_NE(svg.find("M25 "), std::string::npos) << "the first piece starts at the square's corner";
    std::string why;
    EXPECT_TRUE(well_formed(svg, why)) << why;
    std::string html = render_html(s);
    std::vector<std::vector<double>> pieces = page_pieces(page_scene(html)["paths"]);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces[0], (std::vector<double>{0, 25, 45, 75, 45, 75, 55, 25, 55}));
    // Every piece of the page, the arc's strokes among them, is the scene's.
    std::size_t n = 0;
    for (const PlotPath &p : s.paths)
        for (const PlotPiece &piece : p.outline) {
            ASSERT_LT(n, pieces.size());
            ASSERT_EQ(pieces[n].size(), piece.xy.size() + 1);
            EXPECT_NEAR(pieces[n][0], piece.radius, 5e-4);
            for (std::size_t k = 0; k < piece.xy.size(); ++k)
                EXPECT_NEAR(pieces[n][k + 1], piece.xy[k], 5e-4) << "piece " << n << ", number " << k;
            ++n;
        }
    EXPECT_EQ(n, pieces.size());
}
