#include "picture/plot.h"

#include "machine/units.h"
#include "reader/program.h"
#include "readback/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <tuple>

#include <zlib.h>

namespace vendra::picture {
namespace page {
// The page's sources, embedded at build time (cmake/embed_text.cmake).
extern const char *const plot_html;
extern const char *const plot_css;
extern const char *const plot_js;
}   // namespace page

namespace {

constexpr double kPi = machine::PI;

// Every number of the page and the SVG goes through the one number text, to
// a thousandth. The scene holds nothing past the reach; what is derived
// from it stays within a bound that keeps every text short.
double clamped(double v)
{
    const double bound = 1000 * PLOT_REACH;
    return std::isnan(v) ? 0.0 : std::max(-bound, std::min(bound, v));
}

std::string num(double v) { return reader::number_text(clamped(v), 3); }

// Text for XML, from any bytes: valid UTF-8 first, the markup characters
// escaped, and every character that XML 1.0 does not allow replaced, the
// control characters by a blank, U+FFFE and U+FFFF by U+FFFD.
std::string xml_escape(const std::string &text)
{
    std::string s = readback::valid_utf8(text), out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                out += ' ';
            } else if (c == '\xEF' && s.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < s.size() &&
                       (s[i + 2] == '\xBE' || s[i + 2] == '\xBF')) {
                out += "\xEF\xBF\xBD";
                i += 2;
            } else {
                out += c;
            }
        }
    }
    return out;
}

const char *shape_name(PlotShape s)
{
    switch (s) {
    case PlotShape::round: return "round";
    case PlotShape::square: return "square";
    case PlotShape::rectangle: return "rectangle";
    case PlotShape::oblong: return "oblong";
    case PlotShape::special: return "special";
    case PlotShape::none: return "unknown";
    }
    return "unknown";
}

// Machine time as M:SS.s; past PLOT_TIME_REACH only that it is past it.
std::string clock_text(double t)
{
    if (!(t <= PLOT_TIME_REACH)) return "over " + num(PLOT_TIME_REACH) + " s";
    long long tenths = std::llround(std::max(0.0, t) * 10);
    long long m = tenths / 600, rest = tenths - m * 600;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", m, rest / 10, rest % 10);
    return buf;
}

const char *event_name(PlotEvent::Kind k)
{
    switch (k) {
    case PlotEvent::reposition: return "reposition";
    case PlotEvent::flip: return "flip";
    case PlotEvent::stop: return "stop";
    case PlotEvent::load: return "load";
    }
    return "stop";
}

// The largest step of anything in the drawing, plus one: the slider's end.
int step_count(const PlotScene &s)
{
    int n = 0;
    for (const auto &h : s.hits)
        n = std::max(n, h.step + 1);
    for (const auto &p : s.paths)
        n = std::max(n, p.step + 1);
    for (const auto &p : s.travel)
        n = std::max(n, p.step + 1);
    for (const auto &e : s.events)
        n = std::max(n, e.step + 1);
    for (const auto &w : s.warnings)
        n = std::max(n, w.step + 1);
    return n;
}

// Every item of the scene that the machine's clock places: hits, paths,
// events and travel, each with its step, line and time.
template <typename F> void each_timed_item(const PlotScene &s, F f)
{
    for (const auto &h : s.hits)
        f(h);
    for (const auto &p : s.paths)
        f(p);
    for (const auto &e : s.events)
        f(e);
    for (const auto &t : s.travel)
        f(t);
}

// The line of each step, so that playing can follow the text.
std::vector<int> step_lines(const PlotScene &s, int steps)
{
    std::vector<int> out(static_cast<std::size_t>(steps), -1);
    auto note = [&](int step, int line) {
        if (step >= 0 && step < steps && out[static_cast<std::size_t>(step)] < 0)
            out[static_cast<std::size_t>(step)] = line;
    };
    each_timed_item(s, [&](const auto &item) { note(item.step, item.line); });
    for (const auto &w : s.warnings)
        note(w.step, w.line);
    for (std::size_t i = 1; i < out.size(); ++i)
        if (out[i] < 0) out[i] = out[i - 1];
    return out;
}

// When each step begins on the machine's clock: its first item's time; a
// step of findings only at the time of the step before.
std::vector<double> step_times(const PlotScene &s, int steps)
{
    std::vector<double> out(static_cast<std::size_t>(steps), -1);
    auto note = [&](int step, double time) {
        if (step < 0 || step >= steps) return;
        double &t = out[static_cast<std::size_t>(step)];
        if (t < 0 || time < t) t = time;
    };
    each_timed_item(s, [&](const auto &item) { note(item.step, item.time); });
    for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i] < 0 || (i > 0 && out[i] < out[i - 1])) out[i] = i > 0 ? out[i - 1] : 0;
    return out;
}

struct Box {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void grow(double x, double y)
    {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    bool empty() const { return !(x1 >= x0); }
};

// The extent of the page's first view, computed as the page computes it so
// that markers and clamps have the same size in both forms: the sheet and
// what is punched; the table and the moves only when there is nothing else.
Box drawing_box(const PlotScene &s, double &span)
{
    Box b;
    if (s.sheet) {
        b.grow(0, 0);
        b.grow(s.sheet->x, s.sheet->y);
    }
    for (const auto &h : s.hits)
        b.grow(h.x, h.y);
    for (const auto &p : s.paths) {
        if (p.kind == PlotPath::segment) {
            b.grow(p.x0, p.y0);
            b.grow(p.x1, p.y1);
        } else {
            b.grow(p.x0 - p.r, p.y0 - p.r);
            b.grow(p.x0 + p.r, p.y0 + p.r);
        }
    }
    if (b.empty()) {
        if (s.table) {
            b.grow(0, 0);
            b.grow(s.table->x, s.table->y);
        }
        for (const auto &p : s.travel)
            b.grow(p.x, p.y);
    }
    if (b.empty()) {
        b = Box{};
        b.grow(0, 0);
        b.grow(100, 100);
    }
    span = std::max({b.x1 - b.x0, b.y1 - b.y0, 1.0});
    for (double c : s.clamps)
        b.grow(c, -span * 0.04);
    for (const auto &k : s.clamp_shifts)
        for (double c : s.clamps)
            b.grow(c + k.shift, -span * 0.04);
    return b;
}

// Where the hits of one tool on one face of the sheet lie too densely to show
// hit by hit, they are drawn as one shape with their count: a cell of a grid
// of DENSE_GRID cells across the drawing (about two pixels of the page's
// first view) that holds DENSE_HITS_PER_CELL or more of them is dense, and
// when its dense cells hold DENSE_RUN_HITS or more hits, the tool's hits in
// them are the shape: those cells, each grown by the tool's half size. A
// grid, a row or a bolt circle punched that closely, a subroutine's runs
// on the same places, become one shape; hits elsewhere stay hits.
constexpr std::size_t DENSE_RUN_HITS = 1000;
constexpr std::size_t DENSE_HITS_PER_CELL = 2;
constexpr long long DENSE_GRID = 512;

struct DenseCells {
    double x0 = 0, y0 = 0, size = 1;
    long long key(double x, double y) const
    {
        auto at = [&](double v, double v0) {
            double c = std::floor((v - v0) / size);
            return static_cast<long long>(std::max(0.0, std::min(static_cast<double>(DENSE_GRID), c)));
        };
        return at(y, y0) * (DENSE_GRID + 1) + at(x, x0);
    }
};

struct DenseRun {
    std::vector<std::size_t> members;   // its hits, in the order by step
    // The cells it fills, by key, each with the first step that punches in it.
    std::vector<std::pair<long long, int>> cells;
};

DenseCells dense_cells(const PlotScene &s)
{
    double span = 1;
    drawing_box(s, span);
    Box punched;
    if (s.sheet) {
        punched.grow(0, 0);
        punched.grow(s.sheet->x, s.sheet->y);
    }
    for (const auto &h : s.hits)
        punched.grow(h.x, h.y);
    DenseCells c;
    c.x0 = punched.empty() ? 0 : punched.x0;
    c.y0 = punched.empty() ? 0 : punched.y0;
    c.size = span / static_cast<double>(DENSE_GRID);
    return c;
}

// Sorted by tool, face, cell and index, as a sort by all four would: a list
// in index order sorted stably by cell, then by tool and face, each in one
// counting pass (linear, where a comparison sort of a million hits was a
// tenth of the page's time).
template <class placed> void sort_placed(std::vector<placed> &all)
{
    if (all.empty()) return;
    auto stable_by = [&](std::size_t buckets, auto bucket_of) {
        std::vector<std::size_t> start(buckets + 1, 0);
        for (const placed &p : all)
            ++start[bucket_of(p) + 1];
        for (std::size_t b = 1; b <= buckets; ++b)
            start[b] += start[b - 1];
        std::vector<placed> out(all.size());
        for (const placed &p : all)
            out[start[bucket_of(p)]++] = p;
        all.swap(out);
    };
    constexpr std::size_t cells = static_cast<std::size_t>((DENSE_GRID + 1) * (DENSE_GRID + 1));
    stable_by(cells, [](const placed &p) { return static_cast<std::size_t>(p.cell); });
    auto [low, high] =
        std::minmax_element(all.begin(), all.end(), [](const placed &a, const placed &b) { return a.tool < b.tool; });
    long long first = low->tool;
    std::size_t groups = 2 * static_cast<std::size_t>(static_cast<long long>(high->tool) - first + 1);
    stable_by(groups, [first](const placed &p) {
        return 2 * static_cast<std::size_t>(static_cast<long long>(p.tool) - first) + static_cast<std::size_t>(p.face);
    });
}

// The shapes of the hits (in the order by step), one for each tool and face
// that has one, and a mark on each hit that one of them draws.
std::vector<DenseRun> dense_runs(const std::vector<const PlotHit *> &hits, const DenseCells &grid,
                                 std::vector<char> &in_run)
{
    in_run.assign(hits.size(), 0);
    std::vector<DenseRun> runs;
    // Each hit by tool, face, cell and order.
    struct placed {
        int tool, face;
        long long cell;
        std::size_t index;
        bool operator<(const placed &o) const
        {
            return std::tie(tool, face, cell, index) < std::tie(o.tool, o.face, o.cell, o.index);
        }
    };
    std::vector<placed> all(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i)
        all[i] = {hits[i]->tool, hits[i]->side > 0 ? 1 : 0, grid.key(hits[i]->x, hits[i]->y), i};
    sort_placed(all);
    for (std::size_t g = 0; g < all.size();) {
        std::size_t g_end = g;
        while (g_end < all.size() && all[g_end].tool == all[g].tool && all[g_end].face == all[g].face)
            ++g_end;
        // The cells of this tool and face: their keys and where their hits lie.
        struct cell {
            long long key;
            std::size_t from, to;
        };
        std::vector<cell> cells;
        std::vector<long long> dense;
        for (std::size_t c = g; c < g_end;) {
            std::size_t c_end = c;
            while (c_end < g_end && all[c_end].cell == all[c].cell)
                ++c_end;
            cells.push_back({all[c].cell, c, c_end});
            if (c_end - c >= DENSE_HITS_PER_CELL) dense.push_back(all[c].cell);
            c = c_end;
        }
        // A cell of one hit beside a dense cell belongs to the shape: its
        // edge stays whole.
        auto beside_dense = [&](long long key) {
            long long col = key % (DENSE_GRID + 1), row = key / (DENSE_GRID + 1);
            for (long long dr = -1; dr <= 1; ++dr)
                for (long long dc = -1; dc <= 1; ++dc) {
                    long long r = row + dr, c = col + dc;
                    if ((dr == 0 && dc == 0) || r < 0 || c < 0 || r > DENSE_GRID || c > DENSE_GRID) continue;
                    if (std::binary_search(dense.begin(), dense.end(), r * (DENSE_GRID + 1) + c)) return true;
                }
            return false;
        };
        DenseRun run;
        if (!dense.empty())
            for (const cell &c : cells) {
                if (c.to - c.from < DENSE_HITS_PER_CELL && !beside_dense(c.key)) continue;
                run.cells.emplace_back(c.key, hits[all[c.from].index]->step);
                for (std::size_t k = c.from; k < c.to; ++k)
                    run.members.push_back(all[k].index);
            }
        if (run.members.size() >= DENSE_RUN_HITS) {
            std::sort(run.members.begin(), run.members.end());
            for (std::size_t k : run.members)
                in_run[k] = 1;
            runs.push_back(std::move(run));
        }
        g = g_end;
    }
    return runs;
}

struct Outline {
    bool marker = false;
    double w = 0, h = 0;
};

Outline outline(const PlotTool &t, double marker)
{
    Outline o;
    if (t.shape == PlotShape::special || t.shape == PlotShape::none || !(t.width > 0)) {
        o.marker = true;
        o.w = o.h = marker;
    } else {
        o.w = t.width;
        o.h = t.shape == PlotShape::round ? t.width : (t.height > 0 ? t.height : t.width);
    }
    return o;
}

double swept_width(const PlotTool &t, const Outline &o, double dir_degrees)
{
    if (t.shape == PlotShape::round || o.marker) return o.w;
    double d = dir_degrees * kPi / 180.0;
    return std::fabs(o.w * std::sin(d)) + std::fabs(o.h * std::cos(d));
}

double path_direction(const PlotPath &p)
{
    if (p.kind == PlotPath::segment) return std::atan2(p.y1 - p.y0, p.x1 - p.x0) * 180.0 / kPi;
    return p.start + p.sweep / 2 + 90;
}

// The outline at the origin, index angle 0, in SVG's downward Y; every
// outline is symmetric about the X axis, so the flip changes nothing.
std::string outline_path(const PlotTool &t, const Outline &o)
{
    if (o.marker) {
        std::string m = num(o.w / 2);
        return "M" + m + " 0L0 " + m + "L-" + m + " 0L0 -" + m + "Z";
    }
    if (t.shape == PlotShape::round) {
        std::string r = num(o.w / 2);
        return "M" + r + " 0A" + r + " " + r + " 0 1 0 -" + r + " 0A" + r + " " + r + " 0 1 0 " + r + " 0Z";
    }
    if (t.shape == PlotShape::oblong && o.w != o.h) {
        bool along = o.w > o.h;
        double r = (along ? o.h : o.w) / 2, l = std::fabs(o.w - o.h) / 2;
        std::string R = num(r), L = num(l);
        if (along)
            return "M-" + L + " -" + R + "H" + L + "A" + R + " " + R + " 0 0 1 " + L + " " + R + "H-" + L + "A" + R +
                " " + R + " 0 0 1 -" + L + " -" + R + "Z";
        return "M" + R + " -" + L + "V" + L + "A" + R + " " + R + " 0 0 1 -" + R + " " + L + "V-" + L + "A" + R + " " +
            R + " 0 0 1 " + R + " -" + L + "Z";
    }
    std::string hw = num(o.w / 2), hh = num(o.h / 2);
    return "M-" + hw + " -" + hh + "H" + hw + "V" + hh + "H-" + hw + "Z";
}

// A tool's size in units of `unit_mm` mm.
std::string size_text(const PlotTool &t, double unit_mm = 1)
{
    if (t.shape == PlotShape::round && t.width > 0) return "\xE2\x8C\x80" + num(t.width / unit_mm);
    if ((t.shape == PlotShape::square || t.shape == PlotShape::rectangle || t.shape == PlotShape::oblong) &&
        t.width > 0)
        return num(t.width / unit_mm) + " \xC3\x97 " + num(t.height / unit_mm);
    return t.label;
}

// The scene's numbers as the page reads them.
struct scene_writer {
    readback::json_text &j;
    void value(double v) { j.number(clamped(v), 3); }
    // Times as the estimate has them: the page adds and compares them.
    void time(double v) { j.number(clamped(v)); }
    void pair(const std::optional<PlotSize> &z)
    {
        if (!z) {
            j.null();
            return;
        }
        j.begin_array();
        value(z->x);
        value(z->y);
        j.end_array();
    }
};

// The page's long lists are columns of whole numbers, each the difference
// from the one before it: lengths and angles in thousandths (the drawing's
// resolution), times in hundred-thousandths of a second. Quantised first, so
// that the page's sums give each value without drift.
constexpr double LENGTH_QUANTUM = 1000, TIME_QUANTUM = 100000;

// A column whose differences repeat (steps one apart, angles that stay)
// writes them as pairs of the difference and how many times it comes.
enum class deltas { each, runs };

struct delta_column {
    readback::json_text &j;
    double per;
    deltas form;
    long long last = 0, run = 0, count = 0;
    delta_column(readback::json_text &json, const char *name, double quantum, deltas f = deltas::each)
        : j(json), per(quantum), form(f)
    {
        j.key(name).begin_array();
    }
    void add(double v) { add_integer(std::llround(clamped(v) * per)); }
    void add_integer(long long v)
    {
        put(v - last);
        last = v;
    }
    void put(long long d)
    {
        if (form == deltas::each) {
            j.integer(d);
        } else if (count > 0 && d == run) {
            ++count;
        } else {
            flush();
            run = d;
            count = 1;
        }
    }
    void flush()
    {
        if (count > 0) j.integer(run).integer(count);
        count = 0;
    }
    void end()
    {
        flush();
        j.end_array();
    }
};

// Small whole numbers that repeat (a tool, a face, a kind) as pairs of the
// value and how many times it comes in a row.
struct run_column {
    readback::json_text &j;
    long long value = 0, count = 0;
    run_column(readback::json_text &json, const char *name) : j(json) { j.key(name).begin_array(); }
    void add(long long v)
    {
        if (count > 0 && v == value) {
            ++count;
            return;
        }
        flush();
        value = v;
        count = 1;
    }
    void flush()
    {
        if (count > 0) j.integer(value).integer(count);
        count = 0;
    }
    void end()
    {
        flush();
        j.end_array();
    }
};

// The program's text, its lines one string apart by line feeds, each valid
// UTF-8.
std::string joined_text(const PlotScene &s)
{
    std::size_t size = 0;
    bool ascii = true;
    for (const std::string &l : s.lines) {
        size += l.size() + 1;
        for (char c : l)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    std::string out;
    out.reserve(size);
    for (std::size_t n = 0; n < s.lines.size(); ++n) {
        if (n > 0) out += '\n';
        if (ascii) out += s.lines[n];
        else out += readback::valid_utf8(s.lines[n]);
    }
    return out;
}

// The text as one JSON string with no "<", so that no line can end the
// element it stands in.
std::string text_string(const std::string &text)
{
    readback::json_text j(-1, true);
    j.string(text);
    return j.text();
}

// A text this long or longer stands in the page deflated (as the browser's
// DecompressionStream reads "deflate-raw") and in base64: an NC program
// shrinks to about a third, and the page shows it once it is read, after
// the first frame.
constexpr std::size_t PAGE_TEXT_DEFLATED = 1 << 20;

std::string base64(const unsigned char *bytes, std::size_t n)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned v = static_cast<unsigned>(bytes[i]) << 16;
        if (i + 1 < n) v |= static_cast<unsigned>(bytes[i + 1]) << 8;
        if (i + 2 < n) v |= bytes[i + 2];
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < n ? digits[v & 63] : '=';
    }
    return out;
}

// Raw deflate, zlib's fastest level: the page is written for the eye, and
// its text costs a fifth of a second per 36 MB.
std::string deflated(const std::string &text)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    std::vector<unsigned char> out(deflateBound(&z, static_cast<uLong>(text.size())));
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int done = deflate(&z, Z_FINISH);
    std::size_t size = out.size() - z.avail_out;
    deflateEnd(&z);
    if (done != Z_STREAM_END) throw std::bad_alloc();
    return base64(out.data(), size);
}

// The text element's data: the text as a JSON string, or, long, deflated:
// {"deflated": BASE64}.
std::string text_json(const PlotScene &s)
{
    std::string text = joined_text(s);
    if (text.size() < PAGE_TEXT_DEFLATED || text.size() > UINT32_MAX / 2) return text_string(text);
    return "{\"deflated\":\"" + deflated(text) + "\"}";
}

// The scene likewise: its columns of differences repeat themselves.
std::string deflated_json(std::string json)
{
    if (json.size() < PAGE_TEXT_DEFLATED || json.size() > UINT32_MAX / 2) return json;
    return "{\"deflated\":\"" + deflated(json) + "\"}";
}

// The program, its lines and the sheet with its clamps.
void scene_frame(scene_writer &out, const PlotScene &s)
{
    readback::json_text &j = out.j;
    j.key("title").string(s.title);
    j.key("units").string(s.units);
    j.key("unit_mm").number(s.unit_mm);
    j.key("line_count").integer(static_cast<long long>(s.lines.size()));
    j.key("sheet");
    out.pair(s.sheet);
    j.key("table");
    out.pair(s.table);
    j.key("clamps").begin_array();
    for (double c : s.clamps)
        out.value(c);
    j.end_array();
    j.key("clamp_shifts").begin_array();
    for (const auto &c : s.clamp_shifts) {
        j.begin_array();
        out.value(c.shift);
        j.integer(c.step);
        j.end_array();
    }
    if (s.clamp_shifts.empty()) j.begin_array().integer(0).integer(0).end_array();
    j.end_array();
    j.key("clamp_zone");
    out.pair(s.clamp_zone);
}

// Each tool with its outline, colour, hits and time.
void scene_tools(scene_writer &out, const PlotScene &s)
{
    readback::json_text &j = out.j;
    std::vector<long> per_tool(s.tools.size(), 0);
    for (const auto &h : s.hits)
        if (h.tool >= 0 && static_cast<std::size_t>(h.tool) < s.tools.size())
            ++per_tool[static_cast<std::size_t>(h.tool)];
    j.key("tools").begin_array();
    for (std::size_t i = 0; i < s.tools.size(); ++i) {
        const PlotTool &t = s.tools[i];
        j.begin_object();
        j.key("station").integer(t.station);
        j.key("shape").string(shape_name(t.shape));
        j.key("width");
        out.value(t.width);
        j.key("height");
        out.value(t.height);
        j.key("label").string(t.label);
        j.key("color").string(tool_color(s, i));
        j.key("hits").integer(per_tool[i]);
        j.key("strokes");
        out.time(t.strokes);
        j.key("seconds");
        out.time(t.seconds);
        j.end_object();
    }
    j.end_array();
}

// Items in the order the machine meets them: the page draws a prefix of
// each list while it plays.
template <typename T> std::vector<const T *> by_step(const std::vector<T> &items)
{
    std::vector<const T *> out;
    out.reserve(items.size());
    for (const auto &i : items)
        out.push_back(&i);
    auto earlier = [](const T *a, const T *b) { return a->step < b->step; };
    if (!std::is_sorted(out.begin(), out.end(), earlier)) std::stable_sort(out.begin(), out.end(), earlier);
    return out;
}

// The hits as columns; a hit's line is its step's.
void scene_hits(readback::json_text &j, const std::vector<const PlotHit *> &hits)
{
    j.key("hits").begin_object();
    j.key("count").integer(static_cast<long long>(hits.size()));
    run_column tool(j, "tool");
    for (const PlotHit *h : hits)
        tool.add(h->tool);
    tool.end();
    run_column side(j, "side");
    for (const PlotHit *h : hits)
        side.add(h->side);
    side.end();
    delta_column x(j, "x", LENGTH_QUANTUM);
    for (const PlotHit *h : hits)
        x.add(h->x);
    x.end();
    delta_column y(j, "y", LENGTH_QUANTUM);
    for (const PlotHit *h : hits)
        y.add(h->y);
    y.end();
    delta_column angle(j, "angle", LENGTH_QUANTUM, deltas::runs);
    for (const PlotHit *h : hits)
        angle.add(h->angle);
    angle.end();
    delta_column step(j, "step", 1, deltas::runs);
    for (const PlotHit *h : hits)
        step.add_integer(h->step);
    step.end();
    delta_column time(j, "time", TIME_QUANTUM);
    for (const PlotHit *h : hits)
        time.add(h->time);
    time.end();
    j.end_object();
}

// The paths as columns, and for each what its strokes remove: pieces of a
// radius and corners, none for a round tool's band.
void scene_paths(readback::json_text &j, const std::vector<const PlotPath *> &paths)
{
    j.key("paths").begin_object();
    j.key("count").integer(static_cast<long long>(paths.size()));
    run_column kind(j, "kind");
    for (const PlotPath *p : paths)
        kind.add(p->kind == PlotPath::segment ? 0 : 1);
    kind.end();
    run_column tool(j, "tool");
    for (const PlotPath *p : paths)
        tool.add(p->tool);
    tool.end();
    const std::pair<const char *, double PlotPath::*> lengths[] = {
        {"x0", &PlotPath::x0}, {"y0", &PlotPath::y0},       {"x1", &PlotPath::x1},      {"y1", &PlotPath::y1},
        {"r", &PlotPath::r},   {"start", &PlotPath::start}, {"sweep", &PlotPath::sweep}};
    for (const auto &[name, member] : lengths) {
        delta_column c(j, name, LENGTH_QUANTUM);
        for (const PlotPath *p : paths)
            c.add(p->*member);
        c.end();
    }
    delta_column step(j, "step", 1, deltas::runs);
    for (const PlotPath *p : paths)
        step.add_integer(p->step);
    step.end();
    for (const auto &[name, member] : {std::pair<const char *, double PlotPath::*>{"time", &PlotPath::time},
                                       std::pair<const char *, double PlotPath::*>{"end", &PlotPath::end}}) {
        delta_column c(j, name, TIME_QUANTUM);
        for (const PlotPath *p : paths)
            c.add(p->*member);
        c.end();
    }
    run_column pieces(j, "pieces");
    for (const PlotPath *p : paths)
        pieces.add(static_cast<long long>(p->outline.size()));
    pieces.end();
    run_column corners(j, "corners");
    for (const PlotPath *p : paths)
        for (const PlotPiece &piece : p->outline)
            corners.add(static_cast<long long>(piece.xy.size() / 2));
    corners.end();
    delta_column radius(j, "radius", LENGTH_QUANTUM);
    for (const PlotPath *p : paths)
        for (const PlotPiece &piece : p->outline)
            radius.add(piece.radius);
    radius.end();
    // A piece's corners from where the two pieces before it, when they have
    // as many, lead (the strokes along an arc turn a little each), else
    // from the piece before's, else from its own corner before: x from x, y
    // from y.
    j.key("xy").begin_array();
    std::vector<long long> before, earlier;
    for (const PlotPath *p : paths)
        for (const PlotPiece &piece : p->outline) {
            std::vector<long long> q(piece.xy.size());
            for (std::size_t k = 0; k < q.size(); ++k)
                q[k] = std::llround(clamped(piece.xy[k]) * LENGTH_QUANTUM);
            const bool one = before.size() == q.size(), two = one && earlier.size() == q.size();
            for (std::size_t k = 0; k < q.size(); ++k) {
                long long from = two ? 2 * before[k] - earlier[k] : one ? before[k] : k >= 2 ? q[k - 2] : 0;
                j.integer(q[k] - from);
            }
            earlier = std::move(before);
            before = std::move(q);
        }
    j.end_array();
    j.end_object();
}

// The head's way: most of its points are hits' places, which it names by
// kind only (0, the next hit's; 1, a place of its own that a move led to;
// 2, one that a nibbled path led to), the others as columns. The hits of a
// dense run it leaves out.
enum : char { TRAVEL_AT_HIT = 0, TRAVEL_OWN = 1, TRAVEL_PATH_END = 2, TRAVEL_IN_RUN = 3 };

std::vector<char> travel_kinds(const std::vector<const PlotPoint *> &travel, const std::vector<const PlotHit *> &hits,
                               const std::vector<char> &in_run)
{
    std::vector<char> kinds(travel.size(), TRAVEL_OWN);
    std::size_t next = 0;
    for (std::size_t i = 0; i < travel.size(); ++i) {
        const PlotPoint *p = travel[i];
        if (next < hits.size() && p->moved && p->step == hits[next]->step && p->x == hits[next]->x &&
            p->y == hits[next]->y) {
            kinds[i] = in_run[next] ? TRAVEL_IN_RUN : TRAVEL_AT_HIT;
            ++next;
        } else if (!p->moved) {
            kinds[i] = TRAVEL_PATH_END;
        }
    }
    return kinds;
}

void scene_travel(readback::json_text &j, const PlotScene &s, const std::vector<const PlotHit *> &hits,
                  const std::vector<char> &in_run)
{
    std::vector<const PlotPoint *> travel = by_step(s.travel);
    std::vector<char> kinds = travel_kinds(travel, hits, in_run);
    std::size_t kept = 0;
    for (char k : kinds)
        if (k != TRAVEL_IN_RUN) ++kept;
    j.key("travel").begin_object();
    j.key("count").integer(static_cast<long long>(kept));
    run_column kind(j, "kind");
    for (char k : kinds)
        if (k != TRAVEL_IN_RUN) kind.add(k);
    kind.end();
    delta_column x(j, "x", LENGTH_QUANTUM);
    for (std::size_t i = 0; i < travel.size(); ++i)
        if (kinds[i] == TRAVEL_OWN || kinds[i] == TRAVEL_PATH_END) x.add(travel[i]->x);
    x.end();
    delta_column y(j, "y", LENGTH_QUANTUM);
    for (std::size_t i = 0; i < travel.size(); ++i)
        if (kinds[i] == TRAVEL_OWN || kinds[i] == TRAVEL_PATH_END) y.add(travel[i]->y);
    y.end();
    delta_column step(j, "step", 1, deltas::runs);
    for (std::size_t i = 0; i < travel.size(); ++i)
        if (kinds[i] == TRAVEL_OWN || kinds[i] == TRAVEL_PATH_END) step.add_integer(travel[i]->step);
    step.end();
    j.end_object();
}

// The dense runs, each one shape: its tool, face, count, the box of its
// hits' places and its times; its steps and the hits of each; its cells as spans of one row
// (the difference of its first cell's key from the end of the span before,
// its length, and the first step that punches in it, from the run's first).
void scene_regions(readback::json_text &j, const std::vector<const PlotHit *> &hits, const DenseCells &grid,
                   const std::vector<DenseRun> &runs)
{
    j.key("cells").begin_object();
    j.key("x0").number(clamped(grid.x0), 3);
    j.key("y0").number(clamped(grid.y0), 3);
    j.key("size").number(grid.size);
    j.key("across").integer(DENSE_GRID + 1);
    j.end_object();
    j.key("regions").begin_array();
    for (const DenseRun &run : runs) {
        const PlotHit &first = *hits[run.members.front()];
        Box box;
        double last_time = first.time;
        for (std::size_t k : run.members) {
            box.grow(hits[k]->x, hits[k]->y);
            last_time = std::max(last_time, hits[k]->time);
        }
        j.begin_object();
        j.key("tool").integer(first.tool);
        j.key("side").integer(first.side);
        j.key("count").integer(static_cast<long long>(run.members.size()));
        j.key("box").begin_array();
        for (double v : {box.x0, box.y0, box.x1, box.y1})
            j.number(clamped(v), 3);
        j.end_array();
        j.key("time").begin_array().number(clamped(first.time)).number(clamped(last_time)).end_array();
        // Its steps, and the hits of each.
        delta_column steps(j, "steps", 1, deltas::runs);
        for (std::size_t m = 0; m < run.members.size(); ++m)
            if (m == 0 || hits[run.members[m]]->step != hits[run.members[m - 1]]->step)
                steps.add_integer(hits[run.members[m]]->step);
        steps.end();
        run_column counts(j, "counts");
        for (std::size_t m = 0; m < run.members.size();) {
            std::size_t e = m + 1;
            while (e < run.members.size() && hits[run.members[e]]->step == hits[run.members[m]]->step)
                ++e;
            counts.add(static_cast<long long>(e - m));
            m = e;
        }
        counts.end();
        j.key("cells").begin_array();
        long long end = 0;
        for (std::size_t c = 0; c < run.cells.size();) {
            std::size_t d = c + 1;
            while (d < run.cells.size() && run.cells[d].first == run.cells[d - 1].first + 1 &&
                   run.cells[d].second == run.cells[c].second && run.cells[d].first % (DENSE_GRID + 1) != 0)
                ++d;
            j.integer(run.cells[c].first - end).integer(static_cast<long long>(d - c));
            j.integer(run.cells[c].second - first.step);
            end = run.cells[c].first + static_cast<long long>(d - c);
            c = d;
        }
        j.end_array();
        j.end_object();
    }
    j.end_array();
}

void scene_items(scene_writer &out, const PlotScene &s)
{
    std::vector<const PlotHit *> hits = by_step(s.hits);
    DenseCells grid = dense_cells(s);
    std::vector<char> in_run;
    std::vector<DenseRun> runs = dense_runs(hits, grid, in_run);
    std::vector<const PlotHit *> single;
    single.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i)
        if (!in_run[i]) single.push_back(hits[i]);
    scene_hits(out.j, single);
    scene_regions(out.j, hits, grid, runs);
    scene_paths(out.j, by_step(s.paths));
    scene_travel(out.j, s, hits, in_run);
}

// The sheet's events and the program's warnings.
void scene_notes(scene_writer &out, const PlotScene &s)
{
    readback::json_text &j = out.j;
    j.key("events").begin_array();
    for (const auto &e : s.events) {
        j.begin_object();
        j.key("kind").string(event_name(e.kind));
        j.key("x");
        out.value(e.x);
        j.key("y");
        out.value(e.y);
        j.key("line").integer(e.line);
        j.key("step").integer(e.step);
        j.key("text").string(e.text);
        j.key("time");
        out.time(e.time);
        j.end_object();
    }
    j.end_array();
    j.key("warnings").begin_array();
    for (std::size_t i = 0; i < s.warnings.size() && i < PAGE_WARNINGS; ++i) {
        const PlotWarning &w = s.warnings[i];
        j.begin_object();
        j.key("x");
        if (w.placed) out.value(w.x);
        else j.null();
        j.key("y");
        if (w.placed) out.value(w.y);
        else j.null();
        j.key("line").integer(w.line);
        j.key("step").integer(w.step);
        j.key("text").string(w.text);
        j.end_object();
    }
    j.end_array();
    j.key("warning_count").integer(static_cast<long long>(s.warnings.size()));
    delta_column lines(j, "more_warning_lines", 1, deltas::runs);
    for (std::size_t i = PAGE_WARNINGS; i < s.warnings.size(); ++i)
        lines.add_integer(s.warnings[i].line);
    lines.end();
}

// The steps' lines and times, and the estimate's parts.
void scene_timing(scene_writer &out, const PlotScene &s)
{
    readback::json_text &j = out.j;
    int steps = step_count(s);
    j.key("steps").integer(steps);
    delta_column lines(j, "step_lines", 1, deltas::runs);
    for (int line : step_lines(s, steps))
        lines.add_integer(line);
    lines.end();
    delta_column times(j, "step_times", TIME_QUANTUM);
    for (double t : step_times(s, steps))
        times.add(t);
    times.end();
    j.key("timing");
    if (s.timing) {
        const PlotTiming &t = *s.timing;
        j.begin_object();
        j.key("total");
        out.time(t.total);
        j.key("moves");
        out.time(t.moves);
        j.key("tool_changes");
        out.time(t.tool_changes);
        j.key("indexing");
        out.time(t.indexing);
        j.key("repositions");
        out.time(t.repositions);
        j.key("tool_change_count").integer(static_cast<long long>(t.tool_change_count));
        j.key("index_count").integer(static_cast<long long>(t.index_count));
        j.key("reposition_count").integer(static_cast<long long>(t.reposition_count));
        j.key("profile").string(t.profile);
        j.end_object();
    } else {
        j.null();
    }
}

// The scene as the page's script reads it, written as it goes: its lengths
// and angles to a thousandth, as the SVG's, and no "<" in it, so that no
// program line can end the script element it stands in.
std::string scene_json(const PlotScene &s)
{
    readback::json_text j(-1, true);
    scene_writer out{j};
    j.begin_object();
    scene_frame(out, s);
    scene_tools(out, s);
    scene_items(out, s);
    scene_notes(out, s);
    scene_timing(out, s);
    j.end_object();
    return j.text();
}

// Fills a template's @NAME@ fields in one pass, so that no inserted text is
// read as a field.
std::string fill(const char *templ, const std::vector<std::pair<std::string, const std::string *>> &fields)
{
    std::string t = templ, out;
    std::size_t size = t.size();
    for (const auto &field : fields)
        size += 2 * field.second->size();   // a field may stand twice (the title)
    out.reserve(size);
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t at = t.find('@', i);
        if (at == std::string::npos) {
            out.append(t, i, std::string::npos);
            break;
        }
        out.append(t, i, at - i);
        bool done = false;
        for (const auto &[name, value] : fields) {
            std::string key = "@" + name + "@";
            if (t.compare(at, key.size(), key) == 0) {
                out += *value;
                i = at + key.size();
                done = true;
                break;
            }
        }
        if (!done) {
            out += '@';
            i = at + 1;
        }
    }
    return out;
}

}   // namespace

std::string plot_number(double v) { return num(v); }

std::string tool_color(const PlotScene &scene, std::size_t index)
{
    const std::string &c = scene.tools[index].color;
    return c.empty() ? palette_color(index) : c;
}

std::string markup_text(const std::string &text) { return xml_escape(text); }

std::string tool_outline_path(const PlotTool &tool, double marker) { return outline_path(tool, outline(tool, marker)); }

std::string tool_size_text(const PlotTool &tool, double unit_mm) { return size_text(tool, unit_mm); }

const char *tool_shape_name(PlotShape shape) { return shape_name(shape); }

std::string fill_page(const char *templ, const std::vector<std::pair<std::string, const std::string *>> &fields)
{
    return fill(templ, fields);
}

std::string palette_color(std::size_t index)
{
    static const char *const colors[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#9467bd", "#17becf",
                                         "#e377c2", "#8c564b", "#bcbd22", "#0b3d91", "#d4a017"};
    constexpr std::size_t n = sizeof colors / sizeof colors[0];
    if (index < n) return colors[index];
    // Further tools: hues a golden angle apart, never grey.
    double h = std::fmod(static_cast<double>(index - n) * 137.508 + 20.0, 360.0);
    double s = 0.65, l = 0.45 + 0.1 * static_cast<double>(index % 3);
    auto f = [&](double k) {
        double kk = std::fmod(k + h / 30.0, 12.0);
        double a = s * std::min(l, 1 - l);
        return l - a * std::max(-1.0, std::min({kk - 3, 9 - kk, 1.0}));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(f(0) * 255)),
                  static_cast<int>(std::lround(f(8) * 255)), static_cast<int>(std::lround(f(4) * 255)));
    return buf;
}

std::string render_html(const PlotScene &scene)
{
    std::string title = xml_escape(scene.title.empty() ? std::string("NC program") : scene.title);
    std::string style = page::plot_css, script = page::plot_js, data = deflated_json(scene_json(scene)),
                text = text_json(scene);
    return fill(page::plot_html,
                {{"TITLE", &title}, {"STYLE", &style}, {"SCRIPT", &script}, {"SCENE", &data}, {"TEXT", &text}});
}

namespace {

// The static SVG of a scene, drawn layer by layer from the bottom up.
struct SvgPage {
    const PlotScene &s;
    SvgForm form;
    double span = 1;
    Box b;
    double marker, pad, font, row, px, sym;
    std::vector<Outline> outlines;
    std::string o;

    SvgPage(const PlotScene &scene, SvgForm f) : s(scene), form(f), b(drawing_box(scene, span))
    {
        marker = span / 120;
        pad = span * 0.04;
        font = span / 55;
        row = font * 1.6;
        px = span / 900;   // about one pixel at the size it is printed
        sym = span / 110;
        for (const auto &t : s.tools)
            outlines.push_back(outline(t, marker));
        o.reserve(200 + s.hits.size() * 64);
    }

    static std::string Y(double y) { return num(-y); }

    void head()
    {
        const bool document = form == SvgForm::document;
        double legend_h = document ? row * (static_cast<double>(s.tools.size()) + 2) + pad : 0;
        double vx = b.x0 - pad, vy = -b.y1 - pad, vw = b.x1 - b.x0 + 2 * pad, vh = b.y1 - b.y0 + 2 * pad + legend_h;
        if (document) o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        o += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"" +
            num(vx) + " " + num(vy) + " " + num(vw) + " " + num(vh) + "\"";
        if (document) o += " width=\"" + num(1200) + "\" height=\"" + num(1200 * vh / vw) + "\"";
        o += " font-family=\"DejaVu Sans, sans-serif\">\n";
        o += "<title>" + xml_escape(s.title) + "</title>\n";
        o += "<rect x=\"" + num(vx) + "\" y=\"" + num(vy) + "\" width=\"" + num(vw) + "\" height=\"" + num(vh) +
            "\" fill=\"#ffffff\"/>\n<defs>\n";
        // No fill of their own: each group of uses gives it, or outlines the
        // hits on the sheet's other face.
        for (std::size_t i = 0; i < s.tools.size(); ++i)
            o += "<path id=\"t" + std::to_string(i) + "\" d=\"" + outline_path(s.tools[i], outlines[i]) + "\"/>\n";
        o += "</defs>\n";
    }

    void table_and_sheet()
    {
        if (s.table)
            o += "<rect class=\"table\" x=\"0\" y=\"" + Y(s.table->y) + "\" width=\"" + num(s.table->x) +
                "\" height=\"" + num(s.table->y) + "\" fill=\"#eef1f4\" stroke=\"#8c98a4\" stroke-width=\"" + num(px) +
                "\" stroke-dasharray=\"" + num(6 * px) + " " + num(4 * px) + "\"/>\n";
        if (s.sheet)
            o += "<rect class=\"sheet\" x=\"0\" y=\"" + Y(s.sheet->y) + "\" width=\"" + num(s.sheet->x) +
                "\" height=\"" + num(s.sheet->y) + "\" fill=\"#dde3ea\" stroke=\"#5d6b78\" stroke-width=\"" +
                num(1.5 * px) + "\"/>\n";
    }

    // Where the clamps stand after each reposition (dashed), then where they
    // start, with their dead zones.
    void clamps()
    {
        double jaw = span * 0.03, reach = span * 0.012;
        std::vector<PlotScene::ClampShift> shifts = s.clamp_shifts;
        if (shifts.empty()) shifts.push_back({0, 0});
        for (std::size_t k = 1; k < shifts.size(); ++k)
            for (double c0 : s.clamps) {
                double c = c0 + shifts[k].shift;
                o += "<rect class=\"clamp-later\" x=\"" + num(c - jaw / 2) + "\" y=\"0\" width=\"" + num(jaw) +
                    "\" height=\"" + num(span * 0.03) + "\" fill=\"none\" stroke=\"#46505a\" stroke-width=\"" +
                    num(px) + "\" stroke-dasharray=\"" + num(3 * px) + " " + num(2 * px) + "\"/>\n";
            }
        for (double c0 : s.clamps) {
            double c = c0 + shifts.front().shift;
            if (s.clamp_zone)
                o += "<rect class=\"clamp-zone\" x=\"" + num(c - s.clamp_zone->x / 2) + "\" y=\"" + Y(s.clamp_zone->y) +
                    "\" width=\"" + num(s.clamp_zone->x) + "\" height=\"" + num(s.clamp_zone->y) +
                    "\" fill=\"#dc2828\" fill-opacity=\"0.16\" stroke=\"#d03030\" stroke-width=\"" + num(px) +
                    "\" stroke-dasharray=\"" + num(4 * px) + " " + num(3 * px) + "\"/>\n";
            double h = span * 0.03 + reach;
            o += "<rect class=\"clamp\" x=\"" + num(c - jaw / 2) + "\" y=\"" + Y(h - span * 0.03) + "\" width=\"" +
                num(jaw) + "\" height=\"" + num(h) + "\" fill=\"#46505a\"/>\n";
        }
    }

    void moves()
    {
        if (s.travel.size() <= 1) return;
        std::vector<const PlotHit *> sorted = by_step(s.hits);
        std::vector<char> in_run;
        dense_runs(sorted, dense_cells(s), in_run);
        std::vector<const PlotPoint *> travel = by_step(s.travel);
        std::vector<char> kinds = travel_kinds(travel, sorted, in_run);
        o += "<path class=\"moves\" fill=\"none\" stroke=\"#28323c\" stroke-opacity=\"0.4\" stroke-width=\"" + num(px) +
            "\" d=\"";
        bool first = true;
        for (std::size_t i = 0; i < travel.size(); ++i) {
            const PlotPoint &p = *travel[i];
            if (kinds[i] == TRAVEL_IN_RUN) continue;
            o += (first || !p.moved ? "M" : "L") + num(p.x) + " " + Y(p.y);
            first = false;
        }
        o += "\"/>\n";
    }

    // What a path's strokes remove, where the tool is not round: its pieces
    // filled, and grown by their radius with a stroke of round joins.
    void nibbled_outline(const PlotPath &p, std::size_t ti)
    {
        std::string d;
        double radius = 0;
        for (const PlotPiece &piece : p.outline) {
            radius = piece.radius;
            for (std::size_t k = 0; k + 1 < piece.xy.size(); k += 2)
                d += (k == 0 ? "M" : "L") + num(piece.xy[k]) + " " + Y(piece.xy[k + 1]);
            d += "Z";
        }
        std::string colour = tool_color(s, ti);
        o += "<path fill=\"" + colour + "\"";
        if (radius > 0)
            o += " stroke=\"" + colour + "\" stroke-width=\"" + num(2 * radius) + "\" stroke-linejoin=\"round\"";
        o += " d=\"" + d + "\"/>\n";
    }

    void nibbling()
    {
        o += "<g class=\"nibbling\" fill=\"none\">\n";
        for (const auto &p : s.paths) {
            if (p.tool < 0 || static_cast<std::size_t>(p.tool) >= s.tools.size()) continue;
            const auto ti = static_cast<std::size_t>(p.tool);
            if (!p.outline.empty()) {
                nibbled_outline(p, ti);
                continue;
            }
            std::string stroke = "\" stroke=\"" + tool_color(s, ti) + "\" stroke-width=\"" +
                num(std::max(swept_width(s.tools[ti], outlines[ti], path_direction(p)), px)) + "\" stroke-linecap=\"" +
                (s.tools[ti].shape == PlotShape::round ? "round" : "butt") + "\"/>\n";
            if (p.kind == PlotPath::segment) {
                o += "<line x1=\"" + num(p.x0) + "\" y1=\"" + Y(p.y0) + "\" x2=\"" + num(p.x1) + "\" y2=\"" + Y(p.y1) +
                    stroke;
            } else if (std::fabs(p.sweep) >= 360) {
                o += "<circle cx=\"" + num(p.x0) + "\" cy=\"" + Y(p.y0) + "\" r=\"" + num(p.r) + stroke;
            } else {
                double a0 = p.start * kPi / 180, a1 = (p.start + p.sweep) * kPi / 180;
                // Counter-clockwise on the sheet is clockwise in SVG's downward Y.
                o += "<path d=\"M" + num(p.x0 + p.r * std::cos(a0)) + " " + Y(p.y0 + p.r * std::sin(a0)) + "A" +
                    num(p.r) + " " + num(p.r) + " 0 " + (std::fabs(p.sweep) > 180 ? "1" : "0") + " " +
                    (p.sweep > 0 ? "0" : "1") + " " + num(p.x0 + p.r * std::cos(a1)) + " " +
                    Y(p.y0 + p.r * std::sin(a1)) + stroke;
            }
        }
        o += "</g>\n";
    }

    // One group per tool and face of the sheet: filled on the face up,
    // outlined on the other; the dense runs each one shape with its count.
    void hits()
    {
        std::vector<const PlotHit *> sorted = by_step(s.hits);
        DenseCells grid = dense_cells(s);
        std::vector<char> in_run;
        std::vector<DenseRun> runs = dense_runs(sorted, grid, in_run);
        for (std::size_t ti = 0; ti < s.tools.size(); ++ti) {
            for (int face = 0; face < 2; ++face) {
                std::string uses;
                for (std::size_t i = 0; i < sorted.size(); ++i) {
                    const PlotHit &h = *sorted[i];
                    if (in_run[i] || h.tool != static_cast<int>(ti) || (h.side > 0) != (face == 1)) continue;
                    uses += "<use xlink:href=\"#t" + std::to_string(h.tool) + "\" transform=\"translate(" + num(h.x) +
                        " " + Y(h.y) + ")";
                    if (h.angle != 0) uses += " rotate(" + num(-h.angle) + ")";
                    uses += "\"/>\n";
                }
                if (uses.empty()) continue;
                o += face == 0 ? "<g class=\"hits\" fill=\"" + tool_color(s, ti) + "\">\n"
                               : "<g class=\"hits other-face\" fill=\"none\" stroke=\"" + tool_color(s, ti) +
                        "\" stroke-width=\"" + num(1.5 * px) + "\">\n";
                o += uses + "</g>\n";
            }
        }
        for (const DenseRun &run : runs)
            dense_run(*sorted[run.members.front()], run, grid);
    }

    // A dense run: the cells its hits touch, each grown by the tool's half
    // size, and its count at the middle.
    void dense_run(const PlotHit &first, const DenseRun &run, const DenseCells &grid)
    {
        const std::size_t ti = static_cast<std::size_t>(first.tool);
        if (ti >= s.tools.size()) return;
        double g = std::max(outlines[ti].w, outlines[ti].h) / 2;
        std::string d;
        Box box;
        for (std::size_t c = 0; c < run.cells.size();) {
            std::size_t e = c + 1;
            while (e < run.cells.size() && run.cells[e].first == run.cells[e - 1].first + 1 &&
                   run.cells[e].first % (DENSE_GRID + 1) != 0)
                ++e;
            long long col = run.cells[c].first % (DENSE_GRID + 1), row = run.cells[c].first / (DENSE_GRID + 1);
            double x0 = grid.x0 + static_cast<double>(col) * grid.size - g;
            double y0 = grid.y0 + static_cast<double>(row) * grid.size - g;
            double w = static_cast<double>(e - c) * grid.size + 2 * g, h = grid.size + 2 * g;
            d += "M" + num(x0) + " " + Y(y0) + "h" + num(w) + "v" + num(-h) + "h" + num(-w) + "Z";
            box.grow(x0, y0);
            box.grow(x0 + w, y0 + h);
            c = e;
        }
        std::string colour = tool_color(s, ti);
        o += "<g class=\"dense\"><title>" +
            xml_escape("T" + std::to_string(s.tools[ti].station) + ": " + std::to_string(run.members.size()) +
                       " hits, drawn as one shape: too dense to show hit by hit") +
            "</title><path d=\"" + d + "\"" +
            (first.side > 0 ? " fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"" + num(1.5 * px) + "\""
                            : " fill=\"" + colour + "\"") +
            "/><text x=\"" + num((box.x0 + box.x1) / 2) + "\" y=\"" + num(-(box.y0 + box.y1) / 2) + "\" font-size=\"" +
            num(font) + "\" font-weight=\"bold\" fill=\"#111\" stroke=\"#fff\" stroke-width=\"" + num(font / 5) +
            "\" paint-order=\"stroke\" text-anchor=\"middle\">" + std::to_string(run.members.size()) +
            " hits</text></g>\n";
    }

    void events()
    {
        for (const auto &e : s.events) {
            const char *color = e.kind == PlotEvent::reposition ? "#1f6fd1"
                : e.kind == PlotEvent::flip                     ? "#8a3fc7"
                : e.kind == PlotEvent::stop                     ? "#e07b00"
                                                                : "#2b8a3e";
            const char *letter = e.kind == PlotEvent::reposition ? "R"
                : e.kind == PlotEvent::flip                      ? "F"
                : e.kind == PlotEvent::stop                      ? "S"
                                                                 : "L";
            o += "<g class=\"event\"><title>" + xml_escape(std::string(event_name(e.kind)) + ": " + e.text) +
                "</title><circle cx=\"" + num(e.x) + "\" cy=\"" + Y(e.y) + "\" r=\"" + num(sym) + "\" fill=\"" + color +
                "\" stroke=\"#fff\" stroke-width=\"" + num(px * 1.5) + "\"/><text x=\"" + num(e.x) + "\" y=\"" +
                num(-e.y + sym * 0.38) + "\" font-size=\"" + num(sym * 1.1) +
                "\" font-weight=\"bold\" fill=\"#fff\" text-anchor=\"middle\">" + letter + "</text></g>\n";
        }
    }

    void warnings()
    {
        for (const auto &w : s.warnings) {
            if (!w.placed) continue;
            double x = w.x, y = -w.y;
            o += "<g class=\"warning\"><title>" + xml_escape("warning: " + w.text) + "</title><path d=\"M" + num(x) +
                " " + num(y - sym * 1.2) + "L" + num(x + sym) + " " + num(y + sym * 0.7) + "L" + num(x - sym) + " " +
                num(y + sym * 0.7) + "Z\" fill=\"#e02020\" stroke=\"#fff\" stroke-width=\"" + num(px) +
                "\"/><text x=\"" + num(x) + "\" y=\"" + num(y + sym * 0.5) + "\" font-size=\"" + num(sym * 1.1) +
                "\" font-weight=\"bold\" fill=\"#fff\" text-anchor=\"middle\">!</text></g>\n";
        }
    }

    // Under the drawing: the title, then each tool with its hits.
    void legend()
    {
        std::vector<long> per_tool(s.tools.size(), 0);
        for (const auto &h : s.hits)
            if (h.tool >= 0 && static_cast<std::size_t>(h.tool) < s.tools.size())
                ++per_tool[static_cast<std::size_t>(h.tool)];
        double lx = b.x0, ly = -b.y0 + pad + row;
        o += "<g class=\"legend\" font-size=\"" + num(font) + "\" fill=\"#1d232a\">\n";
        std::string estimated = s.timing ? "  \xC2\xB7  estimated " + clock_text(s.timing->total) : "";
        o += "<text x=\"" + num(lx) + "\" y=\"" + num(ly) + "\" font-weight=\"bold\">" + xml_escape(s.title) +
            estimated + "</text>\n";
        for (std::size_t i = 0; i < s.tools.size(); ++i) {
            ly += row;
            const PlotTool &t = s.tools[i];
            o += "<rect x=\"" + num(lx) + "\" y=\"" + num(ly - font * 0.85) + "\" width=\"" + num(font) +
                "\" height=\"" + num(font) + "\" fill=\"" + tool_color(s, i) + "\"/>";
            o += "<text x=\"" + num(lx + font * 1.6) + "\" y=\"" + num(ly) + "\">T" + std::to_string(t.station) + "  " +
                shape_name(t.shape) + "  " + xml_escape(size_text(t, s.unit_mm)) + "  " + std::to_string(per_tool[i]) +
                (per_tool[i] == 1 ? " hit" : " hits") + (s.timing ? "  " + clock_text(t.seconds) : "") + "</text>\n";
        }
        o += "</g>\n</svg>\n";
    }
};

}   // namespace

std::string render_svg(const PlotScene &s, SvgForm form)
{
    SvgPage page(s, form);
    page.head();
    page.table_and_sheet();
    page.clamps();
    page.moves();
    page.nibbling();
    page.hits();
    page.events();
    page.warnings();
    if (form == SvgForm::document) page.legend();
    else page.o += "</svg>\n";
    return std::move(page.o);
}

}   // namespace vendra::picture
