// Placeholder until the descriptor reader lands.
#include "tooling/tool_options.h"

void read_tool_options(int, tool_options *options) { *options = tool_options(); options->a_value = 1; options->b_value = 1; }
int read_qu_params(int, int *mode, qu_group *group) { *mode = 0; *group = qu_group(); return 1; }
void tool_qu_mode(int, int *mode) { *mode = 0; }
