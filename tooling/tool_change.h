// The blocks that bring the machine's special functions in line with a tool.
#ifndef VENDRA_TOOLING_TOOL_CHANGE_H
#define VENDRA_TOOLING_TOOL_CHANGE_H

#include "tooling/modes.h"

// Called with a block begun; leaves a block begun for the caller's words.
void update_tool_specials(int station);
void cancel_tool_specials(void);

// Opens a punching block: N word, Q/U function ended, laser and nibbling
// off. The caller brings the tool's specials in line next.
void begin_punching_block(void);

// The same with every special function switched off: the start of the
// load block that closes the body or takes the sheet away.
void begin_block_all_functions_off(void);

// The next cycle counts its tool as a change and switches its specials.
void forget_current_tool(void);

// Ends an active Q/U function with a G131 block, flushed at once.
void end_qu_mode(void);

// Switches the Q/U function on with a G130 block of the group and records
// mode, group and the host's position. Nothing for mode 0. Called with a
// block begun; leaves one begun.
void start_qu_group(int mode, const qu_group *group);

// The same with the station's own group; nothing when it has none (the
// group search may show its message). For a cycle that finds the Q/U
// function ended while its tool stayed the same.
void start_qu_function(int station);

#endif
