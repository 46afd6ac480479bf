// The whole program in two passes: a dummy pass that numbers every block and
// finds the first tool, then the real pass with header, body and trailer.
#include "host/host_abi.h"
#include "machine/header.h"
#include "machine/variants.h"
#include "program/handlers.h"
#include "program/tool_table.h"
#include "sheet/sheet.h"
#include "tooling/modes.h"
#include "tooling/tool_change.h"
#include "tooling/stations.h"
#include "words/block.h"

#include <cstdio>
#include <cstring>

namespace machine = vendra::machine;

static bool stop(int answer) { return answer > 0; }

static host_list *machining_list(void) { return c_sim_draw_type == 1 ? &ol1 : &sl; }

static void pass_reset(int keep_first_tool)
{
    init_pp_variables();
    reset_special_state(keep_first_tool);
    special_state.last_x = c_nc_x;
    special_state.last_y = c_nc_y;
}

static void empty_block(void)
{
    gen_nc_n();
    gen_nc_eob();
}

// Written from the start of the buffer, replacing whatever it holds.
static void replace_block_text(const char *text)
{
    copy_text(c_nc_buff, NC_BUFF_SIZE, text);
    block_text_replaced();
}

// One numbered block holding only a G word.
static int g_block(int code)
{
    gen_nc_n();
    gen_nc_g(code);
    return end_block_and_flush();
}

static int dummy_pass(host_list *list)
{
    pass_reset(0);
    c_nc_dummy_post_pass = 1;
    c_nc_block = c_line_number_inc;
    gen_nc_feedrate(2, c_initial_feedrate);

    // Stand-ins for the real pass's start blocks; they go out with the body.
    if (!(machine::has_special_functions(c_post_processor) && c_nissh_clamp_check == 0)) {
        empty_block();
        empty_block();
    }
    if (stop(gen_nc_short_sims(list))) return HANDLER_STOP;
    if (machine::has_special_functions(c_post_processor)) {
        begin_block_all_functions_off();
        gen_nc_eob();
        empty_block();
        // Both passes leave the program end with no current tool, so that the
        // subroutines switch their tools' specials, and number their blocks, alike.
        forget_current_tool();
    }
    if (c_nc_rewind_flag != 0) empty_block();
    if (stop(gen_nc_output_all_subs(list))) return HANDLER_STOP;
    return stop(flush_block_buffer()) ? HANDLER_STOP : HANDLER_GO_ON;
}

// Program number, sheet size and thickness, then a word per clamp. The line
// is cut at the local text's end however many clamps there are.
static int sheet_line(void)
{
    char x[SHORT_TEXT];
    char y[SHORT_TEXT];
    char t[SHORT_TEXT];
    gen_nc_d_o_u(c_sheet_x, x);
    gen_nc_d_o_u(c_sheet_y, y);
    gen_nc_d_o_u(c_thickness, t);

    char line[WORD_TEXT];
    if (std::snprintf(line, sizeof line, "O%ld X%s Y%s T%s", static_cast<long>(c_program_number), x, y, t) < 0)
        line[0] = '\0';
    for (int i = 0; i < c_clamps; ++i) {
        std::size_t used = std::strlen(line);
        if (used >= sizeof line - 1) break;   // full: further clamps cannot change the cut line
        gen_nc_d_o_u(get_clamp_pos(i), x);
        if (std::snprintf(line + used, sizeof line - used, " %c%s", 'A' + i, x) < 0) line[used] = '\0';
    }
    append_to_block(line);
    return end_block_and_flush();
}

// How much of a NUL-terminated host text a header line takes.
static int line_text_length(const char *text, int most)
{
    return machine::header_text_length(text, static_cast<std::size_t>(most), most);
}

static int header(void)
{
    // 1. Program number line.
    char line[SHORT_TEXT];
    std::snprintf(line, sizeof line, "O%ld", static_cast<long>(c_program_number));
    replace_block_text(line);
    if (end_block_and_flush()) return HANDLER_STOP;
    if (!machine::writes_full_header(c_post_processor, c_nc_use_program_number != 0)) return HANDLER_GO_ON;

    // 2. Name, long name, material, each cut to what its line keeps.
    append_format("O\"%.*s\"", line_text_length(c_nes_name, machine::NAME_LINE_CHARS), c_nes_name);
    if (end_block_and_flush()) return HANDLER_STOP;
    append_format("OP\"%.*s\"", line_text_length(c_nes_name, machine::LONG_NAME_LINE_CHARS), c_nes_name);
    if (end_block_and_flush()) return HANDLER_STOP;
    append_format("OM\"%.*s\"", line_text_length(c_material, machine::MATERIAL_LINE_CHARS), c_material);
    if (end_block_and_flush() || sheet_line()) return HANDLER_STOP;

    // 3. One tool table line per punching station record.
    int count = station_count();
    for (int i = 0; i < count; ++i) {
        if (check_laser_tool(station_tool(i)) != 0) continue;
        emit_tool_table_line(station_number(i));
        if (stop(flush_block_buffer())) return HANDLER_STOP;
    }
    return HANDLER_GO_ON;
}

static int start_blocks(void)
{
    if (!machine::has_special_functions(c_post_processor)) {
        gen_nc_n();
        if (load_block_words(special_state.first_tool)) return HANDLER_STOP;
        return g_block(0);
    }
    if (c_nissh_clamp_check != 0) {
        if (g_block(14)) return HANDLER_STOP;
        return g_block(0);
    }
    return HANDLER_GO_ON;
}

static int real_pass(host_list *list)
{
    // 1. Header.
    c_nc_dummy_post_pass = 0;
    r_t_e_init_vars();
    if (c_nc_use_program_number != 0 && header()) return HANDLER_STOP;

    // 2. Reset; the block numbers start where the dummy pass's did.
    pass_reset(1);
    c_nc_block = c_line_number_inc;
    c_nc_x = c_table_size_x;
    c_nc_y = c_table_size_y;
    gen_nc_feedrate(2, c_initial_feedrate);

    // 3. Start blocks and body.
    if (start_blocks()) return HANDLER_STOP;
    if (stop(gen_nc_short_sims(list))) return HANDLER_STOP;
    clear_sheet_offsets();

    // 4. Closing blocks: specials off, back to the load position.
    if (machine::has_special_functions(c_post_processor)) {
        begin_block_all_functions_off();
        if (load_block_words(special_state.first_tool) || g_block(3)) return HANDLER_STOP;
        forget_current_tool();
    }
    if (c_nc_rewind_flag != 0 && g_block(99)) return HANDLER_STOP;

    // 5. Subroutines and trailer.
    if (stop(gen_nc_output_all_subs(list))) return HANDLER_STOP;
    if (stop(flush_block_buffer())) return HANDLER_STOP;
    replace_block_text("%");
    return end_block_and_flush();
}

extern "C" {

int handle_main_questions(void)
{
    pp_auto_processing_status();
    return HANDLER_GO_ON;
}

int handle_main(void)
{
    host_list *list = machining_list();
    if (dummy_pass(list)) return HANDLER_STOP;
    return real_pass(list);
}
}
