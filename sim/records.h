// The byte records that the host hands to the plug-in: station and turret
// tables, tool records and element records, little-endian at fixed offsets.
#ifndef VENDRA_SIM_RECORDS_H
#define VENDRA_SIM_RECORDS_H

#include "host/records.h"
#include "nest/nest.h"

namespace vendra::sim {

// This host's record sizes: an element record is 512 bytes, or longer when
// its pass-through text needs the room.
constexpr std::size_t ELEMENT_RECORD = 512;
constexpr std::size_t TOOL_RECORD = 64;
static_assert(TOOL_RECORD >= TOOL_RECORD_END, "the tool record holds every field");

// Bytes a station or turret table of n records takes.
inline std::size_t station_table_bytes(std::size_t n) { return STATION_TABLE_HEAD + STATION_RECORD * n; }
inline std::size_t turret_table_bytes(std::size_t n) { return TURRET_TABLE_HEAD + TURRET_RECORD * n; }

// The count at byte 0, then one record per entry, of the first `most`
// entries; the caller's table holds at least station_table_bytes /
// turret_table_bytes of that many.
void fill_station_table(const std::vector<nest::station_def> &stations, unsigned char *table,
                        std::size_t most = static_cast<std::size_t>(-1));
void fill_turret_table(const std::vector<nest::turret_def> &turret, unsigned char *table,
                       std::size_t most = static_cast<std::size_t>(-1));

void fill_tool_record(const nest::tool_def &tool, unsigned char record[TOOL_RECORD]);

// Bytes of the element's record: ELEMENT_RECORD, or as many as its
// pass-through text takes with its NUL.
std::size_t element_record_bytes(const nest::element &e);

// Zeroes the record's element_record_bytes, then writes the element's fields
// at their offsets.
void fill_element_record(const nest::element &e, unsigned char *record);

}

#endif
