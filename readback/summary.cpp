#include "readback/summary.h"

#include "machine/units.h"
#include "readback/json_text.h"
#include "readback/lengths.h"

#include <algorithm>

namespace vendra::readback {

namespace {

using reader::number_text;

const char *shape_name(reader::tool_shape s)
{
    switch (s) {
    case reader::tool_shape::round: return "round";
    case reader::tool_shape::square: return "square";
    case reader::tool_shape::rectangle: return "rectangle";
    case reader::tool_shape::oblong: return "oblong";
    case reader::tool_shape::special: return "special";
    case reader::tool_shape::none: return "none";
    }
    return "none";
}

std::string size_text(const reader::tool_entry &t, const lengths &l)
{
    switch (t.shape) {
    case reader::tool_shape::round: return "D" + l.text(t.a);
    case reader::tool_shape::square:
    case reader::tool_shape::rectangle:
    case reader::tool_shape::oblong: return l.text(t.width()) + " x " + l.text(t.height());
    case reader::tool_shape::special: return "ref " + number_text(t.a);
    case reader::tool_shape::none: break;
    }
    return "-";
}

void grow(summary &s, double x, double y)
{
    if (!s.has_box) {
        s.has_box = true;
        s.box[0] = s.box[2] = x;
        s.box[1] = s.box[3] = y;
        return;
    }
    s.box[0] = std::min(s.box[0], x);
    s.box[1] = std::min(s.box[1], y);
    s.box[2] = std::max(s.box[2], x);
    s.box[3] = std::max(s.box[3], y);
}

}

namespace {

void count_hit(summary &s, const reader::hit &h)
{
    tool_summary &t = s.tools[h.station];
    t.station = h.station;
    ++t.hits;
    ++s.hits;
    grow(s, h.sheet_x(), h.sheet_y());
}

void count_path(summary &s, const reader::path &q)
{
    tool_summary &t = s.tools[q.station];
    t.station = q.station;
    ++t.paths;
    t.nibbled += q.length;
    ++s.paths;
}

void count_move(summary &s, const reader::move &m)
{
    ++s.moves;
    s.move_length += m.length;
}

void count_event(summary &s, const reader::event &e)
{
    switch (e.kind) {
    case reader::event_kind::tool_change: ++s.tool_changes; break;
    case reader::event_kind::reposition: ++s.repositions; break;
    case reader::event_kind::program_stop: ++s.stops; break;
    case reader::event_kind::sheet_change: ++s.sheet_changes; break;
    default: break;
    }
}

// Every station of the tool table listed, each with its table line.
void name_tools(summary &s, const reader::program &p)
{
    for (const reader::tool_entry &t : p.tools)
        s.tools[t.station].station = t.station;
    for (auto &kv : s.tools)
        kv.second.entry = p.find_tool(kv.first);
}

}

summary summarize(const reader::program &p)
{
    summary s;
    for (const reader::hit &h : p.hits)
        count_hit(s, h);
    for (const reader::path &q : p.paths)
        count_path(s, q);
    for (const reader::move &m : p.moves)
        count_move(s, m);
    for (const reader::event &e : p.events)
        count_event(s, e);
    name_tools(s, p);
    return s;
}

void summary_sink::on_hit(const reader::hit &h) { count_hit(s_, h); }
void summary_sink::on_path(const reader::path &p) { count_path(s_, p); }
void summary_sink::on_move(const reader::move &m) { count_move(s_, m); }
void summary_sink::on_event(const reader::event &e) { count_event(s_, e); }

summary summary_sink::result_summary() const
{
    summary s = s_;
    name_tools(s, result);
    return s;
}

std::string summary_text(const std::string &file, const reader::program &p, const summary &s)
{
    const lengths l(p);
    std::string t = file + ": " + std::to_string(p.blocks) + " blocks";
    if (p.head.has_program_number) t += ", program " + std::to_string(p.head.program_number);
    if (p.head.has_name) t += " \"" + p.head.name + "\"";
    t += std::string(", ") + l.unit() + "\n";
    if (p.head.has_sheet) {
        const reader::sheet_line &sl = p.head.sheet;
        t += "sheet " + l.text(sl.size_x) + " x " + l.text(sl.size_y) + " x " + l.text(sl.thickness);
        if (!sl.clamps.empty()) {
            t += ", clamps";
            for (double c : sl.clamps)
                t += " " + l.text(c);
        }
        t += "\n";
    }
    t += std::string("tool   shape      size            hits   nibbled ") + l.unit() + "\n";
    for (const auto &kv : s.tools) {
        const tool_summary &ts = kv.second;
        char line[160];
        std::string shape = ts.entry ? shape_name(ts.entry->shape) : "(not in table)";
        std::string size = ts.entry ? size_text(*ts.entry, l) : "-";
        std::snprintf(line, sizeof line, "T%-5d %-10s %-15s %6zu %12s\n", ts.station, shape.c_str(), size.c_str(),
                      ts.hits, l.text(ts.nibbled, 2).c_str());
        t += line;
    }
    t += "hits " + std::to_string(s.hits) + ", nibbled paths " + std::to_string(s.paths) + ", tool changes " +
        std::to_string(s.tool_changes) + "\n";
    t += "moves " + std::to_string(s.moves) + " (" + l.text(s.move_length, 2) + " " + l.unit() + "), repositions " +
        std::to_string(s.repositions) + ", stops " + std::to_string(s.stops) + ", sheet changes " +
        std::to_string(s.sheet_changes) + ", subroutine calls " + std::to_string(p.calls.size()) + "\n";
    if (s.has_box)
        t += "hits within X " + l.text(s.box[0]) + " to " + l.text(s.box[2]) + ", Y " + l.text(s.box[1]) + " to " +
            l.text(s.box[3]) + "\n";
    return t;
}

namespace {

void text_or_null(json_text &j, bool has, const std::string &text)
{
    if (has) j.string(text);
    else j.null();
}

void number_or_null(json_text &j, bool has, double v)
{
    if (has) j.number(v);
    else j.null();
}

void length_or_null(json_text &j, const lengths &l, bool has, double mm)
{
    if (has) l.json(j, mm);
    else j.null();
}

void count(json_text &j, const char *key, std::size_t n) { j.key(key).integer(static_cast<long long>(n)); }

// The header's lines: number, names, material and sheet.
void head_json(json_text &j, const lengths &l, const reader::header &head)
{
    j.key("program_number");
    if (head.has_program_number) j.integer(head.program_number);
    else j.null();
    j.key("name");
    text_or_null(j, head.has_name, head.name);
    j.key("long_name");
    text_or_null(j, head.has_long_name, head.long_name);
    j.key("material");
    text_or_null(j, head.has_material, head.material);
    j.key("sheet");
    if (!head.has_sheet) {
        j.null();
        return;
    }
    const reader::sheet_line &sl = head.sheet;
    j.begin_object();
    l.json(j, "x", sl.size_x);
    l.json(j, "y", sl.size_y);
    l.json(j, "thickness", sl.thickness);
    j.key("clamps").begin_array();
    for (double c : sl.clamps)
        l.json(j, c);
    j.end_array();
    j.end_object();
}

// Each station used or listed: its table line and what it makes.
void tools_json(json_text &j, const lengths &l, const summary &s)
{
    j.key("tools").begin_array();
    for (const auto &kv : s.tools) {
        const tool_summary &ts = kv.second;
        j.begin_object();
        j.key("station").integer(ts.station);
        j.key("in_table").boolean(ts.entry != nullptr);
        if (ts.entry) {
            const reader::tool_entry &e = *ts.entry;
            j.key("shape").string(shape_name(e.shape));
            j.key("f_code").integer(e.f_code);
            // F19's A is the special tool's number, no length.
            j.key("a");
            if (e.f_code == machine::F_SPECIAL) number_or_null(j, e.has_a, e.a);
            else length_or_null(j, l, e.has_a, e.a);
            j.key("b");
            length_or_null(j, l, e.has_b, e.b);
            l.json(j, "width", e.width());
            l.json(j, "height", e.height());
            j.key("s").integer(e.s);
            j.key("k").integer(e.k);
            j.key("g");
            number_or_null(j, e.has_g, e.g);
            l.json(j, "h", e.h);
        }
        count(j, "hits", ts.hits);
        count(j, "paths", ts.paths);
        l.json(j, "nibbled_length", ts.nibbled);
        j.end_object();
    }
    j.end_array();
}

// The program's counts and the box around its hits.
void counts_json(json_text &j, const lengths &l, const reader::program &p, const summary &s)
{
    count(j, "hits", p.hits.size());
    count(j, "paths", p.paths.size());
    count(j, "tool_changes", s.tool_changes);
    j.key("moves").begin_object();
    count(j, "count", s.moves);
    l.json(j, "length", s.move_length);
    j.end_object();
    count(j, "repositions", s.repositions);
    count(j, "stops", s.stops);
    count(j, "sheet_changes", s.sheet_changes);
    count(j, "subroutine_calls", p.calls.size());
    j.key("bounding_box");
    if (!s.has_box) {
        j.null();
        return;
    }
    j.begin_object();
    l.json(j, "x_min", s.box[0]);
    l.json(j, "y_min", s.box[1]);
    l.json(j, "x_max", s.box[2]);
    l.json(j, "y_max", s.box[3]);
    j.end_object();
}

void warnings_json(json_text &j, const lengths &l, const std::vector<reader::finding> &warnings)
{
    j.key("warnings").begin_array();
    for (const reader::finding &f : warnings) {
        j.begin_object();
        j.key("check").string(reader::finding_name(f.kind));
        j.key("line").integer(f.at.line);
        j.key("block").integer(f.at.block);
        j.key("what").string(f.what);
        if (f.has_place) {
            l.json(j, "x", f.x);
            l.json(j, "y", f.y);
        }
        if (!f.element.empty()) j.key("element").string(f.element);
        j.end_object();
    }
    j.end_array();
}

void differences_json(json_text &j, const std::vector<difference> &differences)
{
    j.key("differences").begin_array();
    for (const difference &x : differences) {
        j.begin_object();
        j.key("path").string(x.where);
        j.key("line").integer(x.at.line);
        j.key("block").integer(x.at.block);
        j.key("what").string(x.what);
        j.key("note").boolean(x.note);
        j.key("explained_by");
        if (x.explained_by) {
            j.begin_object();
            j.key("kind").string(x.explained_by->kind);
            j.key("path").string(x.explained_by->path);
            j.key("what").string(x.explained_by->what);
            j.end_object();
        } else {
            j.null();
        }
        j.end_object();
    }
    j.end_array();
}

}

std::string summary_json(const std::string &file, const reader::program &p, const summary &s,
                         const std::vector<reader::finding> &warnings, const std::vector<difference> *differences,
                         const std::function<void(json_text &)> &more)
{
    json_text j(2);
    const lengths l(p);
    j.begin_object();
    j.key("program").string(file);
    j.key("units").string(l.unit());
    j.key("length_unit").string(l.unit());
    count(j, "blocks", p.blocks);
    count(j, "lines", p.lines);
    head_json(j, l, p.head);
    tools_json(j, l, s);
    counts_json(j, l, p, s);
    warnings_json(j, l, warnings);
    if (differences) differences_json(j, *differences);
    if (more) more(j);
    j.end_object();
    return j.text();
}
}
