// The round trip: the hits and nibbled paths that a nest's elements ask
// for, placed as the host places them, against those read back from the
// program that was posted from it.
#ifndef VENDRA_READBACK_ROUNDTRIP_H
#define VENDRA_READBACK_ROUNDTRIP_H

#include "reader/program.h"
#include "nest/nest.h"

#include <functional>
#include <string>
#include <vector>

namespace vendra::readback {

// One hit or path that the nest asks for. `chain` holds the JSON paths of
// the element and of every subroutine call around it, the element first.
struct expected_item {
    bool is_path = false;
    reader::hit hit;              // x, y, station, indexed, angle
    reader::path path;            // kind, ends, centre, radius, start_angle, sweep, station
    std::vector<std::string> chain;
    int group = 0;            // items of one element run share it
    int columns = 0;          // a grid's hits along its first direction (count1), else 0
    std::string where() const;   // "subroutines[0].body[1] (run 2 of body[3])"
};

// Everything the nest asks for, in the order the host runs it. false when
// the nest's calls do not end or expand past `most` items.
bool expect(const nest::nest &n, std::vector<expected_item> &out, std::string &why,
            std::size_t most = 50000000);

// The same, each item handed to `each` as it is placed and none kept, for
// a look at what the nest asks for in the memory of one element's items.
bool expect_each(const nest::nest &n, const std::function<void(const expected_item &)> &each, std::string &why);

// A warning that explains a difference: the nest checks' warnings on jobs
// the dialect cannot carry as given. `kind` is the checks' name of it
// ("direction", "repeat-pitch", "station-number", "subroutines-in-main",
// "pass-through-number", "arc-sweep").
struct explanation {
    std::string kind;
    std::string path;
    std::string what;
};

// The nest checks' dialect warnings (nest/checks.h).
std::vector<explanation> dialect_explanations(const nest::nest &n);

// A program that does not read back because of a job the dialect cannot
// carry: the explanation that says why, else null. So far one: a call that
// names no subroutine, because the first or last block of its subroutine is
// a pass-through text that ran on into the block number (the program holds
// that block as "N<number><text>").
const explanation *explain_refusal(const nest::nest &n, const std::string &program, const reader::error &why,
                                   const std::vector<explanation> &explanations);

struct difference {
    std::string where;          // the element's JSON path; empty for what the nest lacks
    reader::place at;               // the block read back; line 0 when the program lacks it
    std::string what;
    const explanation *explained_by = nullptr;
};

std::vector<difference> compare(const nest::nest &n, const std::vector<expected_item> &expected,
                                const reader::program &p, const std::vector<explanation> &explanations);

}

#endif
