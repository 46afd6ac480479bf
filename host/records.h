/* The host's byte records: each field's offset, and the readers that take a
 * field from any alignment. The plug-in's handlers read with these names and
 * the simulated host writes with them, so both sides share one layout; the
 * tests keep the literal numbers as their own pin.
 *
 * Little-endian, int 32-bit signed, double IEEE 754 64-bit. Record sizes that
 * the interface fixes (NC_BUFF_SIZE, STATION_RECORD, TURRET_RECORD) are in
 * host/host_abi.h; an element record and a tool record are as long as the
 * host makes them, at least past their last field.
 */
#ifndef VENDRA_HOST_RECORDS_H
#define VENDRA_HOST_RECORDS_H

#include "host/host_abi.h"

#include <cstring>

/* Element record: the head that every element has. */
enum element_head {
    ELEMENT_VALUE3_BYTE = 21, /* bits 2-4: a 3-bit value, handed on to gen_nc_hit */
    ELEMENT_VALUE1_BYTE = 22, /* bit 6: a 1-bit value, handed on to gen_nc_hit */
    ELEMENT_TOOL = 28, /* int, tool number as the host numbers tools */
    ELEMENT_INDEX_FLAG = 32, /* int */
    ELEMENT_DATA = 60 /* the element's own fields begin here */
};

/* Element record: the fields of each kind of element. */
enum element_fields {
    CUT_LENGTH = 84, /* double, I of the G71 block */
    CUT_HITS = 100, /* int */
    NIBBLE_RADIUS = 64, /* double, circle and arc */
    NIBBLE_DIRECTION = 120, /* int, circle and arc: 1 counter-clockwise */
    NIBBLE_LINE_S = 232, /* double, a line's S value */
    NIBBLE_ARC_S = 292, /* double, a circle's or an arc's S value */
    GRID_COUNT1 = 60, /* int */
    GRID_PITCH1 = 72, /* double */
    GRID_COUNT2 = 80, /* int */
    GRID_PITCH2 = 92, /* double */
    CIRCLE_RADIUS = 60, /* double */
    CIRCLE_PITCH = 92, /* double, radians */
    CIRCLE_HOLES = 100, /* int */
    SHEET_NC_TEXT = 60, /* NUL-terminated text, as long as the host makes it */
    SHEET_FEEDRATE = 60, /* double */
    REPOSITION_X = 60, /* double */
    REPOSITION_Y = 68, /* double */
    REPOSITION_DISTANCE = 76 /* double */
};

/* c_tool_stations: an int count at byte 0, then STATION_RECORD-byte records. */
enum station_fields {
    STATION_TABLE_COUNT = 0, /* int, records that follow */
    STATION_TABLE_HEAD = 4, /* the first record begins here */
    STATION_TOOL = 8, /* int, tool number */
    STATION_NUMBER = 12, /* int, number of the T words */
    STATION_H_LENGTH = 16, /* double */
    STATION_DESCRIPTOR = 45 /* text up to its NUL or the record's end */
};

/* c_turret: an int count at byte 0, then TURRET_RECORD-byte records. */
enum turret_fields {
    TURRET_TABLE_COUNT = 0, /* int, records that follow */
    TURRET_TABLE_HEAD = 4, /* the first record begins here */
    TURRET_K_FLAG = 12, /* byte, bit 0 */
    TURRET_STATION = 16, /* int */
    TURRET_S_NUMBER = 20 /* int */
};

/* The tool record that find_tool_p answers with. */
enum tool_fields {
    TOOL_SHAPE = 4, /* int, shape code */
    TOOL_G_FLAG = 12, /* int, 0: the G value below applies */
    TOOL_G_VALUE = 16, /* double, an angle in degrees */
    TOOL_FIRST = 24, /* double; for shape 15 an int reference */
    TOOL_SECOND = 32, /* double */
    TOOL_RECORD_END = 40 /* the plug-in reads nothing past here */
};

inline int record_int(const void *record, int offset)
{
    int value;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

inline double record_double(const void *record, int offset)
{
    double value;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

inline unsigned char record_byte(const void *record, int offset)
{
    return static_cast<const unsigned char *>(record)[offset];
}

/* The two small values of an element's head. */
inline int record_value3(const void *record) { return (record_byte(record, ELEMENT_VALUE3_BYTE) & 0x1c) >> 2; }

inline int record_value1(const void *record) { return (record_byte(record, ELEMENT_VALUE1_BYTE) & 0x40) >> 6; }

#endif
