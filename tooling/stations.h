// The host's tool station table, read record by record within its bounds.
#ifndef VENDRA_TOOLING_STATIONS_H
#define VENDRA_TOOLING_STATIONS_H

#include <cstddef>

int station_count(void);   // 0 when the count is 0 or less
int station_tool(int index);   // tool number, host numbering
int station_number(int index);   // number of the T words
double station_h_length(int index);

// The descriptor text of a record and its length. A descriptor without its
// NUL ends where the record ends, never in the next record.
const char *station_descriptor(int index, std::size_t *length);

// The matching rule: not a laser tool (asked first) and the same station number.
bool station_matches(int index, int station);

#endif
