// The press's units and numbers: the factors that turn the host's values
// into the program's, the decimals that each kind of word carries, the one
// tolerance of every comparison, and the number text itself, which never
// depends on the process locale.
#ifndef VENDRA_MACHINE_UNITS_H
#define VENDRA_MACHINE_UNITS_H

#include <cstddef>

namespace vendra::machine {

constexpr double PI = 3.14159265358979323846;
constexpr double RAD_TO_DEG = 57.29577951308232;     // angles reach the handlers in radians
constexpr double DEG_TO_RAD = 0.017453292519943295;
constexpr double MM_TO_INCH = 0.03937007874015748;   // lengths with c_mch_units 1
constexpr double MM_PER_INCH = 25.4;
constexpr double MM_PER_M = 1000.0;                  // feed rates are given in m/min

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
constexpr bool is_whole_turn(double ccw)
{
    return ccw < WHOLE_TURN_SLACK || ccw > 360.0 - WHOLE_TURN_SLACK;
}

// value with exactly `decimals` digits after the point, like "%1.Nlf" in the
// C locale, correctly rounded. Cut to fit `capacity` (NUL included).
void format_fixed(char *out, std::size_t capacity, double value, int decimals);

// The trimming of a written number: with a point in the text the zeros that
// end it go; then a point that ends it, and the minus sign of a number of
// all zeros (-0 becomes 0). Leading zeros stay.
void trim_zeros(char *text);
void trim_point(char *text);

// A number as the program writes it: format_fixed, then trimmed.
void number_text(char *out, std::size_t capacity, double value, int decimals);

}

#endif
