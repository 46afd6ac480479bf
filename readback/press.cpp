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

bool is_sheet_event(reader::event_kind k)
{
    return k == reader::event_kind::reposition || k == reader::event_kind::sheet_change ||
        k == reader::event_kind::program_stop;
}

// The header and the tool table.
void header_of(const reader::header &head, const std::vector<reader::tool_entry> &tools, press_header &h)
{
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
    h.has_table = !tools.empty();
    for (const reader::tool_entry &t : tools) {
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

made_sink::made_sink(look_table &looks) : looks_(looks) {}

std::uint32_t made_sink::source_of(const reader::place &at, const reader::origin &from, std::size_t order,
                                   std::size_t item)
{
    made_source s;
    s.at = at;
    s.outer = from.call >= 0 ? (std::uint64_t(1) << 63) | order : static_cast<std::uint64_t>(at.line);
    s.item = static_cast<std::uint32_t>(item);
    result.sources.push_back(s);
    return static_cast<std::uint32_t>(result.sources.size() - 1);
}

void made_sink::on_hit(const reader::hit &h)
{
    pending u;
    u.key = {h.order, h.from.step, 0, hits_};
    u.p.x = h.x;
    u.p.y = h.y;
    u.p.tolerance = static_cast<float>(h.tolerance);
    double angle = h.indexed ? h.angle : 0;
    // Hits made alike come in runs: the last one's look, unless it differs.
    if (!(last_hit_.known && last_hit_.station == h.station && last_hit_.indexed == h.indexed &&
          last_hit_.functions == h.functions &&
          (last_hit_.angle == angle || (angle != angle && last_hit_.angle != last_hit_.angle)))) {
        look l;
        l.station = h.station;
        l.indexed = h.indexed;
        l.angle = angle;
        l.functions = hit_functions(functions_.at(h.functions));
        last_hit_ = {true, h.station, h.indexed, h.functions, angle, looks_.number(l)};
    }
    u.p.look = last_hit_.look;
    u.p.source = source_of(h.at, h.from, h.order, hits_++);
    punches_.push_back(u);
}

void made_sink::on_path(const reader::path &q)
{
    pending u;
    u.key = {q.order, q.from.step, 1, paths_};
    u.p.x = q.x0;
    u.p.y = q.y0;
    u.p.tolerance = static_cast<float>(q.tolerance);
    look l;
    l.is_path = true;
    l.station = q.station;
    l.indexed = q.indexed;
    l.angle = q.indexed ? q.angle : 0;
    l.functions = functions_.at(q.functions);
    l.qu_form = q.qu;
    if (q.qu) {
        l.qu_i = q.qu_i;
        l.qu_f = q.qu_f;
        l.qu_k = q.qu_k;
    } else {
        l.s_code = q.s_code;
    }
    u.p.look = looks_.number(l);
    u.p.source = source_of(q.at, q.from, q.order, paths_++);
    result.sources.back().shape = static_cast<std::uint32_t>(result.shapes.size());
    result.shapes.push_back({q.kind, q.x1, q.y1, q.cx, q.cy, q.radius, q.sweep});
    punches_.push_back(u);
}

void made_sink::on_event(const reader::event &e)
{
    std::uint32_t item = events_++;
    if (!is_sheet_event(e.kind)) return;
    pending_event ev;
    ev.key = {e.order, e.from.step, 2, item};
    ev.e.kind = e.kind == reader::event_kind::reposition ? sheet_event_kind::reposition
        : e.kind == reader::event_kind::sheet_change     ? sheet_event_kind::sheet_change
                                                         : sheet_event_kind::stop;
    ev.e.value = e.kind == reader::event_kind::reposition ? e.value[0] : 0;
    ev.e.source = source_of(e.at, e.from, e.order, item);
    sheet_events_.push_back(ev);
}

// The hits, paths and sheet events in the machine's order: (order, step),
// then hits before paths before events, each kind in the order read. They
// come in that order as a rule, and are sorted only where they do not.
void made_sink::on_finish(const reader::program &summary)
{
    result.inch = summary.unit == reader::units::inch;
    header_of(summary.head, tools_, result.does.head);
    auto by_key = [](const auto &a, const auto &b) { return a.key < b.key; };
    if (!std::is_sorted(punches_.begin(), punches_.end(), by_key)) std::sort(punches_.begin(), punches_.end(), by_key);
    if (!std::is_sorted(sheet_events_.begin(), sheet_events_.end(), by_key))
        std::sort(sheet_events_.begin(), sheet_events_.end(), by_key);
    float tolerance =
        static_cast<float>(machine::length_half_unit_mm(result.inch ? machine::UNITS_INCH : machine::UNITS_MM));
    std::vector<punch> &out = result.does.punches;
    out.reserve(punches_.size());
    result.does.events.reserve(sheet_events_.size());
    std::uint32_t frame = 0;
    std::size_t next_event = 0;
    auto take_event = [&]() {
        sheet_event ev = sheet_events_[next_event++].e;
        ev.tolerance = tolerance;
        result.does.events.push_back(ev);
        if (ev.frames()) frame = static_cast<std::uint32_t>(result.does.events.size());
    };
    for (const pending &u : punches_) {
        while (next_event < sheet_events_.size() && sheet_events_[next_event].key < u.key)
            take_event();
        out.push_back(u.p);
        out.back().frame = frame;
    }
    while (next_event < sheet_events_.size())
        take_event();
    std::vector<pending>().swap(punches_);
    std::vector<pending_event>().swap(sheet_events_);
}

made made_of(const reader::program &p, look_table &looks)
{
    made_sink m(looks);
    for (const reader::tool_entry &t : p.tools)
        m.on_tool(t);
    for (std::size_t i = 1; i < p.functions.size(); ++i)
        m.on_functions(p.functions[i]);
    m.reserve(p.hits.size() + p.paths.size(), p.paths.size());
    for (const reader::hit &h : p.hits)
        m.on_hit(h);
    for (const reader::path &q : p.paths)
        m.on_path(q);
    for (const reader::event &e : p.events)
        m.on_event(e);
    m.on_finish(p);
    return std::move(m.result);
}

}
