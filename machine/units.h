// The press's units and numbers: the factors that turn the host's values
// into the program's, the decimals that each kind of word carries, the one
// tolerance of every comparison, and the number text itself, which never
// depends on the process locale.
#ifndef VENDRA_MACHINE_UNITS_H
#define VENDRA_MACHINE_UNITS_H

#include <cstddef>

namespace vendra::machine {

constexpr double PI = 3.14159265358979323846;
constexpr double RAD_TO_DEG = 57.29577951308232;   // angles reach the handlers in radians
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double MM_TO_INCH = 0.03937007874015748;   // lengths with c_mch_units 1
constexpr double MM_PER_INCH = 25.4;
constexpr double MM_PER_M = 1000.0;   // feed rates are given in m/min

// c_mch_units.
enum length_units { UNITS_MM = 0, UNITS_INCH = 1 };

// Lengths and feed rates carry two decimals in mm, three in inches; plain
// numbers (angles, factors) two.
constexpr int MM_DECIMALS = 2;
constexpr int INCH_DECIMALS = 3;
constexpr int PLAIN_DECIMALS = 2;
constexpr int length_decimals(int units) { return units == UNITS_INCH ? INCH_DECIMALS : MM_DECIMALS; }

// Half a unit of the last decimal: the most that a written number lies off
// the value it stands for.
constexpr double half_unit(int decimals)
{
    return decimals == 3 ? 0.0005 : decimals == 2 ? 0.005 : decimals == 1 ? 0.05 : 0.5;
}
// The same for a length, in mm.
constexpr double length_half_unit_mm(int units)
{
    return units == UNITS_INCH ? half_unit(INCH_DECIMALS) * MM_PER_INCH : half_unit(MM_DECIMALS);
}

// What a sheet, a punch, a position and a feed rate can be on the press, to
// tell the units of a number where its decimals do not: a millimetre
// program and an inch one written with two decimals or fewer look alike,
// and a nest's lengths are millimetres whatever machine.units says, so that
// a nest written in inches posts a sheet 25.4 times too small.
constexpr double LEAST_SHEET_MM = 150;   // the longer side of the smallest sheet the clamps hold
constexpr double MOST_SHEET_INCH = 200;   // the longer side of the largest sheet (5080 mm)
constexpr double LEAST_PUNCH_MM = 1;   // the largest dimension of the smallest punch
constexpr double MOST_PUNCH_INCH = 6;   // the largest punch (152.4 mm)
constexpr double MOST_POSITION_INCH = 200;   // the farthest position, as for a sheet
constexpr double MOST_FEED_M_PER_MIN = 200;   // the fastest axis

// How a number written in the program or given in a nest can read.
enum reads_as { READS_EITHER, READS_MM_ONLY, READS_INCH_ONLY, READS_NEITHER };
constexpr reads_as reading(bool mm, bool inch)
{
    return mm && inch ? READS_EITHER : mm ? READS_MM_ONLY : inch ? READS_INCH_ONLY : READS_NEITHER;
}
// The longer side of a sheet, as written.
constexpr reads_as sheet_reads_as(double longer)
{
    return reading(longer >= LEAST_SHEET_MM, longer * MM_PER_INCH >= LEAST_SHEET_MM && longer <= MOST_SHEET_INCH);
}
// The largest dimension of a punch, as written (above 0).
constexpr reads_as punch_reads_as(double largest)
{
    return reading(largest >= LEAST_PUNCH_MM, largest * MM_PER_INCH >= LEAST_PUNCH_MM && largest <= MOST_PUNCH_INCH);
}
// An X or Y word, its sign ignored.
constexpr reads_as position_reads_as(double written)
{
    return reading(true, (written < 0 ? -written : written) <= MOST_POSITION_INCH);
}
// A feed word: m/min in a millimetre program, inch/min in an inch one.
constexpr reads_as feed_reads_as(double f_word)
{
    return reading(f_word <= MOST_FEED_M_PER_MIN, f_word * MM_PER_INCH / MM_PER_M <= MOST_FEED_M_PER_MIN);
}

// Every tolerance test of the press: a is about b when -1e-6 < a - b < 1e-6.
constexpr double TOLERANCE = 1e-6;
constexpr bool about(double a, double b)
{
    double d = a - b;
    return -TOLERANCE < d && d < TOLERANCE;
}

// The counter-clockwise turn from one angle to another, in degrees in
// [0, 360). The A and B words of an arc that lie on each other (within
// WHOLE_TURN_SLACK) make the machine nibble a whole turn.
constexpr double WHOLE_TURN_SLACK = 1e-9;
double ccw_turn(double from, double to);
constexpr bool is_whole_turn(double ccw) { return ccw < WHOLE_TURN_SLACK || ccw > 360.0 - WHOLE_TURN_SLACK; }

// value with exactly `decimals` digits after the point, like "%1.Nlf" in the
// C locale, correctly rounded. Cut to fit `capacity` (NUL included).
void format_fixed(char *out, std::size_t capacity, double value, int decimals);

// The trimming of a written number: with a point in the text the zeros that
// end it go; then a point that ends it, and the minus sign of a number of
// all zeros (-0 becomes 0). Leading zeros stay.
void trim_zeros(char *text);
void trim_point(char *text);

// A number as the program writes it: format_fixed, then trimmed (in one
// pass where the digits allow). Its length.
std::size_t number_text(char *out, std::size_t capacity, double value, int decimals);

}

#endif
