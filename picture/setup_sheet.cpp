#include "picture/setup_sheet.h"

#include "machine/footprint.h"
#include "machine/shapes.h"
#include "platform/platform.h"
#include "readback/lengths.h"
#include "readback/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_set>

namespace vendra::picture {
namespace page {
// The sheet's style, embedded at build time (cmake/embed_text.cmake).
extern const char *const sheet_html;
extern const char *const sheet_css;
}   // namespace page

namespace {

using reader::number_text;

// The cell a tool is drawn in, mm on paper, and the scales it may be drawn
// at: 1:1 when every tool fits, else the first of the usual reductions.
constexpr double kToolCellWidth = 30, kToolCellHeight = 12, kToolMargin = 0.5;
constexpr double kScales[] = {1, 2, 5, 10, 20, 50, 100};

// The tool table's words as the program writes them, in its units.
std::string table_words(const reader::tool_entry &t, const readback::lengths &l)
{
    std::string w;
    if (t.f_code != 0) {
        w = "F" + std::to_string(t.f_code);
        // F19's A is the special tool's number, no length.
        if (t.has_a) w += " A" + (t.f_code == machine::F_SPECIAL ? number_text(t.a) : l.text(t.a));
        if (t.has_b) w += " B" + l.text(t.b);
    }
    if (t.has_g) w += (w.empty() ? "G" : " G") + number_text(t.g);
    w += (w.empty() ? "H" : " H") + l.text(t.h);
    return w;
}

std::string clamp_text(const std::vector<double> &clamps, const readback::lengths &l)
{
    std::string t;
    for (std::size_t i = 0; i < clamps.size(); ++i) {
        if (i) t += ", ";
        // Lettered as the sheet line words them, A on.
        std::string letter = i < 26 ? std::string(1, static_cast<char>('A' + i)) : "#" + std::to_string(i + 1);
        t += letter + " " + l.text(clamps[i]);
    }
    return t;
}

// The header's facts, each from the program, else from the nest.
std::vector<SheetFact> sheet_facts(const reader::program &p, const nest::nest *nest, const std::string &file)
{
    std::vector<SheetFact> f;
    auto add = [&](const std::string &label, bool in_program, const std::string &value, bool in_nest,
                   const std::string &nest_value) {
        if (in_program) f.push_back({SheetFact::program, label, value});
        else if (nest && in_nest) f.push_back({SheetFact::nest, label, nest_value});
        else f.push_back({SheetFact::missing, label, ""});
    };
    const reader::header &h = p.head;
    const reader::sheet_line &sl = h.sheet;
    // Every length in the program's units, the nest's too.
    const readback::lengths l(p);
    const std::string unit = std::string(" ") + l.unit();
    add("program", h.has_program_number, "O" + std::to_string(h.program_number), nest && nest->program_number > 0,
        nest ? "O" + std::to_string(nest->program_number) : "");
    add("name", h.has_name && !h.name.empty(), h.name, nest && !nest->name.empty(), nest ? nest->name : "");
    if (h.has_long_name && !h.long_name.empty() && h.long_name != h.name)
        f.push_back({SheetFact::program, "long name", h.long_name});
    add("material", h.has_material && !h.material.empty(), h.material, nest && !nest->material.empty(),
        nest ? nest->material : "");
    add("thickness", h.has_sheet, l.text(sl.thickness) + unit, nest && nest->thickness > 0,
        nest ? l.text(nest->thickness) + unit : "");
    add("sheet", h.has_sheet, l.text(sl.size_x) + " \xC3\x97 " + l.text(sl.size_y) + unit,
        nest && nest->size[0] > 0 && nest->size[1] > 0,
        nest ? l.text(nest->size[0]) + " \xC3\x97 " + l.text(nest->size[1]) + unit : "");
    add("clamps", h.has_sheet && !sl.clamps.empty(), clamp_text(sl.clamps, l) + unit, nest && !nest->clamps.empty(),
        nest ? clamp_text(nest->clamps, l) + unit : "");
    f.push_back({SheetFact::program, "units", l.unit()});
    f.push_back({SheetFact::program, "blocks", std::to_string(p.blocks)});
    f.push_back({SheetFact::program, "hits",
                 std::to_string(p.hits.size()) + ", nibbled paths " + std::to_string(p.paths.size())});
    f.push_back({SheetFact::program, "file", file});
    return f;
}

const nest::turret_def *nest_turret(const nest::nest *nest, int station)
{
    if (!nest) return nullptr;
    for (const nest::turret_def &t : nest->turret)
        if (t.station == station) return &t;
    return nullptr;
}

// The largest scale (of the usual ones) at which every punch, as the
// footprint model outlines it, fits its cell.
double tool_scale(const std::vector<SheetStation> &stations)
{
    double need = 1;
    for (const SheetStation &st : stations) {
        machine::footprint f;
        if (!machine::punch_footprint(st.tool.shape, st.tool.width, st.tool.height, 0, &f)) continue;
        machine::box b = machine::footprint_box(f);
        need = std::max({need, (b.x1 - b.x0) / (kToolCellWidth - 2 * kToolMargin),
                         (b.y1 - b.y0) / (kToolCellHeight - 2 * kToolMargin)});
    }
    for (double s : kScales)
        if (s >= need) return s;
    return std::ceil(need);
}

// The small picture holds what paper shows, so that a sheet of a million
// hits still prints: past kDetailHits hits, the marks of one tool and face
// at one angle that fall in one cell of a grid of kDetailCells across the
// drawing (under half a millimetre on paper) are one mark; past
// kDetailMoves positions the moves are left out. Both are said on the page.
constexpr std::size_t kDetailHits = 20000, kDetailMoves = 5000;
constexpr double kDetailCells = 250;

void keep_to_paper(SetupSheet &sheet)
{
    PlotScene &s = sheet.scene;
    s.lines.clear();   // the picture's SVG draws no text of the program
    s.line_block.clear();
    if (s.travel.size() > kDetailMoves) {
        sheet.moves_left_out = s.travel.size();
        s.travel.clear();
    }
    sheet.hits_drawn = s.hits.size();
    if (s.hits.size() <= kDetailHits) return;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (s.sheet) {
        x1 = s.sheet->x;
        y1 = s.sheet->y;
    }
    for (const PlotHit &h : s.hits) {
        x0 = std::min(x0, h.x);
        y0 = std::min(y0, h.y);
        x1 = std::max(x1, h.x);
        y1 = std::max(y1, h.y);
    }
    double cell = std::max({x1 - x0, y1 - y0, 1.0}) / kDetailCells;
    auto at = [&](double v, double from) {
        return static_cast<std::uint64_t>(std::min(std::max(std::floor((v - from) / cell), 0.0), 1023.0));
    };
    std::unordered_set<std::uint64_t> seen;
    std::vector<PlotHit> kept;
    for (const PlotHit &h : s.hits) {
        std::uint64_t angle =
            static_cast<std::uint64_t>(std::lround(std::fmod(std::fmod(h.angle, 360.0) + 360.0, 360.0))) % 360;
        std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(h.tool)) << 30) |
            (static_cast<std::uint64_t>(h.side > 0) << 29) | (angle << 20) | (at(h.x, x0) << 10) | at(h.y, y0);
        if (seen.insert(key).second) kept.push_back(h);
    }
    s.hits = std::move(kept);
    sheet.hits_drawn = s.hits.size();
}

}   // namespace

SetupSheet setup_sheet(const reader::program &program, std::string_view text, const PlotOptions &options,
                       const nest::nest *nest, const readback::estimate *estimate)
{
    SetupSheet sheet;
    sheet.scene = scene_from_program(program, text, options);
    // The sheet alone: the table's travel would only shrink it.
    sheet.scene.table.reset();
    sheet.file = options.file;
    sheet.facts = sheet_facts(program, nest, options.file);
    // Titled by the program's number and name, as the facts give them.
    for (const SheetFact &f : sheet.facts)
        if ((f.label == "program" || f.label == "name") && f.source != SheetFact::missing)
            sheet.title += (sheet.title.empty() ? "" : " ") + f.value;
    if (sheet.title.empty()) sheet.title = sheet.scene.title;
    sheet.has_table = !program.tools.empty();

    readback::summary sum = readback::summarize(program);
    std::map<int, SheetStation> stations;
    for (const auto &[station, ts] : sum.tools) {
        SheetStation &st = stations[station];
        st.station = station;
        st.hits = ts.hits;
        st.paths = ts.paths;
        st.nibbled = ts.nibbled;
        st.used = ts.hits > 0 || ts.paths > 0;
    }
    // A turn to a station that punches nothing is still a station to load.
    for (const reader::event &e : program.events)
        if (e.kind == reader::event_kind::tool_change) {
            SheetStation &st = stations[e.code];
            st.station = e.code;
            st.used = true;
        }

    for (auto &[station, st] : stations) {
        // The picture's tool of the station, so that outline and colour agree.
        bool drawn = false;
        for (std::size_t i = 0; i < sheet.scene.tools.size(); ++i)
            if (sheet.scene.tools[i].station == station) {
                st.tool = sheet.scene.tools[i];
                st.tool.color = tool_color(sheet.scene, i);
                drawn = true;
                break;
            }
        if (!drawn) {
            st.tool.station = station;
            st.tool.label = "not in the tool table";
            for (const PlotTool &n : options.nest_tools)
                if (n.station == station) st.tool = n;
            st.tool.color = "#8c98a4";
        }
        if (const reader::tool_entry *t = program.find_tool(station)) {
            st.in_table = true;
            st.has_sk = true;
            st.s = t->s;
            st.k = t->k;
            st.words = table_words(*t, readback::lengths(program));
        } else if (const nest::turret_def *tr = nest_turret(nest, station)) {
            st.from_nest = true;
            st.has_sk = true;
            st.s = tr->s;
            st.k = tr->k2 ? 2 : 1;
        }
        if (!st.in_table) {
            for (const PlotTool &n : options.nest_tools)
                if (n.station == station) st.from_nest = true;
            if (st.from_nest) st.words = st.tool.label;
        }
        sheet.stations.push_back(st);
    }
    sheet.tool_scale = tool_scale(sheet.stations);

    keep_to_paper(sheet);
    sheet.estimate = estimate ? *estimate : readback::estimate_program(program, options.timing);
    sheet.profile_from = options.timing_from;
    for (SheetStation &st : sheet.stations)
        if (const readback::tool_time *t = sheet.estimate.tool(st.station)) {
            st.timed = true;
            st.strokes = t->strokes;
            st.seconds = t->seconds();
        }
    return sheet;
}

namespace {

std::string esc(const std::string &s) { return markup_text(s); }

std::string seconds_text(double s) { return number_text(std::isfinite(s) ? s : 0.0, 1) + " s"; }

std::string share_text(double part, double total)
{
    if (!(total > 0) || !(part > 0)) return "0 %";
    double pct = 100 * part / total;
    if (pct < 1) return "&lt;1 %";
    return number_text(std::round(pct), 0) + " %";
}

std::string scale_text(double scale) { return "1:" + plot_number(scale); }

// The tool in its cell at the sheet's scale: mm of the tool are mm of paper
// divided by the scale.
std::string tool_drawing(const PlotTool &t, double scale)
{
    double w = kToolCellWidth * scale, h = kToolCellHeight * scale;
    std::string d = tool_outline_path(t, h * 0.55);
    bool sized = !(t.shape == PlotShape::special || t.shape == PlotShape::none || !(t.width > 0));
    return "<svg class=\"tool\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + plot_number(kToolCellWidth) +
        "mm\" height=\"" + plot_number(kToolCellHeight) + "mm\" viewBox=\"" + plot_number(-w / 2) + " " +
        plot_number(-h / 2) + " " + plot_number(w) + " " + plot_number(h) + "\"><line class=\"axis\" x1=\"" +
        plot_number(-w / 2) + "\" y1=\"0\" x2=\"" + plot_number(w / 2) +
        "\" y2=\"0\"/><line class=\"axis\" x1=\"0\" y1=\"" + plot_number(-h / 2) + "\" x2=\"0\" y2=\"" +
        plot_number(h / 2) + "\"/><path d=\"" + d + "\" fill=\"" + esc(t.color) + "\"" +
        (sized ? "" : " fill-opacity=\"0.35\" stroke-dasharray=\"2 1.5\"") + "/></svg>";
}

std::string facts_html(const SetupSheet &s)
{
    std::string o = "<dl class=\"facts\">\n";
    for (const SheetFact &f : s.facts) {
        o += "<div class=\"fact" +
            std::string(f.source == SheetFact::nest          ? " from-nest"
                            : f.source == SheetFact::missing ? " missing"
                                                             : "") +
            (f.label == "file" ? " wide" : "") + "\"><dt>" + esc(f.label) + "</dt><dd>";
        if (f.source == SheetFact::missing) o += "not in the program";
        else o += esc(f.value);
        if (f.source == SheetFact::nest) o += " <span class=\"source\">nest</span>";
        o += "</dd></div>\n";
    }
    o += "</dl>\n";
    if (std::any_of(s.facts.begin(), s.facts.end(), [](const SheetFact &f) { return f.source == SheetFact::nest; }))
        o += "<p class=\"words\"><span class=\"source\">nest</span> from the nest the program was posted from: "
             "the program's header does not say it.</p>\n";
    return o;
}

std::string notices_html(const SetupSheet &s)
{
    std::string o;
    std::string lacking;
    std::size_t n = 0;
    for (const SheetStation &st : s.stations)
        if (s.has_table && !st.in_table && st.used) {
            lacking += (n++ ? ", T" : "T") + std::to_string(st.station);
        }
    if (n > 0)
        o += "<p class=\"alert\" id=\"lacking\"><strong>" +
            std::string(n == 1 ? "A station" : std::to_string(n) + " stations") + " that the program uses " +
            (n == 1 ? "is" : "are") + " not in its tool table: " + lacking + ".</strong> Its header says nothing of " +
            (n == 1 ? "its tool" : "their tools") + "; load " + (n == 1 ? "it" : "them") +
            " from the job's own papers.</p>\n";
    if (!s.has_table) {
        bool nest =
            std::any_of(s.stations.begin(), s.stations.end(), [](const SheetStation &st) { return st.from_nest; });
        o += "<p class=\"note\">The program has no tool table (its variant writes none): the stations are those it "
             "punches with" +
            std::string(nest ? ", their tools, S and K as the nest gives them." : ".") + "</p>\n";
    }
    return o;
}

std::string turret_html(const SetupSheet &s)
{
    std::string o = "<table class=\"turret\">\n<thead><tr><th class=\"st\">station</th><th class=\"draw\">tool, " +
        scale_text(s.tool_scale) +
        "</th><th class=\"shape\">shape, size, table words</th><th class=\"n\">S</th><th class=\"n\">K</th>"
        "<th class=\"n\">hits</th><th class=\"n\">nibbled</th><th class=\"n\">time</th><th class=\"n\">share</th>"
        "</tr></thead>\n<tbody>\n";
    for (const SheetStation &st : s.stations) {
        const bool lacking = s.has_table && !st.in_table;
        o += "<tr class=\"station" + std::string(lacking ? " lacking" : "") + (st.used ? "" : " unused") +
            "\" data-station=\"" + std::to_string(st.station) + "\">";
        o += "<td class=\"st\"><span class=\"swatch\" style=\"background:" + esc(st.tool.color) + "\"></span>T" +
            std::to_string(st.station) + "</td>";
        o += "<td class=\"draw\">" + tool_drawing(st.tool, s.tool_scale) + "</td>";
        o += "<td class=\"shape\">";
        if (lacking) o += "<strong class=\"flag\">not in the tool table</strong><br>";
        bool sized = !(st.tool.shape == PlotShape::none);
        if (sized)
            o += "<span class=\"kind\">" + esc(tool_shape_name(st.tool.shape)) + "</span> " +
                esc(tool_size_text(st.tool, s.scene.unit_mm));
        else if (!lacking) o += "<span class=\"kind\">tool unknown</span>: the program names its station only";
        if (!st.words.empty()) o += "<br><span class=\"words\">" + esc(st.words) + "</span>";
        if (!st.used) o += "<br><span class=\"words\">not used by the program</span>";
        o += "</td>";
        o += "<td class=\"n\">" + (st.has_sk ? std::to_string(st.s) : std::string("&ndash;")) + "</td>";
        o += "<td class=\"n\">" + (st.has_sk ? std::to_string(st.k) : std::string("&ndash;")) + "</td>";
        o += "<td class=\"n\">" + std::to_string(st.hits) +
            (st.paths ? "<br><span class=\"words\">" + std::to_string(st.paths) + (st.paths == 1 ? " path" : " paths") +
                     "</span>"
                      : "") +
            "</td>";
        o += "<td class=\"n\">" +
            (st.nibbled > 0
                 ? number_text(st.nibbled / s.scene.unit_mm, s.scene.unit_mm > 1 ? 2 : 1) + " " + s.scene.units
                 : std::string("&ndash;")) +
            "</td>";
        if (st.timed) {
            o += "<td class=\"n\">" + seconds_text(st.seconds) + "<br><span class=\"words\">" +
                number_text(st.strokes, 0) + (st.strokes == 1 ? " stroke" : " strokes") + "</span></td>";
            o += "<td class=\"n\">" + share_text(st.seconds, s.estimate.total) + "</td>";
        } else {
            o += "<td class=\"n\">&ndash;</td><td class=\"n\">&ndash;</td>";
        }
        o += "</tr>\n";
    }
    return o + "</tbody>\n</table>\n";
}

std::string part_row(const std::string &what, const std::string &count, double seconds, double total,
                     const char *row_class = nullptr)
{
    return std::string("<tr") + (row_class ? std::string(" class=\"") + row_class + "\"" : "") + "><td>" + what +
        "</td><td class=\"n\">" + count + "</td><td class=\"n\">" + seconds_text(seconds) + "</td><td class=\"n\">" +
        share_text(seconds, total) + "</td></tr>\n";
}

// The total, then its parts: they add up to it (readback/estimate.h).
std::string estimate_html(const SetupSheet &s)
{
    const readback::estimate &e = s.estimate;
    std::string o = "<section class=\"estimate\">\n<h2>Estimated run time</h2>\n<p class=\"total\" id=\"total\">" +
        esc(readback::clock_text(e.total)) + "</p>\n<table class=\"parts\">\n";
    o += "<tr><th>part</th><th class=\"n\">count</th><th class=\"n\">time</th><th class=\"n\">share</th></tr>\n";
    double at_stations = 0;
    for (const readback::tool_time &t : e.tools)
        at_stations += t.seconds();
    o += part_row("strokes and their positioning", number_text(e.strokes, 0), at_stations, e.total);
    o += part_row("moves", std::to_string(e.moves.count), e.moves.seconds, e.total);
    o += part_row("tool changes", std::to_string(e.tool_changes.count), e.tool_changes.seconds, e.total);
    o += part_row("indexing", std::to_string(e.indexing.count), e.indexing.seconds, e.total);
    o += part_row("clamp repositions", std::to_string(e.repositions.count), e.repositions.seconds, e.total);
    o += part_row("total", "", e.total, e.total, "sum");
    o += "</table>\n";
    if (e.stops > 0)
        o += "<p class=\"words\">and " + std::to_string(e.stops) + (e.stops == 1 ? " stop" : " stops") +
            " (G00), the operator's, not timed</p>\n";
    o += "<p class=\"words\">machine figures: " +
        esc(s.profile_from.empty() ? std::string("the default profile, a typical servo turret punch")
                                   : s.profile_from) +
        " (turret of " + std::to_string(e.profile.turret_stations) + " stations; docs/timing.md)</p>\n";
    return o + "</section>\n";
}

std::string picture_caption(const SetupSheet &s)
{
    std::string c = "the sheet as the program punches it";
    std::size_t hits = 0;
    for (const SheetStation &st : s.stations)
        hits += st.hits;
    if (s.hits_drawn < hits)
        c += "; its " + std::to_string(hits) + " hits as " + std::to_string(s.hits_drawn) +
            " marks, those of a tool that overlap on paper merged";
    if (s.moves_left_out > 0) c += "; the moves not drawn (" + std::to_string(s.moves_left_out) + " positions)";
    return c;
}

std::string body_html(const SetupSheet &s)
{
    std::string o =
        "<header class=\"head\"><div class=\"kind\">setup sheet</div><h1>" + esc(s.title) + "</h1></header>\n";
    o += facts_html(s);
    o += notices_html(s);
    o += turret_html(s);
    o += "<div class=\"bottom\">\n" + estimate_html(s);
    o += "<figure class=\"picture\">" + render_svg(s.scene, SvgForm::embedded) + "<figcaption>" + picture_caption(s) +
        "</figcaption></figure>\n</div>\n";
    o += "<footer>Printed at 100 % on A4, the tools are drawn at " + scale_text(s.tool_scale) + ".</footer>\n";
    return o;
}

}   // namespace

std::string render_setup_sheet(const SetupSheet &s)
{
    std::string title = esc("setup sheet " + s.title), style = page::sheet_css, body = body_html(s);
    return fill_page(page::sheet_html, {{"TITLE", &title}, {"STYLE", &style}, {"BODY", &body}});
}

bool write_setup_sheet(const SetupSheet &sheet, const std::string &path, std::string &error)
{
    std::string why;
    if (platform::replace_file(path, render_setup_sheet(sheet), why)) return true;
    error = "cannot write " + path + ": " + why;
    return false;
}

bool setup_sheet_path_clashes(const std::string &path, const std::vector<std::string> &others, std::string &error)
{
    if (path.empty()) return false;
    for (const std::string &other : others)
        if (!other.empty() && other != "-" && (path == other || platform::same_file(path, other))) {
            error = "the setup sheet " + path + " would overwrite " + other;
            return true;
        }
    return false;
}

}   // namespace vendra::picture
