/*
 * Turns a program that the reader has parsed into a PlotScene and writes it as an HTML page, an
 * SVG or both. Hits, paths and moves are merged into one list in the machine's order, with events
 * slotted in by line, and SceneBuilder walks that list, giving each item its step, time and place
 * on the sheet. Its parts share the step counter, the head's position, the clock and the table of
 * first marks, so they must run in scene_from_program's order. Lengths are then held within the
 * drawing's reach, and outlines are worked out from the held values. The remaining functions
 * gather the options from a job and its findings, refuse output paths that collide, and read a
 * posted program back to draw it.
 */
#include "picture/plot_program.h"

#include "machine/footprint.h"
#include "machine/shapes.h"
#include "machine/units.h"
#include "picture/setup_sheet.h"
#include "platform/platform.h"
#include "readback/estimate.h"
#include "readback/program_checks.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <tuple>

namespace vendra::picture {
namespace {

constexpr double kPi = machine::PI;

// Cuts at each line feed, so "a\n\nb" gives "a", "" and "b". A line feed at the very end adds no
// empty entry, and an empty text gives no lines at all. An entry's index is the reader's line
// number less one, which is what text_line() relies on.
std::vector<std::string> split_lines(std::string_view text)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find('\n', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(i, end - i);
        // Only one carriage return goes, the one that belongs to a CR LF ending; any other stays
        // in the line.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.emplace_back(line);
        i = end + 1;
    }
    return out;
}

// The block number must open the line: "N120G90" gives 120, while "G90N120", "N" and "NX" give -1.
// Reading stops at the first character that is no digit, and after 17 digits at the latest.
long block_of(const std::string &line)
{
    if (line.size() < 2 || line[0] != 'N') return -1;
    long n = 0;
    std::size_t i = 1;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9' && i < 18; ++i)
        n = n * 10 + (line[i] - '0');
    return i > 1 ? n : -1;
}

// A number in a text of the drawing (a label, a title): its value as it is.
std::string num(double v) { return reader::number_text(v); }

// Takes the outline and size as the reader worked them out and builds the label from the F code's
// words, e.g. "F4 A50 B5", leaving out A or B when the table line lacks it. The colour stays
// empty, so the palette's colour by position applies.
PlotTool plot_tool(const reader::tool_entry &t)
{
    PlotTool p;
    p.station = t.station;
    p.shape = t.shape;
    p.width = t.width();
    p.height = t.height();
    // A code of 0 stands for a table line without an F word.
    if (t.f_code != 0) {
        p.label = "F" + std::to_string(t.f_code);
        if (t.has_a) p.label += " A" + num(t.a);
        if (t.has_b) p.label += " B" + num(t.b);
    } else {
        p.label = "no F code";
    }
    return p;
}

// One thing the machine does, with its place in the machine's order.
struct Item {
    enum Kind { hit, path, move, event } kind;
    // An index into the program's own list for this kind (hits, paths, moves or events), so it
    // means nothing without the kind.
    std::size_t index;
    int line;   // the line that made it, from 1
    int call, run;   // its run of a subroutine call, or -1
};

// The title: the one given, else the program's number, name and material,
// else the file's name.
std::string scene_title(const reader::program &prog, const PlotOptions &opt)
{
    if (!opt.title.empty()) return opt.title;
    std::string title;
    if (prog.head.has_program_number) title = "O" + std::to_string(prog.head.program_number);
    if (prog.head.has_name && !prog.head.name.empty()) title += (title.empty() ? "" : " ") + prog.head.name;
    if (prog.head.has_material && !prog.head.material.empty()) title += " \xC2\xB7 " + prog.head.material;
    if (!prog.head.has_program_number && !opt.file.empty()) {
        // Either slash ends the directory part, so "jobs/a.nc" and "jobs\a.nc" both give "a.nc"; a
        // name without one is taken whole.
        std::size_t slash = opt.file.find_last_of("/\\");
        title = slash == std::string::npos ? opt.file : opt.file.substr(slash + 1);
    }
    if (title.empty()) title = "NC program";
    return title;
}

// The line of the main program that an item's place falls on: its own, or
// that of the call whose run made it.
int main_line(const reader::program &prog, int line, const reader::origin &from)
{
    // A call index is -1 outside a subroutine. One outside the list of calls is treated the same
    // way, and the item's own line is used.
    if (from.call >= 0 && static_cast<std::size_t>(from.call) < prog.calls.size())
        return prog.calls[static_cast<std::size_t>(from.call)].at.line;
    return line;
}

// Hits, paths and moves in the machine's order: each list is in it already
// as the reader makes them, so the three are merged; a list out of order is
// sorted first.
std::vector<Item> ordered_marks(const reader::program &prog)
{
    using key = std::tuple<std::size_t, std::size_t>;
    // Sorts indices and leaves the lists alone, because an Item refers to its hit, path or move by
    // its place in the reader's list, and the times are stored by that same place.
    auto by_order = [](const auto &list) {
        std::vector<std::size_t> index(list.size());
        for (std::size_t i = 0; i < index.size(); ++i)
            index[i] = i;
        // The order decides first and the step within it second.
        auto earlier = [&](std::size_t a, std::size_t b) {
            return key{list[a].order, list[a].from.step} < key{list[b].order, list[b].from.step};
        };
        // The check costs one pass and spares the sort in the usual case. The sort is stable, so
        // entries with equal keys keep the reader's sequence.
        if (!std::is_sorted(index.begin(), index.end(), earlier)) std::stable_sort(index.begin(), index.end(), earlier);
        return index;
    };
    const std::vector<std::size_t> hits = by_order(prog.hits), paths = by_order(prog.paths),
                                   moves = by_order(prog.moves);
    std::vector<Item> items;
    items.reserve(hits.size() + paths.size() + moves.size());
    std::size_t h = 0, p = 0, m = 0;
    auto key_of = [](const auto &e) { return key{e.order, e.from.step}; };
    // The key of a list that has run out: it compares after the keys of the lists that still have
    // entries, so the merge goes on with those.
    const key none{SIZE_MAX, SIZE_MAX};
    while (h < hits.size() || p < paths.size() || m < moves.size()) {
        key kh = h < hits.size() ? key_of(prog.hits[hits[h]]) : none;
        key kp = p < paths.size() ? key_of(prog.paths[paths[p]]) : none;
        key km = m < moves.size() ? key_of(prog.moves[moves[m]]) : none;
        // Ties as a stable sort of hits, then paths, then moves leaves them.
        if (kh <= kp && kh <= km) {
            const auto &e = prog.hits[hits[h]];
            items.push_back({Item::hit, hits[h++], e.at.line, e.from.call, e.from.run});
        } else if (kp <= km) {
            const auto &e = prog.paths[paths[p]];
            items.push_back({Item::path, paths[p++], e.at.line, e.from.call, e.from.run});
        } else {
            const auto &e = prog.moves[moves[m]];
            items.push_back({Item::move, moves[m++], e.at.line, e.from.call, e.from.run});
        }
    }
    return items;
}

// Everything in the machine's order. Events carry no order of their own:
// each goes after what its line of the main program and the lines before it
// made.
std::vector<Item> machine_order(const reader::program &prog)
{
    // Only these three kinds of event are drawn; the others are dropped here and take no step.
    std::vector<std::size_t> events;
    for (std::size_t i = 0; i < prog.events.size(); ++i) {
        auto k = prog.events[i].kind;
        if (k == reader::event_kind::reposition || k == reader::event_kind::sheet_change ||
            k == reader::event_kind::program_stop)
            events.push_back(i);
    }
    auto event_line = [&](std::size_t i) { return main_line(prog, prog.events[i].at.line, prog.events[i].from); };
    // Stable, so that events falling on the same line of the main program, such as those of one
    // subroutine call, stay in the order the reader gave them.
    std::stable_sort(events.begin(), events.end(),
                     [&](std::size_t a, std::size_t b) { return event_line(a) < event_line(b); });
    auto event_item = [&](std::size_t i) {
        const auto &e = prog.events[i];
        return Item{Item::event, i, e.at.line, e.from.call, e.from.run};
    };
    std::vector<Item> items;
    std::size_t next_event = 0;
    for (const Item &mark : ordered_marks(prog)) {
        // The mark must be brought to the main program's line as well: a subroutine's own line may
        // lie far below the call, and comparing it directly would let later events in too early.
        int here = main_line(prog, mark.line, {mark.call, mark.run, 0});
        for (; next_event < events.size() && event_line(events[next_event]) < here; ++next_event)
            items.push_back(event_item(events[next_event]));
        items.push_back(mark);
    }
    // Events on or after the last mark's line, or all of them when the program makes no marks.
    for (; next_event < events.size(); ++next_event)
        items.push_back(event_item(events[next_event]));
    return items;
}

// From the reader's lines, counted from 1, to an index into PlotScene::lines. A line of 0 or less,
// as a finding without a line may carry, goes to the first.
int text_line(int line) { return std::max(0, line - 1); }

// The scene, built step by step in scene_from_program's order.
struct SceneBuilder {
    // Both are references, so the program and the options must outlive the builder.
    const reader::program &prog;
    const PlotOptions &opt;
    PlotScene s;
    std::map<int, int> by_station;   // a station's entry in s.tools
    // One step a block: the things of one block of one run appear together.
    int step = -1;
    // The line, call and run of the item before, compared in items() to tell when a new step
    // begins.
    std::tuple<int, int, int> last{-1, -2, -1};
    double head_x = 0, head_y = 0;
    // False until go() first places the head; until then an event falls back on its own position.
    bool head_known = false;
    // The shift last written to s.clamp_shifts, which shifted() compares with.
    double shift = 0;
    // A line's first mark, for findings: its place and step, by line from 1.
    struct first_mark {
        double x = 0, y = 0;
        int step = -1;
    };
    // Indexed by line from 1; a step of -1 marks a line that has made nothing yet.
    std::vector<first_mark> first_marks;
    // When each hit, path and move begins and ends on the machine's clock.
    std::vector<std::pair<double, double>> hit_times, path_times, move_times;
    double clock = 0;   // the end of the last one

    SceneBuilder(const reader::program &program, const PlotOptions &options) : prog(program), opt(options) {}

    // The text, its block numbers and the title.
    void text(std::string_view text)
    {
        s.lines = split_lines(text);
        for (const auto &l : s.lines)
            s.line_block.push_back(block_of(l));
        bool inch = prog.unit == reader::units::inch;
        s.units = inch ? "inch" : "mm";
        // Only the texts use this factor. The scene's lengths stay in mm: 50.8 mm reads as 2 in an
        // inch program.
        s.unit_mm = inch ? vendra::machine::MM_PER_INCH : 1;
        s.title = scene_title(prog, opt);
    }

    void sheet_and_clamps()
    {
        // What the caller gives goes before what the program's head says, here and for the clamps.
        if (opt.sheet) s.sheet = opt.sheet;
        else if (prog.head.has_sheet) s.sheet = PlotSize{prog.head.sheet.size_x, prog.head.sheet.size_y};
        s.table = opt.table;
        s.clamp_zone = opt.clamp_zone;
        // A list that is given but empty still counts as given: no clamps are drawn, and the
        // head's are not used instead.
        if (opt.clamps) s.clamps = *opt.clamps;
        else if (prog.head.has_sheet) s.clamps = prog.head.sheet.clamps;
    }

    // The table's lines first; stations the table lacks come as they are
    // used. The first line of a station names its outline, as the reader
    // finds it.
    void table_tools()
    {
        for (const auto &t : prog.tools) {
            if (by_station.count(t.station)) continue;
            // Taken before the push_back, so the size is the index that the new entry is about to
            // get.
            by_station[t.station] = static_cast<int>(s.tools.size());
            s.tools.push_back(plot_tool(t));
        }
    }

    int last_station = 0, last_tool = -1;   // the station asked for last, which the next hit mostly has
    int tool_index(int station)
    {
        // The test of last_tool matters at the start: last_station is 0 then, and a first question
        // for station 0 would otherwise get -1 as its answer.
        if (last_tool >= 0 && station == last_station) return last_tool;
        int index = find_tool(station);
        last_station = station;
        last_tool = index;
        return index;
    }
    // Adds an entry when the station has none, so s.tools can grow with any call and references
    // into it must not be held across one. The indices stay good, as entries are only appended.
    int find_tool(int station)
    {
        auto it = by_station.find(station);
        if (it != by_station.end()) return it->second;
        PlotTool t;
        t.station = station;
        t.label = "not in the tool table";
        // A tool known from the nest replaces the whole entry, label included; otherwise the
        // station keeps an outline of none and is drawn as a marker.
        for (const PlotTool &n : opt.nest_tools)
            if (n.station == station) t = n;
        by_station[station] = static_cast<int>(s.tools.size());
        s.tools.push_back(t);
        return static_cast<int>(s.tools.size()) - 1;
    }

    // The estimate, and with it the time of everything in the machine's order.
    void timing()
    {
        // Sized beforehand because the estimate's callback writes by index. An entry that it does
        // not report keeps 0 for both its start and its end.
        hit_times.assign(prog.hits.size(), {0, 0});
        path_times.assign(prog.paths.size(), {0, 0});
        move_times.assign(prog.moves.size(), {0, 0});
        readback::estimate e = readback::estimate_program(
            prog, opt.timing, [&](readback::timed_kind k, std::size_t i, double start, double end) {
                auto &times = k == readback::timed_kind::hit ? hit_times
                    : k == readback::timed_kind::path        ? path_times
                                                             : move_times;
                times[i] = {start, end};
            });
        PlotTiming t;
        t.total = e.total;
        t.moves = e.moves.seconds;
        t.tool_changes = e.tool_changes.seconds;
        t.indexing = e.indexing.seconds;
        t.repositions = e.repositions.seconds;
        t.tool_change_count = e.tool_changes.count;
        t.index_count = e.indexing.count;
        t.reposition_count = e.repositions.count;
        t.profile = opt.timing_from;
        s.timing = t;
        // Kept for later: asking tool_index() here would give stations missing from the table
        // their entries in the estimate's order, before items() could add them in the order of
        // use, and the palette goes by position.
        tools_timed = e.tools;
    }
    std::vector<readback::tool_time> tools_timed;

    // Each tool's part of the time, once every tool used has its entry.
    void tool_times()
    {
        for (const readback::tool_time &tt : tools_timed) {
            PlotTool &pt = s.tools[static_cast<std::size_t>(tool_index(tt.station))];
            pt.strokes = tt.strokes;
            pt.seconds = tt.seconds();
        }
    }

    // Adds a point to the head's way and remembers it as where the head stands, which event()
    // reads. A moved of false says that a nibbled path, not a move, led here.
    void go(double x, double y, int line, bool moved = true, double time = 0)
    {
        s.travel.push_back({x, y, text_line(line), step, moved, time});
        head_x = x;
        head_y = y;
        head_known = true;
    }

    void note(int line, double x, double y)
    {
        if (line < 0) return;
        if (static_cast<std::size_t>(line) >= first_marks.size())
            first_marks.resize(std::max(static_cast<std::size_t>(line) + 1, 2 * first_marks.size()));
        first_mark &m = first_marks[static_cast<std::size_t>(line)];
        if (m.step < 0) m = {x, y, step};
    }
    // Null when the line is out of range or made no hit or path. The pointer is good only until
    // note() next grows the table.
    const first_mark *first_of(int line) const
    {
        if (line < 0 || static_cast<std::size_t>(line) >= first_marks.size()) return nullptr;
        const first_mark &m = first_marks[static_cast<std::size_t>(line)];
        return m.step < 0 ? nullptr : &m;
    }

    // Writes an entry only when the shift changes: shifts of 0, 0, 250, 250 leave the opening
    // entry of 0 and one of 250. It uses the current step, so the step must be counted up first.
    void shifted(double x)
    {
        if (x != shift) {
            shift = x;
            s.clamp_shifts.push_back({x, step});
        }
    }

    // Walks the machine's order once and hands each item to its handler. The times are looked up
    // by the item's index, so timing() must have filled them before.
    void items(const std::vector<Item> &items)
    {
        s.hits.reserve(prog.hits.size());
        s.paths.reserve(prog.paths.size());
        // The most points that can come: one for a hit, two for a path, and at most one for a
        // move.
        s.travel.reserve(prog.hits.size() + 2 * prog.paths.size() + prog.moves.size());
        // The shift before anything has run, matching the builder's starting shift of 0.
        s.clamp_shifts.push_back({0, 0});
        for (const Item &it : items) {
            // Only neighbours are compared. A pattern's hits from one block share a step, while
            // the same subroutine line in a second run has another run number and so gets a new
            // one.
            std::tuple<int, int, int> key{it.line, it.call, it.run};
            if (key != last || step < 0) {
                ++step;
                last = key;
            }
            switch (it.kind) {
            case Item::hit: hit(prog.hits[it.index], hit_times[it.index]); break;
            case Item::path: path(prog.paths[it.index], path_times[it.index]); break;
            case Item::move: move(prog.moves[it.index], move_times[it.index]); break;
            case Item::event: event(prog.events[it.index]); break;
            }
        }
    }

    // Places the hit in the sheet's coordinates, adds it to the head's way and moves the clock on
    // to its end.
    void hit(const reader::hit &h, std::pair<double, double> t)
    {
        shifted(h.shift_x);
        PlotHit p{
            h.sheet_x(), h.sheet_y(), tool_index(h.station), h.indexed ? h.angle : 0.0, text_line(h.at.line), step,
            h.side,      t.first};
        s.hits.push_back(p);
        go(p.x, p.y, h.at.line, true, t.first);
        note(h.at.line, p.x, p.y);
        clock = t.second;
    }

    // Stores the path in the sheet's coordinates: shift_x goes on to each X, the centre's
    // included, and the Y values stay. The strokes' outline is left empty here and filled by
    // outline_paths().
    void path(const reader::path &q, std::pair<double, double> t)
    {
        shifted(q.shift_x);
        PlotPath p;
        p.tool = tool_index(q.station);
        p.angle = q.indexed ? q.angle : 0.0;
        p.line = text_line(q.at.line);
        p.step = step;
        if (q.kind == reader::path_kind::line) {
            p.kind = PlotPath::segment;
            p.x0 = q.x0 + q.shift_x;
            p.y0 = q.y0;
            p.x1 = q.x1 + q.shift_x;
            p.y1 = q.y1;
        } else {
            p.kind = PlotPath::arc;
            p.x0 = q.cx + q.shift_x;
            p.y0 = q.cy;
            p.r = q.radius;
            // The direction from the centre to the starting point. The shift would move both
            // alike, so it is left out: centre (50, 50) and start (50, 60) give atan2(10, 0),
            // which is 90 degrees.
            p.start = std::atan2(q.y0 - q.cy, q.x0 - q.cx) * 180.0 / kPi;
            // A full circle takes only its direction from the reader's sweep, since its start and
            // end coincide; a sweep of 0 counts as counter-clockwise.
            p.sweep = q.kind == reader::path_kind::circle ? (q.sweep < 0 ? -360.0 : 360.0) : q.sweep;
        }
        p.time = t.first;
        p.end = t.second;
        s.paths.push_back(p);
        // Two points: the first is reached by a move at the first stroke's time, the second by the
        // path itself, so it is marked as not moved and carries the end time.
        go(q.x0 + q.shift_x, q.y0, q.at.line, true, t.first);
        go(q.x1 + q.shift_x, q.y1, q.at.line, false, t.second);
        note(q.at.line, q.x0 + q.shift_x, q.y0);
        clock = t.second;
    }

    // The shift and the clock are brought up to date even for a move that adds no point, as later
    // items and events depend on them.
    void move(const reader::move &m, std::pair<double, double> t)
    {
        shifted(m.shift_x);
        clock = t.second;
        // A load move before any position keeps an X that the text never gave.
        if (m.kind == reader::move_kind::load && !m.has_from) return;
        go(m.x + m.shift_x, m.y, m.at.line, true, t.first);
    }

    // Relies on the items before it having been handled, for the head's place and the clock alike.
    void event(const reader::event &e)
    {
        PlotEvent p;
        p.kind = e.kind == reader::event_kind::reposition ? PlotEvent::reposition
            : e.kind == reader::event_kind::sheet_change  ? PlotEvent::flip
                                                          : PlotEvent::stop;
        // Where the head stood when it happened.
        p.x = head_known ? head_x : e.x;
        p.y = head_known ? head_y : e.y;
        p.line = text_line(e.at.line);
        p.step = step;
        // Events have no time in the estimate, so each gets the end of the last hit, path or move
        // before it, or 0 when it comes first.
        p.time = clock;
        if (e.kind == reader::event_kind::reposition) p.text = "clamps reposition, X" + num(e.value[0]);
        else if (e.kind == reader::event_kind::sheet_change) p.text = "sheet flip or turn";
        else p.text = "program stop";
        s.events.push_back(p);
    }

    // The checks' findings, where they are or at the first mark of their line.
    void findings()
    {
        // Must follow items(), which fills the table of first marks.
        s.warnings.reserve(opt.findings.size());
        for (const auto &f : opt.findings) {
            PlotWarning w;
            w.line = text_line(f.line);
            w.text = f.text;
            const first_mark *first = first_of(f.line);
            // A finding on a line that made nothing appears from the first step on.
            w.step = first ? first->step : 0;
            // A place counts only when both coordinates are there.
            if (f.x && f.y) {
                w.x = *f.x;
                w.y = *f.y;
            } else if (first) {
                w.x = first->x;
                w.y = first->y;
            } else {
                w.placed = false;
            }
            s.warnings.push_back(w);
        }
    }
};

std::string clipped_text(const PlotScene &s)
{
    bool one = s.clipped == 1;
    std::string text = std::to_string(s.clipped) + (one ? " length lies" : " lengths lie") + " beyond \xC2\xB1" +
        plot_number(PLOT_REACH) + " mm and " + (one ? "is" : "are") + " drawn at that bound";
    if (s.first_clipped_line >= 0)
        text += (one ? ", on line " : ", one of them on line ") + std::to_string(s.first_clipped_line + 1);
    return text;
}

// Holds every length of the scene within the drawing's reach and every
// angle within a turn, counting the lengths that were past it; said once,
// as a finding of the drawing.
void clip_to_reach(PlotScene &s)
{
    // Lengths within reach return at once; NaN fails that comparison and goes on to become 0. So
    // -3e6 turns into -1e6 and NaN into 0, and both are counted. A line of -1 means that no
    // program line made the length.
    auto length = [&](double &v, int line) {
        if (std::fabs(v) <= PLOT_REACH) return;
        v = std::isnan(v) ? 0.0 : std::max(-PLOT_REACH, std::min(PLOT_REACH, v));
        ++s.clipped;
        if (line >= 0 && (s.first_clipped_line < 0 || line < s.first_clipped_line)) s.first_clipped_line = line;
    };
    auto angle = [&](double &a, int line) {
        // The remainder keeps its sign, so -450 becomes -90. This changes nothing in the drawing
        // and is not counted.
        if (std::isfinite(a)) a = std::fmod(a, 360.0);
        else length(a, line);
    };
    auto size = [&](std::optional<PlotSize> &z) {
        if (z) {
            length(z->x, -1);
            length(z->y, -1);
        }
    };
    size(s.sheet);
    size(s.table);
    size(s.clamp_zone);
    for (double &c : s.clamps)
        length(c, -1);
    for (auto &c : s.clamp_shifts)
        length(c.shift, -1);
    for (auto &t : s.tools) {
        length(t.width, -1);
        length(t.height, -1);
    }
    for (auto &h : s.hits) {
        length(h.x, h.line);
        length(h.y, h.line);
        angle(h.angle, h.line);
    }
    for (auto &p : s.paths) {
        for (double *v : {&p.x0, &p.y0, &p.x1, &p.y1, &p.r})
            length(*v, p.line);
        angle(p.start, p.line);
        angle(p.angle, p.line);
        // Bounded and not reduced by a remainder, which would turn a whole circle's 360 into 0.
        // The comparison is written in the negative so that NaN is caught too; it becomes 360.
        if (!(std::fabs(p.sweep) <= 360)) p.sweep = p.sweep < 0 ? -360.0 : 360.0;
    }
    for (auto &p : s.travel) {
        length(p.x, p.line);
        length(p.y, p.line);
    }
    for (auto &e : s.events) {
        length(e.x, e.line);
        length(e.y, e.line);
    }
    for (auto &w : s.warnings) {
        length(w.x, w.line);
        length(w.y, w.line);
    }
    // Nothing was held back, so no finding is added.
    if (s.clipped == 0) return;
    PlotWarning w;
    w.placed = false;
    // When only lengths without a line were past the reach, the finding goes to the first line.
    w.line = std::max(0, s.first_clipped_line);
    w.text = clipped_text(s);
    s.warnings.push_back(w);
}

// Strokes along an arc within this of it, for the eye: a twentieth of a
// millimetre.
constexpr double PICTURE_ARC_DEVIATION = 0.05;

// Flattens the core's corners to x y x y and keeps the radius by which they are grown.
PlotPiece piece_of(const machine::footprint &f)
{
    PlotPiece p;
    p.radius = f.radius;
    for (int i = 0; i < f.count; ++i) {
        p.xy.push_back(f.core[i].x);
        p.xy.push_back(f.core[i].y);
    }
    return p;
}

// What each nibbled path removes, as the checks take it: the punch at its
// index angle moved along the path, corners and ends included.
void outline_paths(PlotScene &s)
{
    // Works on the scene after clip_to_reach(), so the filled area agrees with the path as drawn.
    // The outline stays empty for a round tool and for one whose shape and size give no footprint.
    for (auto &p : s.paths) {
        if (p.tool < 0 || static_cast<std::size_t>(p.tool) >= s.tools.size()) continue;
        const PlotTool &t = s.tools[static_cast<std::size_t>(p.tool)];
        machine::footprint punch;
        if (t.shape == PlotShape::round || !machine::punch_footprint(t.shape, t.width, t.height, p.angle, &punch))
            continue;
        if (p.kind == PlotPath::segment) {
            // One straight sweep from the start by the difference of the ends is the whole area,
            // so a segment needs a single piece.
            p.outline.push_back(piece_of(machine::stroke(machine::moved(punch, p.x0, p.y0), p.x1 - p.x0, p.y1 - p.y0)));
            continue;
        }
        // The arc is cut into n straight strokes close enough to it for the drawing. Each goes
        // from one arc point to the next, with the punch held at the same index angle throughout;
        // it does not turn with the arc.
        int n = machine::arc_strokes(p.r, p.sweep, PICTURE_ARC_DEVIATION);
        p.outline.reserve(static_cast<std::size_t>(std::max(n, 0)));
        machine::point from = machine::arc_point(p.x0, p.y0, p.r, p.start, p.sweep, 0, n);
        for (int k = 1; k <= n; ++k) {
            machine::point to = machine::arc_point(p.x0, p.y0, p.r, p.start, p.sweep, k, n);
            p.outline.push_back(
                piece_of(machine::stroke(machine::moved(punch, from.x, from.y), to.x - from.x, to.y - from.y)));
            // The end of this stroke starts the next, so neighbouring pieces meet without a gap.
            from = to;
        }
    }
}

}   // namespace

// The order of the calls matters. The table's tools come before those added on use, timing()
// before items() which reads its times, and items() before tool_times() and findings(), which need
// its tools and first marks. Clipping follows once every length is in place, and the outlines come
// last.
PlotScene scene_from_program(const reader::program &prog, std::string_view text, const PlotOptions &opt)
{
    SceneBuilder b(prog, opt);
    b.text(text);
    b.sheet_and_clamps();
    b.table_tools();
    b.timing();
    b.items(machine_order(prog));
    b.tool_times();
    b.findings();
    clip_to_reach(b.s);
    outline_paths(b.s);
    // The scene is a member of the builder, which a plain return would copy; the move hands over
    // its lists instead.
    return std::move(b.s);
}

}   // namespace vendra::picture

namespace vendra::picture {

// A tool of the nest as the program's tool table would draw it: the host's
// shape codes give the outlines that the F codes of the table line name.
PlotTool nest_tool(int station, const nest::tool_def &t)
{
    PlotTool p;
    p.station = station;
    p.label = "shape " + std::to_string(t.shape) + " of the nest";
    // The form says which F code the shape matches, which words that code takes, and which entries
    // of dims hold A and B.
    machine::shape_form form = machine::shape_form_of(t.shape);
    bool has_b = form.words == machine::F_WORDS_A_B;
    // A shape that no F code describes keeps its label and station but is drawn as a marker.
    if (!machine::f_code_outline(form.f_code, has_b, &p.shape)) p.shape = PlotShape::none;
    double a = t.dims[form.a_dim], b = t.dims[form.b_dim];
    p.width = machine::outline_width(p.shape, a);
    p.height = machine::outline_height(p.shape, a, has_b, b);
    return p;
}

// The nest may be null; then the timing and the nest's tools are left at their defaults. The texts
// argument is how many findings keep their words.
PlotOptions picture_options(const std::string &file, const reader::limits &limits,
                            const std::vector<reader::finding> &findings, const nest::nest *nest, std::size_t texts)
{
    PlotOptions o;
    if (nest) {
        o.timing = nest->timing;
        if (nest->has_timing) o.timing_from = "the nest's machine.timing";
        // The first station record of a station number, as a T word finds it.
        std::map<int, bool> seen;
        for (const nest::station_def &st : nest->stations) {
            // A station is marked as seen only once a tool has been found for it, so a record
            // whose tool is missing or a laser does not keep a later record of the same station
            // from being used.
            if (seen[st.station]) continue;
            for (const nest::tool_def &t : nest->tools)
                if (t.tool == st.tool && !t.laser) {
                    seen[st.station] = true;
                    o.nest_tools.push_back(nest_tool(st.station, t));
                    break;
                }
        }
    }
    o.file = file;
    if (limits.has_sheet) o.sheet = PlotSize{limits.sheet[0], limits.sheet[1]};
    if (limits.has_table) o.table = PlotSize{limits.table[0], limits.table[1]};
    if (limits.has_clamps) o.clamps = limits.clamps;
    // The dead zone that the checks take: the job's, else the default one;
    // none for a zone of no size.
    if (!limits.has_clamp_zone)
        o.clamp_zone = PlotSize{machine::DEFAULT_CLAMP_ZONE_WIDTH, machine::DEFAULT_CLAMP_ZONE_DEPTH};
    else if (!machine::clamp_zone_off(limits.clamp_zone[0], limits.clamp_zone[1]))
        o.clamp_zone = PlotSize{limits.clamp_zone[0], limits.clamp_zone[1]};
    o.findings.reserve(findings.size());
    for (const reader::finding &f : findings) {
        PlotFinding p;
        p.line = f.at.line;
        // Without a place, x and y stay unset, and findings() looks for the first mark of the line
        // instead.
        if (f.has_place) {
            p.x = f.x;
            p.y = f.y;
        }
        // The size before the push is this finding's index: with texts at 2, findings 0 and 1 keep
        // their words and the rest have none. Every finding still goes in with its line, so that
        // lines can be marked and the count is right.
        if (o.findings.size() < texts) p.text = f.what;
        o.findings.push_back(p);
    }
    return o;
}

// Builds the scene once and renders it for each path that is not empty. The page is written first,
// so when the SVG then fails the page is already in place. On failure error names the path and the
// cause.
bool write_picture(const reader::program &program, std::string_view text, const PlotOptions &options,
                   const std::string &html_path, const std::string &svg_path, std::string &error, std::string *warning)
{
    PlotScene scene = scene_from_program(program, text, options);
    // Set before anything is written, and emptied when nothing was held back, so the caller's
    // string never keeps an older message.
    if (warning) *warning = scene.clipped > 0 ? clipped_text(scene) : std::string();
    auto write = [&](const std::string &path, const std::string &bytes) {
        std::string why;
        if (platform::replace_file(path, bytes, why)) return true;
        error = "cannot write " + path + ": " + why;
        return false;
    };
    if (!html_path.empty() && !write(html_path, render_html(scene))) return false;
    if (!svg_path.empty() && !write(svg_path, render_svg(scene))) return false;
    return true;
}

// Reads the text and draws it. A program that the reader refuses gives its error and no file is
// written.
bool plot_text(std::string_view text, const std::string &file_name, const reader::options &read_options,
               const PlotOptions &options, const std::string &html_path, const std::string &svg_path,
               std::string &error)
{
    reader::program program;
    reader::error why;
    if (!reader::read_program(text, program, why, read_options)) {
        error = reader::describe(file_name, why);
        return false;
    }
    // A copy, as the caller's options are const; the file's name is filled in only where none was
    // given, for use in the title.
    PlotOptions named = options;
    if (named.file.empty()) named.file = file_name;
    return write_picture(program, text, named, html_path, svg_path, error);
}

}   // namespace vendra::picture

namespace vendra::picture {

// Returns true when there is a clash, with the reason in error. To be of use it must be asked
// before any of the files is written.
bool picture_paths_clash(const std::string &html_path, const std::string &svg_path,
                         const std::vector<std::string> &others, std::string &error)
{
    // An empty name is no output and clashes with nothing, and neither does a second name of "-".
    // Equal names are settled by comparison; the platform is asked only about names that differ,
    // as two spellings can lead to one file.
    auto same = [](const std::string &a, const std::string &b) {
        return !a.empty() && !b.empty() && b != "-" && (a == b || platform::same_file(a, b));
    };
    if (same(html_path, svg_path)) {
        error = "--plot and --svg both name " + html_path;
        return true;
    }
    // An output that was not asked for is an empty path here, which same() passes over.
    for (const std::string &path : {html_path, svg_path})
        for (const std::string &other : others)
            if (same(path, other)) {
                error = "the picture " + path + " would overwrite " + other;
                return true;
            }
    return false;
}

// Draws from the program's text as the reader understands it, not from the nest, so the picture
// shows what the text says. The nest gives only the limits, the reader's options, the timing and
// the tools.
bool plot_posted(const std::string &program, const std::string &file_name, const nest::nest &nest,
                 const std::string &html_path, const std::string &svg_path, std::string &error, std::string *warning,
                 const std::string &sheet_path)
{
    reader::limits lim = readback::limits_of(nest);
    reader::options opt = readback::reader_options_of(nest);
    reader::collector kept;
    reader::checker checks(lim);
    // One reading feeds both: the collector keeps the program for drawing while the checker
    // gathers its findings.
    reader::tee both(kept, checks);
    reader::reader reader(both, opt);
    // Both calls are needed: finish() ends the reading and can still refuse a program whose text
    // was taken in full.
    if (!reader.feed(program) || !reader.finish()) {
        error = "the program just written reads back as refused: " + reader::describe(file_name, reader.failure());
        return false;
    }
    // The page tells only the first PAGE_WARNINGS findings, so the words of the others are dropped
    // when it is the only form; once an SVG is asked for, all of them are kept.
    PlotOptions options =
        picture_options(file_name, lim, checks.findings(), &nest, svg_path.empty() ? PAGE_WARNINGS : SIZE_MAX);
    if (!write_picture(kept.result, program, options, html_path, svg_path, error, warning)) return false;
    // Comes last and only when a path is given, so a failure here leaves the pictures already
    // written.
    return sheet_path.empty() ||
        write_setup_sheet(setup_sheet(kept.result, program, options, &nest), sheet_path, error);
}

}   // namespace vendra::picture
