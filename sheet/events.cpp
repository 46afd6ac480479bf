// Program stop, pass-through NC text, feed rate, sheet move, clamp reposition.
#include "host/host_abi.h"
#include "host/records.h"
#include "sheet/handlers.h"
#include "sheet/sheet.h"
#include "tooling/tool_change.h"
#include "words/block.h"

#include <cstring>

// The feed rate of the clamp reposition move itself.
static const double REPOSITION_FEEDRATE = 20.0;

// Characters of pass-through text that still fit behind the open block, so
// that CR LF follows and the buffer stays short of full: a full buffer is the
// host's sign of a block that did not fit.
static std::size_t nc_text_room(void)
{
    std::size_t used = block_length();
    std::size_t reserved = 2 + 1;   // CR LF, and one to stay short of full
    if (used + reserved >= NC_BUFF_SIZE - 1) return 0;
    return NC_BUFF_SIZE - 1 - reserved - used;
}

extern "C" {

int handle_sheet_stop(void)
{
    gen_nc_n();
    gen_nc_ni_off();
    gen_nc_g(0);
    return end_block_and_flush();
}

int handle_sheet_nc(void *record)
{
    gen_nc_n();
    gen_nc_ni_off();

    // 1. The text as received, up to its NUL: however long the host's record,
    //    no more is read than fits behind the open block. It ends at a CR or
    //    LF as well, so that no host text starts a line of the program.
    const char *source = static_cast<const char *>(record) + SHEET_NC_TEXT;
    std::size_t room = nc_text_room();
    std::size_t length = 0;
    while (length < room && source[length] != '\0' && source[length] != '\r' && source[length] != '\n')
        ++length;

    // 2. Appended unchanged.
    char text[NC_BUFF_SIZE];
    std::memcpy(text, source, length);
    text[length] = '\0';
    append_to_block(text);

    return end_block_and_flush();
}

int handle_sheet_feedrate(void *record)
{
    gen_nc_feedrate(2, record_double(record, SHEET_FEEDRATE));
    return HANDLER_GO_ON;
}

// Events that this machine's program does not show.
int handle_sheet_trap_door(void) { return HANDLER_GO_ON; }
int handle_sheet_tab_break(void) { return HANDLER_GO_ON; }
int handle_sheet_dwell(void) { return HANDLER_GO_ON; }

int handle_sheet_move(double x, double y)
{
    gen_nc_n();
    gen_nc_ni_off();
    gen_nc_g(1);
    gen_nc_x_y(1, x, y);
    gen_nc_tool(c_nc_tool);
    gen_nc_feedrate(1, c_nc_feedrate);
    return end_block_and_flush();
}

int handle_sheet_reposition(void *record)
{
    // 1. The feed rate in force comes back after the reposition.
    double feedrate = c_nc_feedrate;

    // 2. Move to the point where the clamps let go.
    begin_punching_block();
    gen_nc_g(1);
    gen_nc_x_y(1, record_double(record, REPOSITION_X), record_double(record, REPOSITION_Y));
    gen_nc_tool(c_nc_tool);
    gen_nc_feedrate(1, c_nc_feedrate);
    if (end_block_and_flush()) return HANDLER_STOP;

    // 3. The reposition: the sheet travels the other way.
    gen_nc_n();
    gen_nc_g(10);
    gen_nc_let(0, " X", -record_double(record, REPOSITION_DISTANCE));
    gen_nc_feedrate(1, REPOSITION_FEEDRATE);
    if (end_block_and_flush()) return HANDLER_STOP;

    // 4. Back to the earlier feed rate; the clamps are in their new place.
    gen_nc_feedrate(2, feedrate);
    c_repos_y = 0.0;
    return HANDLER_GO_ON;
}
}

void clear_sheet_offsets(void)
{
    c_nc_comp_x = 0.0;
    c_nc_comp_y = 0.0;
    c_repos_x = 0.0;
    c_repos_y = 0.0;
    current_repos_x = 0.0;
}
