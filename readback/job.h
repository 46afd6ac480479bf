// What a nest's job makes the press do: its elements placed as the host
// places them, each hit and path with the look that its station asks for
// (the special functions of its descriptor on variant 14030, the nibbling
// form of its Q or U group, the pitch code of its s_value), the sheet
// events, and the header and tool table that the plug-in writes for it.
//
// Where the dialect cannot carry a job as given (the nest checks' dialect
// warnings), the job holds what the program does instead, its source
// marked with the warning: the round trip then reports the warning where
// the program reads so, and any other difference as a difference.
#ifndef VENDRA_READBACK_JOB_H
#define VENDRA_READBACK_JOB_H

#include "machine/descriptor.h"
#include "nest/nest.h"
#include "readback/press.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vendra::readback {

// A nest check's warning on a job that the dialect cannot carry as given.
// `kind` is the checks' name of it ("direction", "repeat-pitch",
// "station-number", "subroutines-in-main", "pass-through-number",
// "arc-sweep").
struct explanation {
    std::string kind;
    std::string path;
    std::string what;
};

// Where the program's text switches a hit's or path's special functions
// otherwise than its station asks: the explanation that the job makes of it.
const char SUBROUTINE_FUNCTIONS[] = "subroutine-functions";

// The nest checks' dialect warnings (nest/checks.h).
std::vector<explanation> dialect_explanations(const nest::nest &n);

// One run of one element: 24 bytes, its text made only when asked for
// (job::where).
constexpr std::uint32_t NO_INDEX = 0xffffffffu;
struct job_source {
    std::uint64_t element = 0;   // the element itself, the same in every run: its list << 32 | place
    std::uint32_t outer = 0;   // the main program's step that runs it (job::step_path)
    std::uint32_t run = NO_INDEX;   // the call run it stands in (job::runs), NO_INDEX in the main body
    std::uint32_t shape = NO_INDEX;   // a path's: job::shapes
    std::uint32_t explained = NO_INDEX;   // the warning whose prediction it holds: job::explanations
};
static_assert(sizeof(job_source) == 24, "a job's source is 24 bytes");

// One run of a subroutine: the call, its number, the run around it. Number
// 0 marks a subroutine's element itself run as part of the main program.
struct call_run {
    std::uint64_t call = 0;   // the call element's key
    std::uint32_t around = NO_INDEX;
    std::uint32_t number = 0;   // 1 for the first run
    bool as_main = false;   // the call itself run as part of the main program
};

struct job {
    press does;
    std::vector<job_source> sources;
    std::vector<call_run> runs;
    std::vector<path_shape> shapes;
    // The main program's steps: the body's elements, then the subroutines'
    // text where a main program without an end runs it.
    std::size_t body_size = 0;
    std::vector<std::string> main_run_steps;
    std::string step_path(std::uint32_t step) const;
    std::deque<explanation> explanations;   // the dialect warnings, then those made here
    // What a main program without an end adds: the subroutines' blocks run
    // as part of it (null when the program has an end).
    const explanation *subroutines_in_main = nullptr;

    // "subroutines[0].body[1] in body[3] (run 2)"
    std::string where(const job_source &s) const;
    const explanation *explained_by(const job_source &s) const
    {
        return s.explained == NO_INDEX ? nullptr : &explanations[s.explained];
    }
    const path_shape &shape(const job_source &s) const { return shapes[s.shape]; }
    job() = default;
    job(const job &) = delete;   // subroutines_in_main points into explanations
    job &operator=(const job &) = delete;
};

// An element's path from its key: "body[3]", "subroutines[0].body[1]".
std::string element_path(std::uint64_t key);

// The job of the nest. false with `why` when its calls expand past `most`
// hits and paths or nest too deep.
bool expect_job(const nest::nest &n, look_table &looks, job &out, std::string &why, std::size_t most = 50000000);

// The same, each hit and path handed to `each` with its look and source as
// it is placed and none kept: what the nest asks for in the memory of one
// element's.
using each_punch = std::function<void(const punch &, const look &, const job &, const job_source &)>;
bool expect_each(const nest::nest &n, const each_punch &each, std::string &why);

// What station `station` asks for, its records read as the plug-in reads
// them (laser tools passed over; a Q or U group that cannot be read is
// passed over, as the host's answer to its message lets it be).
machine::tool_options station_options(const nest::nest &n, int station);

// A number as the program writes it with `decimals` decimals, read back.
double written(double value, int decimals);

}

#endif
