// Sheet flip and turn: the same blocks for both events.
#include "host/host_abi.h"
#include "plugin/handlers.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"
#include "words/block.h"

// Takes the sheet to the load position and forgets tool and special modes.
static int flip_or_turn_sheet(void)
{
    // 1. The offsets no longer apply to the sheet as it will lie.
    c_nc_comp_x = 0.0;
    c_nc_comp_y = 0.0;
    c_repos_x = 0.0;
    c_repos_y = 0.0;
    current_repos_x = 0.0;

    // 2. Every special function off, then the load position. The Y word
    // leaves the position of the X/Y words alone.
    gen_nc_n();
    end_qu_mode();
    gen_nc_laser_disable();
    gen_nc_ni_off();
    cancel_tool_specials();
    if (load_block_words(c_nc_tool))
        return 1;

    // 3. Stop for the operator.
    gen_nc_n();
    gen_nc_g(0);
    if (end_block_and_flush())
        return 1;

    // 4. The next cycle counts its tool as a change and switches its
    // special functions on again.
    clear_special_modes();
    c_nc_tool = 0;
    return 0;
}

extern "C" {

int handle_sheet_flip_sheet(void) { return flip_or_turn_sheet(); }

int handle_sheet_turn_sheet(void) { return flip_or_turn_sheet(); }

}
