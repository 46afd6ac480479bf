#include "readback/press.h"

#include "machine/units.h"

#include <algorithm>
#include <functional>
#include <tuple>

namespace vendra::readback {

namespace {

bool same(double a, double b) { return a == b || (a != a && b != b); }

}

bool look::operator==(const look &o) const
{
    return is_path == o.is_path && station == o.station && indexed == o.indexed && same(angle, o.angle) &&
        functions == o.functions && qu_form == o.qu_form && s_code == o.s_code && same(qu_i, o.qu_i) &&
        same(qu_f, o.qu_f) && qu_k == o.qu_k;
}

std::size_t look_table::hash::operator()(const look &l) const
{
    std::size_t h = static_cast<std::size_t>(l.station) * 8u + (l.is_path ? 4u : 0u) + (l.indexed ? 2u : 0u) +
        (l.qu_form ? 1u : 0u);
    auto mix = [&h](double v) { h = h * 1000003u ^ (v != v ? 1u : std::hash<double>()(v)); };
    mix(l.angle);
    mix(l.qu_i);
    mix(l.qu_f);
    h = h * 31u + static_cast<std::size_t>(l.s_code) * 17u + static_cast<std::size_t>(l.qu_k);
    const reader::function_state &f = l.functions;
    h = h * 31u + f.on;
    for (int i = 0; i < reader::SPECIAL_COUNT; ++i) {
        h = h * 31u + static_cast<std::size_t>(f.code[i]);
        for (double v : f.values[i])
            mix(v);
    }
    mix(f.qu_started ? f.qu_start_i : -1e300);
    return h;
}

std::uint32_t look_table::number(const look &l)
{
    if (last_ < looks_.size() && looks_[last_] == l) return last_;
    auto found = numbers_.find(l);
    if (found != numbers_.end()) return last_ = found->second;
    std::uint32_t n = static_cast<std::uint32_t>(looks_.size());
    looks_.push_back(l);
    numbers_.emplace(l, n);
    return last_ = n;
}

reader::function_state hit_functions(const reader::function_state &f)
{
    reader::function_state h = f;
    std::size_t qu = static_cast<std::size_t>(reader::special::qu);
    h.on &= ~reader::special_bit(reader::special::qu);
    h.code[qu] = 0;
    h.values[qu][0] = h.values[qu][1] = h.values[qu][2] = 0;
    h.qu_started = false;
    h.qu_start_i = 0;
    return h;
}

namespace {

// A hit, a path or an event of the program in the machine's order.
struct step_of {
    int what;   // 0 hit, 1 path, 2 event
    std::size_t index;
    std::size_t order, step;
};

bool is_sheet_event(reader::event_kind k)
{
    return k == reader::event_kind::reposition || k == reader::event_kind::sheet_change ||
        k == reader::event_kind::program_stop;
}

bool before(const step_of &a, const step_of &b) { return std::tie(a.order, a.step) < std::tie(b.order, b.step); }

// The hits, paths and sheet events in the machine's order: (order, step),
// hits before paths before events where those are alike. Each kind comes in
// its order as a rule, and is then merged rather than sorted.
std::vector<step_of> machine_order(const reader::program &p)
{
    std::vector<step_of> steps;
    auto of = [&p](int what, std::size_t i) -> step_of {
        if (what == 0) return {0, i, p.hits[i].order, p.hits[i].from.step};
        if (what == 1) return {1, i, p.paths[i].order, p.paths[i].from.step};
        return {2, i, p.events[i].order, p.events[i].from.step};
    };
    const std::size_t sizes[3] = {p.hits.size(), p.paths.size(), p.events.size()};
    auto skip = [&p, &sizes](int what, std::size_t i) {
        while (what == 2 && i < sizes[2] && !is_sheet_event(p.events[i].kind))
            ++i;
        return i;
    };
    bool in_order = true;
    for (int what = 0; what < 3 && in_order; ++what)
        for (std::size_t i = skip(what, 0), j; i < sizes[what] && in_order; i = j) {
            j = skip(what, i + 1);
            in_order = j >= sizes[what] || !before(of(what, j), of(what, i));
        }
    steps.reserve(sizes[0] + sizes[1]);
    if (!in_order) {
        for (int what = 0; what < 3; ++what)
            for (std::size_t i = skip(what, 0); i < sizes[what]; i = skip(what, i + 1))
                steps.push_back(of(what, i));
        std::stable_sort(steps.begin(), steps.end(), before);
        return steps;
    }
    std::size_t at[3] = {0, 0, skip(2, 0)};
    for (;;) {
        int next = -1;
        for (int k = 0; k < 3; ++k)
            if (at[k] < sizes[k] && (next < 0 || before(of(k, at[k]), of(next, at[next])))) next = k;
        if (next < 0) return steps;
        steps.push_back(of(next, at[next]));
        at[next] = skip(next, at[next] + 1);
    }
}

// The header and the tool table.
void header_of(const reader::program &p, press_header &h)
{
    const reader::header &head = p.head;
    h.has_number = head.has_program_number;
    h.number = head.program_number;
    h.has_name = head.has_name;
    h.name = head.name;
    h.has_long_name = head.has_long_name;
    h.long_name = head.long_name;
    h.has_material = head.has_material;
    h.material = head.material;
    h.has_sheet = head.has_sheet;
    if (head.has_sheet) {
        h.sheet_number = head.sheet.program_number;
        h.size_x = head.sheet.size_x;
        h.size_y = head.sheet.size_y;
        h.thickness = head.sheet.thickness;
        h.clamps = head.sheet.clamps;
        h.line = head.sheet.line;
    }
    h.has_table = !p.tools.empty();
    for (const reader::tool_entry &t : p.tools) {
        tool_line l;
        l.station = t.station;
        l.s = t.s;
        l.k = t.k;
        l.f_code = t.f_code;
        l.has_a = t.has_a;
        l.has_b = t.has_b;
        l.has_g = t.has_g;
        l.a = t.a;
        l.b = t.b;
        l.g = t.g;
        l.h = t.h;
        l.source = static_cast<std::uint32_t>(t.line);
        h.tools.push_back(l);
    }
}

}

made made_of(const reader::program &p, look_table &looks)
{
    made m;
    m.inch = p.unit == reader::units::inch;
    std::vector<step_of> steps = machine_order(p);

    auto source_of = [&](const reader::place &at, const reader::origin &from, std::size_t order, std::size_t item) {
        made_source s;
        s.at = at;
        s.outer = from.call >= 0 ? (std::uint64_t(1) << 63) | order : static_cast<std::uint64_t>(at.line);
        s.item = static_cast<std::uint32_t>(item);
        m.sources.push_back(s);
        return static_cast<std::uint32_t>(m.sources.size() - 1);
    };

    std::uint32_t frame = 0;
    m.does.punches.reserve(p.hits.size() + p.paths.size());
    m.sources.reserve(steps.size());
    m.shapes.reserve(p.paths.size());
    for (const step_of &s : steps) {
        if (s.what == 2) {
            const reader::event &e = p.events[s.index];
            sheet_event ev;
            ev.kind = e.kind == reader::event_kind::reposition ? sheet_event_kind::reposition
                : e.kind == reader::event_kind::sheet_change   ? sheet_event_kind::sheet_change
                                                               : sheet_event_kind::stop;
            ev.value = e.kind == reader::event_kind::reposition ? e.value[0] : 0;
            ev.tolerance = static_cast<float>(
                machine::length_half_unit_mm(p.unit == reader::units::inch ? machine::UNITS_INCH : machine::UNITS_MM));
            ev.source = source_of(e.at, e.from, e.order, s.index);
            m.does.events.push_back(ev);
            if (ev.frames()) frame = static_cast<std::uint32_t>(m.does.events.size());
            continue;
        }
        punch u;
        look l;
        if (s.what == 0) {
            const reader::hit &h = p.hits[s.index];
            u.x = h.x;
            u.y = h.y;
            u.tolerance = static_cast<float>(h.tolerance);
            l.station = h.station;
            l.indexed = h.indexed;
            l.angle = h.indexed ? h.angle : 0;
            l.functions = hit_functions(p.functions.at(h.functions));
            u.source = source_of(h.at, h.from, h.order, s.index);
        } else {
            const reader::path &q = p.paths[s.index];
            u.x = q.x0;
            u.y = q.y0;
            u.tolerance = static_cast<float>(q.tolerance);
            l.is_path = true;
            l.station = q.station;
            l.indexed = q.indexed;
            l.angle = q.indexed ? q.angle : 0;
            l.functions = p.functions.at(q.functions);
            l.qu_form = q.qu;
            if (q.qu) {
                l.qu_i = q.qu_i;
                l.qu_f = q.qu_f;
                l.qu_k = q.qu_k;
            } else {
                l.s_code = q.s_code;
            }
            u.source = source_of(q.at, q.from, q.order, s.index);
            m.sources.back().shape = static_cast<std::uint32_t>(m.shapes.size());
            m.shapes.emplace_back();
            path_shape &shape = m.shapes.back();
            shape.kind = q.kind;
            shape.x1 = q.x1;
            shape.y1 = q.y1;
            shape.cx = q.cx;
            shape.cy = q.cy;
            shape.radius = q.radius;
            shape.sweep = q.sweep;
        }
        u.look = looks.number(l);
        u.frame = frame;
        m.does.punches.push_back(u);
    }

    header_of(p, m.does.head);
    return m;
}

}
