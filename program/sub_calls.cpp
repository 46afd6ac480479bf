// G83 blocks that run a subroutine again, once or in a row, and the switch
// of position modes around a subroutine's own blocks.
#include "host/host_abi.h"
#include "machine/units.h"
#include "program/handlers.h"
#include "tooling/tool_change.h"
#include "words/block.h"

namespace machine = vendra::machine;

// From the N word to the position words: the same for both calls.
static void begin_sub_call(int tool, double x, double y)
{
    int station = tool_to_turret_station(tool);
    gen_nc_n();
    end_qu_mode();
    if (check_laser_tool(tool)) gen_nc_laser_enable();
    else gen_nc_laser_disable();
    gen_nc_ni_off();
    update_tool_specials(station);
    gen_nc_g(83);
    gen_nc_x_y(1, x, y);
}

static void append_pitches(double pitch_x, double pitch_y)
{
    char text[SHORT_TEXT];
    append_word(" I", gen_nc_d_o_u(pitch_x, text));
    append_word(" J", gen_nc_d_o_u(pitch_y, text));
    append_to_block(" D0");
}

// Names the subroutine by its first and last block, then writes the block.
static int end_sub_call(int sub_id)
{
    append_int_word(" V", gen_nc_sub_call_start_n(sub_id));
    append_int_word(" W", gen_nc_sub_call_end_n(sub_id));
    int stop = end_block_and_flush();
    // The subroutine's own blocks leave the machine with a tool we do not
    // know, and the specials now follow the call's tool.
    forget_current_tool();
    return stop;
}

extern "C" {

int handle_sub_call(int tool, double x, double y, int, int, int, int sub_id)
{
    begin_sub_call(tool, x, y);
    append_pitches(0.0, 0.0);
    append_to_block(" H1");
    append_to_block(" K1");
    return end_sub_call(sub_id);
}

int handle_sub_rep_call(int tool, double x, double y, int, int, int, int sub_id, double pitch_x, double pitch_y,
                        int runs)
{
    begin_sub_call(tool, x, y);
    append_pitches(pitch_x, pitch_y);
    // The Y pitch alone decides the direction of the runs.
    if (machine::about(pitch_y, 0.0)) {
        append_int_word(" H", runs);
        append_to_block(" K1");
    } else {
        append_to_block(" H1");
        append_int_word(" K", runs);
    }
    return end_sub_call(sub_id);
}

// Positions inside a subroutine are relative to the point of its call;
// after it they are absolute, whatever they were before.
int handle_sub_begin(void)
{
    c_nc_absolute = 0;
    return HANDLER_GO_ON;
}

int handle_sub_end(void)
{
    c_nc_absolute = 1;
    return HANDLER_GO_ON;
}
}
