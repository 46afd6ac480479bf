#include "readback/align.h"

#include "machine/units.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace vendra::readback {

namespace {

using machine::DEG_TO_RAD;
// The slack for the host's and the reader's arithmetic beside the words'
// rounding is the press's one tolerance.
using machine::TOLERANCE;
// How far ahead the walk in order looks for the next pair.
constexpr std::uint32_t LOOKAHEAD = 4;
// Events compared as a table of common runs up to this size, else in order.
constexpr std::size_t EVENT_TABLE = 4000000;

constexpr std::uint32_t NONE = 0xffffffffu;

double pair_tolerance(const punch &p, const punch &q, bool exact)
{
    double arithmetic = TOLERANCE + 1e-9 * (1 + std::fabs(p.x) + std::fabs(p.y));
    return exact ? arithmetic : p.tolerance + q.tolerance + arithmetic;
}

bool close(double a, double b, double slack) { return std::fabs(a - b) <= slack || (a != a && b != b); }

struct sides {
    const press &a, &b;
    const side_keys &ka, &kb;
    const look_table &looks;
    bool exact;
    alignment &out;
    std::vector<std::uint32_t> partner_a, partner_b;

    std::uint32_t frame_a(const punch &p) const { return out.frame_a[p.frame]; }
    std::uint32_t frame_b(const punch &p) const { return out.frame_b[p.frame]; }

    bool alike(std::uint32_t i, std::uint32_t j) const
    {
        const punch &p = a.punches[i], &q = b.punches[j];
        return p.look == q.look && frame_a(p) == frame_b(q) &&
            same_place(p, ka.path(p), q, kb.path(q), pair_tolerance(p, q, exact));
    }

    void pair(std::uint32_t i, std::uint32_t j)
    {
        partner_a[i] = j;
        partner_b[j] = i;
    }
};

// ---- events ----

bool event_alike(const sheet_event &x, const sheet_event &y, bool exact)
{
    if (x.kind != y.kind) return false;
    return x.kind != sheet_event_kind::reposition ||
        std::fabs(x.value - y.value) <= (exact ? 0.0 : x.tolerance + y.tolerance) + TOLERANCE;
}

// The longest common run of both sequences as pairs, by a table where it is
// small enough, else walking both in order with a short look ahead.
std::vector<std::pair<std::size_t, std::size_t>> common_events(const std::vector<sheet_event> &a,
                                                               const std::vector<sheet_event> &b, bool exact)
{
    std::vector<std::pair<std::size_t, std::size_t>> common;
    std::size_t n = a.size(), m = b.size();
    if ((n + 1) * (m + 1) <= EVENT_TABLE) {
        std::vector<std::uint32_t> t((n + 1) * (m + 1), 0);
        auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t & { return t[i * (m + 1) + j]; };
        for (std::size_t i = n; i-- > 0;)
            for (std::size_t j = m; j-- > 0;)
                at(i, j) = event_alike(a[i], b[j], exact) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        std::size_t i = 0, j = 0;
        while (i < n && j < m) {
            if (event_alike(a[i], b[j], exact) && at(i, j) == at(i + 1, j + 1) + 1) {
                common.emplace_back(i++, j++);
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                ++i;
            } else {
                ++j;
            }
        }
        return common;
    }
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (event_alike(a[i], b[j], exact)) {
            common.emplace_back(i++, j++);
            continue;
        }
        bool moved = false;
        for (std::size_t d = 1; d <= LOOKAHEAD && !moved; ++d) {
            if (j + d < m && event_alike(a[i], b[j + d], exact)) {
                j += d;
                moved = true;
            } else if (i + d < n && event_alike(a[i + d], b[j], exact)) {
                i += d;
                moved = true;
            }
        }
        if (!moved) {
            ++i;
            ++j;
        }
    }
    return common;
}

void align_events(sides &s)
{
    const std::vector<sheet_event> &a = s.a.events, &b = s.b.events;
    std::vector<std::pair<std::size_t, std::size_t>> common = common_events(a, b, s.exact);
    common.emplace_back(a.size(), b.size());
    std::vector<int> partner_a(a.size(), -1), partner_b(b.size(), -1);
    std::size_t i = 0, j = 0;
    for (const auto &c : common) {
        // Between two common ones: those of one kind paired in order as
        // changed, the rest alone.
        std::vector<bool> b_taken(c.second - j, false);
        for (std::size_t x = i; x < c.first; ++x) {
            for (std::size_t y = j; y < c.second; ++y)
                if (!b_taken[y - j] && a[x].kind == b[y].kind) {
                    b_taken[y - j] = true;
                    partner_a[x] = static_cast<int>(y);
                    partner_b[y] = static_cast<int>(x);
                    break;
                }
        }
        for (std::size_t x = i, y = j; x < c.first || y < c.second;) {
            if (x < c.first && partner_a[x] >= 0) {
                s.out.events.push_back({static_cast<int>(x), partner_a[x], false});
                ++x;
            } else if (x < c.first) {
                s.out.events.push_back({static_cast<int>(x), -1, false});
                ++x;
            } else {
                if (partner_b[y] < 0) s.out.events.push_back({-1, static_cast<int>(y), false});
                ++y;
            }
        }
        if (c.first < a.size()) {
            partner_a[c.first] = static_cast<int>(c.second);
            partner_b[c.second] = static_cast<int>(c.first);
            s.out.events.push_back({static_cast<int>(c.first), static_cast<int>(c.second), true});
        }
        i = c.first + 1;
        j = c.second + 1;
    }
    // The frames: the last event before a punch that both sides share.
    s.out.frame_a.assign(a.size() + 1, 0);
    s.out.frame_b.assign(b.size() + 1, 0);
    std::uint32_t last = 0;
    for (std::size_t x = 0; x < a.size(); ++x) {
        if (a[x].frames() && partner_a[x] >= 0) last = static_cast<std::uint32_t>(x + 1);
        s.out.frame_a[x + 1] = last;
    }
    last = 0;
    for (std::size_t y = 0; y < b.size(); ++y) {
        if (b[y].frames() && partner_b[y] >= 0) last = static_cast<std::uint32_t>(partner_b[y] + 1);
        s.out.frame_b[y + 1] = last;
    }
}

// ---- punches ----

// Both sides in order, a pair wherever the next ones do the same; a short
// look ahead steps over an added or missing one.
void walk_in_order(sides &s)
{
    std::uint32_t na = static_cast<std::uint32_t>(s.a.punches.size()),
                  nb = static_cast<std::uint32_t>(s.b.punches.size());
    std::uint32_t i = 0, j = 0;
    while (i < na && j < nb) {
        if (s.alike(i, j)) {
            s.pair(i++, j++);
            continue;
        }
        bool moved = false;
        for (std::uint32_t d = 1; d <= LOOKAHEAD && !moved; ++d) {
            if (j + d < nb && s.alike(i, j + d)) {
                j += d;
                moved = true;
            } else if (i + d < na && s.alike(i + d, j)) {
                i += d;
                moved = true;
            }
        }
        if (!moved) {
            ++i;
            ++j;
        }
    }
}

// Each unpaired punch of a, in order, takes the nearest unpaired one of b
// with the same key that `fits`.
template <class Key, class Fits>
void match_nearest(sides &s, Key key_a, Key key_b, Fits fits, std::vector<alignment::pair> &into)
{
    struct bucket {
        std::vector<std::uint32_t> items;   // b's, by X
        std::vector<std::uint32_t> next;   // the next item that may be free
        double widest = 0;
    };
    std::unordered_map<std::uint64_t, bucket> buckets;
    for (std::uint32_t j = 0; j < s.b.punches.size(); ++j)
        if (s.partner_b[j] == NONE) {
            bucket &k = buckets[key_b(j)];
            k.items.push_back(j);
            k.widest = std::max(k.widest, static_cast<double>(s.b.punches[j].tolerance));
        }
    for (auto &kv : buckets) {
        bucket &k = kv.second;
        std::stable_sort(k.items.begin(), k.items.end(),
                         [&](std::uint32_t x, std::uint32_t y) { return s.b.punches[x].x < s.b.punches[y].x; });
        k.next.resize(k.items.size() + 1);
        std::iota(k.next.begin(), k.next.end(), 0u);
    }
    auto free_from = [](bucket &k, std::uint32_t at) {
        std::uint32_t root = at;
        while (k.next[root] != root)
            root = k.next[root];
        while (k.next[at] != root) {
            std::uint32_t up = k.next[at];
            k.next[at] = root;
            at = up;
        }
        return root;
    };
    for (std::uint32_t i = 0; i < s.a.punches.size(); ++i) {
        if (s.partner_a[i] != NONE) continue;
        auto found = buckets.find(key_a(i));
        if (found == buckets.end()) continue;
        bucket &k = found->second;
        const punch &p = s.a.punches[i];
        double reach = k.widest + p.tolerance + 2 * (TOLERANCE + 1e-9 * (1 + std::fabs(p.x) + std::fabs(p.y)));
        auto lo = std::lower_bound(k.items.begin(), k.items.end(), p.x - reach,
                                   [&](std::uint32_t j, double v) { return s.b.punches[j].x < v; });
        std::uint32_t best = NONE;
        double best_d = 0;
        for (std::uint32_t at = free_from(k, static_cast<std::uint32_t>(lo - k.items.begin()));
             at < k.items.size() && s.b.punches[k.items[at]].x <= p.x + reach; at = free_from(k, at + 1)) {
            std::uint32_t j = k.items[at];
            if (!fits(i, j)) continue;
            const punch &q = s.b.punches[j];
            double d = std::max(std::fabs(p.x - q.x), std::fabs(p.y - q.y));
            if (best == NONE || d < best_d) {
                best = at;
                best_d = d;
                if (d == 0) break;
            }
        }
        if (best == NONE) continue;
        s.pair(i, k.items[best]);
        k.next[best] = best + 1;
        into.emplace_back(i, k.items[best]);
    }
}

// Union-find over one side's leftovers by both keys.
std::vector<std::vector<std::uint32_t>> leftover_groups(const press &p, const side_keys &k,
                                                        const std::vector<std::uint32_t> &partner)
{
    std::vector<std::uint32_t> left;
    for (std::uint32_t i = 0; i < p.punches.size(); ++i)
        if (partner[i] == NONE) left.push_back(i);
    std::vector<std::uint32_t> up(left.size());
    std::iota(up.begin(), up.end(), 0u);
    auto root = [&](std::uint32_t x) {
        while (up[x] != x)
            x = up[x] = up[up[x]];
        return x;
    };
    std::unordered_map<std::uint64_t, std::uint32_t> by_inner, by_outer;
    for (std::uint32_t n = 0; n < left.size(); ++n) {
        const punch &u = p.punches[left[n]];
        for (auto *by : {&by_inner, &by_outer}) {
            std::uint64_t key = by == &by_inner ? k.inner(u) : k.outer(u);
            auto found = by->emplace(key, n);
            if (!found.second) {
                std::uint32_t x = root(found.first->second), y = root(n);
                if (x != y) up[std::max(x, y)] = std::min(x, y);
            }
        }
    }
    std::vector<std::vector<std::uint32_t>> groups;
    std::unordered_map<std::uint32_t, std::size_t> group_of;
    for (std::uint32_t n = 0; n < left.size(); ++n) {
        auto found = group_of.emplace(root(n), groups.size());
        if (found.second) groups.emplace_back();
        groups[found.first->second].push_back(left[n]);
    }
    return groups;
}

void group_leftovers(sides &s)
{
    std::vector<std::vector<std::uint32_t>> ga = leftover_groups(s.a, s.ka, s.partner_a),
                                            gb = leftover_groups(s.b, s.kb, s.partner_b);
    auto paths_in = [&](const press &p, const std::vector<std::uint32_t> &g) {
        std::size_t n = 0;
        for (std::uint32_t i : g)
            n += s.looks[p.punches[i].look].is_path;
        return n;
    };
    std::vector<bool> taken(gb.size(), false);
    for (std::vector<std::uint32_t> &x : ga) {
        const punch &first = s.a.punches[x.front()];
        std::size_t best = gb.size();
        double best_d = 0;
        for (std::size_t y = 0; y < gb.size(); ++y) {
            if (taken[y] || gb[y].size() != x.size() || paths_in(s.b, gb[y]) != paths_in(s.a, x)) continue;
            const punch &other = s.b.punches[gb[y].front()];
            double d = std::hypot(first.x - other.x, first.y - other.y);
            if (best == gb.size() || d < best_d) {
                best = y;
                best_d = d;
            }
        }
        alignment::group g;
        g.a = std::move(x);
        if (best < gb.size()) {
            taken[best] = true;
            g.b = std::move(gb[best]);
        }
        s.out.groups.push_back(std::move(g));
    }
    for (std::size_t y = 0; y < gb.size(); ++y)
        if (!taken[y]) {
            alignment::group g;
            g.b = std::move(gb[y]);
            s.out.groups.push_back(std::move(g));
        }
}

// The pairs in b's order against a's: those off the longest run that keeps
// a's order of main program steps.
void find_order(sides &s)
{
    std::vector<alignment::pair> pairs;
    for (std::uint32_t j = 0; j < s.b.punches.size(); ++j)
        if (s.partner_b[j] != NONE) pairs.emplace_back(s.partner_b[j], j);
    // A step of a is ranked by its first punch: found by a search where a's
    // steps come in order, as a job's do, else by a hash.
    std::vector<std::uint64_t> steps(s.a.punches.size());
    for (std::uint32_t i = 0; i < s.a.punches.size(); ++i)
        steps[i] = s.ka.outer(s.a.punches[i]);
    std::vector<std::uint32_t> rank(pairs.size());
    if (std::is_sorted(steps.begin(), steps.end())) {
        for (std::size_t n = 0; n < pairs.size(); ++n)
            rank[n] = static_cast<std::uint32_t>(std::lower_bound(steps.begin(), steps.end(), steps[pairs[n].first]) -
                                                 steps.begin());
    } else {
        std::unordered_map<std::uint64_t, std::uint32_t> first;
        for (std::uint32_t i = 0; i < steps.size(); ++i)
            first.emplace(steps[i], i);
        for (std::size_t n = 0; n < pairs.size(); ++n)
            rank[n] = first[steps[pairs[n].first]];
    }
    // Longest non-decreasing run, patience style.
    std::vector<std::size_t> tails, before(pairs.size(), static_cast<std::size_t>(-1));
    for (std::size_t n = 0; n < pairs.size(); ++n) {
        auto at = std::upper_bound(tails.begin(), tails.end(), rank[n],
                                   [&](std::uint32_t v, std::size_t t) { return v < rank[t]; });
        if (at != tails.begin()) before[n] = *(at - 1);
        if (at == tails.end()) tails.push_back(n);
        else *at = n;
    }
    std::vector<bool> kept(pairs.size(), false);
    for (std::size_t n = tails.empty() ? static_cast<std::size_t>(-1) : tails.back(); n != static_cast<std::size_t>(-1);
         n = before[n])
        kept[n] = true;
    for (std::size_t n = 0; n < pairs.size(); ++n)
        if (!kept[n] && (n == 0 || kept[n - 1] || rank[n - 1] != rank[n])) s.out.out_of_order.push_back(pairs[n]);
}

}

bool same_place(const punch &p, const path_shape *sp, const punch &q, const path_shape *sq, double tolerance)
{
    if (std::fabs(p.x - q.x) > tolerance || std::fabs(p.y - q.y) > tolerance) return false;
    if (!sp || !sq) return !sp && !sq;
    bool round_p = sp->kind != reader::path_kind::line, round_q = sq->kind != reader::path_kind::line;
    if (round_p != round_q) return false;
    if (!round_p) return std::fabs(sp->x1 - sq->x1) <= tolerance && std::fabs(sp->y1 - sq->y1) <= tolerance;
    if (std::fabs(sp->cx - sq->cx) > tolerance || std::fabs(sp->cy - sq->cy) > tolerance ||
        std::fabs(sp->radius - sq->radius) > tolerance)
        return false;
    double r = std::max(sp->radius, sq->radius);
    return r <= tolerance || std::fabs(sp->sweep - sq->sweep) * DEG_TO_RAD * r <= tolerance + r * 0.0002;
}

bool looks_alike(const look &a, const look &b)
{
    if (a.is_path != b.is_path || a.station != b.station || a.indexed != b.indexed || a.qu_form != b.qu_form ||
        a.s_code != b.s_code || a.qu_k != b.qu_k || !close(a.qu_i, b.qu_i, VALUE_SLACK) ||
        !close(a.qu_f, b.qu_f, VALUE_SLACK) || (a.indexed && !close(a.angle, b.angle, VALUE_SLACK)))
        return false;
    const reader::function_state &f = a.functions, &g = b.functions;
    if (f.on != g.on || f.qu_started != g.qu_started ||
        (f.qu_started && !close(f.qu_start_i, g.qu_start_i, VALUE_SLACK)))
        return false;
    for (int i = 0; i < reader::SPECIAL_COUNT; ++i) {
        if (f.code[i] != g.code[i]) return false;
        for (int k = 0; k < 3; ++k)
            if (!close(f.values[i][k], g.values[i][k], VALUE_SLACK)) return false;
    }
    return true;
}

alignment align(const press &a, const side_keys &ka, const press &b, const side_keys &kb, const look_table &looks,
                bool exact)
{
    alignment out;
    sides s{a,
            b,
            ka,
            kb,
            looks,
            exact,
            out,
            std::vector<std::uint32_t>(a.punches.size(), NONE),
            std::vector<std::uint32_t>(b.punches.size(), NONE)};
    align_events(s);

    // 1. Made the same way at the same place: in order first, then as sets.
    walk_in_order(s);
    auto key_a = [&](std::uint32_t i) {
        const punch &p = a.punches[i];
        return std::uint64_t(p.look) << 32 | s.frame_a(p);
    };
    auto key_b = [&](std::uint32_t j) {
        const punch &q = b.punches[j];
        return std::uint64_t(q.look) << 32 | s.frame_b(q);
    };
    std::vector<alignment::pair> later;
    match_nearest(
        s, std::function<std::uint64_t(std::uint32_t)>(key_a), std::function<std::uint64_t(std::uint32_t)>(key_b),
        [&](std::uint32_t i, std::uint32_t j) { return s.alike(i, j); }, later);
    for (std::uint32_t i = 0; i < a.punches.size(); ++i)
        if (s.partner_a[i] != NONE) out.same.emplace_back(i, s.partner_a[i]);

    // 2. At the same place made another way; within the rounding the same.
    std::vector<alignment::pair> other;
    auto kind_a = [&](std::uint32_t i) { return std::uint64_t(looks[a.punches[i].look].is_path); };
    auto kind_b = [&](std::uint32_t j) { return std::uint64_t(looks[b.punches[j].look].is_path); };
    match_nearest(
        s, std::function<std::uint64_t(std::uint32_t)>(kind_a), std::function<std::uint64_t(std::uint32_t)>(kind_b),
        [&](std::uint32_t i, std::uint32_t j) {
            const punch &p = a.punches[i], &q = b.punches[j];
            return same_place(p, ka.path(p), q, kb.path(q), pair_tolerance(p, q, exact));
        },
        other);
    for (const alignment::pair &x : other) {
        const punch &p = a.punches[x.first], &q = b.punches[x.second];
        if (looks_alike(looks[p.look], looks[q.look]) && s.frame_a(p) == s.frame_b(q)) out.same.push_back(x);
        else out.changed.push_back(x);
    }
    std::sort(out.same.begin(), out.same.end());
    std::sort(out.changed.begin(), out.changed.end());

    // 3. The rest in groups, paired where they can be.
    group_leftovers(s);
    find_order(s);
    return out;
}

}
