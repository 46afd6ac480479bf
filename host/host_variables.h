// Sizes of the host's own tables, the same in every host this project builds
// (the counts of the tables in host/variables.h).
#ifndef VENDRA_HOST_HOST_VARIABLES_H
#define VENDRA_HOST_HOST_VARIABLES_H

#include "host/host_abi.h"

#include <cstddef>

namespace host_sizes {
constexpr std::size_t TEXT = 1024;   // c_nes_name and c_material, NUL included
constexpr std::size_t STATIONS = 256;   // records of c_tool_stations
constexpr std::size_t TURRET = 256;   // records of c_turret
constexpr std::size_t PS1_WORDS = 16;   // words of aaa_ps1

// Bytes of the two tables: their count, then their records.
constexpr std::size_t STATION_TABLE_BYTES = 4 + STATION_RECORD * STATIONS;
constexpr std::size_t TURRET_TABLE_BYTES = 4 + TURRET_RECORD * TURRET;
}

#endif
