// The setup sheet of a program: which stations it lists and what it says of
// each, where its facts come from, the scale of its tools, its estimate, and
// that whatever the program holds is text on the page, never markup.
#include "nest/nest.h"
#include "picture/setup_sheet.h"
#include "reader/reader.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <regex>

using namespace vendra;
using namespace vendra::picture;
namespace fs = std::filesystem;

namespace {

reader::program read(const std::string &text)
{
    reader::program p;
    reader::error e;
    EXPECT_TRUE(reader::read_program(text, p, e)) << e.line << ": " << e.what << ": " << e.text;
    return p;
}

SetupSheet sheet_of(const std::string &text, const PlotOptions &options = {}, const nest::nest *nest = nullptr)
{
    return setup_sheet(read(text), text, options, nest);
}

const SheetStation *station(const SetupSheet &s, int number)
{
    for (const SheetStation &st : s.stations)
        if (st.station == number) return &st;
    return nullptr;
}

const SheetFact *fact(const SetupSheet &s, const std::string &label)
{
    for (const SheetFact &f : s.facts)
        if (f.label == label) return &f;
    return nullptr;
}

// The row of a station on the page.
std::string row(const std::string &html, int number)
{
    std::smatch m;
    std::regex r("<tr class=\"([^\"]*)\" data-station=\"" + std::to_string(number) + "\">(.*?)</tr>");
    return std::regex_search(html, m, r) ? m[1].str() + "|" + m[2].str() : "";
}

// A table in station order but for T015 before T002, a station (T7) that
// the table lacks, and one (T15) that nothing uses.
const char *const kTurret = "O77\r\n"
                            "O\"PANEL\"\r\n"
                            "OP\"PANEL LEFT\"\r\n"
                            "OM\"DC01\"\r\n"
                            "O77 X800 Y400 T2 A100 B700\r\n"
                            "T001 S1 K1 F1 A10 H30\r\n"
                            "T015 S3 K2 F2 A16 B8 G0 H28\r\n"
                            "T002 S1 K2 F4 A20 B5 G90 H30\r\n"
                            "N1 G02 X10 Y10 T1 F20\r\n"
                            "N2 G02 X20 Y10 T1 F20\r\n"
                            "N3 G71 X50 Y50 I20 A0 H4 T2 F20\r\n"
                            "N4 G02 X300 Y300 T7 F20\r\n"
                            "N5 G81 X400 Y200 P0 R30 A0 B90 S5 T1 F20\r\n"
                            "N6 G03\r\n"
                            "%\r\n";

}   // namespace

TEST(SetupSheet, EveryStationInStationOrderWithItsTableLine)
{
    SetupSheet s = sheet_of(kTurret, {}, nullptr);
    std::vector<int> order;
    for (const SheetStation &st : s.stations)
        order.push_back(st.station);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 7, 15}));
    EXPECT_TRUE(s.has_table);

    const SheetStation *t1 = station(s, 1);
    ASSERT_TRUE(t1);
    EXPECT_TRUE(t1->in_table && t1->used);
    EXPECT_EQ(t1->hits, 2u);
    EXPECT_EQ(t1->paths, 1u);
    EXPECT_NEAR(t1->nibbled, 30 * 3.14159265358979 / 2, 1e-6);
    const SheetStation *t2 = station(s, 2);
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->hits, 4u);
    EXPECT_EQ(t2->s, 1);
    EXPECT_EQ(t2->k, 2);
    EXPECT_EQ(t2->words, "F4 A20 B5 G90 H30");
    EXPECT_EQ(t2->tool.shape, PlotShape::rectangle);
    const SheetStation *t7 = station(s, 7);
    ASSERT_TRUE(t7);
    EXPECT_TRUE(t7->used && !t7->in_table && !t7->has_sk);
    const SheetStation *t15 = station(s, 15);
    ASSERT_TRUE(t15);
    EXPECT_TRUE(t15->in_table && !t15->used);
    EXPECT_EQ(t15->hits, 0u);

    // On the page: the lacking station plainly, in its row and above the table.
    std::string html = render_setup_sheet(s);
    std::string r7 = row(html, 7);
    EXPECT_NE(r7.find("lacking"), std::string::npos) << r7;
    EXPECT_NE(r7.find("not in the tool table"), std::string::npos) << r7;
    EXPECT_EQ(row(html, 1).find("lacking"), std::string::npos);
    EXPECT_NE(row(html, 15).find("unused"), std::string::npos);
    EXPECT_NE(html.find("id=\"lacking\""), std::string::npos);
    EXPECT_NE(html.find("not in its tool table: T7."), std::string::npos);
    // Each row's colour is the one the small picture gives the tool.
    for (std::size_t i = 0; i < s.scene.tools.size(); ++i)
        EXPECT_EQ(station(s, s.scene.tools[i].station)->tool.color, tool_color(s.scene, i));
    // The small picture is the picture's own SVG, inside the page.
    EXPECT_NE(html.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    EXPECT_EQ(html.find("<?xml"), std::string::npos);
    EXPECT_EQ(html.find("class=\"legend\""), std::string::npos);
}

TEST(SetupSheet, FactsFromTheHeader)
{
    SetupSheet s = sheet_of(kTurret);
    EXPECT_EQ(s.title, "O77 PANEL");
    struct {
        const char *label;
        const char *value;
    } cases[] = {{"program", "O77"},
                 {"name", "PANEL"},
                 {"long name", "PANEL LEFT"},
                 {"material", "DC01"},
                 {"thickness", "2 mm"},
                 {"sheet", "800 \xC3\x97 400 mm"},
                 {"clamps", "A 100, B 700 mm"},
                 {"units", "mm"}};
    for (const auto &c : cases) {
        const SheetFact *f = fact(s, c.label);
        ASSERT_TRUE(f) << c.label;
        EXPECT_EQ(f->source, SheetFact::program) << c.label;
        EXPECT_EQ(f->value, c.value) << c.label;
    }
}

TEST(SetupSheet, AnInchProgramsSheetIsInInches)
{
    // Its facts, table words, sizes and nibbled lengths as the program writes
    // them; the tools drawn at their size in mm as ever.
    const std::string text = "O42\r\nO\"PLATE\"\r\nOP\"PLATE\"\r\nOM\"AL\"\r\nO42 X24 Y12 T0.05 A6 B18\r\n"
                             "T001 S1 K1 F1 A0.25 H1.181\r\nT002 S1 K1 F3 A0.5 B0.5 H1.181\r\n"
                             "N1 G02 X1 Y1 T1 F590.551\r\nN2 G80 X4 Y4 P0 L10 A0 S5 T2 F590.551\r\nN3 G03\r\n%\r\n";
    reader::program p;
    reader::error e;
    reader::options inch;
    inch.unit = reader::units::inch;
    ASSERT_TRUE(reader::read_program(text, p, e, inch)) << e.what;
    SetupSheet s = setup_sheet(p, text, {}, nullptr);
    EXPECT_EQ(fact(s, "thickness")->value, "0.05 inch");
    EXPECT_EQ(fact(s, "sheet")->value, "24 \xC3\x97 12 inch");
    EXPECT_EQ(fact(s, "clamps")->value, "A 6, B 18 inch");
    EXPECT_EQ(fact(s, "units")->value, "inch");
    EXPECT_EQ(station(s, 1)->words, "F1 A0.25 H1.181");
    std::string html = render_setup_sheet(s);
    EXPECT_NE(row(html, 1).find("\xE2\x8C\x80"
                                "0.25"),
              std::string::npos)
        << row(html, 1);
    EXPECT_NE(row(html, 2).find("10 inch"), std::string::npos) << row(html, 2);
    EXPECT_EQ(s.tool_scale, 2) << "the 0.5 inch square, 12.7 mm, is taller than its cell at 1:1";
}

TEST(SetupSheet, WithoutATableTheNestGivesToolsSAndKAndTheFacts)
{
    nest::nest n;
    nest::refusal why;
    std::string text = support::slurp(std::string(VENDRA_SOURCE_DIR) + "/examples/grid_14020.json");
    ASSERT_TRUE(nest::read_nest(text, n, why)) << why.what;
    n.turret.push_back({9, 4, true});
    std::string program = support::slurp(std::string(VENDRA_SOURCE_DIR) + "/examples/grid_14020.nc");
    reader::limits lim;
    PlotOptions options = picture_options("grid_14020.nc", lim, {}, &n);
    SetupSheet s = setup_sheet(read(program), program, options, &n, nullptr);
    EXPECT_FALSE(s.has_table);
    const SheetStation *t4 = station(s, 4);
    const SheetStation *t9 = station(s, 9);
    ASSERT_TRUE(t4 && t9);
    EXPECT_TRUE(t4->from_nest && t9->from_nest);
    EXPECT_EQ(t4->tool.shape, PlotShape::round);
    EXPECT_DOUBLE_EQ(t4->tool.width, 5);
    EXPECT_FALSE(t4->has_sk);   // the nest has no turret record of it
    EXPECT_TRUE(t9->has_sk);
    EXPECT_EQ(t9->s, 4);
    EXPECT_EQ(t9->k, 2);
    for (const char *label : {"name", "material", "thickness", "sheet"}) {
        const SheetFact *f = fact(s, label);
        ASSERT_TRUE(f) << label;
        EXPECT_EQ(f->source, SheetFact::nest) << label;
    }
    EXPECT_EQ(fact(s, "name")->value, n.name);
    EXPECT_EQ(fact(s, "program")->source, SheetFact::program);
    // No table, so no station is lacking one: the page says why instead.
    std::string html = render_setup_sheet(s);
    EXPECT_EQ(html.find("id=\"lacking\""), std::string::npos);
    EXPECT_NE(html.find("has no tool table"), std::string::npos);
    EXPECT_EQ(row(html, 4).find("lacking"), std::string::npos);

    // Without the nest the same program says what it lacks.
    SetupSheet bare = sheet_of(program);
    EXPECT_EQ(fact(bare, "material")->source, SheetFact::missing);
    EXPECT_FALSE(station(bare, 4)->from_nest);
    EXPECT_NE(render_setup_sheet(bare).find("not in the program"), std::string::npos);
}

TEST(SetupSheet, ToolsAreDrawnAtOneCommonScale)
{
    struct {
        const char *table;
        double scale;
    } cases[] = {
        {"T001 S1 K1 F1 A10 H30\r\nT002 S1 K1 F2 A16 B8 H30\r\n", 1},   // every tool fits its cell at 1:1
        {"T001 S1 K1 F1 A10 H30\r\nT002 S1 K1 F4 A50 B5 H30\r\n", 2},
        {"T001 S1 K1 F1 A40 H30\r\n", 5},   // 40 high in a cell of 11
        {"T001 S1 K1 F4 A200 B10 H30\r\nT003 S1 K1 F19 A99999 H30\r\n", 10},   // a special tool has no size
    };
    for (const auto &c : cases) {
        std::string text = std::string("O5\r\n") + c.table + "N1 G02 X10 Y10 T1 F20\r\nN2 G03\r\n%\r\n";
        SetupSheet s = sheet_of(text);
        EXPECT_EQ(s.tool_scale, c.scale) << c.table;
        // Each tool's cell is 30 mm of paper: 30 × scale mm of the tool.
        std::string html = render_setup_sheet(s);
        std::string view = "viewBox=\"" + plot_number(-15 * c.scale) + " ";
        EXPECT_NE(html.find("width=\"30mm\" height=\"12mm\" " + view), std::string::npos) << c.table;
        EXPECT_NE(html.find("tool, 1:" + plot_number(c.scale)), std::string::npos) << c.table;
    }
}

TEST(SetupSheet, TheEstimateByStationAndByPart)
{
    reader::program p = read(kTurret);
    // A profile of round figures, so that the sheet's seconds are easy to tell.
    PlotOptions options;
    options.timing.stroke = 2;
    options.timing_from = "ma<chine>.json";
    SetupSheet s = setup_sheet(p, kTurret, options, nullptr);
    readback::estimate e = readback::estimate_program(p, options.timing);
    ASSERT_GT(e.total, 0);
    EXPECT_DOUBLE_EQ(s.estimate.total, e.total);
    for (const readback::tool_time &t : e.tools) {
        const SheetStation *st = station(s, t.station);
        ASSERT_TRUE(st) << t.station;
        EXPECT_TRUE(st->timed);
        EXPECT_DOUBLE_EQ(st->seconds, t.seconds());
        EXPECT_DOUBLE_EQ(st->strokes, t.strokes);
    }
    // T1: two hits and the strokes of its arc, each of 2 s.
    const SheetStation *t1 = station(s, 1);
    EXPECT_GE(t1->seconds, 2 * t1->strokes);
    EXPECT_GT(t1->strokes, 2);

    std::string html = render_setup_sheet(s);
    EXPECT_NE(html.find("id=\"total\">" + readback::clock_text(e.total) + "<"), std::string::npos);
    std::string r2 = row(html, 2);
    EXPECT_NE(r2.find(">" + reader::number_text(station(s, 2)->seconds, 1) + " s<"), std::string::npos) << r2;
    EXPECT_NE(r2.find(">" + reader::number_text(std::round(100 * e.share(station(s, 2)->seconds)), 0) + " %<"),
              std::string::npos)
        << r2;
    EXPECT_NE(html.find("<td>tool changes</td><td class=\"n\">" + std::to_string(e.tool_changes.count) + "</td>"),
              std::string::npos);
    EXPECT_NE(html.find("ma&lt;chine&gt;.json"), std::string::npos);

    // The estimate made in the reading pass is the one shown.
    readback::estimate given = e;
    given.total = 3723;
    EXPECT_NE(render_setup_sheet(setup_sheet(p, kTurret, options, nullptr, &given)).find("id=\"total\">62:03<"),
              std::string::npos);
}

TEST(SetupSheet, WhatTheProgramHoldsIsTextNeverMarkup)
{
    // A name, a material and a file name full of markup, and a byte that is
    // no UTF-8.
    std::string text = std::string("O9\r\nO\"<B>&X'\xFF\"\r\nOM\"</style><script>\"\r\nO9 X100 Y100 T1 A50\r\n") +
        "T001 S1 K1 F1 A10 H30\r\nN1 G02 X10 Y10 T1 F20\r\nN2 G03\r\n%\r\n";
    PlotOptions options;
    options.file = "a<img src=x>&\".nc";
    std::string html = render_setup_sheet(sheet_of(text, options));
    EXPECT_EQ(html.find("<B>"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("</style><"), std::string::npos);
    EXPECT_NE(html.find("&lt;B&gt;&amp;X'\xEF\xBF\xBD"), std::string::npos);
    EXPECT_NE(html.find("a&lt;img src=x&gt;&amp;&quot;.nc"), std::string::npos);
    EXPECT_NE(html.find("&lt;/style&gt;&lt;script&gt;"), std::string::npos);
    // Nothing on the page loads anything.
    for (const char *outside : {"src=\"", "href=\"http", "url(", "@import", "<link", "<script"})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

TEST(SetupSheet, WrittenWholeOrNotAtAll)
{
    fs::path dir = support::make_temp_dir("vendra-sheet");
    SetupSheet s = sheet_of(kTurret);
    std::string error;
    std::string path = (dir / "sheet.html").string();
    ASSERT_TRUE(write_setup_sheet(s, path, error)) << error;
    EXPECT_EQ(support::slurp(path), render_setup_sheet(s));

    std::string missing = (dir / "no-such-folder" / "sheet.html").string();
    EXPECT_FALSE(write_setup_sheet(s, missing, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    EXPECT_EQ(support::files_in(dir), (std::set<std::string>{"sheet.html"}));

    // It never takes the place of what the command reads or writes.
    EXPECT_TRUE(setup_sheet_path_clashes(path, {"other.nc", path}, error));
    EXPECT_NE(error.find("the setup sheet " + path + " would overwrite " + path), std::string::npos);
    EXPECT_TRUE(setup_sheet_path_clashes(path, {(dir / "." / "sheet.html").string()}, error));
    EXPECT_FALSE(setup_sheet_path_clashes(path, {"", "-", (dir / "other.html").string()}, error));
    EXPECT_FALSE(setup_sheet_path_clashes("", {path}, error));
    fs::remove_all(dir);
}

TEST(SetupSheet, ItsPictureHoldsWhatPaperShows)
{
    // 30 000 hits in a 100 mm square of a 1000 mm sheet, two tools, the
    // rectangle at two angles: on paper they are a few hundred marks.
    std::string text = "O9\r\nO9 X1000 Y1000 T1 A500\r\nT001 S1 K1 F1 A10 H30\r\nT002 S1 K2 F4 A20 B5 H30\r\n";
    const int hits = 30000;
    for (int i = 0; i < hits; ++i) {
        int tool = 1 + i % 2;
        std::string c = tool == 2 ? (i % 4 == 1 ? " C0" : " C90") : "";
        text += "N" + std::to_string(i + 1) + " G02 X" + std::to_string(100 + (i * 7) % 100) + " Y" +
            std::to_string(100 + (i * 13) % 100) + " T" + std::to_string(tool) + " F20" + c + "\r\n";
    }
    text += "N" + std::to_string(hits + 1) + " G03\r\n%\r\n";
    SetupSheet s = sheet_of(text);
    EXPECT_LT(s.hits_drawn, 3000u);
    EXPECT_EQ(s.hits_drawn, s.scene.hits.size());
    // Each tool and each angle keeps its marks.
    std::set<std::pair<int, double>> kinds;
    for (const PlotHit &h : s.scene.hits)
        kinds.insert({h.tool, h.angle});
    EXPECT_EQ(kinds.size(), 3u);
    EXPECT_EQ(s.moves_left_out, s.scene.travel.size() + static_cast<std::size_t>(hits));
    EXPECT_TRUE(s.scene.travel.empty());
    std::string html = render_setup_sheet(s);
    EXPECT_NE(html.find("its 30000 hits as " + std::to_string(s.hits_drawn) + " marks"), std::string::npos);
    EXPECT_NE(html.find("the moves not drawn (30000 positions)"), std::string::npos);
    // The table still counts every hit.
    EXPECT_EQ(station(s, 1)->hits + station(s, 2)->hits, static_cast<std::size_t>(hits));

    // A program of ordinary size is drawn whole.
    SetupSheet whole = sheet_of(kTurret);
    EXPECT_EQ(whole.hits_drawn, whole.scene.hits.size());
    EXPECT_EQ(whole.scene.hits.size(), read(kTurret).hits.size());
    EXPECT_EQ(whole.moves_left_out, 0u);
    EXPECT_FALSE(whole.scene.travel.empty());
}
