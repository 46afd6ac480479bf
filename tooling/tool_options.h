// The options of a station's descriptors and its Q/U parameter group, as
// the host's station table gives them.
#ifndef VENDRA_TOOLING_TOOL_OPTIONS_H
#define VENDRA_TOOLING_TOOL_OPTIONS_H

#include "machine/descriptor.h"
#include "tooling/modes.h"

using tool_options = vendra::machine::tool_options;

// Gathers the options of every station that matches the station number.
void read_tool_options(int station, tool_options *options);

// The first Q or U group that parses: true when found, with mode 1 for Q
// and 2 for U. Message 1338 for each malformed group.
bool read_qu_params(int station, int *mode, qu_group *group);

// Only the Q/U mode (0, 1 or 2) of a station number.
void tool_qu_mode(int station, int *mode);

#endif
