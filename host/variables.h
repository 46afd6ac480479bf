/* The host variables in one list, as host/slots.h lists the slots: their
 * declarations (host/host_abi.h), their definitions (host/host_variables.cpp)
 * and their clearing (host/host_core.cpp) all walk it.
 *
 * VENDRA_HOST_SCALARS(X)  X(type, name): an int or a double.
 * VENDRA_HOST_TABLES(X)   X(type, name, bound, count): an array. `bound` is
 *                         the size the plug-in may rely on (empty: the host
 *                         decides); `count` is how many elements the hosts of
 *                         this project give it (host/host_variables.h).
 * VENDRA_HOST_OPAQUE(X)   X(type, name): a record of which only the address
 *                         is used.
 * Comments here are C comments only: a line comment would swallow the line
 * that follows it. */
#ifndef VENDRA_HOST_VARIABLES_H
#define VENDRA_HOST_VARIABLES_H

#define VENDRA_HOST_SCALARS(X)                                                                                         \
    X(int, c_nc_block) /* number of the next block; gen_nc_n advances it */                                            \
    X(int, c_line_number_inc)                                                                                          \
    X(int, c_nc_max_lines)                                                                                             \
    X(int, c_nc_g) /* the last G */                                                                                    \
    X(int, c_nc_m) /* the last M */                                                                                    \
    X(int, c_nc_tool) /* the current tool's station */                                                                 \
    X(int, c_nc_absolute) /* 0 inside a subroutine: X/Y words incremental */                                           \
    X(int, c_mch_units) /* 1: inches */                                                                                \
    X(int, c_post_processor) /* the machine variant */                                                                 \
    X(int, c_nissh_clamp_check)                                                                                        \
    X(int, c_nc_rewind_flag)                                                                                           \
    X(int, c_clamps)                                                                                                   \
    X(int, c_program_number)                                                                                           \
    X(int, c_nc_use_program_number)                                                                                    \
    X(int, c_sim_draw_type)                                                                                            \
    X(int, c_nc_dummy_post_pass) /* 1 while the dummy pass runs */                                                     \
    X(double, c_nc_x) /* the position the X/Y words keep */                                                            \
    X(double, c_nc_y)                                                                                                  \
    X(double, c_nc_feedrate)                                                                                           \
    X(double, c_initial_feedrate)                                                                                      \
    X(double, c_load_pos_y)                                                                                            \
    X(double, c_sheet_x)                                                                                               \
    X(double, c_sheet_y)                                                                                               \
    X(double, c_thickness)                                                                                             \
    X(double, c_table_size_x)                                                                                          \
    X(double, c_table_size_y)                                                                                          \
    X(double, c_nc_comp_x)                                                                                             \
    X(double, c_nc_comp_y)                                                                                             \
    X(double, c_repos_x)                                                                                               \
    X(double, c_repos_y)                                                                                               \
    X(double, current_repos_x)                                                                                         \
    X(double, c_nc_tool_a)

#define VENDRA_HOST_TABLES(X)                                                                                          \
    /* NUL-terminated blocks being built */                                                                            \
    X(char, c_nc_buff, NC_BUFF_SIZE, NC_BUFF_SIZE)                                                                     \
    /* NUL-terminated texts */                                                                                         \
    X(char, c_nes_name, , host_sizes::TEXT)                                                                            \
    X(char, c_material, , host_sizes::TEXT)                                                                            \
    /* an int count at byte 0, then STATION_RECORD-byte records */                                                     \
    X(unsigned char, c_tool_stations, , host_sizes::STATION_TABLE_BYTES)                                               \
    /* an int count at byte 0, then TURRET_RECORD-byte records */                                                      \
    X(unsigned char, c_turret, , host_sizes::TURRET_TABLE_BYTES)                                                       \
    /* at least 3 words; the plug-in clears the third */                                                               \
    X(int, aaa_ps1, , host_sizes::PS1_WORDS)

#define VENDRA_HOST_OPAQUE(X) X(host_tool_library, mt1) X(host_list, sl) X(host_list, ol1)

#endif
