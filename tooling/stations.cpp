#include "tooling/stations.h"

#include "host/host_abi.h"
#include "host/records.h"
#include "tooling/modes.h"

#include <cstring>

namespace machine = vendra::machine;

static const unsigned char *station_record(int index)
{
    return c_tool_stations + STATION_TABLE_HEAD + static_cast<std::size_t>(index) * STATION_RECORD;
}

int station_count(void)
{
    int count = record_int(c_tool_stations, STATION_TABLE_COUNT);
    return count > 0 ? count : 0;
}

int station_tool(int index) { return record_int(station_record(index), STATION_TOOL); }
int station_number(int index) { return record_int(station_record(index), STATION_NUMBER); }
double station_h_length(int index) { return record_double(station_record(index), STATION_H_LENGTH); }

static const char *descriptor_text(int index)
{
    return reinterpret_cast<const char *>(station_record(index) + STATION_DESCRIPTOR);
}

const char *station_descriptor(int index, std::size_t *length)
{
    const char *text = descriptor_text(index);
    *length = strnlen(text, STATION_RECORD - STATION_DESCRIPTOR);
    return text;
}

bool station_matches(int index, int station)
{
    // The host is asked about every record at every lookup: its answer is
    // its own to change.
    if (check_laser_tool(station_tool(index)) != 0) return false;
    return station_number(index) == station;
}

int next_matching_station(int index, int station)
{
    int count = station_count();
    for (; index < count; ++index)
        if (station_matches(index, station)) return index;
    return -1;
}

const record_options *station_options(int index, record_options *scratch)
{
    const char *text = descriptor_text(index);
    station_seen *seen = index < STATIONS_KEPT ? &special_state.stations.records[index] : nullptr;
    // The kept copy ends with its NUL: equal bytes are the same text.
    if (seen && seen->read && std::memcmp(text, seen->text, seen->length + 1) == 0) return &seen->options;
    std::size_t length = 0;
    station_descriptor(index, &length);
    if (!seen || length >= DESCRIPTOR_KEPT) {
        if (seen) seen->read = false;
        machine::read_record_options(text, length, scratch);
        return scratch;
    }
    machine::read_record_options(text, length, &seen->options);
    std::memcpy(seen->text, text, length);
    seen->text[length] = '\0';
    seen->length = length;
    seen->read = true;
    return &seen->options;
}

void forget_station_table(void) { std::memset(&special_state.stations, 0, sizeof special_state.stations); }
