// The machine variants (c_post_processor) that change the program, each
// named once with what it means.
#ifndef VENDRA_TOOLING_MACHINE_H
#define VENDRA_TOOLING_MACHINE_H

#include "host/host_abi.h"

enum machine_variant { VARIANT_SPECIAL_FUNCTIONS = 14030, VARIANT_AXIS_GRIDS = 14020 };

// The F, R, A, B and Q/U special functions, the full header with its tool
// table, and the closing load block.
inline bool has_special_functions(void) { return c_post_processor == VARIANT_SPECIAL_FUNCTIONS; }

// Grids only along the axes: a turned grid is refused.
inline bool grids_on_axes_only(void) { return c_post_processor == VARIANT_AXIS_GRIDS; }

#endif
