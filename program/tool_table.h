// The header's tool table line of one station.
#ifndef VENDRA_PROGRAM_TOOL_TABLE_H
#define VENDRA_PROGRAM_TOOL_TABLE_H

// Appends the line and ends it, or appends nothing; no N word, no flush.
void emit_tool_table_line(int station);

#endif
