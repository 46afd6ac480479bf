// Every host variable and slot of the host interface, defined once for all the
// hosts this project builds (the simulated host, the test hosts, the probe).
#include "host/host_variables.h"

#include "host/host_abi.h"

extern "C" {
// A slot is null until post_dll_set_pp_vars fills it, and a call before that goes through a null
// pointer. The extern declarations of host_abi.h are visible here, so a definition whose type
// differs from its declaration does not compile.
void  (*pp_la_parms)(void *) = nullptr;
char *(*pp_d_o_u)(double, char *) = nullptr;
int   (*pp_n)(void) = nullptr;
void  (*pp_eob)(void) = nullptr;
void  (*pp_g)(int) = nullptr;
void  (*pp_m)(int) = nullptr;
void  (*pp_x_y)(int, double, double) = nullptr;
void  (*pp_tool)(int) = nullptr;
void  (*pp_index)(int, int, int, double) = nullptr;
void  (*pp_i_j)(double, double) = nullptr;
void  (*pp_let)(int, const char *, double) = nullptr;
void  (*pp_feedrate)(double) = nullptr;
void  (*pp_hit_on)(void) = nullptr;
void  (*pp_ni_on)(void) = nullptr;
void  (*pp_ni_off)(void) = nullptr;
void  (*pp_hit_off)(void) = nullptr;
void  (*pp_laser_enable)(void) = nullptr;
void  (*pp_laser_disable)(void) = nullptr;
void  (*pp_laser_on)(void) = nullptr;
void  (*pp_laser_off)(void) = nullptr;
void  (*pp_movement)(double, double) = nullptr;
// Receives no record, unlike the cut and nibble handlers below: gen_nc_hit takes one and passes on
// just the arguments after it.
int   (*pp_hit)(double, double, int, int, double, int, int) = nullptr;
int   (*pp_cut)(double, double, double, double, void *, double) = nullptr;
int   (*pp_nibble_l)(double, double, double, double, void *, double) = nullptr;
int   (*pp_nibble_c)(double, double, double, double, void *, double) = nullptr;
int   (*pp_nibble_a)(double, double, double, double, double, double, void *, double) = nullptr;
int   (*pp_grid)(double, double, double, double, void *, double) = nullptr;
int   (*pp_bolt_hole_circle)(double, double, double, double, double, double, void *, double) = nullptr;
int   (*pp_laser_line)(void) = nullptr;
int   (*pp_laser_arc)(void) = nullptr;
int   (*pp_laser_tech_table)(void) = nullptr;
int   (*pp_sheet_stop)(void) = nullptr;
int   (*pp_sheet_trap_door)(void) = nullptr;
int   (*pp_sheet_tab_break)(void) = nullptr;
int   (*pp_sheet_nc)(void *) = nullptr;
int   (*pp_sheet_feedrate)(void *) = nullptr;
int   (*pp_sheet_dwell)(void) = nullptr;
int   (*pp_sheet_move)(double, double) = nullptr;
int   (*pp_sheet_reposition)(void *) = nullptr;
int   (*pp_sheet_flip_sheet)(void) = nullptr;
int   (*pp_sheet_turn_sheet)(void) = nullptr;
int   (*pp_main_questions)(void) = nullptr;
int   (*pp_main)(void) = nullptr;
int   (*pp_sub_call)(int, double, double, int, int, int, int) = nullptr;
int   (*pp_sub_rep_call)(int, double, double, int, int, int, int, double, double, int) = nullptr;
int   (*pp_sub_begin)(void) = nullptr;
int   (*pp_sub_end)(void) = nullptr;

// Static storage starts as zeros, which reads as empty text. flush counts on the bytes past the
// text being zero.
char    c_nc_buff[NC_BUFF_SIZE];
int     c_nc_block, c_line_number_inc, c_nc_max_lines;
int     c_nc_g, c_nc_m, c_nc_tool;
// The zero that c_nc_absolute starts with means incremental words; init_variables has to run
// before a pass to make it 1.
int     c_nc_absolute, c_mch_units, c_post_processor;
int     c_nissh_clamp_check, c_nc_rewind_flag, c_clamps, c_program_number,
        c_nc_use_program_number, c_sim_draw_type, c_nc_dummy_post_pass;
// init_variables copies c_table_size_x and c_table_size_y into c_nc_x and c_nc_y, so the table
// size must be set before that call.
double  c_nc_x, c_nc_y, c_nc_feedrate, c_initial_feedrate, c_load_pos_y,
        c_sheet_x, c_sheet_y, c_thickness, c_table_size_x, c_table_size_y,
        c_nc_comp_x, c_nc_comp_y, c_repos_x, c_repos_y, current_repos_x, c_nc_tool_a;
// clear_variables zeroes these arrays by the same host_sizes constants; a size changed only here
// would let it write past the end or leave a rest uncleared.
char    c_nes_name[host_sizes::TEXT];
char    c_material[host_sizes::TEXT];
// A byte array promises no alignment for int or double, so the count and the record fields are to
// be read with memcpy.
unsigned char c_tool_stations[host_sizes::STATION_TABLE_BYTES];
unsigned char c_turret[host_sizes::TURRET_TABLE_BYTES];
// Sized in words here but cleared by PS1_BYTES, so the two constants have to describe the same
// extent.
int     aaa_ps1[host_sizes::PS1_WORDS];
// Completes the type that host_abi.h only declares, since an object of an incomplete type cannot
// be defined.
struct host_tool_library { int unused; } mt1;
struct host_list { int unused; } sl, ol1;
}
