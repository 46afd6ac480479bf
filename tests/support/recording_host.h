// A host for the tests: the host core that vendra-post runs on (switch
// states, block numbers, flushes, sticky stops), plus a log of every host
// call with its arguments and answers to flushes, waits and look-ups from a
// script that the test sets up. A scripted answer above 0 is the host's stop
// and stays, as vendra-post's does.
#ifndef VENDRA_TESTS_RECORDING_HOST_H
#define VENDRA_TESTS_RECORDING_HOST_H

#include "host/host_abi.h"
#include "host/host_variables.h"

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rec {

enum {
    NAME_SIZE = host_sizes::TEXT,
    MAX_STATIONS = host_sizes::STATIONS,
    MAX_TURRET = host_sizes::TURRET,
    ELEMENT_RECORD = 512,
    // Room behind byte 60 for a pass-through text as long as the block buffer.
    LONG_ELEMENT_RECORD = 60 + NC_BUFF_SIZE
};

struct script {
    std::vector<std::string> calls;   // "gen_nc_g(5)", in call order
    std::string output;   // lines flushed in the real pass
    std::string dummy_output;   // lines flushed while c_nc_dummy_post_pass is 1
    std::deque<int> flush_answers;   // next flush results; 0 once empty, 1 once stopped
    std::deque<int> wait_answers;   // next pp_wait_for_key results; 0 once empty
    std::function<int(int, const char *)> on_wait;   // when set, answers in place of wait_answers
    std::vector<std::string> waits;   // texts shown through pp_wait_for_key
    std::map<int, std::string> messages;   // cmsg texts; defaults below
    std::set<int> laser_tools;
    std::map<int, std::vector<unsigned char>> tools;   // records for find_tool_p
    std::map<int, int> special_refs;
    std::vector<double> clamps;
    std::map<int, int> sub_start, sub_end;
    std::function<int(host_list *)> short_sims;   // the body of gen_nc_short_sims
    std::function<int(host_list *)> output_all_subs;
    bool log_calls = true;   // false: calls are not logged (fast fuzzing)
    std::function<void(const char *)> on_call;   // run on entry to every host function
};

script &host();

// Zeroes every host variable, clears the script, and installs the handlers
// linked into the test program.
void reset();

// Block text flushed so far plus what still waits in c_nc_buff.
std::string text();
// The same split at CR LF; a trailing open block is the last entry.
std::vector<std::string> lines();

// Names of the logged calls only, e.g. {"gen_nc_n", "gen_nc_g", ...}.
std::vector<std::string> call_names();
// Index of the first logged call that starts with `prefix`, or -1.
int find_call(const std::string &prefix, int from = 0);
void clear_log();

void add_station(int tool, int station, double h_length, const std::string &descriptor);
// Writes raw descriptor bytes (no NUL added) filling the record to its end.
void add_station_raw(int tool, int station, const std::vector<unsigned char> &descriptor);
void add_turret(int station, int s_number, bool k2);
void add_tool(int tool, int shape, double first, double second, int g_flag = 1, double g_value = 0.0);

// An element record with little-endian fields, long enough that no text
// in it can lead a handler past its end.
struct element {
    unsigned char bytes[LONG_ELEMENT_RECORD] = {};
    element &set_int(int offset, int value)
    {
        std::memcpy(bytes + offset, &value, 4);
        return *this;
    }
    element &set_double(int offset, double value)
    {
        std::memcpy(bytes + offset, &value, 8);
        return *this;
    }
    element &set_byte(int offset, unsigned char value)
    {
        bytes[offset] = value;
        return *this;
    }
    element &set_text(int offset, const std::string &t)
    {
        std::memcpy(bytes + offset, t.c_str(), t.size() + 1);
        return *this;
    }
    void *data() { return bytes; }
};

}

#endif
