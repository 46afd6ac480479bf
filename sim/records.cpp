#include "sim/records.h"

#include <cstring>

namespace sim {

namespace {

void put_int(unsigned char *at, int v) { std::memcpy(at, &v, 4); }
void put_double(unsigned char *at, double v) { std::memcpy(at, &v, 8); }

// The two small values of an element's head: bits 2-4 of byte 21, bit 6 of byte 22.
void put_small_values(unsigned char *record, int value3, int value1)
{
    record[21] = static_cast<unsigned char>(record[21] | ((value3 & 7) << 2));
    record[22] = static_cast<unsigned char>(record[22] | ((value1 & 1) << 6));
}

void put_head(unsigned char *record, const element &e)
{
    put_int(record + 28, e.tool);
    put_int(record + 32, e.index);
}

}

void fill_station_table(const std::vector<station_def> &stations, unsigned char *table)
{
    std::memset(table, 0, station_table_bytes(stations.size()));
    put_int(table, static_cast<int>(stations.size()));
    for (std::size_t i = 0; i < stations.size(); ++i) {
        unsigned char *r = table + station_table_bytes(i);
        put_int(r + 8, stations[i].tool);
        put_int(r + 12, stations[i].station);
        put_double(r + 16, stations[i].h_length);
        // The reader caps the descriptor so that its NUL stays in the record.
        std::size_t n = stations[i].descriptor.size();
        if (n > DESCRIPTOR_BYTES)
            n = DESCRIPTOR_BYTES;
        std::memcpy(r + 45, stations[i].descriptor.data(), n);
    }
}

void fill_turret_table(const std::vector<turret_def> &turret, unsigned char *table)
{
    std::memset(table, 0, turret_table_bytes(turret.size()));
    put_int(table, static_cast<int>(turret.size()));
    for (std::size_t i = 0; i < turret.size(); ++i) {
        unsigned char *r = table + turret_table_bytes(i);
        r[12] = turret[i].k2 ? 1 : 0;
        put_int(r + 16, turret[i].station);
        put_int(r + 20, turret[i].s);
    }
}

void fill_tool_record(const tool_def &tool, unsigned char record[TOOL_RECORD])
{
    std::memset(record, 0, TOOL_RECORD);
    put_int(record + 4, tool.shape);
    put_int(record + 12, tool.has_g_value ? 0 : 1);
    put_double(record + 16, tool.g_value);
    if (tool.shape == 15)
        put_int(record + 24, tool.ref);
    else
        put_double(record + 24, tool.dims[0]);
    put_double(record + 32, tool.dims[1]);
}

void fill_element_record(const element &e, unsigned char record[ELEMENT_RECORD])
{
    std::memset(record, 0, ELEMENT_RECORD);
    switch (e.kind) {
    case op::cut:
        put_head(record, e);
        put_small_values(record, e.value3, e.value1);
        put_double(record + 84, e.pitch);
        put_int(record + 100, e.hits);
        break;
    case op::nibble_line:
        put_head(record, e);
        put_double(record + 232, e.s_value);
        break;
    case op::nibble_circle:
    case op::nibble_arc:
        put_head(record, e);
        put_double(record + 64, e.radius);
        put_int(record + 120, e.direction);
        put_double(record + 292, e.s_value);
        break;
    case op::grid:
        put_head(record, e);
        put_int(record + 60, e.count1);
        put_double(record + 72, e.pitch1);
        put_int(record + 80, e.count2);
        put_double(record + 92, e.pitch2);
        break;
    case op::bolt_circle:
        put_head(record, e);
        put_small_values(record, e.value3, e.value1);
        put_double(record + 60, e.radius);
        put_double(record + 92, radians(e.pitch_angle));
        put_int(record + 100, e.holes);
        break;
    case op::nc: {
        std::size_t n = e.text.size() < NC_TEXT_BYTES ? e.text.size() : NC_TEXT_BYTES;
        std::memcpy(record + 60, e.text.data(), n);
        break;
    }
    case op::feedrate:
        put_double(record + 60, e.rate);
        break;
    case op::reposition:
        put_double(record + 60, e.x);
        put_double(record + 68, e.y);
        put_double(record + 76, e.distance);
        break;
    default:
        break;
    }
}

}
