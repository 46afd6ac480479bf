// Placeholder until the tool-change blocks land.
#include "tooling/specials.h"

void update_tool_specials(int) {}
void cancel_tool_specials(void) {}
void end_qu_mode(void) {}
