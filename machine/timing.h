// How long the press takes: the axes' trapezoidal moves, the stroke, the
// nibbling step, the turret and the index, the clamp reposition, and the
// profile of a machine's figures that sets them (docs/timing.md). Plain
// functions of numbers: the estimate that walks a program is the host's.
#ifndef VENDRA_MACHINE_TIMING_H
#define VENDRA_MACHINE_TIMING_H

#include <cstddef>

namespace vendra::machine {

// The figures of one machine. The defaults are those of a typical servo
// turret punch; a shop sets its own from its machine's data sheet.
struct timing_profile {
    double x_speed = 100;   // m/min, top speed of the X axis
    double y_speed = 80;   // m/min
    double x_accel = 10;   // m/s²
    double y_accel = 8;   // m/s²
    double stroke = 0.1;   // s per hit, after its positioning
    double qu_pitch = 1;   // mm between the strokes of Q/U nibbling
    double tool_change = 0.5;   // s per tool change, besides its steps
    double turret_step = 0.04;   // s per turret position passed
    int turret_stations = 0;   // positions round the turret; 0: the program's largest station
    double index_speed = 180;   // deg/s
    double reposition = 3;   // s per clamp reposition, besides its X move
};

// Every key of a profile, as the nest's machine.timing and a profile file
// name it: its range (inclusive), its unit and what it sets.
enum timing_key {
    TK_X_SPEED,
    TK_Y_SPEED,
    TK_X_ACCEL,
    TK_Y_ACCEL,
    TK_STROKE,
    TK_QU_PITCH,
    TK_TOOL_CHANGE,
    TK_TURRET_STEP,
    TK_TURRET_STATIONS,
    TK_INDEX_SPEED,
    TK_REPOSITION,
    TIMING_KEY_COUNT
};

struct timing_key_info {
    const char *name;
    double lo, hi;
    bool integer;
    const char *unit;
};

const timing_key_info &timing_key_of(int key);
// The key of that name, or -1.
int timing_key_named(const char *name, std::size_t length);
double timing_value(const timing_profile &p, int key);
// Sets a value already checked against its key's range.
void set_timing_value(timing_profile &p, int key, double value);

// A feed word as the axes take it, in m/min: millimetre programs write
// m/min, inch programs inch/min.
double feed_m_per_min(double f_word, bool inch);

// One axis moving `mm` (its sign ignored) at top speed `speed` m/min,
// capped by `feed` m/min when that is above 0, with acceleration `accel`
// m/s²: d/v + v/a when the axis reaches its top speed, else 2·√(d/a).
double axis_time(double mm, double speed, double accel, double feed);

// A positioning by dx, dy mm: both axes at once, the longer of the two.
double positioning_time(const timing_profile &p, double dx, double dy, double feed);

// The pitch of plain nibbling with the S code s, mm: 0.3 + 0.6·S; an S
// outside 1 to 10 (which the plug-in does not write) as the nearest of them.
double nibble_pitch(int s);

// Strokes of nibbling at pitch `pitch` mm: a line or an arc of `length` mm
// makes ceil(length / pitch) + 1, a full circle ceil(length / pitch), the
// ceiling taken with a tolerance of 1e-9 mm. At least one.
double nibble_strokes(double length, double pitch, bool whole_circle);

// The positionings between the strokes of a nibbled line: strokes - 1 steps
// of length / (strokes - 1) along `angle` degrees.
double line_steps_time(const timing_profile &p, double length, double angle, double strokes, double feed);

// The same along an arc of `radius` from `start` degrees through `sweep`
// degrees; a full circle's strokes are 360 / strokes apart, an arc's
// sweep / (strokes - 1). Past MAX_EXACT_STEPS steps the sum is taken over
// that many spread evenly and scaled.
constexpr double MAX_EXACT_STEPS = 10000;
double arc_steps_time(const timing_profile &p, double radius, double start, double sweep, bool whole_circle,
                      double strokes, double feed);

// Positions the turret passes from station `from` to `to` the short way
// round a turret of `stations` positions.
int turret_steps(int from, int to, int stations);
double turret_time(const timing_profile &p, int steps);

// Degrees that the index turns from one angle to another, the short way.
double index_degrees(double from, double to);
double index_time(const timing_profile &p, double degrees);

// A clamp reposition whose clamps move `mm` along X at the feed `feed`.
double reposition_time(const timing_profile &p, double mm, double feed);

}

#endif
