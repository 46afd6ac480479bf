#include "host/host_core.h"

#include "host/host_abi.h"
#include "host/host_variables.h"
#include "host/slots.h"

#include <climits>
#include <cstring>

namespace host_core {

namespace {

struct core_state {
    line_sink sink = nullptr;
    bool nibbling = false;
    bool laser = false;
    bool stop_requested = false;
    std::string stop_reason;
    int last_block_begun = 0;   // the number that begin_block last wrote
    bool last_block_counted = false;
};

core_state the_core;

std::size_t buffer_length() { return strnlen(c_nc_buff, NC_BUFF_SIZE); }

// Bytes up to and including the buffer's last CR LF; 0 when it has none.
std::size_t complete_lines(std::size_t length)
{
    for (std::size_t i = length; i >= 2; --i)
        if (c_nc_buff[i - 2] == '\r' && c_nc_buff[i - 1] == '\n') return i;
    return 0;
}

}

void clear_slots()
{
#define VENDRA_CLEAR_SLOT(name) pp_##name = nullptr;
    VENDRA_SLOTS(VENDRA_CLEAR_SLOT)
#undef VENDRA_CLEAR_SLOT
}

void clear_variables() { clear_variables(host_sizes::STATION_TABLE_BYTES, host_sizes::TURRET_TABLE_BYTES); }

void clear_variables(std::size_t station_bytes, std::size_t turret_bytes)
{
    auto bytes = [&](const void *table, std::size_t size) {
        if (table == c_tool_stations) return station_bytes < size ? station_bytes : size;
        if (table == c_turret) return turret_bytes < size ? turret_bytes : size;
        return size;
    };
#define VENDRA_CLEAR_SCALAR(type, name) name = 0;
#define VENDRA_CLEAR_TABLE(type, name, bound, count) std::memset(name, 0, bytes(name, sizeof(type) * (count)));
    VENDRA_HOST_SCALARS(VENDRA_CLEAR_SCALAR)
    VENDRA_HOST_TABLES(VENDRA_CLEAR_TABLE)
#undef VENDRA_CLEAR_SCALAR
#undef VENDRA_CLEAR_TABLE
}

void reset(line_sink sink)
{
    the_core = core_state();
    the_core.sink = sink;
}

void request_stop(const std::string &reason)
{
    if (!the_core.stop_requested) the_core.stop_reason = reason;
    the_core.stop_requested = true;
}

bool stop_requested() { return the_core.stop_requested; }
const std::string &stop_reason() { return the_core.stop_reason; }
int stop_answer() { return the_core.stop_requested ? 1 : 0; }

int flush()
{
    std::size_t length = buffer_length();
    if (length >= NC_BUFF_SIZE - 1) {
        // The plug-in cut a block at the capacity: none of it may reach a program.
        request_stop("error: block " + std::to_string(the_core.last_block_begun) + " does not fit in the block buffer");
        std::memset(c_nc_buff, 0, sizeof c_nc_buff);
        return 1;
    }
    std::size_t complete = complete_lines(length);
    if (complete > 0) {
        if (the_core.sink) the_core.sink(c_nc_buff, complete, c_nc_dummy_post_pass != 0);
        std::memmove(c_nc_buff, c_nc_buff + complete, length - complete);
        // Past the text every byte is zero already (appends stop at their
        // NUL, and every cut here zeroes what it cuts): only the moved part.
        std::memset(c_nc_buff + (length - complete), 0, complete);
    }
    return stop_answer();
}

int begin_block()
{
    int answer = pp_n();
    the_core.last_block_counted = false;
    if (answer > 0) {
        request_stop("stopped: the plug-in asked to stop at block " + std::to_string(c_nc_block));
        return answer;
    }
    if (answer == 0) {
        long long next = static_cast<long long>(c_nc_block) + c_line_number_inc;
        if (next > INT_MAX || next < INT_MIN) {
            request_stop("error: block numbers run past " + std::to_string(INT_MAX));
            return answer;
        }
        the_core.last_block_begun = c_nc_block;
        c_nc_block = static_cast<int>(next);
        the_core.last_block_counted = true;
    }
    return answer;
}

void drop_open_block()
{
    std::size_t length = buffer_length();
    std::size_t keep = complete_lines(length);
    std::memset(c_nc_buff + keep, 0, length - keep);
    if (the_core.last_block_counted) {
        c_nc_block -= c_line_number_inc;
        the_core.last_block_counted = false;
    }
}

// A switch reaches its handler only when it changes the state.
static void switch_to(bool &state, bool on, void (*handler)(void))
{
    if (state == on) return;
    state = on;
    handler();
}

void nibbling_on() { switch_to(the_core.nibbling, true, pp_ni_on); }
void nibbling_off() { switch_to(the_core.nibbling, false, pp_ni_off); }
void laser_on() { switch_to(the_core.laser, true, pp_laser_enable); }
void laser_off() { switch_to(the_core.laser, false, pp_laser_disable); }

void set_feedrate(int mode, double rate)
{
    c_nc_feedrate = rate;
    if (mode == 1) pp_feedrate(rate);
}

void init_variables()
{
    c_nc_tool = 0;
    c_nc_tool_a = 0;
    c_nc_absolute = 1;
    c_nc_x = c_table_size_x;
    c_nc_y = c_table_size_y;
    the_core.nibbling = false;
    the_core.laser = false;
}

}
