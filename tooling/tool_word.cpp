// The T word and the host's tool bookkeeping, and the first tool of the
// program, which the T word notes.
#include "host/host_abi.h"
#include "tooling/handlers.h"
#include "tooling/modes.h"
#include "words/block.h"

extern "C" {

void handle_tool(int number)
{
    if (number < 0) {
        char text[WORD_TEXT];
        format_message(text, sizeof text, cmsg(837), number);
        pp_wait_for_key(2, text);
        return;
    }
    if (number == 0) {
        // The control needs a T word; 0 is no tool change.
        append_int_word(" T", 1);
        return;
    }
    append_int_word(" T", number);
    if (special_state.first_tool == 0) special_state.first_tool = number;
    if (number != c_nc_tool) {
        te_update_tool(number, c_nc_tool);
        te_update_index(c_nc_tool_a, 0.0);
        c_nc_tool_a = 0;
        hz_make_all_forms_active();
    }
    c_nc_tool = number;
}
}
