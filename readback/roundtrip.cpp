#include "readback/roundtrip.h"

#include "machine/shapes.h"
#include "machine/units.h"
#include "readback/align.h"

#include "machine/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace vendra::readback {

namespace {

using reader::number_text;

// Two written lengths this close are one: half a unit of either unit's last
// decimal.
constexpr double LENGTH_ROUNDING = machine::length_half_unit_mm(machine::UNITS_INCH) + machine::TOLERANCE;

// ---- the refusal a pass-through text explains ----

// The number of an integer word (" V12") in a block's text; false without one.
bool word_of(const std::string &text, char letter, long long &out)
{
    char key[3] = {' ', letter, '\0'};
    std::size_t at = text.find(key);
    if (at == std::string::npos || at + 2 >= text.size()) return false;
    const char *from = text.c_str() + at + 2;
    char *end = nullptr;
    out = std::strtoll(from, &end, 10);
    return end != from;
}

// Whether the program has the line "N<number><text>".
bool has_line(const std::string &program, long long number, const std::string &text)
{
    std::string line = "N" + std::to_string(number) + text + "\r\n";
    if (program.compare(0, line.size(), line) == 0) return true;
    std::string after_break = "\n" + line;
    return program.find(after_break) != std::string::npos;
}

}

const explanation *explain_refusal(const nest::nest &n, const std::string &program, const reader::error &why,
                                   const std::vector<explanation> &explanations)
{
    // 1. A call block, the one kind of refusal a changed block number brings.
    const std::string &t = why.text;
    std::size_t digits = 1;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9')
        ++digits;
    if (t.empty() || t[0] != 'N' || t.compare(digits, 5, " G83 ") != 0) return nullptr;
    long long first = 0, last = 0;
    bool has_first = word_of(t, 'V', first), has_last = word_of(t, 'W', last);

    // 2. A subroutine whose first or last block is a text that ran on the
    //    number the call names, found in the program as written.
    for (const explanation &x : explanations) {
        if (x.kind != "pass-through-number") continue;
        for (const nest::subroutine &s : n.subroutines) {
            if (s.body.empty()) continue;
            const nest::element head = s.body[0], tail = s.body[s.body.size() - 1];
            if ((has_first && head.kind == nest::op::nc && x.path == head.path() + ".text" &&
                 has_line(program, first, head.text)) ||
                (has_last && tail.kind == nest::op::nc && x.path == tail.path() + ".text" &&
                 has_line(program, last, tail.text)))
                return &x;
        }
    }
    return nullptr;
}

namespace {

// ---- texts ----

const char *const FUNCTION_NAMES[reader::SPECIAL_COUNT] = {"F", "R", "A", "B", "Q/U"};

// A function as its switching block writes it: "G30 H0 K0", "G33 I1.5".
std::string function_block(const reader::function_state &f, int i)
{
    const double *v = f.values[i];
    std::string s = "G" + std::to_string(f.code[i]);
    switch (static_cast<reader::special>(i)) {
    case reader::special::f: return s + " H" + number_text(v[0]) + " K" + number_text(v[1]);
    case reader::special::r: return s + " I" + number_text(v[0], 2);
    case reader::special::a:
    case reader::special::b: return s + " V" + number_text(v[0]);
    case reader::special::qu:
        return s + " I" + number_text(v[0], 2) + " J" + number_text(v[1], 2) + " L" + number_text(v[2], 2);
    }
    return s;
}

bool function_on(const reader::function_state &f, int i) { return (f.on & (1u << i)) != 0; }

// What the second look does otherwise than the first (the reference, named
// `ref`): "with T3, the job's station is 2; without the F function (G30 H0 K0)".
std::string look_changes(const look &want, const look &got, const std::string &ref)
{
    std::vector<std::string> parts;
    if (got.station != want.station)
        parts.push_back("with T" + std::to_string(got.station) + ", " + ref + "'s station is " +
                        std::to_string(want.station));
    if (got.indexed != want.indexed || (got.indexed && std::fabs(got.angle - want.angle) > VALUE_SLACK))
        parts.push_back(!got.indexed ? "without an index angle, " + ref + "'s at C" + number_text(want.angle, 2)
                            : !want.indexed
                            ? "at index angle C" + number_text(got.angle, 2) + ", " + ref + "'s without one"
                            : "at index angle C" + number_text(got.angle, 2) + ", " + ref + "'s C" +
                                number_text(want.angle, 2));
    if (got.is_path && got.qu_form != want.qu_form)
        parts.push_back(got.qu_form ? "nibbled in the Q/U form (G161/G162), " + ref + "'s in the plain form (G80/G81)"
                                    : "nibbled in the plain form (G80/G81), " + ref + "'s in the Q/U form (G161/G162)");
    else if (got.is_path && !got.qu_form && got.s_code != want.s_code)
        parts.push_back("at pitch code S" + std::to_string(got.s_code) + ", " + ref + "'s S" +
                        std::to_string(want.s_code));
    else if (got.is_path && got.qu_form &&
             (std::fabs(got.qu_i - want.qu_i) > VALUE_SLACK || std::fabs(got.qu_f - want.qu_f) > VALUE_SLACK ||
              got.qu_k != want.qu_k))
        parts.push_back("with I" + number_text(got.qu_i, 2) + " F" + number_text(got.qu_f, 2) + " K" +
                        std::to_string(got.qu_k) + ", " + ref + "'s I" + number_text(want.qu_i, 2) + " F" +
                        number_text(want.qu_f, 2) + " K" + std::to_string(want.qu_k));
    for (int i = 0; i < reader::SPECIAL_COUNT; ++i) {
        bool on_want = function_on(want.functions, i), on_got = function_on(got.functions, i);
        std::string name = std::string("the ") + FUNCTION_NAMES[i] + " function";
        if (on_want && !on_got)
            parts.push_back("without " + name + " (" + function_block(want.functions, i) + ") that " + ref + " has on");
        else if (!on_want && on_got)
            parts.push_back("with " + name + " on (" + function_block(got.functions, i) + "), which " + ref +
                            " has off");
        else if (on_want && function_block(want.functions, i) != function_block(got.functions, i))
            parts.push_back("with " + name + " as " + function_block(got.functions, i) + ", " + ref + "'s " +
                            function_block(want.functions, i));
    }
    // The start of the Q/U nibbling, G132 with its I.
    const reader::function_state &fw = want.functions, &fg = got.functions;
    if (fw.qu_started && !fg.qu_started)
        parts.push_back("without the G132 I" + number_text(fw.qu_start_i, 2) + " that starts the Q/U nibbling in " +
                        ref);
    else if (!fw.qu_started && fg.qu_started)
        parts.push_back("after a G132 I" + number_text(fg.qu_start_i, 2) + " that " + ref + " does not write");
    else if (fw.qu_started && std::fabs(fw.qu_start_i - fg.qu_start_i) > VALUE_SLACK)
        parts.push_back("after G132 I" + number_text(fg.qu_start_i, 2) + ", " + ref + "'s G132 I" +
                        number_text(fw.qu_start_i, 2));
    std::string s;
    for (const std::string &p : parts)
        s += (s.empty() ? "" : "; ") + p;
    return s;
}

const char *event_name(sheet_event_kind k)
{
    switch (k) {
    case sheet_event_kind::reposition: return "reposition";
    case sheet_event_kind::sheet_change: return "flip or turn";
    case sheet_event_kind::stop: return "stop";
    }
    return "event";
}

// A length as the program writes it: in inches for an inch program.
std::string length_text(double mm, bool inch)
{
    return inch ? number_text(mm / machine::MM_PER_INCH, machine::INCH_DECIMALS) : number_text(mm);
}

std::string event_block(const sheet_event &e, bool inch)
{
    switch (e.kind) {
    case sheet_event_kind::reposition: return "G10 X" + length_text(e.value, inch);
    case sheet_event_kind::sheet_change: return "G05 ... M0 C0, G00";
    case sheet_event_kind::stop: return "G00";
    }
    return "";
}

std::string plural(std::size_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---- the comparison of two sides ----

// The reference side, a job or another program, as the texts name it.
struct reference {
    const press &does;
    std::string name;   // "the job", "B.nc"
    std::function<std::string(const punch &)> where;   // the job's JSON path; empty for a program
    std::function<std::string(std::uint32_t event)> where_event;
    std::function<reader::place(const punch &)> at;   // a program's block; line 0 for a job
    std::function<reader::place(std::uint32_t event)> at_event;
    std::function<const explanation *(const punch &)> explained;
    std::function<std::string(const std::vector<std::uint32_t> &)> group_where;
    side_keys keys;
    const made *program = nullptr;   // when it is a program
};

void sort_by_line(std::vector<difference> &d);

struct describer {
    const reference &ref;
    const made &got;
    const look_table &looks;
    const alignment &al;
    std::vector<difference> out;

    const made_source &source(const punch &p) const { return got.sources[p.source]; }
    reader::place at(const punch &p) const { return source(p).at; }

    std::string len(double mm) const { return length_text(mm, got.inch); }
    std::string place(double x, double y) const { return "X" + len(x) + " Y" + len(y); }
    std::string event_block(const sheet_event &e) const { return readback::event_block(e, got.inch); }

    std::string block_text(const reader::place &at) const
    {
        return at.block != 0 ? "N" + std::to_string(at.block) : "line " + std::to_string(at.line);
    }

    std::string ref_line(const reader::place &at) const
    {
        return at.line > 0 ? " (" + ref.name + ":" + std::to_string(at.line) + ")" : std::string();
    }

    // "hit at X500 Y480 with T4", "nibbled line from X0 Y0 to X100 Y0 with T4"
    std::string punch_text(const punch &p, const path_shape *shape) const
    {
        const look &l = looks[p.look];
        std::string tool = " with T" + std::to_string(l.station);
        if (!l.is_path) return "hit at " + place(p.x, p.y) + tool;
        if (!shape || shape->kind == reader::path_kind::line)
            return "nibbled line from " + place(p.x, p.y) +
                (shape ? " to " + place(shape->x1, shape->y1) : std::string()) + tool;
        return std::string(shape->kind == reader::path_kind::circle ? "nibbled circle" : "nibbled arc") + " about " +
            place(shape->cx, shape->cy) + " R" + len(shape->radius) + " from " + place(p.x, p.y) + " sweeping " +
            number_text(shape->sweep, 2) + tool;
    }

    std::string many_text(const press &side, const std::vector<std::uint32_t> &g,
                          const std::function<const path_shape *(const punch &)> &path) const
    {
        const punch &first = side.punches[g.front()];
        if (g.size() == 1) return punch_text(first, path(first));
        std::size_t paths = 0;
        for (std::uint32_t i : g)
            paths += looks[side.punches[i].look].is_path;
        std::string what = paths == 0 ? plural(g.size(), "hit", "hits")
            : paths == g.size()       ? plural(g.size(), "nibbled path", "nibbled paths")
                                      : std::to_string(g.size()) + " hits and paths";
        return what + ", the first " + punch_text(first, path(first));
    }

    void add(std::string where, reader::place at, reader::place other, std::string what,
             const explanation *explained = nullptr, bool note = false)
    {
        difference d;
        d.where = std::move(where);
        d.at = at;
        d.other = other;
        d.what = std::move(what);
        d.explained_by = explained;
        d.note = note;
        out.push_back(std::move(d));
    }

    // The block of b where a's punch `i` would stand: that of the nearest
    // punch of a before it (else after it) that b has too.
    reader::place where_missing(std::uint32_t first) const
    {
        const alignment::pair *before = nullptr, *after = nullptr;
        for (const auto *list : {&al.same, &al.changed})
            for (const alignment::pair &x : *list) {
                if (x.first < first && (!before || x.first > before->first)) before = &x;
                if (x.first > first && (!after || x.first < after->first)) after = &x;
            }
        const alignment::pair *near = before ? before : after;
        return near ? at(got.does.punches[near->second]) : reader::place();
    }

    // Dialect warnings where the program reads as they predict, once each.
    void explained_reads()
    {
        std::set<const explanation *> told;
        for (const alignment::pair &x : al.same) {
            const explanation *why = ref.explained(ref.does.punches[x.first]);
            if (why && told.insert(why).second) add(why->path, at(got.does.punches[x.second]), {}, why->what, why);
        }
    }

    // Same place, made another way: one line for each way, with its count.
    void changes()
    {
        struct way {
            std::string what;
            std::vector<alignment::pair> pairs;
        };
        std::vector<way> ways;
        std::map<std::string, std::size_t> by_text;
        for (const alignment::pair &x : al.changed) {
            const punch &p = ref.does.punches[x.first], &q = got.does.punches[x.second];
            std::string what = look_changes(looks[p.look], looks[q.look], ref.name);
            std::uint32_t fa = al.frame_a[p.frame], fb = al.frame_b[q.frame];
            if (fa != fb) {
                std::string frame_text = fb > fa
                    ? "punched after the " + std::string(event_name(ref.does.events[fb - 1].kind)) + " " +
                        event_block(ref.does.events[fb - 1]) + ", which " + ref.name + " has after it"
                    : "punched before the " + std::string(event_name(ref.does.events[fa - 1].kind)) + " " +
                        event_block(ref.does.events[fa - 1]) + ", which " + ref.name + " has before it";
                what += (what.empty() ? "" : "; ") + frame_text;
            }
            auto found = by_text.emplace(what, ways.size());
            if (found.second) ways.push_back({what, {}});
            ways[found.first->second].pairs.push_back(x);
        }
        for (const way &w : ways) {
            const alignment::pair &first = w.pairs.front();
            const punch &p = ref.does.punches[first.first], &q = got.does.punches[first.second];
            std::string what = punch_text(q, got_path()(q)) + ": " + w.what;
            if (w.pairs.size() > 1) what += " (and " + std::to_string(w.pairs.size() - 1) + " more alike)";
            add(ref.where(p), at(q), ref.at(p), what);
        }
    }

    std::function<const path_shape *(const punch &)> got_path() const
    {
        return
            [this](const punch &p) -> const path_shape * { return looks[p.look].is_path ? got.shape_of(p) : nullptr; };
    }

    void groups()
    {
        auto got_shape = got_path();
        for (const alignment::group &g : al.groups) {
            if (!g.a.empty() && !g.b.empty()) {
                const punch &q = got.does.punches[g.b.front()];
                add(ref.group_where(g.a), at(q), ref.at(ref.does.punches[g.a.front()]),
                    many_text(got.does, g.b, got_shape) + ": not where " + ref.name + " has " +
                        (g.b.size() == 1 ? "it" : "them") + " (" + many_text(ref.does, g.a, ref.keys.path) + ")" +
                        ref_line(ref.at(ref.does.punches[g.a.front()])));
            } else if (!g.a.empty()) {
                const punch &p = ref.does.punches[g.a.front()];
                add(ref.group_where(g.a), where_missing(g.a.front()), ref.at(p),
                    "the program lacks " + std::string(ref.program ? ref.name + "'s " : "the ") +
                        many_text(ref.does, g.a, ref.keys.path) + ref_line(ref.at(p)));
            } else {
                const punch &q = got.does.punches[g.b.front()];
                // Does the reference punch there too?
                bool there = false;
                for (const alignment::pair &x : al.same) {
                    const punch &other = got.does.punches[x.second];
                    if (x.second != g.b.front() && std::fabs(other.x - q.x) < 1e-6 && std::fabs(other.y - q.y) < 1e-6) {
                        there = true;
                        break;
                    }
                }
                std::string tail = g.b.size() == 1
                    ? (there ? ref.name + " punches here only once" : ref.name + " has no hit here")
                    : ref.name + " has none of them";
                if (g.b.size() == 1 && looks[q.look].is_path) tail = ref.name + " has no such path";
                add(std::string(), at(q), {}, many_text(got.does, g.b, got_shape) + ": " + tail);
            }
        }
    }

    void events()
    {
        for (const alignment::event_pair &e : al.events) {
            if (e.same) continue;
            if (e.a >= 0 && e.b >= 0) {
                const sheet_event &x = ref.does.events[static_cast<std::size_t>(e.a)],
                                  &y = got.does.events[static_cast<std::size_t>(e.b)];
                add(ref.where_event(static_cast<std::uint32_t>(e.a)), got.sources[y.source].at,
                    ref.at_event(static_cast<std::uint32_t>(e.a)),
                    "the reposition moves the clamps by " + len(-y.value) + " (" + event_block(y) + "), " + ref.name +
                        "'s by " + len(-x.value) + " (" + event_block(x) + ")");
            } else if (e.a >= 0) {
                const sheet_event &x = ref.does.events[static_cast<std::size_t>(e.a)];
                // The block where it would stand: the first event or punch of b after it.
                add(ref.where_event(static_cast<std::uint32_t>(e.a)), reader::place(),
                    ref.at_event(static_cast<std::uint32_t>(e.a)),
                    "the program lacks the " + std::string(event_name(x.kind)) + " (" + event_block(x) + ")" +
                        ref_line(ref.at_event(static_cast<std::uint32_t>(e.a))));
            } else {
                const sheet_event &y = got.does.events[static_cast<std::size_t>(e.b)];
                const made_source &s = got.sources[y.source];
                add(std::string(), s.at, {},
                    "a " + std::string(event_name(y.kind)) + " (" + event_block(y) + ") that " + ref.name + " lacks");
            }
        }
    }

    // After the header: the groups, the changes, the events and the order,
    // by line.
    std::vector<difference> rest()
    {
        groups();
        changes();
        events();
        order();
        sort_by_line(out);
        return out;
    }

    void order()
    {
        for (const alignment::pair &x : al.out_of_order) {
            const punch &p = ref.does.punches[x.first], &q = got.does.punches[x.second];
            add(ref.where(p), at(q), ref.at(p),
                punch_text(q, got_path()(q)) + ": punched out of " + ref.name +
                    "'s order, the same otherwise (only the order differs)",
                nullptr, true);
        }
    }

    // ---- the header and the tool table ----

    void header(const std::function<std::string(const char *member)> &where_of,
                const std::function<std::string(const tool_line &)> &where_tool)
    {
        const press_header &w = ref.does.head, &g = got.does.head;
        reader::place sheet_at{0, g.line};
        if (w.has_number != g.has_number)
            add(where_of("program_number"), {}, {},
                g.has_number
                    ? "the program has the program number line O" + std::to_string(g.number) + ", " + ref.name +
                        " has none"
                    : "the program lacks the program number line O" + std::to_string(w.number) + " of " + ref.name);
        else if (w.has_number && w.number != g.number)
            add(where_of("program_number"), {0, 1}, {},
                "the program number is O" + std::to_string(g.number) + ", " + ref.name + "'s " +
                    std::to_string(w.number));
        auto text_line = [&](bool wh, const std::string &wt, bool gh, const std::string &gt, const char *member,
                             const char *line) {
            if (wh != gh)
                add(where_of(member), {}, {},
                    gh ? "the program has the " + std::string(line) + " line \"" + gt + "\", " + ref.name + " has none"
                       : "the program lacks the " + std::string(line) + " line \"" + wt + "\"");
            else if (wh && wt != gt)
                add(where_of(member), {}, {},
                    "the " + std::string(line) + " line reads \"" + gt + "\", " + ref.name + "'s \"" + wt + "\"");
        };
        text_line(w.has_name, w.name, g.has_name, g.name, "name", "name");
        text_line(w.has_long_name, w.long_name, g.has_long_name, g.long_name, "name", "long name");
        text_line(w.has_material, w.material, g.has_material, g.material, "material", "material");
        if (w.has_sheet != g.has_sheet) {
            add(where_of("size"), sheet_at, {},
                g.has_sheet ? "the program has a sheet line that " + ref.name + " lacks"
                            : "the program lacks the sheet line");
        } else if (w.has_sheet) {
            double t = LENGTH_ROUNDING;
            if (w.sheet_number != g.sheet_number)
                add(where_of("program_number"), sheet_at, {},
                    "the sheet line's number is O" + std::to_string(g.sheet_number) + ", " + ref.name + "'s " +
                        std::to_string(w.sheet_number));
            if (std::fabs(w.size_x - g.size_x) > t || std::fabs(w.size_y - g.size_y) > t)
                add(where_of("size"), sheet_at, {},
                    "the sheet line says " + len(g.size_x) + " x " + len(g.size_y) + ", " + ref.name + "'s sheet is " +
                        len(w.size_x) + " x " + len(w.size_y));
            if (std::fabs(w.thickness - g.thickness) > t)
                add(where_of("thickness"), sheet_at, {},
                    "the sheet line's thickness is T" + len(g.thickness) + ", " + ref.name + "'s " + len(w.thickness));
            if (w.clamps.size() != g.clamps.size()) {
                add(where_of("clamps"), sheet_at, {},
                    "the sheet line has " + plural(g.clamps.size(), "clamp", "clamps") + ", " + ref.name + " " +
                        std::to_string(w.clamps.size()));
            } else {
                for (std::size_t i = 0; i < w.clamps.size(); ++i)
                    if (std::fabs(w.clamps[i] - g.clamps[i]) > t)
                        add(where_of("clamps") + "[" + std::to_string(i) + "]", sheet_at, {},
                            "clamp " + std::string(1, static_cast<char>('A' + i)) + " is at " + len(g.clamps[i]) +
                                ", " + ref.name + "'s at " + len(w.clamps[i]));
            }
        }
        tool_table(where_tool);
    }

    std::string line_text(const tool_line &l) const
    {
        char station[16];
        std::snprintf(station, sizeof station, "T%03d", l.station);
        std::string s = std::string(station) + " S" + std::to_string(l.s) + " K" + std::to_string(l.k);
        if (l.f_code != 0)
            s += " F" + std::to_string(l.f_code) + " A" +
                (l.f_code == machine::F_SPECIAL ? number_text(l.a) : len(l.a)) + (l.has_b ? " B" + len(l.b) : "");
        if (l.has_g) s += " G" + number_text(l.g, 2);
        return s + " H" + len(l.h);
    }

    std::string tool_text(const tool_line &l) const
    {
        switch (l.f_code) {
        case 0: return "no shape";
        case 1: return "round D" + len(l.a);
        case 2: return "oblong " + len(l.a) + " x " + len(l.b);
        case 3: return "square " + len(l.a) + " x " + len(l.has_b ? l.b : l.a);
        case 4:
        case 12: return "rectangle " + len(l.a) + " x " + len(l.b);
        case 19: return "special tool " + number_text(l.a);
        case 23:
        case 24:
            return std::string(l.f_code == 23 ? "Q" : "U") + " tool " +
                (l.has_b ? len(l.a) + " x " + len(l.b) : "D" + len(l.a));
        default: return "F" + std::to_string(l.f_code);
        }
    }

    void tool_table(const std::function<std::string(const tool_line &)> &where_tool)
    {
        const std::vector<tool_line> &w = ref.does.head.tools, &g = got.does.head.tools;
        double t = LENGTH_ROUNDING;
        auto same_tool = [&](const tool_line &x, const tool_line &y) {
            return x.s == y.s && x.k == y.k && x.f_code == y.f_code && x.has_a == y.has_a && x.has_b == y.has_b &&
                x.has_g == y.has_g && std::fabs(x.a - y.a) <= t && std::fabs(x.b - y.b) <= t &&
                std::fabs(x.g - y.g) <= VALUE_SLACK && std::fabs(x.h - y.h) <= t;
        };
        // Lines paired by station in order.
        std::vector<bool> used(g.size(), false);
        std::size_t from = 0;
        for (const tool_line &x : w) {
            std::size_t found = g.size();
            for (std::size_t k = from; k < g.size() && found == g.size(); ++k)
                if (!used[k] && g[k].station == x.station) found = k;
            for (std::size_t k = 0; k < from && found == g.size(); ++k)
                if (!used[k] && g[k].station == x.station) found = k;
            reader::place other{0, ref.program ? static_cast<int>(x.source) : 0};
            if (found == g.size()) {
                add(where_tool(x), {}, other, "the tool table lacks the line " + line_text(x) + ref_line(other));
                continue;
            }
            used[found] = true;
            from = found + 1;
            const tool_line &y = g[found];
            if (same_tool(x, y)) continue;
            std::vector<std::string> parts;
            if (x.f_code != y.f_code || std::fabs(x.a - y.a) > t || std::fabs(x.b - y.b) > t || x.has_b != y.has_b)
                parts.push_back(tool_text(y) + " where " + ref.name + "'s tool is " + tool_text(x));
            if (x.s != y.s || x.k != y.k)
                parts.push_back("S" + std::to_string(y.s) + " K" + std::to_string(y.k) + " where " + ref.name +
                                "'s turret has S" + std::to_string(x.s) + " K" + std::to_string(x.k));
            if (x.has_g != y.has_g || std::fabs(x.g - y.g) > VALUE_SLACK)
                parts.push_back((y.has_g ? "G" + number_text(y.g, 2) : std::string("no G word")) + " where " +
                                ref.name + " has " + (x.has_g ? "G" + number_text(x.g, 2) : std::string("none")));
            if (std::fabs(x.h - y.h) > t) parts.push_back("H" + len(y.h) + " where " + ref.name + "'s is H" + len(x.h));
            std::string what;
            for (const std::string &p : parts)
                what += (what.empty() ? "" : "; ") + p;
            add(where_tool(x), {0, static_cast<int>(y.source)}, other,
                "the tool table line " + line_text(y) + " says " + what + ref_line(other));
        }
        for (std::size_t k = 0; k < g.size(); ++k)
            if (!used[k])
                add(std::string(), {0, static_cast<int>(g[k].source)}, {},
                    "the tool table line " + line_text(g[k]) + " is not " + ref.name + "'s");
    }
};

side_keys made_keys(const made &m, const look_table &looks)
{
    side_keys k;
    k.inner = [&m](const punch &p) { return static_cast<std::uint64_t>(m.sources[p.source].at.line); };
    k.outer = [&m](const punch &p) { return m.sources[p.source].outer; };
    k.path = [&m, &looks](const punch &p) -> const path_shape * {
        return looks[p.look].is_path ? m.shape_of(p) : nullptr;
    };
    return k;
}

void sort_by_line(std::vector<difference> &d)
{
    std::stable_sort(d.begin(), d.end(), [](const difference &x, const difference &y) {
        int a = x.at.line > 0 ? x.at.line : x.other.line, b = y.at.line > 0 ? y.at.line : y.other.line;
        return a < b;
    });
}

}

namespace {

std::vector<difference> compare_sides(const job &expected, const made &program, const look_table &looks, alignment &al)
{
    side_keys ka;
    ka.inner = [&expected](const punch &p) { return static_cast<std::uint64_t>(expected.sources[p.source].element); };
    ka.outer = [&expected](const punch &p) { return static_cast<std::uint64_t>(expected.sources[p.source].outer); };
    ka.path = [&expected, &looks](const punch &p) -> const path_shape * {
        return looks[p.look].is_path ? &expected.shape(expected.sources[p.source]) : nullptr;
    };
    side_keys kb = made_keys(program, looks);
    al = align(expected.does, ka, program.does, kb, looks, false);

    reference ref{expected.does, "the job", {}, {}, {}, {}, {}, {}, ka, nullptr};
    ref.where = [&expected](const punch &p) { return expected.where(expected.sources[p.source]); };
    ref.where_event = [&expected](std::uint32_t e) {
        return expected.where(expected.sources[expected.does.events[e].source]);
    };
    ref.at = [](const punch &) { return reader::place(); };
    ref.at_event = [](std::uint32_t) { return reader::place(); };
    ref.explained = [&expected](const punch &p) { return expected.explained_by(expected.sources[p.source]); };
    // A group of one element's punches is named by the element's run; of
    // several elements of one main body step, by that step.
    ref.group_where = [&expected](const std::vector<std::uint32_t> &g) {
        const job_source &first = expected.sources[expected.does.punches[g.front()].source];
        bool one_element = true, one_step = true;
        for (std::uint32_t i : g) {
            const job_source &s = expected.sources[expected.does.punches[i].source];
            one_element = one_element && s.element == first.element;
            one_step = one_step && s.outer == first.outer;
        }
        if (one_element) return expected.where(first);
        if (one_step) return expected.step_path(first.outer);
        return expected.where(first);
    };
    describer d{ref, program, looks, al, {}};
    d.explained_reads();
    d.header(
        [](const char *member) {
            std::string m = member;
            return m == "program_number" ? "machine.program_number" : "sheet." + m;
        },
        [](const tool_line &l) { return "stations[" + std::to_string(l.source) + "]"; });
    return d.rest();
}

}

std::vector<difference> compare(const job &expected, const made &program, const look_table &looks)
{
    alignment al;
    return compare_sides(expected, program, looks, al);
}

bool compare(const nest::nest &n, const reader::program &p, round_trip &out, std::string &why, std::size_t most)
{
    if (!expect_job(n, out.looks, out.expected, why, most)) return false;
    compare_expected(p, out);
    return true;
}

void compare_expected(const reader::program &p, round_trip &out)
{
    compare_made(made_of(p, out.looks), p.hits.size(), p.paths.size(), out);
}

void compare_made(const made &m, std::size_t hits, std::size_t paths, round_trip &out)
{
    alignment al;
    out.differences = compare_sides(out.expected, m, out.looks, al);
    // Each hit and path of the program with the element run it stands for.
    out.hit_sources.assign(hits, NO_SOURCE);
    out.path_sources.assign(paths, NO_SOURCE);
    auto note = [&](std::uint32_t a, std::uint32_t b) {
        const punch &q = m.does.punches[b];
        std::vector<std::uint32_t> &into = out.looks[q.look].is_path ? out.path_sources : out.hit_sources;
        into[m.sources[q.source].item] = out.expected.does.punches[a].source;
    };
    for (const auto *pairs : {&al.same, &al.changed})
        for (const alignment::pair &x : *pairs)
            note(x.first, x.second);
    for (const alignment::group &g : al.groups)
        for (std::size_t k = 0; k < g.a.size() && k < g.b.size(); ++k)
            note(g.a[k], g.b[k]);
}

namespace {

// Each finding about a hit or path with the first two of the job's that
// stand where it does: the findings by the cells within their reach (one
// to four), each of the job's punches looked up by its own cell.
class finding_namer {
public:
    finding_namer(std::vector<reader::finding> &findings, std::size_t most_of_a_kind)
        : findings_(findings), found_(findings.size())
    {
        std::size_t of_kind[reader::FINDING_KINDS] = {};
        for (std::size_t i = 0; i < findings.size(); ++i) {
            const reader::finding &f = findings[i];
            if (of_kind[static_cast<std::size_t>(f.kind)]++ >= most_of_a_kind || !f.of_item) continue;
            long long x0 = cell_of(f.frame_x - NEAR), x1 = cell_of(f.frame_x + NEAR);
            long long y0 = cell_of(f.frame_y - NEAR), y1 = cell_of(f.frame_y + NEAR);
            for (long long x = x0;; x = x1) {
                for (long long y = y0;; y = y1) {
                    add({f.is_path, f.station, x, y}, i);
                    if (y == y1) break;
                }
                if (x == x1) break;
            }
        }
    }

    bool wanted() const { return !cells_.empty(); }

    // A finding that has its names leaves the cells that it is met in, so
    // that a place punched many times costs each of its findings twice.
    void offer(const punch &p, const look &l, const job &j, const job_source &e)
    {
        place_key k{l.is_path, l.station, cell_of(p.x), cell_of(p.y)};
        auto head = heads_.find(hash(k));
        if (head == heads_.end()) return;
        std::uint32_t before = NO_INDEX;
        for (std::uint32_t c = head->second.first; c != NO_INDEX;) {
            std::size_t i = cells_[c].finding;
            std::uint32_t next = cells_[c].next;
            if (cells_[c].key == k && found_[i].size() < needs(i)) {
                const reader::finding &f = findings_[i];
                if (std::fabs(f.frame_x - p.x) <= NEAR && std::fabs(f.frame_y - p.y) <= NEAR)
                    found_[i].push_back(j.where(e));
            }
            if (found_[i].size() < needs(i)) {
                before = c;
            } else if (before == NO_INDEX) {
                head->second.first = next;
            } else {
                cells_[before].next = next;
            }
            c = next;
        }
    }

    void finish()
    {
        for (std::size_t i = 0; i < findings_.size(); ++i) {
            if (found_[i].empty()) continue;
            reader::finding &f = findings_[i];
            if (f.kind == reader::finding_kind::punched_twice && found_[i].size() > 1) {
                f.element = found_[i][1];
                f.what += " (first by " + found_[i][0] + ")";
            } else {
                f.element = found_[i][0];
            }
        }
    }

private:
    // The same place punched twice names the first too.
    std::size_t needs(std::size_t i) const { return findings_[i].kind == reader::finding_kind::punched_twice ? 2 : 1; }

    // Where the program may place an item the nest asks for: its words'
    // rounding, in inches too, and the sums of a run's increments. Below half
    // a cell, so that a finding reaches two cells at most on each axis.
    static constexpr double NEAR = 0.05;
    static constexpr double CELL = 1.0;
    struct place_key {
        bool is_path;
        int station;
        long long x, y;
        bool operator==(const place_key &o) const
        {
            return is_path == o.is_path && station == o.station && x == o.x && y == o.y;
        }
    };
    struct cell {
        place_key key;
        std::uint32_t finding;
        std::uint32_t next;   // the next cell of the same hash
    };
    // Within ±2^62 cells: a cast of a double past a long long's range is undefined.
    static long long cell_of(double v)
    {
        double c = std::floor(v / CELL);
        const double far = 4611686018427387904.0;
        return static_cast<long long>(c > -far && c < far ? c : c < 0 ? -far : far);
    }
    static std::uint64_t hash(const place_key &k)
    {
        std::uint64_t h = static_cast<std::uint64_t>(k.station) * 2 + k.is_path;
        h = h * 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(k.x);
        return h * 0x9e3779b97f4a7c15u ^ static_cast<std::uint64_t>(k.y);
    }
    // In the findings' order within each hash, as the punches meet them;
    // only while they are made (the last cell is not kept up after).
    void add(const place_key &k, std::size_t finding)
    {
        std::uint32_t c = static_cast<std::uint32_t>(cells_.size());
        cells_.push_back({k, static_cast<std::uint32_t>(finding), NO_INDEX});
        auto found = heads_.emplace(hash(k), std::make_pair(c, c));
        if (found.second) return;
        cells_[found.first->second.second].next = c;
        found.first->second.second = c;
    }

    std::vector<reader::finding> &findings_;
    std::vector<std::vector<std::string>> found_;
    std::vector<cell> cells_;
    std::unordered_map<std::uint64_t, std::pair<std::uint32_t, std::uint32_t>> heads_;   // first and last cell
};

}

void name_findings(const round_trip &placed, std::vector<reader::finding> &findings, std::size_t most_of_a_kind)
{
    finding_namer names(findings, most_of_a_kind);
    if (!names.wanted()) return;
    const job &j = placed.expected;
    for (const punch &p : j.does.punches)
        names.offer(p, placed.looks[p.look], j, j.sources[p.source]);
    names.finish();
}

std::vector<difference> against(const reader::program &a, const reader::program &b, const std::string &b_name)
{
    look_table looks;
    made ma = made_of(a, looks), mb = made_of(b, looks);
    side_keys kb = made_keys(mb, looks), ka = made_keys(ma, looks);
    alignment al = align(mb.does, kb, ma.does, ka, looks, true);
    reference ref{mb.does, b_name, {}, {}, {}, {}, {}, {}, kb, &mb};
    ref.where = [](const punch &) { return std::string(); };
    ref.where_event = [](std::uint32_t) { return std::string(); };
    ref.at = [&mb](const punch &p) { return mb.sources[p.source].at; };
    ref.at_event = [&mb](std::uint32_t e) { return mb.sources[mb.does.events[e].source].at; };
    ref.explained = [](const punch &) -> const explanation * { return nullptr; };
    ref.group_where = [](const std::vector<std::uint32_t> &) { return std::string(); };
    describer d{ref, ma, looks, al, {}};
    d.header([](const char *) { return std::string(); }, [](const tool_line &) { return std::string(); });
    return d.rest();
}

std::size_t faults(const std::vector<difference> &d)
{
    std::size_t n = 0;
    for (const difference &x : d)
        n += !x.note && !x.explained_by;
    return n;
}

}
