// The host's tool station table, read record by record within its bounds.
#ifndef VENDRA_TOOLING_STATIONS_H
#define VENDRA_TOOLING_STATIONS_H

#include "machine/descriptor.h"

#include <cstddef>

using record_options = vendra::machine::record_options;

int station_count(void);   // 0 when the count is 0 or less
int station_tool(int index);   // tool number, host numbering
int station_number(int index);   // number of the T words
double station_h_length(int index);

// The descriptor text of a record and its length. A descriptor without its
// NUL ends where the record ends, never in the next record.
const char *station_descriptor(int index, std::size_t *length);

// The matching rule: not a laser tool (asked first) and the same station number.
bool station_matches(int index, int station);
// The first record from index on that matches, or -1: the walk of a lookup.
int next_matching_station(int index, int station);

// What a record's descriptor asks for. Read once and kept while the record
// holds the same text (a copy of it tells); a record past what is kept, or
// with a longer text, is read into scratch at every call.
const record_options *station_options(int index, record_options *scratch);

// One record's descriptor as the plug-in last read it, with what it asks
// for. Every lookup compares the record with it, so that a table changed
// between elements is read afresh.
enum { STATIONS_KEPT = 256, DESCRIPTOR_KEPT = 96 };
struct station_seen {
    bool read;   // text and options hold the record's descriptor
    std::size_t length;
    char text[DESCRIPTOR_KEPT];
    record_options options;
};
struct station_memory {
    station_seen records[STATIONS_KEPT];
};

// Nothing of the host's tables is known any more: a host (re)installs the plug-in.
void forget_station_table(void);

#endif
