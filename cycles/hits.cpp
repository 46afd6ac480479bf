// Positioning moves, single hits and rows of hits (G71).
#include "cycles/cycles.h"

#include "cycles/handlers.h"
#include "host/host_abi.h"
#include "host/records.h"
#include "machine/units.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"
#include "words/block.h"

#include <cmath>

namespace machine = vendra::machine;

extern "C" {

void handle_movement(double x, double y)
{
    // Written into the block the host has begun; the next one is left begun.
    gen_nc_ni_off();
    gen_nc_g(1);
    gen_nc_x_y(1, x, y);
    gen_nc_tool(c_nc_tool);
    gen_nc_feedrate(1, c_nc_feedrate);
    gen_nc_eob();
    gen_nc_n();
    // The host frames the block left begun (it may drop it): it is no
    // longer the plug-in's to append to from what it knows.
    end_block_text();
    // A Q/U path goes on from where the move ended.
    if (special_state.qu_mode != 0) {
        special_state.last_x = c_nc_x;
        special_state.last_y = c_nc_y;
    }
}

int handle_hit(double x, double y, int tool, int index_flag, double index_angle, int, int hit_off)
{
    // 1. The station before anything is written.
    int station = tool_to_turret_station(tool);

    // 2. Block opened, specials in line with the tool.
    begin_punching_block();
    if (hit_off != 0) gen_nc_hit_off();
    update_tool_specials(station);

    // 3. The hit: G01 moves without punching.
    gen_nc_g(hit_off != 0 ? 1 : 2);
    gen_nc_x_y(1, x, y);
    gen_nc_tool(station);
    gen_nc_feedrate(1, c_nc_feedrate);
    gen_nc_index(0, 0, index_flag, index_angle * machine::RAD_TO_DEG);

    return end_block_and_flush();
}

int handle_cut(double x, double y, double x2, double y2, void *record, double index_angle)
{
    // 1. The station, also for a cut that writes nothing.
    int station = tool_to_turret_station(record_int(record, ELEMENT_TOOL));
    int index_flag = record_int(record, ELEMENT_INDEX_FLAG);

    // 2. One hit is an ordinary hit; none is nothing.
    int hits = record_int(record, CUT_HITS);
    if (hits == 1) return hit_instead(record, x, y, index_angle);
    if (hits < 1) return HANDLER_GO_ON;

    // 3. The row's direction; its length is the record's.
    double direction = std::atan2(y2 - y, x2 - x);

    // 4. The G71 block.
    begin_cycle_block(station, 71);
    gen_nc_x_y(1, x, y);
    gen_nc_let(0, " I", record_double(record, CUT_LENGTH));
    gen_nc_let(1, " A", direction * machine::RAD_TO_DEG);
    append_int_word(" H", hits);
    return end_cycle_block(station, index_flag, index_angle);
}
}
