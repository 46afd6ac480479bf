/* The host interface: every symbol that the host program exports by name and
 * the one function that the plug-in exports, with what each side may rely
 * on. Plug-in, simulated host and test hosts all compile against this file,
 * so they agree to the byte; the record layouts are in host/records.h, the
 * slot list in host/slots.h, the variables in host/variables.h, the Windows
 * export list in host/korvanex.def.
 * The plug-in relies on nothing of the host but what is declared here.
 *
 * Units: lengths and positions are millimetres, feed rates metres per minute,
 * angles radians unless a comment says degrees. int is 32-bit signed, double
 * IEEE 754 64-bit; records are little-endian byte layouts read with memcpy.
 */
#ifndef VENDRA_HOST_ABI_H
#define VENDRA_HOST_ABI_H

/* One macro for every host symbol: imported by the Windows plug-in, exported
 * by a Windows host, default visibility on Linux (the plug-in leaves them
 * undefined and the loading program supplies them). */
#if defined(_WIN32)
#if defined(VENDRA_PLUGIN_BUILD)
#define VENDRA_HOST __declspec(dllimport)
#else
#define VENDRA_HOST __declspec(dllexport)
#endif
#define VENDRA_EXPORT __declspec(dllexport)
#else
#define VENDRA_HOST __attribute__((visibility("default")))
#define VENDRA_EXPORT __attribute__((visibility("default")))
#endif

#define NC_BUFF_SIZE 4096 /* bytes of c_nc_buff, its NUL included */
#define STATION_RECORD 664 /* bytes of one record of c_tool_stations */
#define TURRET_RECORD 120 /* bytes of one record of c_turret */

#include "host/variables.h"

/* What a block-writing handler answers the host. */
enum handler_answer {
    HANDLER_GO_ON = 0, /* every block written */
    HANDLER_STOP = 1, /* the host asked to stop, and the handler stopped there */
    HANDLER_REFUSED = -1 /* pp_grid only: the host writes the grid as single hits */
};

#ifdef __cplusplus
extern "C" {
#endif

struct host_tool_library; /* opaque: only its address is used */
struct host_list; /* opaque: only its address is used */

/* The plug-in's one export: fills the 47 slots below, touches nothing else;
 * the host calls it once after loading the plug-in, before any handler. */
VENDRA_EXPORT void post_dll_set_pp_vars(void);

/* ---- Slots: 47 variables of the host, written by post_dll_set_pp_vars ----
 * Block-writing handlers answer a handler_answer; word handlers answer
 * nothing, but pp_n (above 0: stop) and pp_d_o_u (its text). */
extern VENDRA_HOST void (*pp_la_parms)(void *record);
extern VENDRA_HOST char *(*pp_d_o_u)(double length, char *text); /* text: >= 256 bytes */
extern VENDRA_HOST int (*pp_n)(void);
extern VENDRA_HOST void (*pp_eob)(void);
extern VENDRA_HOST void (*pp_g)(int code);
extern VENDRA_HOST void (*pp_m)(int code);
extern VENDRA_HOST void (*pp_x_y)(int flag, double x, double y);
extern VENDRA_HOST void (*pp_tool)(int number);
extern VENDRA_HOST void (*pp_index)(int a, int b, int index_flag, double degrees);
extern VENDRA_HOST void (*pp_i_j)(double i, double j);
extern VENDRA_HOST void (*pp_let)(int flag, const char *prefix, double value);
extern VENDRA_HOST void (*pp_feedrate)(double rate);
extern VENDRA_HOST void (*pp_hit_on)(void);
extern VENDRA_HOST void (*pp_ni_on)(void);
extern VENDRA_HOST void (*pp_ni_off)(void);
extern VENDRA_HOST void (*pp_hit_off)(void);
extern VENDRA_HOST void (*pp_laser_enable)(void);
extern VENDRA_HOST void (*pp_laser_disable)(void);
extern VENDRA_HOST void (*pp_laser_on)(void);
extern VENDRA_HOST void (*pp_laser_off)(void);
extern VENDRA_HOST void (*pp_movement)(double x, double y);
extern VENDRA_HOST int (*pp_hit)(double x, double y, int tool, int index_flag, double index_angle, int value3,
                                 int hit_off);
extern VENDRA_HOST int (*pp_cut)(double x, double y, double x2, double y2, void *record, double index_angle);
extern VENDRA_HOST int (*pp_nibble_l)(double x, double y, double x2, double y2, void *record, double index_angle);
extern VENDRA_HOST int (*pp_nibble_c)(double x, double y, double cx, double cy, void *record, double index_angle);
extern VENDRA_HOST int (*pp_nibble_a)(double x, double y, double x2, double y2, double cx, double cy, void *record,
                                      double index_angle);
extern VENDRA_HOST int (*pp_grid)(double x, double y, double dir1, double dir2, void *record, double index_angle);
extern VENDRA_HOST int (*pp_bolt_hole_circle)(double x, double y, double x2, double y2, double cx, double cy,
                                              void *record, double index_angle);
extern VENDRA_HOST int (*pp_laser_line)(void);
extern VENDRA_HOST int (*pp_laser_arc)(void);
extern VENDRA_HOST int (*pp_laser_tech_table)(void);
extern VENDRA_HOST int (*pp_sheet_stop)(void);
extern VENDRA_HOST int (*pp_sheet_trap_door)(void);
extern VENDRA_HOST int (*pp_sheet_tab_break)(void);
extern VENDRA_HOST int (*pp_sheet_nc)(void *record);
extern VENDRA_HOST int (*pp_sheet_feedrate)(void *record);
extern VENDRA_HOST int (*pp_sheet_dwell)(void);
extern VENDRA_HOST int (*pp_sheet_move)(double x, double y);
extern VENDRA_HOST int (*pp_sheet_reposition)(void *record);
extern VENDRA_HOST int (*pp_sheet_flip_sheet)(void);
extern VENDRA_HOST int (*pp_sheet_turn_sheet)(void);
extern VENDRA_HOST int (*pp_main_questions)(void);
extern VENDRA_HOST int (*pp_main)(void);
extern VENDRA_HOST int (*pp_sub_call)(int tool, double x, double y, int u1, int u2, int u3, int sub_id);
extern VENDRA_HOST int (*pp_sub_rep_call)(int tool, double x, double y, int u1, int u2, int u3, int sub_id,
                                          double pitch_x, double pitch_y, int runs);
extern VENDRA_HOST int (*pp_sub_begin)(void);
extern VENDRA_HOST int (*pp_sub_end)(void);

/* ---- Host variables: the list in host/variables.h ----
 * The plug-in appends to c_nc_buff only within NC_BUFF_SIZE, its NUL
 * included; an append that would not fit is cut at the capacity, so a buffer
 * of NC_BUFF_SIZE - 1 characters tells the host that a block was cut. Only
 * the program number line and the trailer are written from its start.
 * Host texts (c_nes_name, c_material, a station's descriptor, a pass-through
 * text, a message) are read within their bounds: up to their NUL, and never
 * past the end of the record that holds them. */
#define VENDRA_DECLARE_SCALAR(type, name) extern VENDRA_HOST type name;
#define VENDRA_DECLARE_TABLE(type, name, bound, count) extern VENDRA_HOST type name[bound];
#define VENDRA_DECLARE_OPAQUE(type, name) extern VENDRA_HOST struct type name;
VENDRA_HOST_SCALARS(VENDRA_DECLARE_SCALAR)
VENDRA_HOST_TABLES(VENDRA_DECLARE_TABLE)
VENDRA_HOST_OPAQUE(VENDRA_DECLARE_OPAQUE)
#undef VENDRA_DECLARE_SCALAR
#undef VENDRA_DECLARE_TABLE
#undef VENDRA_DECLARE_OPAQUE

/* ---- Host functions ----
 * Each generator gen_nc_X reaches the handler in slot pp_X with the same
 * arguments (gen_nc_hit: those after the record) and returns its result;
 * the contracts below say what the host adds. The hosts of this project
 * never take a stop back: once one is requested (by pp_n, by the answer to a
 * message, by the host itself), every later flush_nc_buffer answers 1. */

/* Writes out the buffer's complete lines (up to its last CR LF) and keeps the
 * open block at its start; in the dummy pass the lines are counted and
 * dropped. A full buffer holds a cut block: nothing of it is written and the
 * run stops. Answers 1 once a stop was requested, else 0; the caller returns
 * 1 at once. */
VENDRA_HOST int flush_nc_buffer(void);

/* Begins a block through pp_n. When pp_n answers 0, c_nc_block advances by
 * c_line_number_inc; above 0 is a stop request, and nothing advances. */
VENDRA_HOST int gen_nc_n(void);

VENDRA_HOST void gen_nc_eob(void);
VENDRA_HOST void gen_nc_g(int code);
VENDRA_HOST void gen_nc_x_y(int flag, double x, double y);
VENDRA_HOST void gen_nc_tool(int number);
VENDRA_HOST void gen_nc_let(int flag, const char *prefix, double value); /* flag 0 length, else plain */
VENDRA_HOST void gen_nc_index(int a, int b, int index_flag, double degrees);
VENDRA_HOST char *gen_nc_d_o_u(double length, char *text); /* text: >= 256 bytes */

/* The host keeps a nibbling state and a laser state, both off at the start
 * of each pass (init_pp_variables). gen_nc_ni_on and gen_nc_laser_enable
 * reach pp_ni_on and pp_laser_enable only when they switch their state on;
 * gen_nc_ni_off and gen_nc_laser_disable reach pp_ni_off and pp_laser_disable
 * only when they switch it off. */
VENDRA_HOST void gen_nc_ni_on(int flag);
VENDRA_HOST void gen_nc_ni_off(void);
VENDRA_HOST void gen_nc_laser_enable(void);
VENDRA_HOST void gen_nc_laser_disable(void);

VENDRA_HOST void gen_nc_hit_off(void); /* always reaches pp_hit_off */

/* Sets c_nc_feedrate to rate; mode 1 then writes the F word through
 * pp_feedrate, mode 2 writes nothing. */
VENDRA_HOST void gen_nc_feedrate(int mode, double rate);

/* One hit through pp_hit; non-zero: stop. */
VENDRA_HOST int gen_nc_hit(void *record, double x, double y, int tool, int index_flag, double index_angle, int value3,
                           int value1);

/* The first and last block numbers of a subroutine, as noted in the latest
 * pass that reached it (0 before any): the real pass writes what the dummy
 * pass noted. */
VENDRA_HOST int gen_nc_sub_call_start_n(int sub_id);
VENDRA_HOST int gen_nc_sub_call_end_n(int sub_id);

/* Runs the machining body element by element through the slots; an
 * element's answer of 1, or a stop request, ends it at once with 1. */
VENDRA_HOST int gen_nc_short_sims(struct host_list *list);

/* Runs every subroutine: notes its first block number, sets c_nc_x and
 * c_nc_y to 0, calls pp_sub_begin, runs its elements as the body's, calls
 * pp_sub_end and notes its last block number. Stops as gen_nc_short_sims. */
VENDRA_HOST int gen_nc_output_all_subs(struct host_list *list);

/* The text of message n; the plug-in uses it as a format only when it holds
 * exactly one integer conversion (%d or %i) besides any %%. */
VENDRA_HOST const char *cmsg(int number);

/* Shows a message and waits; above 0 means stop. The hosts of this project
 * then stop the run at the next flush, whatever the plug-in does with the
 * answer. */
VENDRA_HOST int pp_wait_for_key(int kind, const char *text);

VENDRA_HOST void remove_zeros(char *text); /* with a point: zeros that end it go */
VENDRA_HOST void remove_trailing_point(char *text); /* a point that ends it goes; -0 becomes 0 */
VENDRA_HOST int check_laser_tool(int tool); /* != 0: laser tool */
VENDRA_HOST int tool_to_turret_station(int tool); /* first station holding the tool; 0: none */
VENDRA_HOST double cad_fmod(double value, double modulus); /* in [0, modulus) */
/* Start and end angle by atan2, in radians; the swept angle in (0, 2 pi],
 * counter-clockwise for a direction >= 0. */
VENDRA_HOST void calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy, double direction,
                                 double *start_angle, double *end_angle, double *swept_angle);
VENDRA_HOST double get_clamp_pos(int index); /* 0.0 when out of range */
VENDRA_HOST void *find_tool_p(int tool, struct host_tool_library *library); /* tool record or NULL */
VENDRA_HOST int special_tool_ref_num(int tool);

/* The start of a pass: c_nc_tool and c_nc_tool_a 0, c_nc_absolute 1, c_nc_x
 * and c_nc_y the table size, nibbling and laser states off. */
VENDRA_HOST void init_pp_variables(void);

/* The host's own bookkeeping; they write nothing. */
VENDRA_HOST void r_t_e_init_vars(void);
VENDRA_HOST void te_update_tool(int new_tool, int previous_tool);
VENDRA_HOST void te_update_index(double tool_a, double zero);
VENDRA_HOST void hz_make_all_forms_active(void);
VENDRA_HOST void pp_auto_processing_status(void);

#ifdef __cplusplus
}
#endif

#endif
