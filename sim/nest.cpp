#include "sim/nest.h"

#include "sim/json_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace sim {

using json = nlohmann::ordered_json;

namespace {

const double LENGTH_LIMIT = 100000.0;
// Angles, feed rates and plain values have no range of their own; the same
// bound keeps every number that reaches a handler printable and sane.
const double NUMBER_LIMIT = 100000.0;
const long long COUNT_LIMIT = 10000;

struct op_info {
    const char *name;
    op kind;
    std::vector<std::string> keys;       // besides "op"
    std::vector<std::string> required;
};

const std::vector<op_info> &ops()
{
    static const std::vector<op_info> table = {
        {"hit", op::hit, {"x", "y", "tool", "index", "angle", "hit_off", "value3"}, {"x", "y", "tool"}},
        {"move", op::move, {"x", "y"}, {"x", "y"}},
        {"cut", op::cut,
         {"x", "y", "x2", "y2", "tool", "hits", "pitch", "index", "angle", "value3", "value1"},
         {"x", "y", "x2", "y2", "tool"}},
        {"nibble_line", op::nibble_line,
         {"x", "y", "x2", "y2", "tool", "s_value", "index", "angle"},
         {"x", "y", "x2", "y2", "tool"}},
        {"nibble_circle", op::nibble_circle,
         {"x", "y", "cx", "cy", "radius", "direction", "tool", "s_value", "index", "angle"},
         {"x", "y", "cx", "cy", "tool"}},
        {"nibble_arc", op::nibble_arc,
         {"x", "y", "x2", "y2", "cx", "cy", "radius", "direction", "tool", "s_value", "index",
          "angle"},
         {"x", "y", "x2", "y2", "cx", "cy", "tool"}},
        {"grid", op::grid,
         {"x", "y", "dir1", "dir2", "count1", "pitch1", "count2", "pitch2", "tool", "index",
          "angle"},
         {"x", "y", "tool"}},
        {"bolt_circle", op::bolt_circle,
         {"x", "y", "x2", "y2", "cx", "cy", "radius", "pitch_angle", "holes", "tool", "index",
          "angle", "value3", "value1"},
         {"x", "y", "x2", "y2", "cx", "cy", "tool"}},
        {"stop", op::stop, {}, {}},
        {"flip", op::flip, {}, {}},
        {"turn", op::turn, {}, {}},
        {"trap_door", op::trap_door, {}, {}},
        {"tab_break", op::tab_break, {}, {}},
        {"dwell", op::dwell, {}, {}},
        {"nc", op::nc, {"text"}, {"text"}},
        {"feedrate", op::feedrate, {"rate"}, {"rate"}},
        {"sheet_move", op::sheet_move, {"x", "y"}, {"x", "y"}},
        {"reposition", op::reposition, {"x", "y", "distance"}, {"x", "y", "distance"}},
        {"sub_call", op::sub_call, {"tool", "x", "y", "sub"}, {"tool", "x", "y", "sub"}},
        {"sub_repeat", op::sub_repeat,
         {"tool", "x", "y", "sub", "pitch_x", "pitch_y", "runs"},
         {"tool", "x", "y", "sub"}},
    };
    return table;
}

bool is_punching(op o)
{
    return o == op::hit || o == op::cut || o == op::nibble_line || o == op::nibble_circle ||
           o == op::nibble_arc || o == op::grid || o == op::bolt_circle;
}

struct double_field { const char *key; double element::*member; double limit; };
struct int_field { const char *key; int element::*member; long long lo, hi; };

const double_field double_fields[] = {
    {"x", &element::x, LENGTH_LIMIT},           {"y", &element::y, LENGTH_LIMIT},
    {"x2", &element::x2, LENGTH_LIMIT},         {"y2", &element::y2, LENGTH_LIMIT},
    {"cx", &element::cx, LENGTH_LIMIT},         {"cy", &element::cy, LENGTH_LIMIT},
    {"radius", &element::radius, LENGTH_LIMIT}, {"pitch", &element::pitch, LENGTH_LIMIT},
    {"pitch1", &element::pitch1, LENGTH_LIMIT}, {"pitch2", &element::pitch2, LENGTH_LIMIT},
    {"pitch_x", &element::pitch_x, LENGTH_LIMIT}, {"pitch_y", &element::pitch_y, LENGTH_LIMIT},
    {"distance", &element::distance, LENGTH_LIMIT},
    {"rate", &element::rate, NUMBER_LIMIT},     {"s_value", &element::s_value, NUMBER_LIMIT},
    {"angle", &element::angle, NUMBER_LIMIT},   {"dir1", &element::dir1, NUMBER_LIMIT},
    {"dir2", &element::dir2, NUMBER_LIMIT},
    {"pitch_angle", &element::pitch_angle, NUMBER_LIMIT},
};

const int_field int_fields[] = {
    {"tool", &element::tool, INT_MIN, INT_MAX},
    {"index", &element::index, INT_MIN, INT_MAX},
    {"direction", &element::direction, INT_MIN, INT_MAX},
    {"sub", &element::sub, INT_MIN, INT_MAX},
    {"value3", &element::value3, 0, 7},
    {"value1", &element::value1, 0, 1},
    {"hits", &element::hits, 0, COUNT_LIMIT},
    {"holes", &element::holes, 0, COUNT_LIMIT},
    {"runs", &element::runs, 0, COUNT_LIMIT},
    {"count1", &element::count1, 0, COUNT_LIMIT},
    {"count2", &element::count2, 0, COUNT_LIMIT},
};

// Thrown inside the reader only; read_nest turns it into a refusal.
struct refused {
    std::string path;
    bool located;
    std::size_t offset;
    std::string what;
};

// Plain digits where they stay short (100000, not 1e+05).
std::string number_text(double v)
{
    char text[64];
    std::chars_format form = std::fabs(v) < 1e15 && (v == 0 || std::fabs(v) >= 1e-6)
                                 ? std::chars_format::fixed
                                 : std::chars_format::general;
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v, form);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("?");
}

std::string limit_text(long long v)
{
    if (v == INT_MIN) return "-2147483648";
    if (v == INT_MAX) return "2147483647";
    return std::to_string(v);
}

std::string found(const json &v)
{
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "the integer " + v.dump();
    case json::value_t::number_float: return "the real number " + v.dump();
    case json::value_t::string: {
        std::string s = v.get<std::string>();
        if (s.size() > 24) {
            // Cut where a character begins: dump() throws on broken UTF-8.
            std::size_t cut = 24;
            while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80)
                --cut;
            s = s.substr(0, cut) + "...";
        }
        return "the string " + json(s).dump();
    }
    case json::value_t::array: return "a list";
    case json::value_t::object: return "an object";
    default: return "a value of another kind";
    }
}

std::size_t edit_distance(const std::string &a, const std::string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean "x"?)" for a near miss among the allowed names.
std::string suggestion(const std::string &given, const std::vector<std::string> &allowed)
{
    std::string best;
    std::size_t best_distance = 3;
    for (const std::string &a : allowed) {
        std::size_t d = edit_distance(given, a);
        if (d < best_distance) {
            best_distance = d;
            best = a;
        }
    }
    return best.empty() ? "" : " (did you mean \"" + best + "\"?)";
}

struct reader {
    const std::string &text;
    text_map map;

    [[noreturn]] void refuse(const std::string &path, const std::string &what)
    {
        auto it = map.value_at.find(path);
        if (it != map.value_at.end())
            throw refused{path, true, it->second, what};
        throw refused{path, false, 0, what};
    }

    [[noreturn]] void refuse_key(const std::string &path, const std::string &what)
    {
        auto it = map.key_at.find(path);
        if (it != map.key_at.end())
            throw refused{path, true, it->second, what};
        refuse(path, what);
    }

    // A missing key has no place of its own: point at its object.
    [[noreturn]] void refuse_missing(const std::string &object_path, const std::string &key,
                                     const std::string &what)
    {
        std::string path = member_path(object_path, key);
        auto it = map.value_at.find(object_path);
        if (it != map.value_at.end())
            throw refused{path, true, it->second, what};
        throw refused{path, false, 0, what};
    }

    void check_object(const json &v, const std::string &path, const std::vector<std::string> &allowed)
    {
        if (!v.is_object())
            refuse(path, "expected an object, found " + found(v));
        for (auto it = v.begin(); it != v.end(); ++it)
            if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
                refuse_key(member_path(path, it.key()), "unknown key" + suggestion(it.key(), allowed));
    }

    const json &list(const json &v, const std::string &path)
    {
        if (!v.is_array())
            refuse(path, "expected a list, found " + found(v));
        return v;
    }

    double number(const json &v, const std::string &path, double lo, double hi)
    {
        if (!v.is_number())
            refuse(path, "expected a number, found " + found(v));
        double d = v.get<double>();
        if (!std::isfinite(d) || d < lo || d > hi)
            refuse(path, number_text(d) + " is out of range (" + number_text(lo) + " to " +
                             number_text(hi) + ")");
        return d;
    }

    int integer(const json &v, const std::string &path, long long lo, long long hi)
    {
        if (v.is_number_float())
            refuse(path, "expected an integer, found " + found(v));
        if (!v.is_number_integer())
            refuse(path, "expected an integer, found " + found(v));
        bool in_range;
        if (v.is_number_unsigned()) {
            std::uint64_t u = v.get<std::uint64_t>();
            in_range = hi >= 0 && u <= static_cast<std::uint64_t>(hi) &&
                       (lo <= 0 || u >= static_cast<std::uint64_t>(lo));
        } else {
            std::int64_t s = v.get<std::int64_t>();
            in_range = s >= lo && s <= hi;
        }
        if (!in_range)
            refuse(path, v.dump() + " is out of range (" + limit_text(lo) + " to " +
                             limit_text(hi) + ")");
        return static_cast<int>(v.get<std::int64_t>());
    }

    bool boolean(const json &v, const std::string &path)
    {
        if (!v.is_boolean())
            refuse(path, "expected true or false, found " + found(v));
        return v.get<bool>();
    }

    // Texts are bytes; a NUL would cut them short in the host's records.
    std::string string(const json &v, const std::string &path, std::size_t max_bytes,
                       bool single_line)
    {
        if (!v.is_string())
            refuse(path, "expected a text, found " + found(v));
        std::string s = v.get<std::string>();
        if (s.size() > max_bytes)
            refuse(path, "text of " + std::to_string(s.size()) + " bytes, at most " +
                             std::to_string(max_bytes));
        if (s.find('\0') != std::string::npos)
            refuse(path, "text holds a NUL character");
        if (single_line && s.find_first_of("\r\n") != std::string::npos)
            refuse(path, "text holds a line break (CR or LF)");
        return s;
    }

    void pair(const json &v, const std::string &path, double out[2])
    {
        if (!v.is_array())
            refuse(path, "expected a pair [x, y], found " + found(v));
        if (v.size() != 2)
            refuse(path, "expected exactly two numbers, found " + std::to_string(v.size()) +
                             (v.size() == 1 ? " value" : " values"));
        out[0] = number(v[0], item_path(path, 0), -LENGTH_LIMIT, LENGTH_LIMIT);
        out[1] = number(v[1], item_path(path, 1), -LENGTH_LIMIT, LENGTH_LIMIT);
    }

    // ---- sections ----

    void machine(const json &v, nest &n)
    {
        const std::string p = "machine";
        check_object(v, p, {"variant", "units", "block_step", "max_blocks", "program_number",
                            "write_program_number", "clamp_check", "rewind", "table_size",
                            "load_position_y", "initial_feedrate", "sim_draw_type", "clamp_zone"});
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string &k = it.key();
            const json &x = it.value();
            std::string at = member_path(p, k);
            if (k == "variant") n.variant = integer(x, at, INT_MIN, INT_MAX);
            else if (k == "units") {
                std::string u = string(x, at, 16, true);
                if (u == "mm") n.units = 0;
                else if (u == "inch") n.units = 1;
                else refuse(at, "expected \"mm\" or \"inch\", found " + found(x));
            }
            else if (k == "block_step") n.block_step = integer(x, at, 1, 1000);
            else if (k == "max_blocks") n.max_blocks = integer(x, at, 1, INT_MAX);
            else if (k == "program_number") n.program_number = integer(x, at, 0, INT_MAX);
            else if (k == "write_program_number") n.write_program_number = boolean(x, at);
            else if (k == "clamp_check") n.clamp_check = boolean(x, at);
            else if (k == "rewind") n.rewind = boolean(x, at);
            else if (k == "table_size") pair(x, at, n.table_size);
            else if (k == "load_position_y") n.load_position_y = number(x, at, -LENGTH_LIMIT, LENGTH_LIMIT);
            else if (k == "initial_feedrate") n.initial_feedrate = number(x, at, -NUMBER_LIMIT, NUMBER_LIMIT);
            else if (k == "sim_draw_type") n.sim_draw_type = integer(x, at, INT_MIN, INT_MAX);
            else if (k == "clamp_zone") {
                pair(x, at, n.clamp_zone);
                for (int i = 0; i < 2; ++i)
                    if (n.clamp_zone[i] < 0)
                        refuse(item_path(at, i), "a clamp zone of " + found(x[i]) + ", below 0");
                n.has_clamp_zone = true;
            }
        }
        if (v.find("write_program_number") == v.end())
            n.write_program_number = v.find("program_number") != v.end();
    }

    void sheet(const json &v, nest &n)
    {
        const std::string p = "sheet";
        check_object(v, p, {"name", "material", "size", "thickness", "clamps"});
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string &k = it.key();
            const json &x = it.value();
            std::string at = member_path(p, k);
            if (k == "name") n.name = string(x, at, TEXT_SIZE - 1, false);
            else if (k == "material") n.material = string(x, at, TEXT_SIZE - 1, false);
            else if (k == "size") pair(x, at, n.size);
            else if (k == "thickness") n.thickness = number(x, at, -LENGTH_LIMIT, LENGTH_LIMIT);
            else if (k == "clamps") {
                list(x, at);
                if (x.size() > MAX_CLAMPS)
                    refuse(at, std::to_string(x.size()) + " clamps, at most 26 (one letter each)");
                for (std::size_t i = 0; i < x.size(); ++i)
                    n.clamps.push_back(number(x[i], item_path(at, i), -LENGTH_LIMIT, LENGTH_LIMIT));
            }
        }
    }

    void tools(const json &v, nest &n)
    {
        const std::string p = "tools";
        list(v, p);
        std::map<int, std::size_t> seen;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const json &t = v[i];
            std::string tp = item_path(p, i);
            check_object(t, tp, {"tool", "shape", "dims", "ref", "g_value", "special_ref", "laser"});
            tool_def d;
            for (auto it = t.begin(); it != t.end(); ++it) {
                const std::string &k = it.key();
                const json &x = it.value();
                std::string at = member_path(tp, k);
                if (k == "tool") d.tool = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "shape") d.shape = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "dims") pair(x, at, d.dims);
                else if (k == "ref") d.ref = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "g_value") {
                    d.g_value = number(x, at, -NUMBER_LIMIT, NUMBER_LIMIT);
                    d.has_g_value = true;
                }
                else if (k == "special_ref") d.special_ref = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "laser") d.laser = boolean(x, at);
            }
            auto first = seen.emplace(d.tool, i);
            if (!first.second)
                refuse(member_path(tp, "tool"), "tool " + std::to_string(d.tool) +
                                                    " is listed twice (first at " +
                                                    item_path(p, first.first->second) + ")");
            n.tools.push_back(d);
        }
    }

    void stations(const json &v, nest &n)
    {
        const std::string p = "stations";
        list(v, p);
        if (v.size() > MAX_STATIONS)
            refuse(p, std::to_string(v.size()) + " stations, at most " + std::to_string(MAX_STATIONS));
        for (std::size_t i = 0; i < v.size(); ++i) {
            const json &s = v[i];
            std::string sp = item_path(p, i);
            check_object(s, sp, {"tool", "station", "h_length", "descriptor"});
            station_def d;
            for (auto it = s.begin(); it != s.end(); ++it) {
                const std::string &k = it.key();
                const json &x = it.value();
                std::string at = member_path(sp, k);
                if (k == "tool") d.tool = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "station") d.station = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "h_length") d.h_length = number(x, at, -LENGTH_LIMIT, LENGTH_LIMIT);
                else if (k == "descriptor") d.descriptor = string(x, at, DESCRIPTOR_BYTES, false);
            }
            n.stations.push_back(d);
        }
    }

    void turret(const json &v, nest &n)
    {
        const std::string p = "turret";
        list(v, p);
        if (v.size() > MAX_TURRET)
            refuse(p, std::to_string(v.size()) + " turret records, at most " + std::to_string(MAX_TURRET));
        for (std::size_t i = 0; i < v.size(); ++i) {
            const json &s = v[i];
            std::string sp = item_path(p, i);
            check_object(s, sp, {"station", "s", "k2"});
            turret_def d;
            for (auto it = s.begin(); it != s.end(); ++it) {
                const std::string &k = it.key();
                const json &x = it.value();
                std::string at = member_path(sp, k);
                if (k == "station") d.station = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "s") d.s = integer(x, at, INT_MIN, INT_MAX);
                else if (k == "k2") d.k2 = boolean(x, at);
            }
            n.turret.push_back(d);
        }
    }

    void messages(const json &v, nest &n)
    {
        const std::string p = "messages";
        check_object(v, p, {"836", "837", "1338"});
        for (auto it = v.begin(); it != v.end(); ++it)
            n.messages[std::stoi(it.key())] =
                string(it.value(), member_path(p, it.key()), std::numeric_limits<std::size_t>::max(), false);
    }

    element read_element(const json &v, const std::string &path)
    {
        if (!v.is_object())
            refuse(path, "expected an element object, found " + found(v));
        auto op_it = v.find("op");
        if (op_it == v.end())
            refuse_missing(path, "op", "missing (every element names its op)");
        std::string op_path = member_path(path, "op");
        if (!op_it->is_string())
            refuse(op_path, "expected an op name, found " + found(*op_it));
        std::string name = op_it->get<std::string>();
        const op_info *info = nullptr;
        for (const op_info &o : ops())
            if (name == o.name)
                info = &o;
        if (!info) {
            std::vector<std::string> names;
            for (const op_info &o : ops())
                names.push_back(o.name);
            refuse(op_path, "unknown op " + json(name).dump() + suggestion(name, names));
        }
        std::vector<std::string> allowed = info->keys;
        allowed.push_back("op");
        check_object(v, path, allowed);

        element e;
        e.kind = info->kind;
        e.path = path;
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string &k = it.key();
            const json &x = it.value();
            std::string at = member_path(path, k);
            if (k == "op")
                continue;
            bool done = false;
            for (const double_field &f : double_fields)
                if (k == f.key) {
                    e.*f.member = number(x, at, -f.limit, f.limit);
                    done = true;
                }
            for (const int_field &f : int_fields)
                if (k == f.key) {
                    e.*f.member = integer(x, at, f.lo, f.hi);
                    done = true;
                }
            if (k == "hit_off") {
                e.hit_off = boolean(x, at);
                done = true;
            }
            if (k == "text") {
                e.text = string(x, at, NC_TEXT_BYTES, true);
                done = true;
            }
            if (!done)
                refuse_key(at, "unknown key");
        }
        for (const std::string &r : info->required)
            if (v.find(r) == v.end())
                refuse_missing(path, r, "missing (required for op \"" + name + "\")");
        return e;
    }

    std::vector<element> body(const json &v, const std::string &path)
    {
        list(v, path);
        std::vector<element> out;
        for (std::size_t i = 0; i < v.size(); ++i)
            out.push_back(read_element(v[i], item_path(path, i)));
        return out;
    }

    void subroutines(const json &v, nest &n)
    {
        const std::string p = "subroutines";
        list(v, p);
        std::map<int, std::size_t> seen;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const json &s = v[i];
            std::string sp = item_path(p, i);
            check_object(s, sp, {"id", "body"});
            subroutine sub;
            for (auto it = s.begin(); it != s.end(); ++it) {
                std::string at = member_path(sp, it.key());
                if (it.key() == "id") sub.id = integer(it.value(), at, INT_MIN, INT_MAX);
                else if (it.key() == "body") sub.body = body(it.value(), at);
            }
            auto first = seen.emplace(sub.id, i);
            if (!first.second)
                refuse(member_path(sp, "id"), "subroutine id " + std::to_string(sub.id) +
                                                  " is listed twice (first at " +
                                                  item_path(p, first.first->second) + ")");
            n.subroutines.push_back(std::move(sub));
        }
    }

    // Tools and subroutines named by elements, once every section is read.
    void check_references(const nest &n, const std::vector<element> &elements)
    {
        for (const element &e : elements) {
            bool has_tool = is_punching(e.kind) || e.kind == op::sub_call || e.kind == op::sub_repeat;
            if (has_tool) {
                std::string at = member_path(e.path, "tool");
                const tool_def *t = n.find_tool(e.tool);
                if (!t)
                    refuse(at, "tool " + std::to_string(e.tool) + " is not in tools");
                if (is_punching(e.kind)) {
                    if (t->laser)
                        refuse(at, "tool " + std::to_string(e.tool) + " is a laser tool; " +
                                       op_name(e.kind) + " needs a punching tool");
                    bool held = false;
                    for (const station_def &s : n.stations)
                        held = held || s.tool == e.tool;
                    if (!held)
                        refuse(at, "no station holds tool " + std::to_string(e.tool));
                }
            }
            if (e.kind == op::sub_call || e.kind == op::sub_repeat) {
                bool known = false;
                for (const subroutine &s : n.subroutines)
                    known = known || s.id == e.sub;
                if (!known)
                    refuse(member_path(e.path, "sub"),
                           "no subroutine with id " + std::to_string(e.sub));
            }
        }
    }

    void top(const json &v, nest &n)
    {
        check_object(v, "", {"machine", "sheet", "tools", "stations", "turret", "messages",
                             "body", "subroutines"});
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string &k = it.key();
            const json &x = it.value();
            if (k == "machine") machine(x, n);
            else if (k == "sheet") sheet(x, n);
            else if (k == "tools") tools(x, n);
            else if (k == "stations") stations(x, n);
            else if (k == "turret") turret(x, n);
            else if (k == "messages") messages(x, n);
            else if (k == "body") n.body = body(x, "body");
            else if (k == "subroutines") subroutines(x, n);
        }
        if (v.find("body") == v.end())
            refuse_missing("", "body", "missing (a nest needs a body, even an empty one)");
        check_references(n, n.body);
        for (const subroutine &s : n.subroutines)
            check_references(n, s.body);
    }
};

// The parser's own words, without its exception prefix and position.
std::string parser_words(const char *what)
{
    std::string s = what;
    std::size_t column = s.find(", column ");
    if (column != std::string::npos) {
        std::size_t colon = s.find(": ", column);
        if (colon != std::string::npos)
            return s.substr(colon + 2);
    }
    std::size_t bracket = s.find("] ");
    return bracket == std::string::npos ? s : s.substr(bracket + 2);
}

}

const char *op_name(op o)
{
    for (const op_info &i : ops())
        if (i.kind == o)
            return i.name;
    return "?";
}

const tool_def *nest::find_tool(int number) const
{
    for (const tool_def &t : tools)
        if (t.tool == number)
            return &t;
    return nullptr;
}

bool read_nest(const std::string &text, nest &out, refusal &why)
{
    why = refusal();
    json document;
    try {
        document = json::parse(text);
    } catch (const json::parse_error &e) {
        std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        line_column(text, offset, why.line, why.column);
        why.what = "broken JSON: " + parser_words(e.what());
        return false;
    } catch (const json::exception &e) {
        // A number too large for a double: find its token for the place.
        std::string words = parser_words(e.what());
        text_map map;
        std::size_t quote = words.find('\'');
        std::size_t end = words.rfind('\'');
        if (quote != std::string::npos && end > quote) {
            map.find_number = words.substr(quote + 1, end - quote - 1);
            map_text(text, map);
            if (map.number_found)
                line_column(text, map.number_at, why.line, why.column);
        }
        why.what = "broken JSON: " + words;
        return false;
    }

    reader r{text, {}};
    map_text(text, r.map);
    try {
        if (r.map.has_duplicate)
            throw refused{r.map.duplicate_path, true, r.map.duplicate_at, "key given twice"};
        out = nest();
        r.top(document, out);
    } catch (const refused &e) {
        why.path = e.path;
        why.what = e.what;
        if (e.located)
            line_column(text, e.offset, why.line, why.column);
        return false;
    }
    return true;
}

std::string describe(const std::string &file, const refusal &why)
{
    std::string s = file;
    if (why.line > 0)
        s += ":" + std::to_string(why.line) + ":" + std::to_string(why.column);
    s += ": ";
    if (!why.path.empty())
        s += why.path + ": ";
    return s + why.what;
}

}
