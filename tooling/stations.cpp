#include "tooling/stations.h"

#include "host/host_abi.h"
#include "host/records.h"

#include <cstring>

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

const char *station_descriptor(int index, std::size_t *length)
{
    const char *text = reinterpret_cast<const char *>(station_record(index) + STATION_DESCRIPTOR);
    *length = strnlen(text, STATION_RECORD - STATION_DESCRIPTOR);
    return text;
}

bool station_matches(int index, int station)
{
    if (check_laser_tool(station_tool(index)) != 0) return false;
    return station_number(index) == station;
}
