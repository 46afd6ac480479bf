// The simulated host: defines every host symbol, runs a nest's machining
// sequence through the plug-in's slots and collects what flush_nc_buffer
// writes. It knows nothing of the machine's dialect: the plug-in writes every
// word, the host frames the calls, keeps its variables and writes lines out.
#ifndef VENDRA_SIM_HOST_H
#define VENDRA_SIM_HOST_H

#include "host/host_abi.h"
#include "nest/nest.h"

#include <cstddef>
#include <iosfwd>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace vendra::sim {

// Where the real pass's program goes, in chunks as it is written, so that
// no program is held whole in memory. A failed write is the sink's to keep
// and report; the run goes on.
class program_sink {
public:
    virtual ~program_sink() = default;
    virtual void write(const char *data, std::size_t size) = 0;
};

struct host_options {
    bool stop_on_message = false;   // answer every message with "stop"
    bool trace = false;   // elements and the blocks they wrote
    std::ostream *diagnostics = nullptr;   // standard error when null
    program_sink *program = nullptr;   // null: kept in host_state::program
};

// Bytes of program that the host gathers before it hands them to a sink.
const std::size_t PROGRAM_CHUNK = std::size_t(1) << 16;

// The simulated host's own records; the behaviour that it shares with the
// test host (switch states, block numbers, flushes, stops) is host_core's.
struct host_state {
    const nest::nest *the_nest = nullptr;
    host_options options;
    std::string program;   // lines written in the real pass (no sink given),
        // or those not yet handed to the sink
    std::size_t program_bytes = 0;   // all lines of the real pass, for the size cap
    long dummy_lines = 0;   // lines counted and dropped in the dummy pass
    std::size_t dummy_bytes = 0;   // and their bytes, held to the same cap
    // Block numbers noted for each subroutine of the nest, in its order.
    struct noted_blocks {
        int first = 0, last = 0;
        bool has_first = false, has_last = false;
    };
    std::vector<noted_blocks> sub_blocks;
    std::vector<unsigned char> element_record;   // the record of the element being run
    std::vector<unsigned char> tool_records;   // one record per tool of the nest, in its order
};

host_state &state();

// Names of the slots that the plug-in left empty.
std::vector<std::string> empty_slots();
void clear_slots();

// Takes the nest (which must outlive the run) into the host's variables,
// tables and records, and resets the host's own state.
void install_nest(const nest::nest &n, const host_options &options);

// Lets go of everything the host keeps of the last run (its program, its
// records, its stop reason, its messages), as a new process would start.
void release();

// Asks the host to stop; the first reason given is the one reported.
void request_stop(const std::string &reason);
bool stop_requested();
const std::string &stop_reason();

struct run_result {
    bool stopped = false;
    std::string reason;   // one line, when stopped
};

// pp_main_questions, then pp_main; with a sink, the lines still gathered are
// handed to it when the run ends without a stop.
run_result run_program();

// Runs one list of elements as gen_nc_short_sims runs the body: 1 when an
// element asked to stop (or a stop was requested), else 0.
int run_elements(const nest::element_list &elements);

}

#endif
