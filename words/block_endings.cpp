// Endings of a block that several modules write alike.
#include "host/host_abi.h"
#include "words/block.h"

int end_block_and_flush(void)
{
    gen_nc_eob();
    return flush_block_buffer() > 0 ? HANDLER_STOP : HANDLER_GO_ON;
}

int load_block_words(int tool)
{
    gen_nc_g(5);
    // The Y word alone: the position kept for the X/Y words stays.
    gen_nc_let(0, " Y", c_load_pos_y);
    gen_nc_tool(tool);
    gen_nc_feedrate(1, c_initial_feedrate);
    // One literal: M0 is not an M word of the M-word handler.
    append_to_block(" M0 C0");
    return end_block_and_flush();
}
