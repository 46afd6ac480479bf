// The plug-in's one static record: what it has switched on at the machine,
// and what it keeps of the host's buffer and texts between calls.
#ifndef VENDRA_TOOLING_MODES_H
#define VENDRA_TOOLING_MODES_H

#include "machine/descriptor.h"
#include "tooling/stations.h"
#include "words/block.h"

using qu_group = vendra::machine::qu_group;

struct special_record {
    int f_mode;   // 0 none, 1 G30 variant, 2 G140 variant
    int f_h;   // 0 or 1
    int f_k;   // 0 to 9
    int r_active;
    int r_code;   // 1 to 3 while on
    double r_i;
    int a_active;
    int a_v;
    int b_active;
    int b_v;
    int qu_mode;   // 0 none, 1 from a Q group, 2 from a U group
    qu_group qu_params;
    double last_x;   // last point reached while a Q/U function was on
    double last_y;
    int first_tool;   // first T number written since the first pass began
    words_record words;   // what the word path knows of the block buffer and the host's messages
    station_memory stations;   // the station table's records as last read
};

// All zero at load.
extern special_record special_state;

// Clears the F, R, A and B fields without writing anything.
void clear_special_modes(void);

// Every field to zero, what was read of the host's tables forgotten too;
// first_tool survives when keep_first_tool is set.
void reset_special_state(int keep_first_tool);

#endif
