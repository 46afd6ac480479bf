#include "readback/summary.h"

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

std::string size_text(const reader::tool_entry &t)
{
    switch (t.shape) {
    case reader::tool_shape::round: return "D" + number_text(t.a);
    case reader::tool_shape::square:
    case reader::tool_shape::rectangle:
    case reader::tool_shape::oblong: return number_text(t.width()) + " x " + number_text(t.height());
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

summary summarize(const reader::program &p)
{
    summary s;
    auto tool = [&](int station) -> tool_summary & {
        tool_summary &t = s.tools[station];
        t.station = station;
        t.entry = p.find_tool(station);
        return t;
    };
    for (const reader::tool_entry &t : p.tools)
        tool(t.station);
    for (const reader::hit &h : p.hits) {
        ++tool(h.station).hits;
        grow(s, h.sheet_x(), h.sheet_y());
    }
    for (const reader::path &q : p.paths) {
        tool_summary &t = tool(q.station);
        ++t.paths;
        t.nibbled += q.length;
    }
    for (const reader::move &m : p.moves) {
        ++s.moves;
        s.move_length += m.length;
    }
    for (const reader::event &e : p.events) {
        switch (e.kind) {
        case reader::event_kind::tool_change: ++s.tool_changes; break;
        case reader::event_kind::reposition: ++s.repositions; break;
        case reader::event_kind::program_stop: ++s.stops; break;
        case reader::event_kind::sheet_change: ++s.sheet_changes; break;
        default: break;
        }
    }
    return s;
}

std::string summary_text(const std::string &file, const reader::program &p, const summary &s)
{
    std::string t = file + ": " + std::to_string(p.blocks) + " blocks";
    if (p.head.has_program_number)
        t += ", program " + std::to_string(p.head.program_number);
    if (p.head.has_name)
        t += " \"" + p.head.name + "\"";
    t += p.unit == reader::units::inch ? ", inch" : ", mm";
    t += "\n";
    if (p.head.has_sheet) {
        const reader::sheet_line &sl = p.head.sheet;
        t += "sheet " + number_text(sl.size_x) + " x " + number_text(sl.size_y) + " x " +
             number_text(sl.thickness);
        if (!sl.clamps.empty()) {
            t += ", clamps";
            for (double c : sl.clamps)
                t += " " + number_text(c);
        }
        t += "\n";
    }
    t += "tool   shape      size            hits   nibbled mm\n";
    for (const auto &kv : s.tools) {
        const tool_summary &ts = kv.second;
        char line[160];
        std::string shape = ts.entry ? shape_name(ts.entry->shape) : "(not in table)";
        std::string size = ts.entry ? size_text(*ts.entry) : "-";
        std::snprintf(line, sizeof line, "T%-5d %-10s %-15s %6zu %12s\n", ts.station, shape.c_str(),
                      size.c_str(), ts.hits, number_text(ts.nibbled, 2).c_str());
        t += line;
    }
    t += "hits " + std::to_string(p.hits.size()) + ", nibbled paths " + std::to_string(p.paths.size()) +
         ", tool changes " + std::to_string(s.tool_changes) + "\n";
    t += "moves " + std::to_string(s.moves) + " (" + number_text(s.move_length, 2) + " mm), repositions " +
         std::to_string(s.repositions) + ", stops " + std::to_string(s.stops) + ", sheet changes " +
         std::to_string(s.sheet_changes) + ", subroutine calls " + std::to_string(p.calls.size()) + "\n";
    if (s.has_box)
        t += "hits within X " + number_text(s.box[0]) + " to " + number_text(s.box[2]) + ", Y " +
             number_text(s.box[1]) + " to " + number_text(s.box[3]) + "\n";
    return t;
}

nlohmann::ordered_json summary_json(const std::string &file, const reader::program &p, const summary &s,
                                    const std::vector<reader::finding> &warnings,
                                    const std::vector<difference> *differences)
{
    using json = nlohmann::ordered_json;
    json j;
    j["program"] = file;
    j["units"] = p.unit == reader::units::inch ? "inch" : "mm";
    j["blocks"] = p.blocks;
    j["lines"] = p.lines;
    j["program_number"] = p.head.has_program_number ? json(p.head.program_number) : json(nullptr);
    j["name"] = p.head.has_name ? json(p.head.name) : json(nullptr);
    j["long_name"] = p.head.has_long_name ? json(p.head.long_name) : json(nullptr);
    j["material"] = p.head.has_material ? json(p.head.material) : json(nullptr);
    if (p.head.has_sheet) {
        const reader::sheet_line &sl = p.head.sheet;
        j["sheet"] = {{"x", sl.size_x}, {"y", sl.size_y}, {"thickness", sl.thickness}, {"clamps", sl.clamps}};
    } else {
        j["sheet"] = nullptr;
    }
    json tools = json::array();
    for (const auto &kv : s.tools) {
        const tool_summary &ts = kv.second;
        json t;
        t["station"] = ts.station;
        t["in_table"] = ts.entry != nullptr;
        if (ts.entry) {
            const reader::tool_entry &e = *ts.entry;
            t["shape"] = shape_name(e.shape);
            t["f_code"] = e.f_code;
            t["a"] = e.has_a ? json(e.a) : json(nullptr);
            t["b"] = e.has_b ? json(e.b) : json(nullptr);
            t["width"] = e.width();
            t["height"] = e.height();
            t["s"] = e.s;
            t["k"] = e.k;
            t["g"] = e.has_g ? json(e.g) : json(nullptr);
            t["h"] = e.h;
        }
        t["hits"] = ts.hits;
        t["paths"] = ts.paths;
        t["nibbled_length"] = ts.nibbled;
        tools.push_back(t);
    }
    j["tools"] = tools;
    j["hits"] = p.hits.size();
    j["paths"] = p.paths.size();
    j["tool_changes"] = s.tool_changes;
    j["moves"] = {{"count", s.moves}, {"length", s.move_length}};
    j["repositions"] = s.repositions;
    j["stops"] = s.stops;
    j["sheet_changes"] = s.sheet_changes;
    j["subroutine_calls"] = p.calls.size();
    j["bounding_box"] = s.has_box ? json{{"x_min", s.box[0]}, {"y_min", s.box[1]}, {"x_max", s.box[2]}, {"y_max", s.box[3]}}
                                  : json(nullptr);
    json w = json::array();
    for (const reader::finding &f : warnings) {
        json o{{"check", reader::finding_name(f.kind)}, {"line", f.at.line}, {"block", f.at.block}, {"what", f.what}};
        if (f.has_place) {
            o["x"] = f.x;
            o["y"] = f.y;
        }
        if (!f.element.empty())
            o["element"] = f.element;
        w.push_back(o);
    }
    j["warnings"] = w;
    if (differences) {
        json d = json::array();
        for (const difference &x : *differences) {
            json o{{"path", x.where}, {"line", x.at.line}, {"block", x.at.block}, {"what", x.what}};
            if (x.explained_by)
                o["explained_by"] = {{"kind", x.explained_by->kind},
                                     {"path", x.explained_by->path},
                                     {"what", x.explained_by->what}};
            else
                o["explained_by"] = nullptr;
            d.push_back(o);
        }
        j["differences"] = d;
    }
    return j;
}

}
