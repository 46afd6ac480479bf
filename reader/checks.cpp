#include "reader/checks.h"

#include "machine/units.h"

#include <algorithm>
#include <cmath>

namespace vendra::reader {

namespace {

using machine::box;
using machine::footprint;

// Two punches of one tool at one angle within this of each other in X and
// in Y punch the same place: far below any tool, far above the rounding.
constexpr double SAME_PLACE = 0.05;

// How far the strokes that follow an arc may lie from it.
constexpr double ARC_DEVIATION = 0.01;

// Cells past any key's reach (and NaN) are held at a bound of their own
// before the conversion, which a value out of range would leave undefined.
std::int64_t cell(double v)
{
    constexpr double FAR = 1e15;
    double c = std::floor(v / SAME_PLACE + 0.5);
    return static_cast<std::int64_t>(c > FAR ? FAR : c >= -FAR ? c : -FAR);
}

std::int32_t cell32(double v)
{
    std::int64_t c = cell(v);
    return static_cast<std::int32_t>(std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, c)));
}

std::string clamp_letter(std::size_t i) { return std::string(1, static_cast<char>('A' + (i % 26))); }

// An outline's angle that gives it again: a round punch any, a square a
// quarter turn, a rectangle or an oblong a half turn.
double angle_class(tool_shape shape, double angle)
{
    double period = shape == tool_shape::round                          ? 0
        : shape == tool_shape::square                                   ? 90
        : shape == tool_shape::rectangle || shape == tool_shape::oblong ? 180
                                                                        : 360;
    if (period == 0 || !std::isfinite(angle)) return 0;
    double a = std::fmod(angle, period);
    return a < 0 ? a + period : a;
}

box shifted(const box &b, double dx) { return {b.x0 + dx, b.y0, b.x1 + dx, b.y1}; }

bool overlap(const box &a, const box &b, double margin)
{
    return a.x1 > b.x0 + margin && b.x1 > a.x0 + margin && a.y1 > b.y0 + margin && b.y1 > a.y0 + margin;
}

}

const char *finding_name(finding_kind k)
{
    switch (k) {
    case finding_kind::outside_sheet: return "outside-sheet";
    case finding_kind::outside_table: return "outside-table";
    case finding_kind::clamp_zone: return "clamp-zone";
    case finding_kind::unknown_tool: return "unknown-tool";
    case finding_kind::punched_twice: return "punched-twice";
    case finding_kind::clamp_free_width: return "clamp-free-width";
    case finding_kind::hand_edited: return "hand-edited";
    }
    return "?";
}

checker::checker(const limits &l, std::size_t keep) : lim_(l), keep_(keep)
{
    if (lim_.has_tools)
        for (const tool_outline &t : lim_.tools)
            outlines_[t.station] = {t.shape, t.width, t.height};
}

void checker::on_header(const header &h)
{
    // The nest's values, where given, stand for the sheet line's.
    if (h.has_sheet) {
        // A sheet line of no size (a job without one) is no sheet to check against.
        if (!lim_.has_sheet && h.sheet.size_x > 0 && h.sheet.size_y > 0) {
            lim_.has_sheet = true;
            lim_.sheet[0] = h.sheet.size_x;
            lim_.sheet[1] = h.sheet.size_y;
        }
        if (!lim_.has_clamps) {
            lim_.has_clamps = true;
            lim_.clamps = h.sheet.clamps;
        }
    }
}

void checker::on_tool(const tool_entry &t)
{
    has_tool_table_ = true;
    stations_.insert(t.station);
    // The last line of a station counts, as the control reads them in order.
    if (!lim_.has_tools) outlines_[t.station] = {t.shape, t.width(), t.height()};
}

bool checker::keeping(finding_kind k, const place &at)
{
    std::size_t i = static_cast<std::size_t>(k);
    if (reported_.count({static_cast<int>(k), at.line})) return false;
    if (kept_[i] < keep_) return true;
    if (more_line_[i] != at.line) {
        ++more_[i];
        more_line_[i] = at.line;
    }
    return false;
}

finding *checker::report(finding_kind k, const punched &p, double x, double y, std::string what,
                         std::vector<finding> *into)
{
    if (!reported_.emplace(static_cast<int>(k), p.at.line).second) return nullptr;
    ++kept_[static_cast<std::size_t>(k)];
    finding f;
    f.kind = k;
    f.at = p.at;
    f.has_place = true;
    f.x = x;
    f.y = y;
    f.what = std::move(what);
    f.of_item = true;
    f.is_path = p.is_path;
    f.frame_x = p.x;
    f.frame_y = p.y;
    f.station = p.station;
    std::vector<finding> &to = into ? *into : found_;
    to.push_back(std::move(f));
    return &to.back();
}

void checker::on_hand_edit(const hand_edit &e)
{
    if (!keeping(finding_kind::hand_edited, e.at)) return;
    reported_.emplace(static_cast<int>(finding_kind::hand_edited), e.at.line);
    ++kept_[static_cast<std::size_t>(finding_kind::hand_edited)];
    std::string what;
    auto add = [&what](const std::string &s) { what += (what.empty() ? "" : "; ") + s; };
    if (e.found & hand_edit::empty_line) add("an empty line: the control skips it");
    if (e.found & hand_edit::extra_blanks) add("extra blanks: the control reads past them");
    if (e.found & hand_edit::comment) add("a comment " + e.comment_text + ": the control skips it");
    finding f;
    f.kind = finding_kind::hand_edited;
    f.at = e.at;
    f.what = what;
    found_.push_back(std::move(f));
}

// A length of a finding's text in the program's units.
std::string checker::len(double mm) const
{
    return lim_.unit == units::inch ? number_text(mm / vendra::machine::MM_PER_INCH, vendra::machine::INCH_DECIMALS)
                                    : number_text(mm);
}

footprint checker::punch_of(int station, bool indexed, double angle, bool *known) const
{
    footprint f;
    auto it = outlines_.find(station);
    *known = it != outlines_.end() &&
        machine::punch_footprint(it->second.shape, it->second.width, it->second.height, indexed ? angle : 0, &f);
    if (!*known) machine::punch_footprint(tool_shape::none, 0, 0, 0, &f);
    return f;
}

// "T5, oblong 50 x 6 at C90"
std::string checker::tool_words(int station, bool indexed, double angle) const
{
    std::string s = "T" + std::to_string(station);
    auto it = outlines_.find(station);
    if (it == outlines_.end()) return s;
    const outline_of &o = it->second;
    switch (o.shape) {
    case tool_shape::round: s += ", round D" + len(o.width); break;
    case tool_shape::square: s += ", square " + len(o.width); break;
    case tool_shape::rectangle: s += ", rectangle " + len(o.width) + " x " + len(o.height); break;
    case tool_shape::oblong: s += ", oblong " + len(o.width) + " x " + len(o.height); break;
    default: return s;
    }
    if (indexed && angle != 0 && o.shape != tool_shape::round) s += " at C" + number_text(angle, 2);
    return s;
}

// Every clamp has a dead zone: the job's, else the default one.
bool checker::zone_on() const
{
    return lim_.has_clamps && !lim_.clamps.empty() &&
        !(lim_.has_clamp_zone && machine::clamp_zone_off(lim_.clamp_zone[0], lim_.clamp_zone[1]));
}

double checker::zone_width() const
{
    return lim_.has_clamp_zone ? lim_.clamp_zone[0] : machine::DEFAULT_CLAMP_ZONE_WIDTH;
}

double checker::zone_depth() const
{
    return lim_.has_clamp_zone ? lim_.clamp_zone[1] : machine::DEFAULT_CLAMP_ZONE_DEPTH;
}

// `b` is the box of what the item punches in the program's frame, the
// strokes what it removes, within `tol` of it.
void checker::check_sheet(const punched &p, const box &b, const footprint *strokes, int count, double tol)
{
    if (!lim_.has_sheet) return;
    const double W = lim_.sheet[0], H = lim_.sheet[1];
    box s = shifted(b, p.shift);
    if (s.x0 >= -p.tol && s.y0 >= -p.tol && s.x1 <= W + p.tol && s.y1 <= H + p.tol) return;
    if (!keeping(finding_kind::outside_sheet, p.at)) return;
    const bool known = p.known;
    bool meets = false;
    for (int k = 0; k < count && !meets; ++k)
        meets = machine::footprint_meets(machine::moved(strokes[k], p.shift, 0), {0, 0, W, H}, tol);
    double sx = p.x + p.shift, sy = p.y;
    std::string at = std::string(p.what) + (p.is_path ? " from X" : " at X") + len(sx) + " Y" + len(sy);
    std::string sheet = "(0 to " + len(W) + " by 0 to " + len(H) + ")";
    if (!known) {
        report(finding_kind::outside_sheet, p, sx, sy, at + " is outside the sheet " + sheet);
        return;
    }
    std::string whose = p.is_path ? "what its strokes remove (" : "its punch (";
    if (!meets) {
        report(finding_kind::outside_sheet, p, sx, sy,
               at + ": " + whose + tool_words(p.station, p.indexed, p.angle) + ") lies wholly off the sheet " + sheet);
        return;
    }
    // The edge that it hangs over furthest.
    struct edge {
        double over;
        std::string name;
    } edges[] = {{-s.x0, "X0"}, {s.x1 - W, "X" + len(W)}, {-s.y0, "Y0"}, {s.y1 - H, "Y" + len(H)}};
    const edge *worst = &edges[0];
    for (const edge &e : edges)
        if (e.over > worst->over) worst = &e;
    report(finding_kind::outside_sheet, p, sx, sy,
           at + ": " + whose + tool_words(p.station, p.indexed, p.angle) + ") reaches " + len(worst->over) +
               " past the sheet's edge at " + worst->name + " " + sheet);
}

// The table's travel bounds where the axes take the punch's centre.
void checker::check_table(const punched &p, const box &centre)
{
    if (!lim_.has_table) return;
    const double W = lim_.table[0], H = lim_.table[1];
    if (centre.x0 >= -p.tol && centre.y0 >= -p.tol && centre.x1 <= W + p.tol && centre.y1 <= H + p.tol) return;
    if (!keeping(finding_kind::outside_table, p.at)) return;
    std::string travel = "(0 to " + len(W) + " by 0 to " + len(H) + ")";
    std::string what = std::string(p.what) + (p.is_path ? " from X" : " at X") + len(p.x) + " Y" + len(p.y);
    if (p.is_path)
        what += " runs outside the table's travel " + travel + ": its line reaches X" + len(centre.x0) + " to " +
            len(centre.x1) + ", Y" + len(centre.y0) + " to " + len(centre.y1);
    else what += " is outside the table's travel " + travel;
    report(finding_kind::outside_table, p, p.x + p.shift, p.y, what);
}

// The clamps hold the sheet at its edge and travel with the program's
// frame, so their zones stay where the clamps stand in it.
void checker::check_zones(const punched &p, const footprint *strokes, int count, double tol, const box &b)
{
    if (!zone_on()) return;
    const double w = zone_width(), d = zone_depth();
    for (std::size_t i = 0; i < lim_.clamps.size(); ++i) {
        box z = machine::clamp_zone_box(lim_.clamps[i], w, d);
        if (!overlap(b, z, tol)) continue;
        bool meets = false;
        for (int k = 0; k < count && !meets; ++k)
            meets = machine::footprint_meets(strokes[k], z, tol);
        if (!meets) continue;
        if (keeping(finding_kind::clamp_zone, p.at)) {
            std::string zone = "(X" + len(z.x0) + " to " + len(z.x1) + ", Y below " + len(d) +
                (lim_.has_clamp_zone ? ")" : ": the default zone)");
            std::string at = std::string(p.what) + (p.is_path ? " from X" : " at X") + len(p.x) + " Y" + len(p.y);
            std::string what = p.known ? at + ": " + (p.is_path ? "what its strokes remove (" : "its punch (") +
                    tool_words(p.station, p.indexed, p.angle) + ") reaches into the dead zone of clamp " +
                    clamp_letter(i) + " " + zone
                                       : at + " is in the dead zone of clamp " + clamp_letter(i) + " " + zone;
            report(finding_kind::clamp_zone, p, p.x + p.shift, p.y, what);
        }
        return;
    }
}

// A punch taller than the sheet between a clamp's dead zone and its far
// edge cannot punch beside that clamp at all: once per tool and clamp.
void checker::check_free_width(const punched &p, const footprint &punch, const box &b)
{
    if (!p.known || !lim_.has_sheet || !zone_on()) return;
    box pb = machine::footprint_box(punch);
    const double tall = pb.y1 - pb.y0, d = zone_depth(), free = lim_.sheet[1] - d;
    if (!(tall > free + p.tol)) return;
    const double w = zone_width();
    for (std::size_t i = 0; i < lim_.clamps.size(); ++i) {
        double z0 = lim_.clamps[i] - w / 2, z1 = lim_.clamps[i] + w / 2;
        if (!(b.x1 > z0 + p.tol && b.x0 < z1 - p.tol)) continue;
        if (!free_width_reported_.emplace(p.station, static_cast<int>(i)).second) continue;
        if (!keeping(finding_kind::clamp_free_width, p.at)) return;
        report(finding_kind::clamp_free_width, p, p.x + p.shift, p.y,
               std::string(p.what) + (p.is_path ? " from X" : " at X") + len(p.x) + " Y" + len(p.y) + ": the punch (" +
                   tool_words(p.station, p.indexed, p.angle) + ") is " + len(tall) +
                   " along Y, more than the sheet's free width of " + len(std::max(free, 0.0)) + " at clamp " +
                   clamp_letter(i) + " (Y" + len(d) + " to " + len(lim_.sheet[1]) + "): within X" + len(z0) + " to " +
                   len(z1) + " it reaches into the dead zone or off the sheet");
        return;
    }
}

// Once a station, at the first block that uses it.
void checker::check_station(const punched &p)
{
    if (has_tool_table_ && !stations_.count(p.station) && unknown_reported_.insert(p.station).second &&
        keeping(finding_kind::unknown_tool, p.at)) {
        finding *f = report(finding_kind::unknown_tool, p, 0, 0,
                            "T" + std::to_string(p.station) + " is not in the tool table (first block that uses it)");
        // The station is the finding, not a place.
        if (f) f->has_place = false;
    }
}

void checker::on_hit(const hit &h)
{
    punched p{"hit", h.at, h.x, h.y, h.shift_x, h.station, h.tolerance, false, h.indexed, h.angle, false};
    footprint punch = punch_of(h.station, h.indexed, h.angle, &p.known);
    footprint f = machine::moved(punch, h.x, h.y);
    box b = machine::footprint_box(f);
    check_sheet(p, b, &f, 1, p.tol);
    check_table(p, {h.x, h.y, h.x, h.y});
    check_zones(p, &f, 1, p.tol, b);
    check_free_width(p, punch, b);
    check_station(p);
    note_hit(h, p);
}

void checker::on_path(const path &pa)
{
    punched p{"nibbled path", pa.at, pa.x0,      pa.y0,    pa.shift_x, pa.station,
              pa.tolerance,   true,  pa.indexed, pa.angle, false};
    footprint punch = punch_of(pa.station, pa.indexed, pa.angle, &p.known);
    if (pa.kind == path_kind::line) {
        footprint s = machine::stroke(machine::moved(punch, pa.x0, pa.y0), pa.x1 - pa.x0, pa.y1 - pa.y0);
        box b = machine::footprint_box(s);
        check_sheet(p, b, &s, 1, p.tol);
        check_table(p,
                    {std::min(pa.x0, pa.x1), std::min(pa.y0, pa.y1), std::max(pa.x0, pa.x1), std::max(pa.y0, pa.y1)});
        check_zones(p, &s, 1, p.tol, b);
        check_free_width(p, punch, b);
    } else {
        // The box is exact; the strokes, only where the box reaches past
        // the sheet or into a clamp's zone, lie within the deviation.
        box b = machine::swept_arc_box(punch, pa.cx, pa.cy, pa.radius, pa.start_angle, pa.sweep);
        box s = shifted(b, pa.shift_x);
        bool inside = !lim_.has_sheet ||
            (s.x0 >= -p.tol && s.y0 >= -p.tol && s.x1 <= lim_.sheet[0] + p.tol && s.y1 <= lim_.sheet[1] + p.tol);
        bool near_zone = false;
        if (zone_on())
            for (double c : lim_.clamps)
                near_zone = near_zone || overlap(b, machine::clamp_zone_box(c, zone_width(), zone_depth()), p.tol);
        std::vector<footprint> strokes;
        int n = machine::arc_strokes(pa.radius, pa.sweep, ARC_DEVIATION);
        double tol = p.tol + machine::arc_deviation(pa.radius, pa.sweep, n);
        if (!inside || near_zone) {
            machine::point from = machine::arc_point(pa.cx, pa.cy, pa.radius, pa.start_angle, pa.sweep, 0, n);
            for (int k = 1; k <= n; ++k) {
                machine::point to = machine::arc_point(pa.cx, pa.cy, pa.radius, pa.start_angle, pa.sweep, k, n);
                strokes.push_back(machine::stroke(machine::moved(punch, from.x, from.y), to.x - from.x, to.y - from.y));
                from = to;
            }
        }
        check_sheet(p, b, strokes.data(), static_cast<int>(strokes.size()), tol);
        check_table(p, machine::arc_box(pa.cx, pa.cy, pa.radius, pa.start_angle, pa.sweep));
        check_zones(p, strokes.data(), static_cast<int>(strokes.size()), tol, b);
        check_free_width(p, punch, b);
    }
    check_station(p);
    note_path(pa, p);
}

// A hit's or a path's group: punches of one tool at one angle (as its
// outline repeats) on one side of the sheet.
int checker::group_of(int side, int station, bool indexed, double angle)
{
    auto it = outlines_.find(station);
    tool_shape shape = it != outlines_.end() ? it->second.shape : tool_shape::none;
    double a = angle_class(shape, indexed ? angle : 0);
    auto key = std::make_tuple(side, station, std::llround(a * 100));
    if (last_group_number_ >= 0 && key == last_group_) return last_group_number_;
    auto g = groups_.emplace(key, static_cast<int>(groups_.size()));
    if (g.second) group_station_.push_back(station);
    last_group_ = key;
    last_group_number_ = g.first->second;
    return last_group_number_;
}

// The same tool at the same angle on the same side of the sheet, at the
// same place: every one after the first, in the machine's order.
void checker::note_hit(const hit &h, const punched &p)
{
    int group = group_of(h.side, h.station, h.indexed, h.angle);
    // Past this many groups the hits are not compared.
    if (group > 0xffff) return;
    if (waiting_count_ == WAITING) punch_waiting();
    hit_places_.prefetch(static_cast<std::size_t>(group), h.sheet_x(), h.sheet_y());
    waiting_[(waiting_from_ + waiting_count_++) % WAITING] = {p, group, h.sheet_x(), h.sheet_y()};
}

// The first hit waiting, looked up.
void checker::punch_waiting()
{
    const waiting_hit &w = waiting_[waiting_from_];
    waiting_from_ = (waiting_from_ + 1) % WAITING;
    --waiting_count_;
    punch_place(w.p, w.group, w.sx, w.sy);
}

void checker::punch_place(const punched &p, int group, double sx, double sy)
{
    std::int32_t first = 0;
    if (hit_places_.punch(static_cast<std::size_t>(group), sx, sy, p.at.line, &first)) report_twice(p, sx, sy, first);
}

std::size_t checker::path_hash::operator()(const std::array<std::int32_t, 9> &k) const
{
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::int32_t v : k)
        h = (h ^ static_cast<std::uint32_t>(v)) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// The paths that repeat an earlier one stroke for stroke.
void checker::note_path(const path &pa, const punched &p)
{
    std::array<std::int32_t, 9> key{};
    key[0] = group_of(pa.side, pa.station, pa.indexed, pa.angle);
    std::int32_t *q = key.data() + 1;
    double sx0 = pa.x0 + pa.shift_x, sx1 = pa.x1 + pa.shift_x, cx = pa.cx + pa.shift_x;
    // The same cut whichever way it runs: the ends in one order, an arc's
    // sense with them.
    bool swap = sx1 < sx0 || (sx1 == sx0 && pa.y1 < pa.y0);
    if (pa.kind == path_kind::circle) {
        q[0] = 1;
        q[5] = cell32(cx);
        q[6] = cell32(pa.cy);
        q[7] = cell32(pa.radius);
    } else {
        q[0] = pa.kind == path_kind::line ? 0 : ((pa.sweep > 0) != swap ? 2 : 3);
        q[1] = cell32(swap ? sx1 : sx0);
        q[2] = cell32(swap ? pa.y1 : pa.y0);
        q[3] = cell32(swap ? sx0 : sx1);
        q[4] = cell32(swap ? pa.y0 : pa.y1);
        if (pa.kind == path_kind::arc) {
            q[5] = cell32(cx);
            q[6] = cell32(pa.cy);
            q[7] = cell32(pa.radius);
        }
    }
    // The hits before it first, in their order.
    while (waiting_count_)
        punch_waiting();
    auto found = path_places_.emplace(key, pa.at.line);
    if (!found.second) report_twice(p, sx0, pa.y0, found.first->second);
}

void checker::report_twice(const punched &item, double sx, double sy, int first_line)
{
    // Where it is and with what, as the finding tells it: no outline.
    punched p = item;
    p.tol = 0;
    p.indexed = false;
    p.angle = 0;
    p.known = false;
    if (!keeping(finding_kind::punched_twice, p.at)) return;
    std::string where = first_line == p.at.line ? "in this block" : "at line " + std::to_string(first_line);
    report(finding_kind::punched_twice, p, sx, sy,
           std::string(p.what) + (p.is_path ? " from X" : " at X") + len(sx) + " Y" + len(sy) + " with T" +
               std::to_string(p.station) +
               (p.is_path ? ": the same tool nibbled the same path " : ": the same tool punched the same place ") +
               where + " already",
           &twice_);
}

void checker::on_finish(const program &)
{
    while (waiting_count_)
        punch_waiting();
    // Each of the two lists comes mostly in line order already: each sorted
    // if it is not, then the two merged, as a stable sort of both would.
    auto by_line = [](const finding &a, const finding &b) { return a.at.line < b.at.line; };
    if (!std::is_sorted(found_.begin(), found_.end(), by_line)) std::stable_sort(found_.begin(), found_.end(), by_line);
    if (!std::is_sorted(twice_.begin(), twice_.end(), by_line)) std::stable_sort(twice_.begin(), twice_.end(), by_line);
    std::size_t first = found_.size();
    found_.reserve(first + twice_.size());
    for (finding &f : twice_)
        found_.push_back(std::move(f));
    twice_.clear();
    twice_.shrink_to_fit();
    hit_places_.clear();
    path_places_.clear();
    std::inplace_merge(found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(first), found_.end(), by_line);
}

}
