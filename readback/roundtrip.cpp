#include "readback/roundtrip.h"

#include "machine/limits.h"
#include "machine/units.h"
#include "nest/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <tuple>

namespace vendra::readback {

namespace {

constexpr double RAD = machine::DEG_TO_RAD;
constexpr double DEG = machine::RAD_TO_DEG;
// Slack for the host's and the reader's arithmetic beside the words' rounding.
constexpr double SLACK = machine::TOLERANCE;
// The C word's two decimals.
constexpr double ANGLE_SLACK = machine::half_unit(machine::PLAIN_DECIMALS) + machine::TOLERANCE;

// The station that the host's tool_to_turret_station gives: the first
// station record holding the tool.
int station_of(const nest::nest &n, int tool)
{
    for (const nest::station_def &s : n.stations)
        if (s.tool == tool)
            return s.station;
    return 0;
}

double ccw_sweep(double from, double to)   // degrees, in (0, 360]
{
    double d = machine::ccw_turn(from, to);
    return machine::is_whole_turn(d) ? 360.0 : d;
}

struct expander {
    const nest::nest &n;
    std::vector<expected_item> &out;
    std::size_t most;
    std::string why;
    int group = 0;
    // Set: each element's items are handed to it once the element is done,
    // and none are kept.
    const std::function<void(const expected_item &)> *each = nullptr;

    void drain()
    {
        if (!each)
            return;
        for (const expected_item &it : out)
            (*each)(it);
        out.clear();
    }

    bool full()
    {
        if (out.size() <= most)
            return false;
        why = "the nest asks for more than " + std::to_string(most) + " hits and paths";
        return true;
    }

    expected_item &add(const std::vector<std::string> &chain, bool is_path)
    {
        out.emplace_back();
        expected_item &e = out.back();
        e.is_path = is_path;
        e.chain = chain;
        e.group = group;
        return e;
    }

    void hit(const std::vector<std::string> &chain, const nest::element &e, double x, double y)
    {
        expected_item &it = add(chain, false);
        it.hit.x = x;
        it.hit.y = y;
        it.hit.station = station_of(n, e.tool);
        it.hit.indexed = e.index == 1;
        it.hit.angle = e.angle;
    }

    void grid_hit(const std::vector<std::string> &chain, const nest::element &e, int columns, double x, double y)
    {
        hit(chain, e, x, y);
        out.back().columns = columns;
    }

    // The sense a circle or an arc runs in, as the format means its keys:
    // direction 1 counter-clockwise, -1 clockwise, a negative radius the
    // other way round; any other direction as the host's arc helper takes
    // it (from 0 up counter-clockwise).
    static int sense(const nest::element &e)
    {
        int s = e.direction == -1 ? -1 : e.direction == 1 ? 1 : e.direction < 0 ? -1 : 1;
        if ((e.direction == 1 || e.direction == -1) && e.radius < 0)
            s = -s;
        return s;
    }

    // A cut or a bolt circle of one hit goes through the host's hit, with
    // value1 in the place of the hit-off flag.
    void cut(const std::vector<std::string> &chain, const nest::element &e, double x, double y)
    {
        if (e.hits == 1) {
            if (!e.value1)
                hit(chain, e, x, y);
        } else if (e.hits > 1) {
            double a = std::atan2(e.y2 - e.y, e.x2 - e.x);
            for (int k = 0; k < e.hits; ++k)
                hit(chain, e, x + k * e.pitch * std::cos(a), y + k * e.pitch * std::sin(a));
        }
    }

    void grid(const std::vector<std::string> &chain, const nest::element &e, double x, double y)
    {
        for (int j = 0; j < e.count2; ++j)
            for (int i = 0; i < e.count1; ++i)
                grid_hit(chain, e, e.count1,
                    x + i * e.pitch1 * std::cos(e.dir1 * RAD) + j * e.pitch2 * std::cos(e.dir2 * RAD),
                    y + i * e.pitch1 * std::sin(e.dir1 * RAD) + j * e.pitch2 * std::sin(e.dir2 * RAD));
    }

    void bolt_circle(const std::vector<std::string> &chain, const nest::element &e, double ox,
                     double oy, double x, double y)
    {
        if (e.holes == 1) {
            if (!e.value1)
                hit(chain, e, x, y);
        } else if (e.holes > 1) {
            double s = std::atan2(e.y - e.cy, e.x - e.cx);
            for (int k = 0; k < e.holes; ++k) {
                double t = s + k * e.pitch_angle * RAD;
                hit(chain, e, ox + e.cx + e.radius * std::cos(t), oy + e.cy + e.radius * std::sin(t));
            }
        }
    }

    void nibble_line(const std::vector<std::string> &chain, const nest::element &e, double ox,
                     double oy, double x, double y)
    {
        expected_item &it = add(chain, true);
        reader::path &p = it.path;
        p.kind = reader::path_kind::line;
        p.x0 = x;
        p.y0 = y;
        p.x1 = ox + e.x2;
        p.y1 = oy + e.y2;
        p.station = station_of(n, e.tool);
    }

    void nibble_round(const std::vector<std::string> &chain, const nest::element &e, double ox,
                      double oy)
    {
        expected_item &it = add(chain, true);
        reader::path &p = it.path;
        p.cx = ox + e.cx;
        p.cy = oy + e.cy;
        p.radius = std::fabs(e.radius);
        double s = std::atan2(e.y - e.cy, e.x - e.cx) * DEG;
        int dir = sense(e);
        if (e.kind == nest::op::nibble_circle) {
            p.kind = reader::path_kind::circle;
            p.sweep = dir * 360.0;
        } else {
            p.kind = reader::path_kind::arc;
            double end = std::atan2(e.y2 - e.cy, e.x2 - e.cx) * DEG;
            p.sweep = dir > 0 ? ccw_sweep(s, end) : -ccw_sweep(end, s);
        }
        p.start_angle = s;
        p.x0 = p.cx + p.radius * std::cos(s * RAD);
        p.y0 = p.cy + p.radius * std::sin(s * RAD);
        p.x1 = p.cx + p.radius * std::cos((s + p.sweep) * RAD);
        p.y1 = p.cy + p.radius * std::sin((s + p.sweep) * RAD);
        p.station = station_of(n, e.tool);
    }

    // Every run of a call: its subroutine's body from the run's point.
    bool call(const std::vector<std::string> &chain, const nest::element &e, double x, double y,
              int depth)
    {
        const nest::subroutine *sub = nullptr;
        for (const nest::subroutine &s : n.subroutines)
            if (s.id == e.sub)
                sub = &s;
        if (!sub)
            return true;
        if (depth >= machine::MAX_CALL_DEPTH) {
            why = e.path() + ": subroutine calls nest deeper than " + std::to_string(machine::MAX_CALL_DEPTH);
            return false;
        }
        int runs = e.kind == nest::op::sub_call ? 1 : e.runs;
        for (int k = 0; k < runs; ++k) {
            std::vector<std::string> inner = chain;
            inner.front() += " (run " + std::to_string(k + 1) + ")";
            if (!body(sub->body, x + k * e.pitch_x, y + k * e.pitch_y, inner, depth + 1))
                return false;
            if (full())
                return false;
        }
        return true;
    }

    bool body(const nest::element_list &elements, double ox, double oy,
              std::vector<std::string> chain, int depth)
    {
        for (const nest::element &e : elements) {
            ++group;
            chain.insert(chain.begin(), e.path());
            double x = ox + e.x, y = oy + e.y;
            switch (e.kind) {
            case nest::op::hit:
                // A hit with its hit off is written as a move.
                if (!e.hit_off)
                    hit(chain, e, x, y);
                break;
            case nest::op::cut: cut(chain, e, x, y); break;
            case nest::op::grid: grid(chain, e, x, y); break;
            case nest::op::bolt_circle: bolt_circle(chain, e, ox, oy, x, y); break;
            case nest::op::nibble_line: nibble_line(chain, e, ox, oy, x, y); break;
            case nest::op::nibble_circle:
            case nest::op::nibble_arc: nibble_round(chain, e, ox, oy); break;
            case nest::op::sub_call:
            case nest::op::sub_repeat:
                if (!call(chain, e, x, y, depth))
                    return false;
                break;
            default: break;
            }
            chain.erase(chain.begin());
            drain();
            if (full())
                return false;
        }
        return true;
    }
};

bool path_matches(const std::string &warning_path, const std::string &element_path)
{
    if (warning_path.compare(0, element_path.size(), element_path) != 0)
        return false;
    if (warning_path.size() == element_path.size())
        return true;
    char next = warning_path[element_path.size()];
    return next == '.' || next == '[';
}

// The element's own JSON path, without the run note.
std::string bare(const std::string &p)
{
    std::size_t blank = p.find(' ');
    return blank == std::string::npos ? p : p.substr(0, blank);
}

struct read_item {
    bool is_path;
    std::size_t index;
    std::size_t order, step;
};

std::string at_text(double x, double y)
{
    return "X" + reader::number_text(x) + " Y" + reader::number_text(y);
}

}   // namespace

std::string expected_item::where() const
{
    std::string s = chain.empty() ? std::string() : chain.front();
    for (std::size_t i = 1; i < chain.size(); ++i)
        s += i == 1 ? " in " + chain[i] : ", " + chain[i];
    return s;
}

bool expect(const nest::nest &n, std::vector<expected_item> &out, std::string &why, std::size_t most)
{
    out.clear();
    expander x{n, out, most, {}, 0};
    if (!x.body(n.body, 0, 0, {}, 0)) {
        why = x.why;
        return false;
    }
    return true;
}

bool expect_each(const nest::nest &n, const std::function<void(const expected_item &)> &each, std::string &why)
{
    std::vector<expected_item> held;
    expander x{n, held, static_cast<std::size_t>(-1), {}, 0, &each};
    if (!x.body(n.body, 0, 0, {}, 0)) {
        why = x.why;
        return false;
    }
    return true;
}

std::vector<explanation> dialect_explanations(const nest::nest &n)
{
    std::vector<explanation> out;
    for (const nest::warning &w : nest::dialect_warnings(n))
        out.push_back({nest::warning_name(w.kind), w.path, w.what});
    return out;
}

namespace {

// The number of an integer word (" V12") in a block's text; false without one.
bool word_of(const std::string &text, char letter, long long &out)
{
    char key[3] = {' ', letter, '\0'};
    std::size_t at = text.find(key);
    if (at == std::string::npos || at + 2 >= text.size())
        return false;
    const char *from = text.c_str() + at + 2;
    char *end = nullptr;
    out = std::strtoll(from, &end, 10);
    return end != from;
}

// Whether the program has the line "N<number><text>".
bool has_line(const std::string &program, long long number, const std::string &text)
{
    std::string line = "N" + std::to_string(number) + text + "\r\n";
    if (program.compare(0, line.size(), line) == 0)
        return true;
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
    if (t.empty() || t[0] != 'N' || t.compare(digits, 5, " G83 ") != 0)
        return nullptr;
    long long first = 0, last = 0;
    bool has_first = word_of(t, 'V', first), has_last = word_of(t, 'W', last);

    // 2. A subroutine whose first or last block is a text that ran on the
    //    number the call names, found in the program as written.
    for (const explanation &x : explanations) {
        if (x.kind != "pass-through-number")
            continue;
        for (const nest::subroutine &s : n.subroutines) {
            if (s.body.empty())
                continue;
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

std::string station_text(const char *verb, int got, int want)
{
    return std::string("the program ") + verb + " with T" + std::to_string(got) +
           ", the nest's station is " + std::to_string(want);
}

bool index_differs(const reader::hit &got, const reader::hit &want)
{
    return got.indexed != want.indexed ||
           (want.indexed && std::fabs(got.angle - want.angle) > ANGLE_SLACK);
}

std::string index_text(const reader::hit &got, const reader::hit &want)
{
    return std::string("the program's index angle is ") +
           (got.indexed ? "C" + reader::number_text(got.angle) : "none") + ", the nest's " +
           (want.indexed ? reader::number_text(want.angle) : "none");
}

// Where hit k of an element run is among the program's items: in the same
// order, or transposed (a grid that the machine writes along the axes may
// count its second direction first).
struct hit_order {
    std::size_t from, want, columns;
    bool transposed;
    std::size_t at(std::size_t k) const
    {
        if (!transposed)
            return from + k;
        std::size_t rows = want / columns;
        return from + (k % columns) * rows + k / columns;
    }
};

// The program's hits of one element run by X, each taken once by the
// nearest expected hit within the rounding.
struct unordered_hits {
    const reader::program &p;
    std::vector<std::size_t> by_x;
    std::vector<bool> used;
    double widest = 0;

    unordered_hits(const reader::program &prog, const std::vector<read_item> &items, std::size_t from,
                   std::size_t count)
        : p(prog), by_x(count), used(count, false)
    {
        for (std::size_t i = 0; i < count; ++i)
            by_x[i] = items[from + i].index;
        std::sort(by_x.begin(), by_x.end(),
                  [&](std::size_t a, std::size_t b) { return p.hits[a].x < p.hits[b].x; });
        for (std::size_t i : by_x)
            widest = std::max(widest, p.hits[i].tolerance);
        widest += SLACK;
    }

    // The nearest unused hit to `w`, now used; null when none is near.
    const reader::hit *take(const reader::hit &w)
    {
        auto lo = std::lower_bound(by_x.begin(), by_x.end(), w.x - widest,
                                   [&](std::size_t i, double v) { return p.hits[i].x < v; });
        std::size_t best = by_x.size();
        double best_d = 0;
        for (auto it = lo; it != by_x.end() && p.hits[*it].x <= w.x + widest; ++it) {
            std::size_t slot = static_cast<std::size_t>(it - by_x.begin());
            if (used[slot])
                continue;
            const reader::hit &g = p.hits[*it];
            double tol = g.tolerance + SLACK;
            double d = std::max(std::fabs(g.x - w.x), std::fabs(g.y - w.y));
            if (d <= tol && (best == by_x.size() || d < best_d)) {
                best = slot;
                best_d = d;
            }
        }
        if (best == by_x.size())
            return nullptr;
        used[best] = true;
        return &p.hits[by_x[best]];
    }

    const reader::hit *first_unused() const
    {
        for (std::size_t i = 0; i < by_x.size(); ++i)
            if (!used[i])
                return &p.hits[by_x[i]];
        return nullptr;
    }
};

// One comparison: the program's hits and paths in the machine's order,
// walked by a cursor against the nest's items one element run at a time.
struct comparison {
    const nest::nest &n;
    const std::vector<expected_item> &expected;
    const reader::program &p;
    const std::vector<explanation> &explanations;
    std::vector<read_item> items;
    std::size_t cursor = 0;
    std::vector<difference> diffs;

    comparison(const nest::nest &nest_in, const std::vector<expected_item> &exp,
               const reader::program &prog, const std::vector<explanation> &expl)
        : n(nest_in), expected(exp), p(prog), explanations(expl)
    {
        sort_items();
    }

    void explain(difference &d, const expected_item *e, const char *kind) const;
    void add(const expected_item *e, const reader::place &at, std::string what, const char *kind);
    void sort_items();
    reader::place place_of(const read_item &r) const
    {
        return r.is_path ? p.paths[r.index].at : p.hits[r.index].at;
    }
    bool same_block(const read_item &a, const read_item &b) const;
    void path_run(const expected_item &first);
    std::string path_difference(const reader::path &got, const reader::path &w) const;
    void hit_run(std::size_t e, std::size_t end);
    std::size_t take_hits(std::size_t want);
    bool hits_in_order(std::size_t e, std::size_t want, std::size_t from);
    bool matches(std::size_t e, const hit_order &order) const;
    void hits_any_order(std::size_t e, std::size_t end, std::size_t from, const reader::place &at);
    void extras();
};

// What the explanations cover.
void comparison::explain(difference &d, const expected_item *e, const char *kind) const
{
    for (const explanation &x : explanations) {
        if (x.kind == "subroutines-in-main" && !e) {
            d.explained_by = &x;
            return;
        }
        if (!e)
            continue;
        if (x.kind == "station-number" && std::string(kind) == "station") {
            // "stations[i].station": that station's number is the one lost.
            std::size_t open = x.path.find('['), close = x.path.find(']');
            if (open != std::string::npos && close != std::string::npos) {
                std::size_t i = std::stoul(x.path.substr(open + 1, close - open - 1));
                int want = e->is_path ? e->path.station : e->hit.station;
                if (i < n.stations.size() && n.stations[i].station == want) {
                    d.explained_by = &x;
                    return;
                }
            }
            continue;
        }
        if (x.kind == "direction" || x.kind == "repeat-pitch" || x.kind == "arc-sweep") {
            for (const std::string &c : e->chain)
                if (path_matches(x.path, bare(c))) {
                    d.explained_by = &x;
                    return;
                }
        }
    }
}

void comparison::add(const expected_item *e, const reader::place &at, std::string what,
                     const char *kind)
{
    difference d;
    d.where = e ? e->where() : std::string();
    d.at = at;
    d.what = std::move(what);
    explain(d, e, kind);
    diffs.push_back(std::move(d));
}

// The program's hits and paths in the machine's order.
void comparison::sort_items()
{
    items.reserve(p.hits.size() + p.paths.size());
    for (std::size_t i = 0; i < p.hits.size(); ++i)
        items.push_back({false, i, p.hits[i].order, p.hits[i].from.step});
    for (std::size_t i = 0; i < p.paths.size(); ++i)
        items.push_back({true, i, p.paths[i].order, p.paths[i].from.step});
    std::sort(items.begin(), items.end(), [](const read_item &a, const read_item &b) {
        return std::tie(a.order, a.step) < std::tie(b.order, b.step);
    });
}

bool comparison::same_block(const read_item &a, const read_item &b) const
{
    if (a.is_path != b.is_path || a.is_path)
        return false;
    const reader::hit &x = p.hits[a.index], &y = p.hits[b.index];
    // The items of one run of a block count up from 0.
    return x.at.line == y.at.line && x.from.call == y.from.call && y.item == x.item + 1;
}

// A nibbled path: the next item of the program, its shape, then its station.
void comparison::path_run(const expected_item &first)
{
    if (cursor >= items.size() || !items[cursor].is_path) {
        add(&first, cursor < items.size() ? place_of(items[cursor]) : reader::place(),
            "the nibbled path is missing from the program", "count");
        return;
    }
    const reader::path &got = p.paths[items[cursor].index];
    const reader::path &w = first.path;
    std::string what = path_difference(got, w);
    if (!what.empty())
        add(&first, got.at, what, "path");
    else if (got.station != w.station)
        add(&first, got.at, station_text("nibbles", got.station, w.station), "station");
    ++cursor;
}

std::string comparison::path_difference(const reader::path &got, const reader::path &w) const
{
    double tol = got.tolerance + SLACK;
    auto off = [&](double ax, double ay, double bx, double by) {
        return std::fabs(ax - bx) > tol || std::fabs(ay - by) > tol;
    };
    bool want_round = w.kind != reader::path_kind::line, got_round = got.kind != reader::path_kind::line;
    if (want_round != got_round)
        return std::string("the program nibbles a ") + (got_round ? "circle or arc" : "line") +
               " where the nest has a " + (want_round ? "circle or arc" : "line");
    if (off(got.x0, got.y0, w.x0, w.y0))
        return "the path starts at " + at_text(got.x0, got.y0) + ", the nest's at " +
               at_text(w.x0, w.y0);
    if (!want_round && off(got.x1, got.y1, w.x1, w.y1))
        return "the path ends at " + at_text(got.x1, got.y1) + ", the nest's at " +
               at_text(w.x1, w.y1);
    if (want_round && (off(got.cx, got.cy, w.cx, w.cy) || std::fabs(got.radius - w.radius) > tol))
        return "the circle's centre " + at_text(got.cx, got.cy) + " radius " +
               reader::number_text(got.radius) + ", the nest's " + at_text(w.cx, w.cy) +
               " radius " + reader::number_text(w.radius);
    if (want_round && w.radius > tol &&
        std::fabs(got.sweep - w.sweep) * RAD * w.radius > tol + w.radius * 0.0002)
        return "the path sweeps " + reader::number_text(got.sweep) + " degrees, the nest's " +
               reader::number_text(w.sweep);
    return std::string();
}

// The hits of one element run: their count, then the same hits in order
// or else in any order.
void comparison::hit_run(std::size_t e, std::size_t end)
{
    std::size_t want = end - e;
    std::size_t from = cursor;
    std::size_t got_n = take_hits(want);
    reader::place at = got_n ? place_of(items[from])
                             : cursor < items.size() ? place_of(items[cursor]) : reader::place();
    if (got_n != want) {
        add(&expected[e], at,
            "the nest asks for " + std::to_string(want) + " hit(s), the program makes " +
                std::to_string(got_n) + " here",
            "count");
        return;
    }
    if (!hits_in_order(e, want, from))
        hits_any_order(e, end, from, at);
}

// As many hits as the element asks for, to the end of a cycle block: one
// cycle block, or single hits one block each (a refused grid).
std::size_t comparison::take_hits(std::size_t want)
{
    std::size_t from = cursor;
    auto single = [&](const read_item &r) { return p.hits[r.index].kind == reader::hit_kind::single; };
    while (cursor < items.size() && !items[cursor].is_path && cursor - from < want &&
           (cursor == from || same_block(items[cursor - 1], items[cursor]) ||
            (single(items[cursor - 1]) && single(items[cursor]))))
        ++cursor;
    while (cursor > from && cursor < items.size() && same_block(items[cursor - 1], items[cursor]))
        ++cursor;
    return cursor - from;
}

// In the same order first (rows, circles and most grids come out as the
// host counts them), each hit with its own rounding; or a grid transposed.
// Then the first hit with another station, and the first with another
// index angle.
bool comparison::hits_in_order(std::size_t e, std::size_t want, std::size_t from)
{
    const expected_item &first = expected[e];
    std::size_t columns = first.columns > 0 ? static_cast<std::size_t>(first.columns) : 0;
    hit_order order{from, want, columns, false};
    bool in_order = matches(e, order);
    if (!in_order && columns > 0 && want % columns == 0) {
        order.transposed = true;
        in_order = matches(e, order);
    }
    if (!in_order)
        return false;
    for (std::size_t k = 0; k < want; ++k) {
        const reader::hit &g = p.hits[items[order.at(k)].index];
        const reader::hit &w = expected[e + k].hit;
        if (g.station != w.station) {
            add(&expected[e + k], g.at, station_text("punches", g.station, w.station), "station");
            break;
        }
    }
    for (std::size_t k = 0; k < want; ++k) {
        const reader::hit &g = p.hits[items[order.at(k)].index];
        const reader::hit &w = expected[e + k].hit;
        if (index_differs(g, w)) {
            add(&expected[e + k], g.at, index_text(g, w), "index");
            break;
        }
    }
    return true;
}

bool comparison::matches(std::size_t e, const hit_order &order) const
{
    for (std::size_t k = 0; k < order.want; ++k) {
        const reader::hit &g = p.hits[items[order.at(k)].index];
        const reader::hit &w = expected[e + k].hit;
        double tol = g.tolerance + SLACK;
        if (std::fabs(g.x - w.x) > tol || std::fabs(g.y - w.y) > tol)
            return false;
    }
    return true;
}

// Else the same hits in any order: each expected hit takes the nearest
// unused one within the rounding.
void comparison::hits_any_order(std::size_t e, std::size_t end, std::size_t from,
                                const reader::place &at)
{
    std::size_t want = end - e;
    unordered_hits got(p, items, from, want);
    std::size_t missing = 0;
    const expected_item *first_missing = nullptr;
    const reader::hit *station_off = nullptr, *index_off = nullptr;
    const expected_item *station_want = nullptr, *index_want = nullptr;
    for (std::size_t k = e; k < end; ++k) {
        const reader::hit &w = expected[k].hit;
        const reader::hit *g = got.take(w);
        if (!g) {
            if (!missing++)
                first_missing = &expected[k];
            continue;
        }
        if (g->station != w.station && !station_off) {
            station_off = g;
            station_want = &expected[k];
        }
        if (index_differs(*g, w) && !index_off) {
            index_off = g;
            index_want = &expected[k];
        }
    }
    if (missing) {
        const reader::hit *stray = got.first_unused();
        add(first_missing, stray ? stray->at : at,
            std::to_string(missing) + " of " + std::to_string(want) +
                " hit(s) not where the nest puts them: " +
                at_text(first_missing->hit.x, first_missing->hit.y) +
                (stray ? ", the program's at " + at_text(stray->x, stray->y) : std::string()),
            "position");
    }
    if (station_off)
        add(station_want, station_off->at,
            station_text("punches", station_off->station, station_want->hit.station), "station");
    if (index_off)
        add(index_want, index_off->at, index_text(*index_off, index_want->hit), "index");
}

// What the program does beyond the nest, one difference per block.
void comparison::extras()
{
    for (std::size_t i = cursor; i < items.size(); ++i) {
        if (i > cursor && same_block(items[i - 1], items[i]))
            continue;
        const read_item &r = items[i];
        std::string what = r.is_path ? "a nibbled path that the nest lacks"
                                     : "hit at " + at_text(p.hits[r.index].x, p.hits[r.index].y) +
                                           " that the nest lacks";
        add(nullptr, place_of(r), what, "extra");
    }
}

}

std::vector<difference> compare(const nest::nest &n, const std::vector<expected_item> &expected,
                                const reader::program &p, const std::vector<explanation> &explanations)
{
    comparison c(n, expected, p, explanations);
    std::size_t e = 0;
    while (e < expected.size()) {
        // One element run: its items share a group.
        std::size_t end = e;
        while (end < expected.size() && expected[end].group == expected[e].group)
            ++end;
        if (expected[e].is_path)
            c.path_run(expected[e]);
        else
            c.hit_run(e, end);
        e = end;
    }
    c.extras();
    return std::move(c.diffs);
}

}
