// Two presses (press.h) matched as sets: every hit and path of the first
// with one of the second that lands at the same place, made the same way in
// the same frame of the sheet; then those at the same place made another
// way; what is left in groups (an element's, a block's, a call's), each
// group of the first paired with one of the second of as many punches at
// the nearest place, the rest alone. One added, deleted or moved hit, or
// one changed block, leaves one group or one kind of change.
//
// The sheet events are matched in order, as a sequence: a reposition that
// differs is one pair; a punch's frame is the last event before it that
// both sides share, so that the punches after a changed or missing event
// still match.
#ifndef VENDRA_READBACK_ALIGN_H
#define VENDRA_READBACK_ALIGN_H

#include "readback/press.h"

#include "machine/units.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vendra::readback {

// A plain number's two decimals, for values rounded on both sides.
constexpr double VALUE_SLACK = machine::half_unit(machine::PLAIN_DECIMALS) + machine::TOLERANCE;

// How a side's leftovers belong together: by what made them (an element, a
// block: `inner`) and by the main program's step that ran them (a main
// body element, a call of the main program: `outer`).
struct side_keys {
    std::function<std::uint64_t(const punch &)> inner, outer;
    std::function<const path_shape *(const punch &)> path;   // null for a hit
};

struct alignment {
    using pair = std::pair<std::uint32_t, std::uint32_t>;   // a punch of each side
    std::vector<pair> same;
    std::vector<pair> changed;   // at the same place, another look or frame
    struct group {
        std::vector<std::uint32_t> a, b;   // one side empty: missing from b, or b's own
    };
    std::vector<group> groups;
    struct event_pair {
        int a = -1, b = -1;   // -1: that side has none
        bool same = false;   // else the same kind with another value, or alone
    };
    std::vector<event_pair> events;
    // Punches of b (with their partner in a) that come in another order
    // than a's: the first of each run of them.
    std::vector<pair> out_of_order;
    // The shared frame of each side's punch frame value (punch::frame):
    // 1 + the event of a that it maps to, 0 none.
    std::vector<std::uint32_t> frame_a, frame_b;
};

// `exact`: both sides are programs, compared within the arithmetic's slack
// only; else a is a job, compared within the rounding that b's words allow.
alignment align(const press &a, const side_keys &ka, const press &b, const side_keys &kb, const look_table &looks,
                bool exact);

// Places and shapes alike within `tolerance`.
bool same_place(const punch &p, const path_shape *sp, const punch &q, const path_shape *sq, double tolerance);

// Two looks that differ at most by the rounding of an angle or value.
bool looks_alike(const look &a, const look &b);

}

#endif
