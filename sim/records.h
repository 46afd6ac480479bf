// The byte records that the host hands to the plug-in: station and turret
// tables, tool records and element records, little-endian at fixed offsets.
#ifndef VENDRA_SIM_RECORDS_H
#define VENDRA_SIM_RECORDS_H

#include "sim/nest.h"

namespace sim {

constexpr std::size_t ELEMENT_RECORD = 512;
constexpr std::size_t TOOL_RECORD = 64;

// Angles in a nest are degrees; handlers and records take radians.
const double DEG_TO_RAD = 0.017453292519943295;
inline double radians(double degrees) { return degrees * DEG_TO_RAD; }

// Bytes a station or turret table of n records takes.
inline std::size_t station_table_bytes(std::size_t n) { return 4 + 664 * n; }
inline std::size_t turret_table_bytes(std::size_t n) { return 4 + 120 * n; }

// The count at byte 0, then one record per entry; the caller's table holds
// at least station_table_bytes / turret_table_bytes of the list's size.
void fill_station_table(const std::vector<station_def> &stations, unsigned char *table);
void fill_turret_table(const std::vector<turret_def> &turret, unsigned char *table);

void fill_tool_record(const tool_def &tool, unsigned char record[TOOL_RECORD]);

// Zeroes the record, then writes the element's fields at their offsets.
void fill_element_record(const element &e, unsigned char record[ELEMENT_RECORD]);

}

#endif
