// The slot table: (host slot, handler) pairs in the order the entry point
// stores them. Tests walk the same list to check every slot.
#ifndef VENDRA_PLUGIN_SLOTS_H
#define VENDRA_PLUGIN_SLOTS_H

#define VENDRA_SLOT_TABLE(X)                               \
    X(pp_la_parms,          handle_la_parms)               \
    X(pp_d_o_u,             handle_d_o_u)                  \
    X(pp_n,                 handle_n)                      \
    X(pp_eob,               handle_eob)                    \
    X(pp_g,                 handle_g)                      \
    X(pp_m,                 handle_m)                      \
    X(pp_x_y,               handle_x_y)                    \
    X(pp_tool,              handle_tool)                   \
    X(pp_index,             handle_index)                  \
    X(pp_i_j,               handle_i_j)                    \
    X(pp_let,               handle_let)                    \
    X(pp_feedrate,          handle_feedrate)               \
    X(pp_hit_on,            handle_hit_on)                 \
    X(pp_ni_on,             handle_ni_on)                  \
    X(pp_ni_off,            handle_ni_off)                 \
    X(pp_hit_off,           handle_hit_off)                \
    X(pp_laser_enable,      handle_laser_enable)           \
    X(pp_laser_disable,     handle_laser_disable)          \
    X(pp_laser_on,          handle_laser_on)               \
    X(pp_laser_off,         handle_laser_off)              \
    X(pp_movement,          handle_movement)               \
    X(pp_hit,               handle_hit)                    \
    X(pp_cut,               handle_cut)                    \
    X(pp_nibble_l,          handle_nibble_l)               \
    X(pp_nibble_c,          handle_nibble_c)               \
    X(pp_nibble_a,          handle_nibble_a)               \
    X(pp_grid,              handle_grid)                   \
    X(pp_bolt_hole_circle,  handle_bolt_hole_circle)       \
    X(pp_laser_line,        handle_laser_line)             \
    X(pp_laser_arc,         handle_laser_arc)              \
    X(pp_laser_tech_table,  handle_laser_tech_table)       \
    X(pp_sheet_stop,        handle_sheet_stop)             \
    X(pp_sheet_trap_door,   handle_sheet_trap_door)        \
    X(pp_sheet_tab_break,   handle_sheet_tab_break)        \
    X(pp_sheet_nc,          handle_sheet_nc)               \
    X(pp_sheet_feedrate,    handle_sheet_feedrate)         \
    X(pp_sheet_dwell,       handle_sheet_dwell)            \
    X(pp_sheet_move,        handle_sheet_move)             \
    X(pp_sheet_reposition,  handle_sheet_reposition)       \
    X(pp_sheet_flip_sheet,  handle_sheet_flip_sheet)       \
    X(pp_sheet_turn_sheet,  handle_sheet_turn_sheet)       \
    X(pp_main_questions,    handle_main_questions)         \
    X(pp_main,              handle_main)                   \
    X(pp_sub_call,          handle_sub_call)               \
    X(pp_sub_rep_call,      handle_sub_rep_call)           \
    X(pp_sub_begin,         handle_sub_begin)              \
    X(pp_sub_end,           handle_sub_end)

#endif
