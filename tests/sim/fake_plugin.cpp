// A stand-in plug-in for driving vendra-post end to end: tiny scripted
// handlers that write plain marker words, and a program driver whose
// behaviour the nest's sheet name picks ("overflow", "message", "stop",
// "wait").
#include "host/host_abi.h"

#include <cstdio>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

void append(const char *text)
{
    std::size_t used = strnlen(c_nc_buff, NC_BUFF_SIZE);
    std::size_t room = NC_BUFF_SIZE - 1 - used;
    std::size_t n = strnlen(text, room);
    std::memcpy(c_nc_buff + used, text, n);
    c_nc_buff[used + n] = '\0';
}

void appendf(const char *format, double a, double b)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    append(text);
}

int n_word(void)
{
    char text[32];
    std::snprintf(text, sizeof text, "N%d", c_nc_block);
    append(text);
    return 0;
}

void eob(void) { append("\r\n"); }
void g_word(int code) { appendf(" G%02.0f", code, 0); }
void x_y(int, double x, double y)
{
    appendf(" X%g Y%g", x, y);
    c_nc_x = x;
    c_nc_y = y;
}
void nothing(void) {}
void nothing_record(void *) {}
void nothing_int(int) {}
void nothing_index(int, int, int, double) {}
void nothing_i_j(double, double) {}
void nothing_let(int, const char *, double) {}
void nothing_double(double) {}
char *d_o_u(double v, char *text)
{
    std::snprintf(text, 256, "%g", v);
    return text;
}
int zero(void) { return 0; }
int zero_record(void *) { return 0; }
int zero_xy(double, double) { return 0; }

int flush_result() { return flush_nc_buffer() > 0 ? 1 : 0; }

void movement(double x, double y)
{
    gen_nc_g(1);
    gen_nc_x_y(1, x, y);
    gen_nc_eob();
    gen_nc_n();
}

int hit(double x, double y, int tool, int, double, int, int)
{
    gen_nc_n();
    appendf(" HIT X%g Y%g", x, y);
    appendf(" T%g", tool, 0);
    gen_nc_eob();
    return flush_result();
}

int four_points(double, double, double, double, void *, double) { return 0; }
int six_points(double, double, double, double, double, double, void *, double) { return 0; }
int refuse_grid(double, double, double, double, void *, double) { return -1; }

int sheet_nc(void *record)
{
    gen_nc_n();
    append(" ");
    append(static_cast<const char *>(record) + 60);
    gen_nc_eob();
    return flush_result();
}

int sub_call(int, double, double, int, int, int, int id)
{
    gen_nc_n();
    appendf(" CALL V%g W%g", gen_nc_sub_call_start_n(id), gen_nc_sub_call_end_n(id));
    gen_nc_eob();
    return flush_result();
}

int sub_rep_call(int tool, double x, double y, int a, int b, int c, int id, double, double, int)
{
    return sub_call(tool, x, y, a, b, c, id);
}

int pass(int dummy)
{
    c_nc_dummy_post_pass = dummy;
    init_pp_variables();
    c_nc_block = c_line_number_inc;
    if (gen_nc_short_sims(&sl) > 0) return 1;
    if (gen_nc_output_all_subs(&sl) > 0) return 1;
    return flush_result();
}

int program(void)
{
    if (std::strcmp(c_nes_name, "overflow") == 0) {
        gen_nc_n();
        for (int i = 0; i < 100; ++i)
            append(" WORD-WORD-WORD-WORD-WORD-WORD-WORD-WORD-WORD-WORD");
        gen_nc_eob();
        return flush_result();
    }
    if (std::strcmp(c_nes_name, "message") == 0) {
        // Goes on whatever the answers are: the host must still stop the run.
        pp_wait_for_key(2, "Tool change needed");
        append("%\r\n");
        flush_nc_buffer();
        return 0;
    }
    if (std::strcmp(c_nes_name, "stop") == 0) return 1;
#ifndef _WIN32
    if (std::strcmp(c_nes_name, "wait") == 0) {
        // A large program, then a halt that lasts until standard input ends:
        // the output is open and the program under way when the test, told
        // by the message, sends its signal.
        for (int i = 0; i < 100000; ++i) {
            append("N1 A LINE OF A LARGE PROGRAM, WRITTEN WHILE THE TEST WAITS\r\n");
            flush_nc_buffer();
        }
        pp_wait_for_key(2, "writing");
        char byte;
        while (read(0, &byte, 1) > 0) {}
        append("%\r\n");
        return flush_result();
    }
#endif
    if (pass(1) || pass(0)) return 1;
    append("%\r\n");
    return flush_result();
}

int sub_begin(void)
{
    c_nc_absolute = 0;
    return 0;
}
int sub_end(void)
{
    c_nc_absolute = 1;
    return 0;
}
int questions(void)
{
    pp_auto_processing_status();
    return 0;
}

}

extern "C" VENDRA_EXPORT void post_dll_set_pp_vars(void)
{
    pp_la_parms = nothing_record;
    pp_d_o_u = d_o_u;
    pp_n = n_word;
    pp_eob = eob;
    pp_g = g_word;
    pp_m = nothing_int;
    pp_x_y = x_y;
    pp_tool = nothing_int;
    pp_index = nothing_index;
    pp_i_j = nothing_i_j;
    pp_let = nothing_let;
    pp_feedrate = nothing_double;
    pp_hit_on = nothing;
    pp_ni_on = nothing;
    pp_ni_off = nothing;
    pp_hit_off = nothing;
    pp_laser_enable = nothing;
    pp_laser_disable = nothing;
    pp_laser_on = nothing;
    pp_laser_off = nothing;
    pp_movement = movement;
    pp_hit = hit;
    pp_cut = four_points;
    pp_nibble_l = four_points;
    pp_nibble_c = four_points;
    pp_nibble_a = six_points;
    pp_grid = refuse_grid;
    pp_bolt_hole_circle = six_points;
    pp_laser_line = zero;
    pp_laser_arc = zero;
    pp_laser_tech_table = zero;
    pp_sheet_stop = zero;
    pp_sheet_trap_door = zero;
    pp_sheet_tab_break = zero;
    pp_sheet_nc = sheet_nc;
    pp_sheet_feedrate = zero_record;
    pp_sheet_dwell = zero;
    pp_sheet_move = zero_xy;
    pp_sheet_reposition = zero_record;
    pp_sheet_flip_sheet = zero;
    pp_sheet_turn_sheet = zero;
    pp_main_questions = questions;
    pp_main = program;
    pp_sub_call = sub_call;
    pp_sub_rep_call = sub_rep_call;
    pp_sub_begin = sub_begin;
    pp_sub_end = sub_end;
}
