/* The host interface: every symbol that the host program exports by name and
 * the one function that the plug-in exports. Plug-in, simulated host and test
 * hosts all compile against this file, so they agree to the byte.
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
#  if defined(VENDRA_PLUGIN_BUILD)
#    define VENDRA_HOST __declspec(dllimport)
#  else
#    define VENDRA_HOST __declspec(dllexport)
#  endif
#  define VENDRA_EXPORT __declspec(dllexport)
#else
#  define VENDRA_HOST __attribute__((visibility("default")))
#  define VENDRA_EXPORT __attribute__((visibility("default")))
#endif

#define NC_BUFF_SIZE     4096   /* bytes of c_nc_buff, its NUL included */
#define STATION_RECORD    664   /* bytes of one record of c_tool_stations */
#define TURRET_RECORD     120   /* bytes of one record of c_turret */

/* What a block-writing handler answers the host. */
enum handler_answer {
    HANDLER_GO_ON = 0,      /* every block written */
    HANDLER_STOP = 1,       /* the host asked to stop, and the handler stopped there */
    HANDLER_REFUSED = -1    /* pp_grid only: the host writes the grid as single hits */
};

#ifdef __cplusplus
extern "C" {
#endif

struct host_tool_library;   /* opaque: only its address is used */
struct host_list;           /* opaque: only its address is used */

/* The plug-in's one export: fills the 47 slots below, touches nothing else. */
VENDRA_EXPORT void post_dll_set_pp_vars(void);

/* ---- Slots: 47 variables of the host, written by post_dll_set_pp_vars ---- */
extern VENDRA_HOST void  (*pp_la_parms)(void *record);
extern VENDRA_HOST char *(*pp_d_o_u)(double length, char *text);   /* text: >= 256 bytes */
extern VENDRA_HOST int   (*pp_n)(void);
extern VENDRA_HOST void  (*pp_eob)(void);
extern VENDRA_HOST void  (*pp_g)(int code);
extern VENDRA_HOST void  (*pp_m)(int code);
extern VENDRA_HOST void  (*pp_x_y)(int flag, double x, double y);
extern VENDRA_HOST void  (*pp_tool)(int number);
extern VENDRA_HOST void  (*pp_index)(int a, int b, int index_flag, double degrees);
extern VENDRA_HOST void  (*pp_i_j)(double i, double j);
extern VENDRA_HOST void  (*pp_let)(int flag, const char *prefix, double value);
extern VENDRA_HOST void  (*pp_feedrate)(double rate);
extern VENDRA_HOST void  (*pp_hit_on)(void);
extern VENDRA_HOST void  (*pp_ni_on)(void);
extern VENDRA_HOST void  (*pp_ni_off)(void);
extern VENDRA_HOST void  (*pp_hit_off)(void);
extern VENDRA_HOST void  (*pp_laser_enable)(void);
extern VENDRA_HOST void  (*pp_laser_disable)(void);
extern VENDRA_HOST void  (*pp_laser_on)(void);
extern VENDRA_HOST void  (*pp_laser_off)(void);
extern VENDRA_HOST void  (*pp_movement)(double x, double y);
extern VENDRA_HOST int   (*pp_hit)(double x, double y, int tool, int index_flag, double index_angle,
                                   int value3, int hit_off);
extern VENDRA_HOST int   (*pp_cut)(double x, double y, double x2, double y2, void *record,
                                   double index_angle);
extern VENDRA_HOST int   (*pp_nibble_l)(double x, double y, double x2, double y2, void *record,
                                        double index_angle);
extern VENDRA_HOST int   (*pp_nibble_c)(double x, double y, double cx, double cy, void *record,
                                        double index_angle);
extern VENDRA_HOST int   (*pp_nibble_a)(double x, double y, double x2, double y2, double cx,
                                        double cy, void *record, double index_angle);
extern VENDRA_HOST int   (*pp_grid)(double x, double y, double dir1, double dir2, void *record,
                                    double index_angle);
extern VENDRA_HOST int   (*pp_bolt_hole_circle)(double x, double y, double x2, double y2,
                                                double cx, double cy, void *record,
                                                double index_angle);
extern VENDRA_HOST int   (*pp_laser_line)(void);
extern VENDRA_HOST int   (*pp_laser_arc)(void);
extern VENDRA_HOST int   (*pp_laser_tech_table)(void);
extern VENDRA_HOST int   (*pp_sheet_stop)(void);
extern VENDRA_HOST int   (*pp_sheet_trap_door)(void);
extern VENDRA_HOST int   (*pp_sheet_tab_break)(void);
extern VENDRA_HOST int   (*pp_sheet_nc)(void *record);
extern VENDRA_HOST int   (*pp_sheet_feedrate)(void *record);
extern VENDRA_HOST int   (*pp_sheet_dwell)(void);
extern VENDRA_HOST int   (*pp_sheet_move)(double x, double y);
extern VENDRA_HOST int   (*pp_sheet_reposition)(void *record);
extern VENDRA_HOST int   (*pp_sheet_flip_sheet)(void);
extern VENDRA_HOST int   (*pp_sheet_turn_sheet)(void);
extern VENDRA_HOST int   (*pp_main_questions)(void);
extern VENDRA_HOST int   (*pp_main)(void);
extern VENDRA_HOST int   (*pp_sub_call)(int tool, double x, double y, int u1, int u2, int u3,
                                        int sub_id);
extern VENDRA_HOST int   (*pp_sub_rep_call)(int tool, double x, double y, int u1, int u2, int u3,
                                            int sub_id, double pitch_x, double pitch_y, int runs);
extern VENDRA_HOST int   (*pp_sub_begin)(void);
extern VENDRA_HOST int   (*pp_sub_end)(void);

/* ---- Host variables ---- */
extern VENDRA_HOST char    c_nc_buff[NC_BUFF_SIZE];   /* NUL-terminated blocks being built */
extern VENDRA_HOST int     c_nc_block, c_line_number_inc, c_nc_max_lines;
extern VENDRA_HOST int     c_nc_g, c_nc_m, c_nc_tool;
extern VENDRA_HOST int     c_nc_absolute, c_mch_units, c_post_processor;
extern VENDRA_HOST int     c_nissh_clamp_check, c_nc_rewind_flag, c_clamps, c_program_number,
                           c_nc_use_program_number, c_sim_draw_type, c_nc_dummy_post_pass;
extern VENDRA_HOST double  c_nc_x, c_nc_y, c_nc_feedrate, c_initial_feedrate, c_load_pos_y,
                           c_sheet_x, c_sheet_y, c_thickness, c_table_size_x, c_table_size_y,
                           c_nc_comp_x, c_nc_comp_y, c_repos_x, c_repos_y, current_repos_x,
                           c_nc_tool_a;
extern VENDRA_HOST char    c_nes_name[];              /* NUL-terminated; the host decides its size */
extern VENDRA_HOST char    c_material[];              /* NUL-terminated */
extern VENDRA_HOST unsigned char c_tool_stations[];   /* int count at byte 0, then STATION_RECORD-byte records */
extern VENDRA_HOST unsigned char c_turret[];          /* int count at byte 0, then TURRET_RECORD-byte records */
extern VENDRA_HOST int     aaa_ps1[];                 /* at least 3 words; the plug-in clears the third */
extern VENDRA_HOST struct host_tool_library mt1;      /* opaque: only its address is used */
extern VENDRA_HOST struct host_list sl, ol1;          /* opaque: only their addresses are used */

/* ---- Host functions ---- */
VENDRA_HOST int    flush_nc_buffer(void);             /* > 0: stop */
VENDRA_HOST int    gen_nc_n(void);
VENDRA_HOST void   gen_nc_eob(void);
VENDRA_HOST void   gen_nc_g(int code);
VENDRA_HOST void   gen_nc_x_y(int flag, double x, double y);
VENDRA_HOST void   gen_nc_tool(int number);
VENDRA_HOST void   gen_nc_let(int flag, const char *prefix, double value);  /* flag 0 length, else plain */
VENDRA_HOST void   gen_nc_index(int a, int b, int index_flag, double degrees);
VENDRA_HOST char  *gen_nc_d_o_u(double length, char *text);   /* text: >= 256 bytes */
VENDRA_HOST void   gen_nc_ni_on(int flag);
VENDRA_HOST void   gen_nc_ni_off(void);
VENDRA_HOST void   gen_nc_hit_off(void);
VENDRA_HOST void   gen_nc_laser_enable(void);
VENDRA_HOST void   gen_nc_laser_disable(void);
VENDRA_HOST void   gen_nc_feedrate(int mode, double rate);    /* mode 1 writes F, mode 2 only sets */
VENDRA_HOST int    gen_nc_hit(void *record, double x, double y, int tool, int index_flag,
                              double index_angle, int value3, int value1);  /* != 0: stop */
VENDRA_HOST int    gen_nc_sub_call_start_n(int sub_id);
VENDRA_HOST int    gen_nc_sub_call_end_n(int sub_id);
VENDRA_HOST int    gen_nc_short_sims(struct host_list *list);        /* > 0: stop */
VENDRA_HOST int    gen_nc_output_all_subs(struct host_list *list);   /* > 0: stop */
VENDRA_HOST const char *cmsg(int number);
VENDRA_HOST int    pp_wait_for_key(int kind, const char *text);      /* > 0: stop */
VENDRA_HOST void   remove_zeros(char *text);
VENDRA_HOST void   remove_trailing_point(char *text);
VENDRA_HOST int    check_laser_tool(int tool);                       /* != 0: laser tool */
VENDRA_HOST int    tool_to_turret_station(int tool);                 /* 0: none */
VENDRA_HOST double cad_fmod(double value, double modulus);
VENDRA_HOST void   calc_sra_era_da(double x, double y, double x2, double y2, double cx, double cy,
                                   double direction, double *start_angle, double *end_angle,
                                   double *swept_angle);
VENDRA_HOST double get_clamp_pos(int index);
VENDRA_HOST void  *find_tool_p(int tool, struct host_tool_library *library);  /* tool record or NULL */
VENDRA_HOST int    special_tool_ref_num(int tool);
VENDRA_HOST void   init_pp_variables(void);
VENDRA_HOST void   r_t_e_init_vars(void);
VENDRA_HOST void   te_update_tool(int new_tool, int previous_tool);
VENDRA_HOST void   te_update_index(double tool_a, double zero);
VENDRA_HOST void   hz_make_all_forms_active(void);
VENDRA_HOST void   pp_auto_processing_status(void);

#ifdef __cplusplus
}
#endif

#endif
