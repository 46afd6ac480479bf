// The blocks that bring the machine's special functions in line with a tool.
#ifndef VENDRA_TOOLING_SPECIALS_H
#define VENDRA_TOOLING_SPECIALS_H

// Called with a block begun; leaves a block begun for the caller's words.
void update_tool_specials(int station);
void cancel_tool_specials(void);

// Ends an active Q/U function with a G131 block, flushed at once.
void end_qu_mode(void);

#endif
