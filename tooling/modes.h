// The plug-in's one record of what it has switched on at the machine.
#ifndef VENDRA_TOOLING_MODES_H
#define VENDRA_TOOLING_MODES_H

// The six numbers of a Q or U group, in descriptor order.
struct qu_group {
    double qu_v1;   // I of G132 and of the Q/U nibbling blocks
    double qu_v2;   // F of the Q/U nibbling blocks, never negative
    int    qu_v3;   // K of the Q/U nibbling blocks
    double qu_v4;   // I of G130
    double qu_v5;   // J of G130
    double qu_v6;   // L of G130
};

struct special_record {
    int      f_mode;     // 0 none, 1 G30 variant, 2 G140 variant
    int      f_h;        // 0 or 1
    int      f_k;        // 0 to 9
    int      r_active;
    int      r_code;     // 1 to 3 while on
    double   r_i;
    int      a_active;
    int      a_v;
    int      b_active;
    int      b_v;
    int      qu_mode;    // 0 none, 1 from a Q group, 2 from a U group
    qu_group qu_params;
    double   last_x;     // last point reached while a Q/U function was on
    double   last_y;
    int      first_tool; // first T number written since the first pass began
};

// All zero at load.
extern special_record special_state;

// Clears the F, R, A and B fields without writing anything.
void clear_special_modes(void);

// Every field to zero; first_tool survives when keep_first_tool is set.
void reset_special_state(int keep_first_tool);

#endif
