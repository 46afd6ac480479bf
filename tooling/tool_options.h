// Option letters of a station's descriptor and its Q/U parameter group.
#ifndef VENDRA_TOOLING_TOOL_OPTIONS_H
#define VENDRA_TOOLING_TOOL_OPTIONS_H

#include "tooling/modes.h"

struct tool_options {
    bool     f_seen;
    bool     l_seen;
    int      h_value;    // 0 or 1
    int      k_value;    // 0 to 9
    bool     r_seen;
    int      r_value;    // 1 to 3 whenever r_seen
    double   i_value;    // -1.5 to 10.0
    bool     a_seen;
    int      a_value;    // 1 or more
    bool     b_seen;
    int      b_value;    // 1 or more
    int      qu_mode;    // 0 none, 1 Q, 2 U
    qu_group qu_params;
};

// Gathers the options of every station that matches the station number.
void read_tool_options(int station, tool_options *options);

// The first Q or U group that parses: true when found, with mode 1 for Q
// and 2 for U. Message 1338 for each malformed group.
bool read_qu_params(int station, int *mode, qu_group *group);

// Only the Q/U mode (0, 1 or 2) of a station number.
void tool_qu_mode(int station, int *mode);

#endif
