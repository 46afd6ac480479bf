// The 47 host slots in the order the entry point fills them, by the name
// after their prefix: slot pp_NAME holds the plug-in's handler handle_NAME.
// The entry point, the hosts' check for empty slots and the entry test all
// walk this one list.
#ifndef VENDRA_HOST_SLOTS_H
#define VENDRA_HOST_SLOTS_H

#define VENDRA_SLOTS(X)                                                                                                \
    X(la_parms)                                                                                                        \
    X(d_o_u) X(n) X(eob) X(g) X(m) X(x_y) X(tool) X(index) X(i_j) X(let) X(feedrate) X(hit_on) X(ni_on) X(ni_off)      \
        X(hit_off) X(laser_enable) X(laser_disable) X(laser_on) X(laser_off) X(movement) X(hit) X(cut) X(nibble_l)     \
            X(nibble_c) X(nibble_a) X(grid) X(bolt_hole_circle) X(laser_line) X(laser_arc) X(laser_tech_table)         \
                X(sheet_stop) X(sheet_trap_door) X(sheet_tab_break) X(sheet_nc) X(sheet_feedrate) X(sheet_dwell)       \
                    X(sheet_move) X(sheet_reposition) X(sheet_flip_sheet) X(sheet_turn_sheet) X(main_questions)        \
                        X(main) X(sub_call) X(sub_rep_call) X(sub_begin) X(sub_end)

#endif
