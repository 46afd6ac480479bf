#include "sim/records.h"

#include "machine/shapes.h"

#include <algorithm>
#include <cstring>

namespace vendra::sim {

namespace {

void put_int(unsigned char *at, int v) { std::memcpy(at, &v, 4); }
void put_double(unsigned char *at, double v) { std::memcpy(at, &v, 8); }

// The two small values of an element's head: bits 2-4 and bit 6 of their bytes.
void put_small_values(unsigned char *record, int value3, int value1)
{
    unsigned char &three = record[ELEMENT_VALUE3_BYTE];
    unsigned char &one = record[ELEMENT_VALUE1_BYTE];
    three = static_cast<unsigned char>(three | ((value3 & 7) << 2));
    one = static_cast<unsigned char>(one | ((value1 & 1) << 6));
}

void put_head(unsigned char *record, const nest::element &e)
{
    put_int(record + ELEMENT_TOOL, e.tool);
    put_int(record + ELEMENT_INDEX_FLAG, e.index);
}

}

void fill_station_table(const std::vector<nest::station_def> &stations, unsigned char *table, std::size_t most)
{
    std::size_t count = std::min(stations.size(), most);
    std::memset(table, 0, station_table_bytes(count));
    put_int(table + STATION_TABLE_COUNT, static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char *r = table + station_table_bytes(i);
        put_int(r + STATION_TOOL, stations[i].tool);
        put_int(r + STATION_NUMBER, stations[i].station);
        put_double(r + STATION_H_LENGTH, stations[i].h_length);
        // The reader caps the descriptor so that its NUL stays in the record.
        std::size_t n = stations[i].descriptor.size();
        if (n > nest::DESCRIPTOR_BYTES) n = nest::DESCRIPTOR_BYTES;
        std::memcpy(r + STATION_DESCRIPTOR, stations[i].descriptor.data(), n);
    }
}

void fill_turret_table(const std::vector<nest::turret_def> &turret, unsigned char *table, std::size_t most)
{
    std::size_t count = std::min(turret.size(), most);
    std::memset(table, 0, turret_table_bytes(count));
    put_int(table + TURRET_TABLE_COUNT, static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char *r = table + turret_table_bytes(i);
        r[TURRET_K_FLAG] = turret[i].k2 ? 1 : 0;
        put_int(r + TURRET_STATION, turret[i].station);
        put_int(r + TURRET_S_NUMBER, turret[i].s);
    }
}

void fill_tool_record(const nest::tool_def &tool, unsigned char record[TOOL_RECORD])
{
    std::memset(record, 0, TOOL_RECORD);
    put_int(record + TOOL_SHAPE, tool.shape);
    put_int(record + TOOL_G_FLAG, tool.has_g_value ? 0 : 1);
    put_double(record + TOOL_G_VALUE, tool.g_value);
    // The shape whose first dimension holds its reference number.
    if (machine::shape_form_of(tool.shape).words == machine::F_WORDS_REF_RECORD) put_int(record + TOOL_FIRST, tool.ref);
    else put_double(record + TOOL_FIRST, tool.dims[0]);
    put_double(record + TOOL_SECOND, tool.dims[1]);
}

std::size_t element_record_bytes(const nest::element &e)
{
    std::size_t text = e.kind == nest::op::nc ? SHEET_NC_TEXT + e.text.size() + 1 : 0;
    return text > ELEMENT_RECORD ? text : ELEMENT_RECORD;
}

void fill_element_record(const nest::element &e, unsigned char *record)
{
    std::memset(record, 0, element_record_bytes(e));
    switch (e.kind) {
    case nest::op::cut:
        put_head(record, e);
        put_small_values(record, e.value3, e.value1);
        // The cut's pitch is the length that the plug-in writes as I.
        put_double(record + CUT_LENGTH, e.pitch);
        put_int(record + CUT_HITS, e.hits);
        break;
    case nest::op::nibble_line:
        put_head(record, e);
        put_double(record + NIBBLE_LINE_S, e.s_value);
        break;
    case nest::op::nibble_circle:
    case nest::op::nibble_arc:
        put_head(record, e);
        put_double(record + NIBBLE_RADIUS, e.radius);
        put_int(record + NIBBLE_DIRECTION, e.direction);
        put_double(record + NIBBLE_ARC_S, e.s_value);
        break;
    case nest::op::grid:
        put_head(record, e);
        put_int(record + GRID_COUNT1, e.count1);
        put_double(record + GRID_PITCH1, e.pitch1);
        put_int(record + GRID_COUNT2, e.count2);
        put_double(record + GRID_PITCH2, e.pitch2);
        break;
    case nest::op::bolt_circle:
        put_head(record, e);
        put_small_values(record, e.value3, e.value1);
        put_double(record + CIRCLE_RADIUS, e.radius);
        put_double(record + CIRCLE_PITCH, nest::radians(e.pitch_angle));
        put_int(record + CIRCLE_HOLES, e.holes);
        break;
    case nest::op::nc:
        // The whole text, its NUL behind it: the record is as long as it needs.
        std::memcpy(record + SHEET_NC_TEXT, e.text.data(), e.text.size());
        break;
    case nest::op::feedrate: put_double(record + SHEET_FEEDRATE, e.rate); break;
    case nest::op::reposition:
        put_double(record + REPOSITION_X, e.x);
        put_double(record + REPOSITION_Y, e.y);
        put_double(record + REPOSITION_DISTANCE, e.distance);
        break;
    default: break;
    }
}

}
