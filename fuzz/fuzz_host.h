// The recording test host set up from fuzzer bytes, with the checks that every
// target applies after each call into the plug-in.
#ifndef VENDRA_FUZZ_FUZZ_HOST_H
#define VENDRA_FUZZ_FUZZ_HOST_H

#include "fuzz/fuzz_input.h"
#include "tests/support/recording_host.h"

namespace fuzz {

// Stops the run with a finding.
[[noreturn]] void fail(const char *what, const char *where);

// c_nc_buff holds its NUL within NC_BUFF_SIZE; special_state within its ranges.
void check_host(const char *where);

// Fresh host and plug-in state: no logging, check_host on entry to every host
// function, flush and wait answers, messages, laser tools and tool records
// all drawn from the input.
void reset_host(input &in);

// Host variables that a nest or the host's own bookkeeping sets.
void set_host_variables(input &in);

// Up to `max` station records with descriptors of any bytes (a descriptor may
// fill its record without a NUL); the count may also be 0 or negative.
void set_stations(input &in, int max);
void set_turret(input &in, int max);

// A tool number that the stations know most of the time.
int pick_tool(input &in);
// A station number of the table most of the time.
int pick_station(input &in);

// An element record: fields at the offsets the handlers read, or raw bytes,
// or a pass-through text that may run to the end without a NUL.
void make_record(input &in, rec::element &record);

// With FUZZ_SHOW set, prints the text written (to look at what a seed does).
void show_output();

}

#endif
