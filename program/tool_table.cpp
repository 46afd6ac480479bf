// Placeholder until the tool table lands.
#include "program/tool_table.h"

void emit_tool_table_line(int) {}
