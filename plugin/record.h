// Reading the host's byte records and the shared numeric conventions.
#ifndef VENDRA_PLUGIN_RECORD_H
#define VENDRA_PLUGIN_RECORD_H

#include <cstring>

// Records are little-endian layouts that may sit at any alignment.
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

// The two small values in an element record's head, handed on to gen_nc_hit.
inline int record_value3(const void *record) { return (record_byte(record, 21) & 0x1c) >> 2; }
inline int record_value1(const void *record) { return (record_byte(record, 22) & 0x40) >> 6; }

// Element record head.
enum { REC_TOOL = 28, REC_INDEX_FLAG = 32, REC_DATA = 60 };

const double RAD_TO_DEG = 57.29577951308232;
const double MM_TO_INCH = 0.03937007874015748;

// Every tolerance test of the machine uses the same strict 1e-6 band.
inline bool about(double a, double b)
{
    double d = a - b;
    return -1e-6 < d && d < 1e-6;
}

#endif
