#include "readback/job.h"

#include "machine/header.h"
#include "machine/limits.h"
#include "machine/nibbling.h"
#include "machine/shapes.h"
#include "machine/units.h"
#include "machine/variants.h"
#include "nest/checks.h"
#include "nest/functions.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace vendra::readback {

namespace {

using machine::DEG_TO_RAD;
using machine::RAD_TO_DEG;

bool is_laser(const nest::nest &n, int tool)
{
    const nest::tool_def *t = n.find_tool(tool);
    return t && t->laser;
}

// The station that the host's tool_to_turret_station gives: the first
// station record holding the tool, 0 without one.
int station_of(const nest::nest &n, int tool)
{
    const nest::station_def *s = n.first_station(tool);
    return s ? s->station : 0;
}

double ccw_sweep(double from, double to)   // degrees, in (0, 360]
{
    double d = machine::ccw_turn(from, to);
    return machine::is_whole_turn(d) ? 360.0 : d;
}

// The element of a warning's path as its key: "body[3].direction" is about
// body[3], "subroutines[1].body[0]" about the second subroutine's first.
bool element_of(const std::string &path, std::uint64_t &key)
{
    const char *at = path.c_str();
    char *end = nullptr;
    std::uint64_t list = 0;
    const char sub[] = "subroutines[";
    if (path.compare(0, sizeof sub - 1, sub) == 0) {
        list = std::strtoull(at + sizeof sub - 1, &end, 10) + 1;
        if (end == at + sizeof sub - 1 || std::string(end).compare(0, 7, "].body[") != 0) return false;
        at = end + 7;
    } else if (path.compare(0, 5, "body[") == 0) {
        at += 5;
    } else {
        return false;
    }
    std::uint64_t place = std::strtoull(at, &end, 10);
    if (end == at || *end != ']') return false;
    key = list << 32 | place;
    return true;
}

const char AS_MAIN[] = " (run as part of the main program)";

}

std::string element_path(std::uint64_t key)
{
    std::uint64_t list = key >> 32, place = key & 0xffffffffu;
    std::string where = list == 0 ? "body[" : "subroutines[" + std::to_string(list - 1) + "].body[";
    return where + std::to_string(place) + "]";
}

std::string job::where(const job_source &s) const
{
    std::string text = element_path(s.element);
    std::uint32_t r = s.run;
    if (r != NO_INDEX && runs[r].number == 0) {
        text += AS_MAIN;
        r = runs[r].around;
    }
    for (bool first = true; r != NO_INDEX; r = runs[r].around, first = false) {
        const call_run &c = runs[r];
        text += (first ? " in " : ", ") + element_path(c.call) + (c.as_main ? AS_MAIN : "") + " (run " +
            std::to_string(c.number) + ")";
    }
    return text;
}

std::string job::step_path(std::uint32_t step) const
{
    if (step < body_size) return "body[" + std::to_string(step) + "]";
    return main_run_steps.at(step - body_size);
}

double written(double value, int decimals)
{
    if (!std::isfinite(value)) return value;
    char text[400];
    machine::number_text(text, sizeof text, value, decimals);
    return std::strtod(text, nullptr);
}

machine::tool_options station_options(const nest::nest &n, int station) { return nest::station_options(n, station); }

std::vector<explanation> dialect_explanations(const nest::nest &n)
{
    std::vector<explanation> out;
    for (const nest::warning &w : nest::dialect_warnings(n))
        out.push_back({nest::warning_name(w.kind), w.path, w.what});
    return out;
}

namespace {

struct expander {
    expander(const nest::nest &nest, look_table &l, job &j, std::size_t m) : n(nest), looks(l), out(j), most(m) {}
    const nest::nest &n;
    look_table &looks;
    job &out;
    std::size_t most;
    std::string why;
    // Set: each hit and path is handed to it as it is placed, and neither
    // they nor their sources are kept.
    const each_punch *each = nullptr;
    bool special = false;   // the variant with special functions
    bool as_main = false;   // the subroutines' text read as the main program's
    bool inch = false;

    // What each station asks for, read once.
    nest::station_asks stations{n};
    nest::element_keys keys{n};
    // What is in place on the press, for the elements whose station has no
    // T word of its own (the station-number warning).
    int in_place_station = 0;
    // The special functions as the program's text switches them, by element
    // (nest/functions.h), and those on the press as it runs the job, those
    // blocks applied where they run.
    std::unique_ptr<nest::text_switches> switches;
    machine::function_set press_functions = machine::no_functions();
    std::uint32_t frame = 0;
    // The warnings that predict what an element or station does, as their
    // places in out.explanations.
    std::unordered_map<std::uint64_t, std::uint32_t> by_element;
    std::unordered_map<std::size_t, std::uint32_t> by_station_record;
    std::unordered_map<std::uint64_t, std::uint32_t> function_warnings;

    double length(double mm) const
    {
        return inch ? written(mm * machine::MM_TO_INCH, machine::INCH_DECIMALS) * machine::MM_PER_INCH
                    : written(mm, machine::MM_DECIMALS);
    }
    static double plain(double v) { return written(v, machine::PLAIN_DECIMALS); }
    float half_unit() const { return static_cast<float>(machine::length_half_unit_mm(inch ? 1 : 0)); }

    const nest::station_ask &station(int s) { return stations.of(s); }

    static reader::function_state as_reader(const machine::function_set &f)
    {
        static_assert(reader::SPECIAL_COUNT == machine::FUNCTION_COUNT, "one list of special functions");
        reader::function_state r;
        r.on = f.on;
        for (int i = 0; i < machine::FUNCTION_COUNT; ++i) {
            r.code[i] = f.code[i];
            for (int k = 0; k < 3; ++k)
                r.values[i][k] = f.values[i][k];
        }
        r.qu_started = f.qu_started;
        r.qu_start_i = f.qu_start_i;
        return r;
    }

    void write_program() { switches = std::make_unique<nest::text_switches>(n, stations, keys); }

    void apply_switches(const nest::element &e) { switches->apply(e, press_functions); }

    // The functions a hit or path is made with where the program's text
    // does not switch them as its station asks: the text switches them in
    // its own order, a subroutine runs with those its call has on and leaves
    // its own on after it.
    std::uint32_t functions_warning(const nest::element &e, const machine::function_set &wanted,
                                    const machine::function_set &got)
    {
        std::uint64_t key = element_key(e);
        auto found = function_warnings.find(key);
        if (found != function_warnings.end()) return found->second;
        out.explanations.push_back({SUBROUTINE_FUNCTIONS, e.path(), nest::functions_difference(n, e, wanted, got)});
        std::uint32_t at = static_cast<std::uint32_t>(out.explanations.size() - 1);
        function_warnings.emplace(key, at);
        return at;
    }

    bool full()
    {
        if (out.does.punches.size() + handed <= most) return false;
        why = "the nest asks for more than " + std::to_string(most) + " hits and paths";
        return true;
    }

    std::uint32_t source(std::uint32_t run, const nest::element &e, std::size_t outer, std::uint32_t explained)
    {
        job_source s;
        s.element = element_key(e);
        s.outer = static_cast<std::uint32_t>(outer);
        s.run = run;
        s.explained = explained;
        out.sources.push_back(s);
        return static_cast<std::uint32_t>(out.sources.size() - 1);
    }

    std::uint64_t element_key(const nest::element &e) const { return keys.of(e); }

    const explanation *element_warning(const nest::element &e, std::uint32_t &at) const
    {
        if (by_element.empty()) return nullptr;
        auto found = by_element.find(element_key(e));
        if (found == by_element.end()) return nullptr;
        at = found->second;
        return &out.explanations[at];
    }

    // The look of a punching element, and the warning whose prediction it
    // holds, if any. The press is left with its station and functions.
    look look_of(const nest::element &e, bool is_path, std::uint32_t &explained)
    {
        look l;
        l.is_path = is_path;
        std::size_t record = 0;
        const nest::station_def *first = n.first_station(e.tool);
        int s = first ? first->station : 0;
        if (first) record = static_cast<std::size_t>(first - n.stations.data());
        const nest::station_ask &asked = station(s);
        if (s > 0 || !first) {
            l.station = s;
        } else {
            // Station 0 writes T1, a station below it no T word: the tool in
            // place punches, with the functions in force.
            l.station = s == 0 ? 1 : in_place_station;
            auto found = by_station_record.find(record);
            if (found != by_station_record.end()) explained = found->second;
        }
        in_place_station = l.station;
        machine::function_set wanted, got;
        bool differ = nest::punched_with(press_functions, is_path, asked, wanted, got);
        l.functions = as_reader(got);
        if (is_path && asked.qu_form) {
            l.qu_form = true;
            l.qu_i = plain(asked.group.qu_v1);
            l.qu_f = plain(asked.group.qu_v2);
            l.qu_k = asked.group.qu_v3;
        } else if (is_path) {
            l.s_code = machine::nibble_s_code(e.s_value);
        }
        if (explained == NO_INDEX && differ) explained = functions_warning(e, wanted, got);
        // Only index 1 writes the C word; the Q/U nibbling blocks carry none.
        if (e.index == 1 && !l.qu_form) {
            l.indexed = true;
            l.angle = plain(e.angle * DEG_TO_RAD * RAD_TO_DEG);
        }
        return l;
    }

    void add_punch(double x, double y, std::uint32_t look_number, std::uint32_t src)
    {
        punch p;
        p.x = x;
        p.y = y;
        p.look = look_number;
        p.frame = frame;
        p.source = src;
        if (each) {
            ++handed;
            (*each)(p, looks[look_number], out, out.sources[src]);
            return;
        }
        out.does.punches.push_back(p);
    }
    std::size_t handed = 0;

    void add_event(sheet_event_kind kind, double value, std::uint32_t src)
    {
        sheet_event ev;
        ev.kind = kind;
        ev.value = value;
        ev.tolerance = half_unit();
        ev.source = src;
        out.does.events.push_back(ev);
        if (ev.frames()) frame = static_cast<std::uint32_t>(out.does.events.size());
    }

    // The sense a circle or an arc runs in, as the format means its keys:
    // direction 1 counter-clockwise, -1 clockwise, a negative radius the
    // other way round; any other direction as the host's arc helper takes
    // it (from 0 up counter-clockwise).
    static int sense(const nest::element &e)
    {
        int s = e.direction == -1 ? -1 : e.direction == 1 ? 1 : e.direction < 0 ? -1 : 1;
        if ((e.direction == 1 || e.direction == -1) && e.radius < 0) s = -s;
        return s;
    }

    // A circle or arc: its start and shape as the job means it, or, where a
    // warning says the dialect writes it otherwise, as the program's A, B
    // and R words read.
    void round_path(const nest::element &e, double ox, double oy, bool dialect, double &x0, double &y0,
                    path_shape &shape)
    {
        shape.cx = ox + e.cx;
        shape.cy = oy + e.cy;
        shape.radius = std::fabs(e.radius);
        double start = 0, sweep = 0;
        bool whole = e.kind == nest::op::nibble_circle;
        if (dialect) {
            double a = 0, b = 0;
            nest::nibble_angles(e, a, b);
            a = plain(a);
            b = plain(b);
            bool clockwise = e.direction != 1 ? e.radius > 0 : e.radius < 0;
            double ccw = machine::ccw_turn(a, b);
            whole = machine::is_whole_turn(ccw);
            start = a;
            sweep = whole ? (clockwise ? -360.0 : 360.0) : clockwise ? -(360.0 - ccw) : ccw;
        } else {
            start = std::atan2(e.y - e.cy, e.x - e.cx) * RAD_TO_DEG;
            int dir = sense(e);
            if (whole) {
                sweep = dir * 360.0;
            } else {
                double end = std::atan2(e.y2 - e.cy, e.x2 - e.cx) * RAD_TO_DEG;
                sweep = dir > 0 ? ccw_sweep(start, end) : -ccw_sweep(end, start);
            }
        }
        shape.kind = whole ? reader::path_kind::circle : reader::path_kind::arc;
        shape.sweep = sweep;
        x0 = shape.cx + shape.radius * std::cos(start * DEG_TO_RAD);
        y0 = shape.cy + shape.radius * std::sin(start * DEG_TO_RAD);
        shape.x1 = shape.cx + shape.radius * std::cos((start + sweep) * DEG_TO_RAD);
        shape.y1 = shape.cy + shape.radius * std::sin((start + sweep) * DEG_TO_RAD);
    }

    bool body(const nest::element_list &elements, double ox, double oy, std::uint32_t run, int depth, std::size_t outer)
    {
        for (const nest::element &e : elements) {
            std::size_t top = outer;
            if (depth == 0) top = e.position;
            if (!element(e, ox, oy, run, depth, top)) return false;
            if (each) {
                out.sources.clear();
                out.shapes.clear();
                if (depth == 0) out.runs.clear();
            }
        }
        return true;
    }

    // One element at (ox, oy) in the call run `run` (job::runs).
    bool element(const nest::element &e, double ox, double oy, std::uint32_t run, int depth, std::size_t top)
    {
        apply_switches(e);
        switch (e.kind) {
        case nest::op::hit:
        case nest::op::cut:
        case nest::op::grid:
        case nest::op::bolt_circle: punches(e, ox, oy, run, top); break;
        case nest::op::nibble_line:
        case nest::op::nibble_circle:
        case nest::op::nibble_arc: nibbles(e, ox, oy, run, top); break;
        case nest::op::reposition:
            add_event(sheet_event_kind::reposition, length(-e.distance), source(run, e, top, NO_INDEX));
            break;
        case nest::op::flip:
        case nest::op::turn: add_event(sheet_event_kind::sheet_change, 0, source(run, e, top, NO_INDEX)); break;
        case nest::op::stop: add_event(sheet_event_kind::stop, 0, source(run, e, top, NO_INDEX)); break;
        case nest::op::sub_call:
        case nest::op::sub_repeat:
            if (!calls(e, ox + e.x, oy + e.y, run, depth, top)) return false;
            break;
        default: break;
        }
        return !full();
    }

    // The hits of a hit, a cut, a grid or a bolt circle.
    void punches(const nest::element &e, double ox, double oy, std::uint32_t run, std::size_t top)
    {
        double x = ox + e.x, y = oy + e.y;
        std::uint32_t src = 0, lk = 0;
        auto hits_source = [&]() {
            std::uint32_t explained = NO_INDEX;
            look l = look_of(e, false, explained);
            lk = looks.number(l);
            src = source(run, e, top, explained);
        };
        // A single hit of a cut or a bolt circle goes through the host's
        // hit with value1 in the place of the hit-off flag; a hit with its
        // hit off is written as a move.
        int count = e.kind == nest::op::cut ? e.hits : e.kind == nest::op::bolt_circle ? e.holes : 0;
        bool single = e.kind == nest::op::hit || count == 1;
        if (single) {
            if (!(e.kind == nest::op::hit ? e.hit_off : e.value1)) {
                hits_source();
                add_punch(x, y, lk, src);
            }
            return;
        }
        switch (e.kind) {
        case nest::op::cut:
            if (e.hits > 1) {
                hits_source();
                double a = std::atan2(e.y2 - e.y, e.x2 - e.x);
                for (int k = 0; k < e.hits; ++k)
                    add_punch(x + k * e.pitch * std::cos(a), y + k * e.pitch * std::sin(a), lk, src);
            }
            break;
        case nest::op::grid: {
            if (e.count1 > 0 && e.count2 > 0) hits_source();
            // Refused, the host writes it hit by hit: in a subroutine's
            // text read as the main program's, each hit's increment
            // from the one before is where it lands.
            bool increments = as_main && nest::grid_refused(n, e);
            double last_x = e.x, last_y = e.y;
            for (int j = 0; j < e.count2; ++j)
                for (int i = 0; i < e.count1; ++i) {
                    double hx = e.x + i * e.pitch1 * std::cos(e.dir1 * DEG_TO_RAD) +
                        j * e.pitch2 * std::cos(e.dir2 * DEG_TO_RAD),
                           hy = e.y + i * e.pitch1 * std::sin(e.dir1 * DEG_TO_RAD) +
                        j * e.pitch2 * std::sin(e.dir2 * DEG_TO_RAD);
                    if (increments && (i > 0 || j > 0)) add_punch(hx - last_x, hy - last_y, lk, src);
                    else add_punch(ox + hx, oy + hy, lk, src);
                    last_x = hx;
                    last_y = hy;
                }
            break;
        }
        case nest::op::bolt_circle:
            if (e.holes > 1) {
                hits_source();
                double s = std::atan2(e.y - e.cy, e.x - e.cx);
                for (int k = 0; k < e.holes; ++k) {
                    double t = s + k * e.pitch_angle * DEG_TO_RAD;
                    add_punch(ox + e.cx + e.radius * std::cos(t), oy + e.cy + e.radius * std::sin(t), lk, src);
                }
            }
            break;
        default: break;
        }
    }

    // A nibbled line, circle or arc: one path from its first stroke.
    void nibbles(const nest::element &e, double ox, double oy, std::uint32_t run, std::size_t top)
    {
        double x = ox + e.x, y = oy + e.y;
        std::uint32_t explained = NO_INDEX, geometry_at = NO_INDEX;
        std::uint32_t src = 0;
        look l = look_of(e, true, explained);
        const explanation *geometry = element_warning(e, geometry_at);
        bool dialect = geometry && (geometry->kind == "direction" || geometry->kind == "arc-sweep");
        if (dialect && explained == NO_INDEX) explained = geometry_at;
        src = source(run, e, top, explained);
        out.sources.back().shape = static_cast<std::uint32_t>(out.shapes.size());
        out.shapes.emplace_back();
        path_shape &shape = out.shapes.back();
        double x0 = x, y0 = y;
        if (e.kind == nest::op::nibble_line) {
            shape.kind = reader::path_kind::line;
            shape.x1 = ox + e.x2;
            shape.y1 = oy + e.y2;
        } else {
            round_path(e, ox, oy, dialect, x0, y0, shape);
        }
        add_punch(x0, y0, looks.number(l), src);
    }

    // The runs of a subroutine call at (x, y), each run's elements in turn.
    bool calls(const nest::element &e, double x, double y, std::uint32_t run, int depth, std::size_t top)
    {
        const nest::subroutine *sub = n.find_subroutine(e.sub);
        if (!sub) return true;
        if (depth >= machine::MAX_CALL_DEPTH) {
            why = e.path() + ": subroutine calls nest deeper than " + std::to_string(machine::MAX_CALL_DEPTH);
            return false;
        }
        // The pitches as the G83 writes them where a warning says
        // the runs are not where the job puts them.
        std::uint32_t warning_at = NO_INDEX;
        const explanation *runs_warning = element_warning(e, warning_at);
        bool dialect = runs_warning && runs_warning->kind == "repeat-pitch";
        bool along_x = machine::about(e.pitch_y, 0.0);
        int runs = e.kind == nest::op::sub_call ? 1 : e.runs;
        // A call run as part of the main program is named so in its runs.
        std::uint64_t key = element_key(e);
        bool as_main_call = run != NO_INDEX && out.runs[run].number == 0 && out.runs[run].call == key;
        std::uint32_t around = as_main_call ? out.runs[run].around : run;
        for (int k = 0; k < runs; ++k) {
            out.runs.push_back({key, around, static_cast<std::uint32_t>(k + 1), as_main_call});
            std::uint32_t inner = static_cast<std::uint32_t>(out.runs.size() - 1);
            double rx = x + k * e.pitch_x, ry = y + k * e.pitch_y;
            if (dialect) {
                rx = along_x ? x + k * length(e.pitch_x) : x;
                ry = along_x ? y : y + k * length(e.pitch_y);
            }
            std::size_t before = out.sources.size();
            if (!body(sub->body, rx, ry, inner, depth + 1, top)) return false;
            if (dialect && k > 0)
                for (std::size_t i = before; i < out.sources.size(); ++i)
                    if (out.sources[i].explained == NO_INDEX) out.sources[i].explained = warning_at;
            if (full()) return false;
        }
        return true;
    }

    // The point that an element's block leaves as the last one written, for
    // the increments of the next one inside a subroutine.
    bool written_point(const nest::element &e, double &px, double &py) const
    {
        switch (e.kind) {
        case nest::op::hit:
        case nest::op::move:
        case nest::op::sheet_move:
        case nest::op::reposition:
        case nest::op::nibble_line:
        case nest::op::sub_call:
        case nest::op::sub_repeat:
            px = e.x;
            py = e.y;
            return true;
        case nest::op::cut:
            if (e.hits < 1) return false;
            px = e.x;
            py = e.y;
            return true;
        case nest::op::bolt_circle:
            if (e.holes < 1) return false;
            px = e.holes == 1 ? e.x : e.cx;
            py = e.holes == 1 ? e.y : e.cy;
            return true;
        case nest::op::nibble_circle:
        case nest::op::nibble_arc:
            px = e.cx;
            py = e.cy;
            return true;
        case nest::op::grid:
            if (e.count1 < 1 || e.count2 < 1) return false;
            px = e.x;
            py = e.y;
            // Refused, it is written hit by hit: its last hit is the last point.
            if (nest::grid_refused(n, e)) {
                int i = e.count1 - 1, j = e.count2 - 1;
                px += i * e.pitch1 * std::cos(e.dir1 * DEG_TO_RAD) + j * e.pitch2 * std::cos(e.dir2 * DEG_TO_RAD);
                py += i * e.pitch1 * std::sin(e.dir1 * DEG_TO_RAD) + j * e.pitch2 * std::sin(e.dir2 * DEG_TO_RAD);
            }
            return true;
        default: return false;
        }
    }

    // A main program without an end runs the subroutines' text after it as
    // its own blocks: each increment read as a position.
    bool subroutines_as_main(std::uint32_t why_so)
    {
        as_main = true;
        for (const nest::subroutine &s : n.subroutines) {
            double px = 0, py = 0;
            for (const nest::element &e : s.body) {
                std::size_t top = n.body.size() + out.main_run_steps.size();
                out.main_run_steps.push_back(e.path() + " (run as part of the main program)");
                std::size_t before = out.sources.size();
                out.runs.push_back({element_key(e), NO_INDEX, 0, false});
                if (!element(e, -px, -py, static_cast<std::uint32_t>(out.runs.size() - 1), 0, top)) return false;
                for (std::size_t i = before; i < out.sources.size(); ++i)
                    out.sources[i].explained = why_so;
                written_point(e, px, py);
            }
        }
        return true;
    }

    void header()
    {
        press_header &h = out.does.head;
        h.has_number = n.write_program_number;
        h.number = n.program_number;
        if (!machine::writes_full_header(n.variant, n.write_program_number)) return;
        auto cut = [](const std::string &text, int most) {
            return text.substr(0,
                               static_cast<std::size_t>(machine::header_text_length(text.data(), text.size(), most)));
        };
        h.has_name = h.has_long_name = h.has_material = true;
        h.name = cut(n.name, machine::NAME_LINE_CHARS);
        h.long_name = cut(n.name, machine::LONG_NAME_LINE_CHARS);
        h.material = cut(n.material, machine::MATERIAL_LINE_CHARS);
        h.has_sheet = true;
        h.sheet_number = n.program_number;
        h.size_x = length(n.size[0]);
        h.size_y = length(n.size[1]);
        h.thickness = length(n.thickness);
        for (double c : n.clamps)
            h.clamps.push_back(length(c));
        // One line per punching station record, as the last record of its
        // number and the last turret record of it say.
        h.has_table = true;
        for (std::size_t i = 0; i < n.stations.size(); ++i) {
            const nest::station_def &record = n.stations[i];
            if (is_laser(n, record.tool)) continue;
            int s = record.station;
            tool_line l;
            l.station = s;
            l.source = static_cast<std::uint32_t>(i);
            for (const nest::turret_def &t : n.turret)
                if (t.station == s) {
                    l.s = t.s;
                    l.k = t.k2 ? 2 : 1;
                }
            int tool = -1;
            double h_length = 0;
            for (const nest::station_def &r : n.stations)
                if (r.station == s && !is_laser(n, r.tool)) {
                    tool = r.tool;
                    h_length = r.h_length;
                }
            const nest::tool_def *t = tool > 0 ? n.find_tool(tool) : nullptr;
            if (!t) continue;
            machine::shape_form form = machine::shape_form_of(t->shape);
            if (form.words != machine::F_WORDS_NONE) {
                l.f_code = machine::table_f_code(form, station(s).qu_mode);
                l.has_a = true;
                switch (form.words) {
                case machine::F_WORDS_A: l.a = length(t->dims[form.a_dim]); break;
                case machine::F_WORDS_A_B:
                    l.a = length(t->dims[form.a_dim]);
                    l.has_b = true;
                    l.b = length(t->dims[form.b_dim]);
                    break;
                case machine::F_WORDS_REF_NUMBER: l.a = t->special_ref; break;
                case machine::F_WORDS_REF_RECORD: l.a = t->ref; break;
                case machine::F_WORDS_NONE: break;
                }
            }
            // F23 and F24 give the press a size in A: a reference number
            // written there reads as one.
            if ((form.words == machine::F_WORDS_REF_NUMBER || form.words == machine::F_WORDS_REF_RECORD) &&
                l.f_code != form.f_code && inch)
                l.a *= machine::MM_PER_INCH;
            if (form.g_word && t->has_g_value) {
                l.has_g = true;
                l.g = plain(t->g_value);
            }
            l.h = length(h_length);
            h.tools.push_back(l);
        }
    }
};

}

namespace {

bool expand(const nest::nest &n, look_table &looks, job &out, std::string &why, std::size_t most,
            const each_punch *each)
{
    out.does = press();
    out.sources.clear();
    out.runs.clear();
    out.shapes.clear();
    out.main_run_steps.clear();
    out.body_size = n.body.size();
    out.explanations.clear();
    for (explanation &x : dialect_explanations(n))
        out.explanations.push_back(std::move(x));
    out.subroutines_in_main = nullptr;
    expander x(n, looks, out, most);
    x.each = each;
    x.special = machine::has_special_functions(n.variant);
    x.inch = n.units == 1;
    std::uint32_t in_main = NO_INDEX;
    for (std::uint32_t i = 0; i < out.explanations.size(); ++i) {
        const explanation &e = out.explanations[i];
        std::uint64_t key = 0;
        if (e.kind == "subroutines-in-main") {
            out.subroutines_in_main = &e;
            in_main = i;
        } else if (e.kind == "station-number") {
            x.by_station_record.emplace(std::strtoul(e.path.c_str() + e.path.find('[') + 1, nullptr, 10), i);
        } else if (element_of(e.path, key)) {
            x.by_element.emplace(key, i);
        }
    }
    // The tool in place before the first T word: the load block's, the first
    // station that the main program writes.
    for (const nest::element &e : n.body) {
        int s = station_of(n, e.tool);
        if (s > 0 && e.kind != nest::op::sub_call && e.kind != nest::op::sub_repeat && e.kind != nest::op::move &&
            e.kind != nest::op::sheet_move) {
            x.in_place_station = s;
            break;
        }
    }
    if (x.in_place_station <= 0) x.in_place_station = 1;
    x.header();
    x.write_program();
    // At least one hit or path for each element of the body, as a rule.
    if (!each) out.does.punches.reserve(std::min(n.body.size(), most));
    if (!x.body(n.body, 0, 0, NO_INDEX, 0, 0) || (out.subroutines_in_main && !x.subroutines_as_main(in_main))) {
        why = x.why;
        return false;
    }
    return true;
}

}

bool expect_job(const nest::nest &n, look_table &looks, job &out, std::string &why, std::size_t most)
{
    return expand(n, looks, out, why, most, nullptr);
}

bool expect_each(const nest::nest &n, const each_punch &each, std::string &why)
{
    look_table looks;
    job out;
    return expand(n, looks, out, why, machine::MAX_NEST_HITS, &each);
}

}
