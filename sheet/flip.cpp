// Sheet flip and turn: the same blocks for both events.
#include "host/host_abi.h"
#include "sheet/handlers.h"
#include "sheet/sheet.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"
#include "words/block.h"

// Takes the sheet to the load position and forgets tool and special modes.
static int flip_or_turn_sheet(void)
{
    // 1. The offsets no longer apply to the sheet as it will lie.
    clear_sheet_offsets();

    // 2. Every special function off, then the load position. The Y word
    // leaves the position of the X/Y words alone.
    begin_block_all_functions_off();
    if (load_block_words(c_nc_tool)) return HANDLER_STOP;

    // 3. Stop for the operator.
    gen_nc_n();
    gen_nc_g(0);
    if (end_block_and_flush()) return HANDLER_STOP;

    // 4. The next cycle switches its tool's special functions on again.
    clear_special_modes();
    forget_current_tool();
    return HANDLER_GO_ON;
}

extern "C" {

int handle_sheet_flip_sheet(void) { return flip_or_turn_sheet(); }

int handle_sheet_turn_sheet(void) { return flip_or_turn_sheet(); }
}
