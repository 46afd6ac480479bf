#include "reader/places.h"

#include <cmath>
#include <cstdlib>

namespace vendra::reader {

namespace {

// Units a mm.
constexpr double SCALE = 10000;

std::int32_t square_of(std::int32_t v)
{
    std::int32_t q = v / place_table::SQUARE;
    return v % place_table::SQUARE < 0 ? q - 1 : q;
}

}

std::size_t place_table::start(std::int32_t sx, std::int32_t sy, std::size_t mask)
{
    std::uint64_t k =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(sx)) << 32) | static_cast<std::uint32_t>(sy);
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k) & mask;
}

// Into the first free slot from its square's start; the table grows by
// doubling past three quarters full, so that every run of slots ends.
void place_table::file(table &t, const slot &s)
{
    if (t.slots.empty() || (t.used + 1) * 4 > t.slots.size() * 3) {
        std::vector<slot> old;
        old.swap(t.slots);
        t.slots.assign(old.empty() ? 64 : old.size() * 2, slot{0, 0, EMPTY});
        t.used = 0;
        for (const slot &o : old)
            if (o.order != EMPTY) file(t, o);
    }
    const std::size_t mask = t.slots.size() - 1;
    std::size_t i = start(square_of(s.x), square_of(s.y), mask);
    while (t.slots[i].order != EMPTY)
        i = (i + 1) & mask;
    t.slots[i] = s;
    ++t.used;
}

// The cell of a length along one axis, as far apart as NEAR: two places
// more than a cell apart are not compared. Past any reach (and NaN) it is
// held at a bound before the conversion.
static std::int64_t place_cell(double v)
{
    constexpr double FAR = 1e15;
    double c = std::floor(v / place_table::NEAR + 0.5);
    return static_cast<std::int64_t>(c > FAR ? FAR : c >= -FAR ? c : -FAR);
}

void place_table::place_of(const slot &s, double *x, double *y) const
{
    if (s.order & HELD) {
        const std::pair<double, double> &p = held_.at(s.order & ~HELD);
        *x = p.first;
        *y = p.second;
    } else {
        *x = s.x / SCALE;
        *y = s.y / SCALE;
    }
}

bool place_table::punch(std::size_t group, double x, double y, std::int32_t line, std::int32_t *first_line)
{
    if (!(std::fabs(x) < REACH && std::fabs(y) < REACH)) return false;
    const auto qx = static_cast<std::int32_t>(std::llround(x * SCALE));
    const auto qy = static_cast<std::int32_t>(std::llround(y * SCALE));
    if (group >= groups_.size()) groups_.resize(group + 1);
    table &t = groups_[group];
    const std::int32_t own_x = square_of(qx), own_y = square_of(qy);
    const std::int64_t cx = place_cell(x), cy = place_cell(y);
    std::uint32_t best = EMPTY;
    std::size_t in_own = 0;
    bool again = false;
    if (!t.slots.empty()) {
        const std::size_t mask = t.slots.size() - 1;
        // The squares that a place within NEAR may lie in: one, two or
        // four, with a unit to spare for the rounding.
        const std::int32_t reach = static_cast<std::int32_t>(NEAR * SCALE) + 2;
        for (std::int32_t sx = square_of(qx - reach); sx <= square_of(qx + reach); ++sx)
            for (std::int32_t sy = square_of(qy - reach); sy <= square_of(qy + reach); ++sy) {
                const bool own = sx == own_x && sy == own_y;
                for (std::size_t i = start(sx, sy, mask); t.slots[i].order != EMPTY; i = (i + 1) & mask) {
                    const slot &s = t.slots[i];
                    if (square_of(s.x) != sx || square_of(s.y) != sy) continue;
                    if (own) ++in_own;
                    if (std::abs(s.x - qx) > reach || std::abs(s.y - qy) > reach) continue;
                    double ox, oy;
                    place_of(s, &ox, &oy);
                    again = again || (ox == x && oy == y);
                    const std::uint32_t order = s.order & ~HELD;
                    if (std::fabs(ox - x) <= NEAR && std::fabs(oy - y) <= NEAR &&
                        std::llabs(place_cell(ox) - cx) <= 1 && std::llabs(place_cell(oy) - cy) <= 1 &&
                        (best == EMPTY || order < best))
                        best = order;
                }
            }
    }
    // A place punched again is filed once: its first time is the one that
    // any later punch finds.
    if (!again && in_own < CROWD) {
        auto order = static_cast<std::uint32_t>(lines_.size());
        if (qx / SCALE != x || qy / SCALE != y) {
            held_.emplace(order, std::make_pair(x, y));
            order |= HELD;
        }
        file(t, slot{qx, qy, order});
        lines_.push_back(line);
    }
    if (best == EMPTY) return false;
    *first_line = lines_[best];
    return true;
}

void place_table::prefetch(std::size_t group, double x, double y) const
{
    if (group >= groups_.size() || !(std::fabs(x) < REACH && std::fabs(y) < REACH)) return;
    const table &t = groups_[group];
    if (t.slots.empty()) return;
    const auto qx = static_cast<std::int32_t>(std::llround(x * SCALE));
    const auto qy = static_cast<std::int32_t>(std::llround(y * SCALE));
    const slot *at = &t.slots[start(square_of(qx), square_of(qy), t.slots.size() - 1)];
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

void place_table::clear()
{
    std::unordered_map<std::uint32_t, std::pair<double, double>>().swap(held_);
    std::vector<table>().swap(groups_);
    std::vector<std::int32_t>().swap(lines_);
}

}
