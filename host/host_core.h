// The host's own behaviour, the same in every host this project builds: the
// simulated host and the recording test host both run on it, so that a unit
// test sees what vendra-post writes. Host side: linked into the hosts, never
// into the plug-in.
//
// - Nibbling and laser switches reach the plug-in only when the state
//   changes; both states are off at the start of each pass.
// - gen_nc_n advances c_nc_block by c_line_number_inc when pp_n answers 0; a
//   number past the int range stops the run.
// - A flush hands the buffer's complete lines to the host's sink and keeps
//   the open block at the start of the buffer; a full buffer holds a block
//   that was cut, and none of it is handed on.
// - Stops are sticky: once one is requested, every flush answers 1.
#ifndef VENDRA_HOST_HOST_CORE_H
#define VENDRA_HOST_HOST_CORE_H

#include <cstddef>
#include <string>

namespace host_core {

// Takes the complete lines of one flush, CR LF included, and whether they
// come from the dummy pass (c_nc_dummy_post_pass 1).
using line_sink = void (*)(const char *lines, std::size_t length, bool dummy_pass);

// Every slot empty.
void clear_slots();

// Every host variable zeroed; the slots stay.
void clear_variables();

// The same, but of the station and turret tables (which the plug-in only
// reads) only their first `station_bytes` and `turret_bytes`: a host that
// fills them again clears no more than it filled before.
void clear_variables(std::size_t station_bytes, std::size_t turret_bytes);

// The host's own state back to its start; flushed lines go to `sink`.
void reset(line_sink sink);

// The first reason given is the one kept.
void request_stop(const std::string &reason);
bool stop_requested();
const std::string &stop_reason();

// 1 once a stop was requested, else 0.
int stop_answer();

// flush_nc_buffer: 1 once a stop was requested, else 0.
int flush();

// gen_nc_n: pp_n's answer; above 0 it requests a stop.
int begin_block();

// The block that pp_movement leaves begun is dropped again: its text goes,
// and so does the number that begin_block counted for it.
void drop_open_block();

// gen_nc_ni_on, gen_nc_ni_off, gen_nc_laser_enable, gen_nc_laser_disable.
void nibbling_on();
void nibbling_off();
void laser_on();
void laser_off();

// gen_nc_feedrate: mode 1 writes the F word, mode 2 only sets the rate.
void set_feedrate(int mode, double rate);

// init_pp_variables.
void init_variables();

}

#endif
