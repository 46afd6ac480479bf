// The special functions of a nest's job as the plug-in writes them
// (machine/functions.h): what each station asks for, what each element's
// blocks switch in the order of the program's text, and, where the press
// runs them otherwise (a subroutine with what its call left on, the blocks
// after a call with what the subroutine left on), what a hit or path is
// punched with instead. The job's prediction (readback/job.h) and the job
// checks' subroutine-functions warning both take it from here.
#ifndef VENDRA_NEST_FUNCTIONS_H
#define VENDRA_NEST_FUNCTIONS_H

#include "machine/descriptor.h"
#include "machine/functions.h"
#include "nest/nest.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vendra::nest {

// What station `station` asks for, its records read as the plug-in reads
// them (laser tools passed over; a Q or U group that cannot be read is
// passed over, as the host's answer to its message lets it be).
machine::tool_options station_options(const nest &n, int station);

// The functions a station asks for (none but on the variant with special
// functions), with Q/U where it has a group.
struct station_ask {
    machine::function_set functions = machine::no_functions();
    int qu_mode = 0;
    bool qu_form = false;   // nibbles with G161/G162: the variant with special functions and a group
    machine::qu_group group{};
};

// Each station read once.
class station_asks {
public:
    explicit station_asks(const nest &n);
    const station_ask &of(int station);

private:
    const nest &n_;
    bool special_;
    std::unordered_map<int, station_ask> asks_;
};

// An element's own key, the same wherever it runs: its list (0 the body,
// 1 + i subroutine i's) and its place in it.
class element_keys {
public:
    explicit element_keys(const nest &n);
    std::uint64_t of(const element &e) const;

private:
    const nest &n_;
};

// What each element's blocks switch, found in the order the plug-in writes
// the text: the main program, its closing blocks, then the subroutines.
// Empty but on the variant with special functions.
class text_switches {
public:
    text_switches(const nest &n, station_asks &asks, const element_keys &keys);
    // What the press has on once it has run the element's blocks.
    void apply(const element &e, machine::function_set &press);

private:
    station_asks &asks_;
    const element_keys &keys_;
    // By list (as element_keys numbers them), then place: 12 bytes an element.
    std::vector<std::vector<machine::function_switch>> lists_;
};

// What a hit (is_path false) or a nibbled path of a station that asks for
// `asked` is punched with, the press having `press` on, and what it asks
// for, both as the press counts them (a hit and a plainly nibbled path
// without Q/U). A path in the Q/U form starts its nibbling on the press.
// True where they differ.
bool punched_with(machine::function_set &press, bool is_path, const station_ask &asked, machine::function_set &wanted,
                  machine::function_set &got);

// "punched with the special functions F and R on, A with other values, Q/U
// off where its station 3 asks otherwise: ..."
std::string functions_difference(const nest &n, const element &e, const machine::function_set &wanted,
                                 const machine::function_set &got);

}

#endif
