// The estimate walks the blocks as the reader hands them on, in the
// machine's order. Two things are known only at the end: the Y the press
// starts at (the first load block's, which the plug-in may write last) and
// the turret's size (the largest station of the whole program). The few
// blocks whose time depends on them (the first positioning, and a tool
// change that may go either way round) wait with their known parts.
#include "readback/estimate.h"

#include "machine/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

namespace vendra::readback {

namespace {

using machine::timing_profile;

// What a block does before its first stroke: position, turn the turret,
// turn the index, all at once.
struct block_parts {
    bool to_moves = false;   // its positioning counts to the moves, else to the tool `station`
    int station = 0;
    bool positions = false, moves_x = true;
    bool from_start_y = false;   // from the Y the press starts at, not yet known
    double from_x = 0, from_y = 0;
    double to_x = 0, to_y = 0, feed = 0;
    bool turns = false;   // from_tool to to_tool
    int from_tool = 0, to_tool = 0;
    bool indexes = false;   // from_angle to to_angle
    double from_angle = 0, to_angle = 0;
};

std::string seconds_text(double s) { return reader::number_text(s, 2); }

// Fixed decimals whatever the locale.
std::string fixed_text(double v, int decimals)
{
    char t[400];
    machine::format_fixed(t, sizeof t, v, decimals);
    return t;
}

std::string percent_text(double share) { return fixed_text(100 * share, 1) + "%"; }

}

const tool_time *estimate::tool(int station) const
{
    for (const tool_time &t : tools)
        if (t.station == station) return &t;
    return nullptr;
}

std::string clock_text(double seconds)
{
    double whole = std::floor(seconds + 0.5);
    if (!(whole >= 0)) whole = 0;
    long long s = static_cast<long long>(std::min(whole, 1e15));
    char t[48];
    std::snprintf(t, sizeof t, "%lld:%02lld", s / 60, s % 60);
    return t;
}

struct estimator::state {
    estimate_options opt;
    estimate out;
    std::map<int, tool_time> tools;
    int largest_station = 0;
    bool any_station = false;

    // The machine: where it stands, the tool in the punch (none before the
    // first: that one is in the punch at the start) and each station's
    // index angle (0 until indexed).
    double x = 0, y = 0;
    bool y_known = false;
    bool has_tool = false;
    int tool_in = 0;
    std::map<int, double> angles;
    bool has_start_y = false;
    double start_y = 0;

    // Blocks that wait for the start's Y, and (all else known) the tool
    // changes that wait for the turret's size.
    std::vector<block_parts> waiting;
    struct waiting_turn {
        double positioning, index;
        int from, to, station;
        bool to_moves, indexed;
    };
    std::vector<waiting_turn> turns_waiting;

    // A tool change whose block has made no hit yet (a pattern without hits turns too).
    bool turn_waiting = false;
    int turn_to = 0;
    int turn_line = 0, turn_call = -1, turn_run = 0;

    double now = 0, began = 0, done = 0;

    explicit state(const estimate_options &o) : opt(o)
    {
        if (opt.start_known) {
            has_start_y = y_known = true;
            start_y = y = opt.start_y;
        }
    }

    void station_seen(int s)
    {
        largest_station = any_station ? std::max(largest_station, s) : s;
        any_station = true;
    }

    tool_time &tool(int station)
    {
        tool_time &t = tools[station];
        t.station = station;
        return t;
    }

    double angle_of(int station) const
    {
        auto it = angles.find(station);
        return it == angles.end() ? 0 : it->second;
    }

    // A turn whose short way depends on how many stations the turret has:
    // past half the largest station seen so far it may go either way.
    bool turn_waits(const block_parts &b) const
    {
        if (!b.turns || b.from_tool == b.to_tool || opt.profile.turret_stations > 0) return false;
        long long d = std::llabs(static_cast<long long>(b.to_tool) - b.from_tool);
        return 2 * d > largest_station || b.from_tool < 1 || b.to_tool < 1;
    }

    // A block's positioning and index turn, once the start is known.
    double positioning_of(const block_parts &b) const
    {
        if (!b.positions) return 0;
        double fy = b.from_start_y ? start_y : b.from_y;
        return machine::positioning_time(opt.profile, b.moves_x ? b.to_x - b.from_x : 0, b.to_y - fy, b.feed);
    }
    double index_of(const block_parts &b, bool &indexed) const
    {
        double degrees = machine::index_degrees(b.from_angle, b.to_angle);
        indexed = b.indexes && !machine::about(degrees, 0);
        return indexed ? machine::index_time(opt.profile, degrees) : 0;
    }

    // A block's time before its first stroke: the longest of its three
    // parts, each counted where it belongs.
    void add(const waiting_turn &w, bool turns, int stations)
    {
        double turret = 0;
        if (turns && w.from != w.to) {
            turret = machine::turret_time(opt.profile, machine::turret_steps(w.from, w.to, stations));
            ++out.tool_changes.count;
        }
        if (w.indexed) ++out.indexing.count;
        double with_turret = std::max(w.positioning, turret), all = std::max(with_turret, w.index);
        if (w.to_moves) out.moves.seconds += w.positioning;
        else tool(w.station).positioning += w.positioning;
        out.tool_changes.seconds += with_turret - w.positioning;
        out.indexing.seconds += all - with_turret;
        now += all;
    }
    waiting_turn known_parts(const block_parts &b) const
    {
        waiting_turn w{positioning_of(b), 0, b.from_tool, b.to_tool, b.station, b.to_moves, false};
        w.index = index_of(b, w.indexed);
        return w;
    }
    void settle(const block_parts &b, int stations) { add(known_parts(b), b.turns, stations); }

    // A block's parts from the machine as it stands; the machine then stands
    // where the block's first stroke is, with its tool and index.
    void begin_block(block_parts &b, bool positions, bool moves_x, double to_x, double to_y, double feed, int station,
                     bool indexes, double angle)
    {
        b.positions = positions;
        b.moves_x = moves_x;
        b.from_start_y = positions && !y_known;
        b.from_x = x;
        b.from_y = y;
        b.to_x = to_x;
        b.to_y = to_y;
        b.feed = feed;
        // Before any T word (a move at the start) there is no tool to turn to.
        bool named = has_tool || station != 0;
        b.turns = named && has_tool;
        b.from_tool = tool_in;
        b.to_tool = station;
        b.indexes = indexes;
        b.from_angle = angle_of(station);
        b.to_angle = angle;
        if (b.from_start_y) waiting.push_back(b);
        else if (turn_waits(b)) turns_waiting.push_back(known_parts(b));
        else settle(b, opt.profile.turret_stations > 0 ? opt.profile.turret_stations : largest_station);
        if (positions) {
            if (moves_x) x = to_x;
            y = to_y;
            y_known = true;
        }
        if (named) {
            has_tool = true;
            tool_in = station;
        }
        if (indexes) angles[station] = angle;
    }

    // A tool change whose block has hit nothing: the turret turns on its own.
    void settle_turn()
    {
        if (!turn_waiting) return;
        turn_waiting = false;
        block_parts b;
        b.station = turn_to;
        begin_block(b, false, false, 0, 0, 0, turn_to, false, 0);
    }

    // The tool change of this block is the block's own; another one waiting
    // was a block's that hit nothing.
    template <class item> void claim_turn(const item &it)
    {
        if (turn_waiting && turn_line == it.at.line && turn_call == it.from.call && turn_run == it.from.run)
            turn_waiting = false;
        settle_turn();
    }

    template <class item> void punch_block(const item &it, double x0, double y0)
    {
        claim_turn(it);
        block_parts b;
        b.station = it.station;
        begin_block(b, true, true, x0, y0, it.feed, it.station, it.indexed, it.angle);
    }

    void hit(const reader::hit &h)
    {
        station_seen(h.station);
        tool_time &t = tool(h.station);
        if (h.item == 0) {
            punch_block(h, h.x, h.y);
        } else {
            // The next hit of a pattern, from the one before.
            double p = machine::positioning_time(opt.profile, h.x - x, h.y - y, h.feed);
            t.positioning += p;
            now += p;
            x = h.x;
            y = h.y;
        }
        ++t.hits;
        t.strokes += 1;
        began = now;
        now += opt.profile.stroke;
        done = now;
    }

    void path(const reader::path &q)
    {
        station_seen(q.station);
        punch_block(q, q.x0, q.y0);
        const timing_profile &p = opt.profile;
        double pitch = q.qu ? p.qu_pitch : machine::nibble_pitch(q.s_code);
        bool whole = q.kind == reader::path_kind::circle;
        double strokes = machine::nibble_strokes(q.length, pitch, whole);
        double steps = q.kind == reader::path_kind::line
            ? machine::line_steps_time(p, q.length, q.start_angle, strokes, q.feed)
            : machine::arc_steps_time(p, q.radius, q.start_angle, q.sweep, whole, strokes, q.feed);
        tool_time &t = tool(q.station);
        t.positioning += steps;
        t.strokes += strokes;
        ++t.paths;
        began = now;
        now += strokes * p.stroke + steps;
        done = now;
        // The last stroke: the end, or on a full circle the one before the start.
        if (strokes > 1) {
            x = q.x1;
            y = q.y1;
            if (whole) {
                double a =
                    (q.start_angle + (q.sweep < 0 ? -360.0 : 360.0) * (strokes - 1) / strokes) * machine::DEG_TO_RAD;
                x = q.cx + q.radius * std::cos(a);
                y = q.cy + q.radius * std::sin(a);
            }
        }
    }

    void move(const reader::move &mv)
    {
        if (mv.station != 0) station_seen(mv.station);
        claim_turn(mv);
        block_parts b;
        b.to_moves = true;
        bool load = mv.kind == reader::move_kind::load;
        if (load && mv.from.call < 0 && !has_start_y) {
            has_start_y = true;
            start_y = mv.y;
        }
        begin_block(b, true, !load, mv.x, mv.y, mv.feed, mv.station, mv.indexed, mv.angle);
        ++out.moves.count;
        began = done = now;
    }

    void event(const reader::event &e)
    {
        switch (e.kind) {
        case reader::event_kind::tool_change:
            station_seen(e.code);
            settle_turn();
            turn_waiting = true;
            turn_to = e.code;
            turn_line = e.at.line;
            turn_call = e.from.call;
            turn_run = e.from.run;
            break;
        case reader::event_kind::reposition: {
            settle_turn();
            double t = machine::reposition_time(opt.profile, e.value[0], e.feed);
            ++out.repositions.count;
            out.repositions.seconds += t;
            now += t;
            // The clamps move the carriage's X by the X word, in the frame
            // that the blocks after it are written in.
            x += e.value[0];
            break;
        }
        case reader::event_kind::program_stop:
        case reader::event_kind::sheet_change:
        case reader::event_kind::start_stop: ++out.stops; break;
        default: break;
        }
    }

    void finish()
    {
        settle_turn();
        int stations = opt.profile.turret_stations > 0 ? opt.profile.turret_stations
                                                       : std::max(1, any_station ? largest_station : 1);
        for (const block_parts &b : waiting)
            settle(b, stations);
        for (const waiting_turn &w : turns_waiting)
            add(w, true, stations);
        waiting.clear();
        turns_waiting.clear();
        out.profile = opt.profile;
        out.profile.turret_stations = stations;
        out.tools.clear();
        out.strokes = 0;
        double total = out.moves.seconds + out.tool_changes.seconds + out.indexing.seconds + out.repositions.seconds;
        for (auto &kv : tools) {
            tool_time t = kv.second;
            // One product per tool: the stroke's part is exactly strokes × stroke.
            t.punching = t.strokes * opt.profile.stroke;
            out.strokes += t.strokes;
            total += t.seconds();
            out.tools.push_back(t);
        }
        out.total = total;
    }
};

estimator::estimator(const estimate_options &o) : s_(new state(o)) {}
estimator::~estimator() = default;

void estimator::on_tool(const reader::tool_entry &t)
{
    s_->station_seen(t.station);
    s_->tool(t.station);
}
void estimator::on_hit(const reader::hit &h) { s_->hit(h); }
void estimator::on_path(const reader::path &p) { s_->path(p); }
void estimator::on_move(const reader::move &m) { s_->move(m); }
void estimator::on_event(const reader::event &e) { s_->event(e); }
void estimator::on_finish(const reader::program &) { s_->finish(); }
const estimate &estimator::result() const { return s_->out; }
double estimator::started() const { return s_->began; }
double estimator::ended() const { return s_->done; }

estimate estimate_program(const reader::program &p, const machine::timing_profile &profile, const timed_function &timed)
{
    estimate_options o;
    o.profile = profile;
    o.start_known = true;
    // The clock runs as the blocks come only when the turret's size is
    // known before them: the program's largest station.
    if (o.profile.turret_stations <= 0) {
        bool any = false;
        int largest = 1;
        auto seen = [&](int s) {
            largest = any ? std::max(largest, s) : s;
            any = true;
        };
        for (const reader::tool_entry &t : p.tools)
            seen(t.station);
        for (const reader::hit &h : p.hits)
            seen(h.station);
        for (const reader::path &q : p.paths)
            seen(q.station);
        for (const reader::move &m : p.moves)
            if (m.station != 0) seen(m.station);
        for (const reader::event &e : p.events)
            if (e.kind == reader::event_kind::tool_change) seen(e.code);
        o.profile.turret_stations = std::max(1, largest);
    }
    for (const reader::move &m : p.moves)
        if (m.kind == reader::move_kind::load && m.from.call < 0) {
            o.start_y = m.y;
            break;
        }

    // Everything in the machine's order; an event comes before the hit,
    // path or move whose place it carries.
    enum { EVENT, HIT, PATH, MOVE };
    struct entry {
        std::size_t order, step;
        int rank;
        std::size_t seq;
        int list;
        std::size_t index;
    };
    std::vector<entry> all;
    all.reserve(p.hits.size() + p.paths.size() + p.moves.size() + p.events.size());
    std::size_t seq = 0;
    for (std::size_t i = 0; i < p.events.size(); ++i)
        all.push_back({p.events[i].order, p.events[i].from.step, 0, seq++, EVENT, i});
    for (std::size_t i = 0; i < p.hits.size(); ++i)
        all.push_back({p.hits[i].order, p.hits[i].from.step, 1, seq++, HIT, i});
    for (std::size_t i = 0; i < p.paths.size(); ++i)
        all.push_back({p.paths[i].order, p.paths[i].from.step, 1, seq++, PATH, i});
    for (std::size_t i = 0; i < p.moves.size(); ++i)
        all.push_back({p.moves[i].order, p.moves[i].from.step, 1, seq++, MOVE, i});
    // Each list is mostly in that order already as the reader makes it: each
    // sorted if it is not, then the four merged.
    auto earlier = [](const entry &a, const entry &b) {
        return std::tie(a.order, a.step, a.rank, a.seq) < std::tie(b.order, b.step, b.rank, b.seq);
    };
    const std::size_t ends[] = {p.events.size(), p.events.size() + p.hits.size(),
                                p.events.size() + p.hits.size() + p.paths.size(), all.size()};
    auto at = [&](std::size_t i) { return all.begin() + static_cast<std::ptrdiff_t>(i); };
    for (std::size_t k = 0, from = 0; k < 4; from = ends[k++])
        if (!std::is_sorted(at(from), at(ends[k]), earlier)) std::sort(at(from), at(ends[k]), earlier);
    for (std::size_t k = 1; k < 4; ++k)
        std::inplace_merge(all.begin(), at(ends[k - 1]), at(ends[k]), earlier);

    estimator e(o);
    for (const reader::tool_entry &t : p.tools)
        e.on_tool(t);
    for (const entry &x : all) {
        switch (x.list) {
        case EVENT: e.on_event(p.events[x.index]); continue;
        case HIT: e.on_hit(p.hits[x.index]); break;
        case PATH: e.on_path(p.paths[x.index]); break;
        default: e.on_move(p.moves[x.index]); break;
        }
        if (timed)
            timed(x.list == HIT        ? timed_kind::hit
                      : x.list == PATH ? timed_kind::path
                                       : timed_kind::move,
                  x.index, e.started(), e.ended());
    }
    e.on_finish(p);
    return e.result();
}

std::string estimate_line(const std::string &program, const estimate &e)
{
    std::size_t hits = 0, paths = 0;
    for (const tool_time &t : e.tools) {
        hits += t.hits;
        paths += t.paths;
    }
    return program + ": " + std::to_string(hits) + (hits == 1 ? " hit, " : " hits, ") + std::to_string(paths) +
        (paths == 1 ? " nibbled path, " : " nibbled paths, ") + std::to_string(e.tool_changes.count) +
        (e.tool_changes.count == 1 ? " tool change" : " tool changes") + ", estimated " + clock_text(e.total);
}

std::string estimate_text(const estimate &e, const std::string &profile_from)
{
    std::string t = "estimated " + clock_text(e.total) + " (" + seconds_text(e.total) + " s), " +
        (profile_from.empty() ? std::string("the default profile") : "profile " + profile_from) + "\n";
    t += "tool   strokes   punching s   positioning s    share\n";
    char line[200];
    for (const tool_time &tt : e.tools) {
        std::snprintf(line, sizeof line, "T%-5d %7s %12s %15s %8s\n", tt.station, fixed_text(tt.strokes, 0).c_str(),
                      seconds_text(tt.punching).c_str(), seconds_text(tt.positioning).c_str(),
                      percent_text(e.share(tt.seconds())).c_str());
        t += line;
    }
    // The other parts under the tools' columns: the count under the
    // strokes, the seconds under the positioning.
    auto counted = [&](const char *name, std::size_t count) {
        std::string n = name, c = std::to_string(count);
        return n + std::string(n.size() + c.size() < 14 ? 14 - n.size() - c.size() : 1, ' ') + c;
    };
    auto part = [&](const char *name, const counted_time &c) {
        std::snprintf(line, sizeof line, "%s %12s %15s %8s\n", counted(name, c.count).c_str(), "",
                      seconds_text(c.seconds).c_str(), percent_text(e.share(c.seconds)).c_str());
        t += line;
    };
    part("moves", e.moves);
    part("tool changes", e.tool_changes);
    part("indexing", e.indexing);
    part("repositions", e.repositions);
    t += counted("stops", e.stops) + "   the operator's, not timed\n";
    return t;
}

void estimate_json(json_text &j, const estimate &e, const std::string &profile_from)
{
    auto part = [&](const char *name, const counted_time &c) {
        j.key(name).begin_object();
        j.key("count").integer(static_cast<long long>(c.count));
        j.key("seconds").number(c.seconds);
        j.key("share").number(e.share(c.seconds));
        j.end_object();
    };
    j.begin_object();
    j.key("total").number(e.total);
    j.key("clock").string(clock_text(e.total));
    j.key("profile_from");
    if (profile_from.empty()) j.null();
    else j.string(profile_from);
    j.key("profile").begin_object();
    for (int k = 0; k < machine::TIMING_KEY_COUNT; ++k) {
        const machine::timing_key_info &info = machine::timing_key_of(k);
        double v = machine::timing_value(e.profile, k);
        j.key(info.name);
        if (info.integer) j.integer(static_cast<long long>(v));
        else j.number(v);
    }
    j.end_object();
    j.key("tools").begin_array();
    for (const tool_time &t : e.tools) {
        j.begin_object();
        j.key("station").integer(t.station);
        j.key("hits").integer(static_cast<long long>(t.hits));
        j.key("paths").integer(static_cast<long long>(t.paths));
        j.key("strokes").integer(static_cast<long long>(t.strokes));
        j.key("punching").number(t.punching);
        j.key("positioning").number(t.positioning);
        j.key("seconds").number(t.seconds());
        j.key("share").number(e.share(t.seconds()));
        j.end_object();
    }
    j.end_array();
    part("moves", e.moves);
    part("tool_changes", e.tool_changes);
    part("indexing", e.indexing);
    part("repositions", e.repositions);
    j.key("stops").integer(static_cast<long long>(e.stops));
    j.key("strokes").integer(static_cast<long long>(e.strokes));
    j.end_object();
}

}
