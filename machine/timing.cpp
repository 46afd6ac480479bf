#include "machine/timing.h"

#include "machine/units.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace vendra::machine {

namespace {

// What a profile may hold: wide enough for every machine built, narrow
// enough that a slip of a unit (mm/min for m/min) is refused.
const timing_key_info keys[TIMING_KEY_COUNT] = {
    {"x_speed", 1, 1000, false, "m/min"},
    {"y_speed", 1, 1000, false, "m/min"},
    {"x_accel", 0.1, 100, false, "m/s²"},
    {"y_accel", 0.1, 100, false, "m/s²"},
    {"stroke", 0, 60, false, "s"},
    {"qu_pitch", 0.01, 100, false, "mm"},
    {"tool_change", 0, 600, false, "s"},
    {"turret_step", 0, 60, false, "s"},
    {"turret_stations", 1, 1000, true, "positions"},
    {"index_speed", 1, 100000, false, "deg/s"},
    {"reposition", 0, 600, false, "s"},
};

// The ceiling of the nibbling counts: a length that is a whole number of
// pitches but for rounding makes no stroke more.
const double COUNT_TOLERANCE = 1e-9;
// Past this a count is no longer a count of anything a sheet holds; it
// stays an exact integer of a double.
const double MAX_COUNT = 1e15;

double pitches(double length, double pitch)
{
    if (!(length > 0) || !(pitch > 0)) return 0;
    double k = std::ceil((length - COUNT_TOLERANCE) / pitch);
    if (!(k > 0)) return 0;
    return k < MAX_COUNT ? k : MAX_COUNT;
}

// Step k of an arc runs from start + k·turn to start + (k + 1)·turn: its
// chord lies across the middle of the two.
double arc_step_time(const timing_profile &p, double chord, double start, double turn, double k, double feed)
{
    double mid = (start + (k + 0.5) * turn) * DEG_TO_RAD;
    return positioning_time(p, chord * std::sin(mid), chord * std::cos(mid), feed);
}

}

const timing_key_info &timing_key_of(int key) { return keys[key]; }

int timing_key_named(const char *name, std::size_t length)
{
    for (int k = 0; k < TIMING_KEY_COUNT; ++k)
        if (std::strlen(keys[k].name) == length && std::memcmp(keys[k].name, name, length) == 0) return k;
    return -1;
}

double timing_value(const timing_profile &p, int key)
{
    switch (key) {
    case TK_X_SPEED: return p.x_speed;
    case TK_Y_SPEED: return p.y_speed;
    case TK_X_ACCEL: return p.x_accel;
    case TK_Y_ACCEL: return p.y_accel;
    case TK_STROKE: return p.stroke;
    case TK_QU_PITCH: return p.qu_pitch;
    case TK_TOOL_CHANGE: return p.tool_change;
    case TK_TURRET_STEP: return p.turret_step;
    case TK_TURRET_STATIONS: return p.turret_stations;
    case TK_INDEX_SPEED: return p.index_speed;
    case TK_REPOSITION: return p.reposition;
    default: return 0;
    }
}

void set_timing_value(timing_profile &p, int key, double value)
{
    switch (key) {
    case TK_X_SPEED: p.x_speed = value; break;
    case TK_Y_SPEED: p.y_speed = value; break;
    case TK_X_ACCEL: p.x_accel = value; break;
    case TK_Y_ACCEL: p.y_accel = value; break;
    case TK_STROKE: p.stroke = value; break;
    case TK_QU_PITCH: p.qu_pitch = value; break;
    case TK_TOOL_CHANGE: p.tool_change = value; break;
    case TK_TURRET_STEP: p.turret_step = value; break;
    case TK_TURRET_STATIONS: p.turret_stations = static_cast<int>(value); break;
    case TK_INDEX_SPEED: p.index_speed = value; break;
    case TK_REPOSITION: p.reposition = value; break;
    default: break;
    }
}

double feed_m_per_min(double f_word, bool inch) { return inch ? f_word * MM_PER_INCH / MM_PER_M : f_word; }

double axis_time(double mm, double speed, double accel, double feed)
{
    double d = std::fabs(mm) / 1000;
    if (!(d > 0) || !(speed > 0) || !(accel > 0)) return 0;
    double v = (feed > 0 && feed < speed ? feed : speed) / 60;
    if (d >= v * v / accel) return d / v + v / accel;
    return 2 * std::sqrt(d / accel);
}

double positioning_time(const timing_profile &p, double dx, double dy, double feed)
{
    double tx = axis_time(dx, p.x_speed, p.x_accel, feed);
    double ty = axis_time(dy, p.y_speed, p.y_accel, feed);
    return tx > ty ? tx : ty;
}

double nibble_pitch(int s)
{
    if (s < 1) s = 1;
    if (s > 10) s = 10;
    return 0.3 + 0.6 * s;
}

double nibble_strokes(double length, double pitch, bool whole_circle)
{
    double k = pitches(length, pitch);
    if (whole_circle) return k > 1 ? k : 1;
    return k + 1;
}

double line_steps_time(const timing_profile &p, double length, double angle, double strokes, double feed)
{
    double steps = strokes - 1;
    if (!(steps >= 1)) return 0;
    double step = std::fabs(length) / steps;
    double a = angle * DEG_TO_RAD;
    return steps * positioning_time(p, step * std::cos(a), step * std::sin(a), feed);
}

double arc_steps_time(const timing_profile &p, double radius, double start, double sweep, bool whole_circle,
                      double strokes, double feed)
{
    double steps = strokes - 1;
    if (!(steps >= 1)) return 0;
    double turn = whole_circle ? (sweep < 0 ? -360.0 : 360.0) / strokes : sweep / steps;
    double chord = 2 * std::fabs(radius) * std::sin(std::fabs(turn) * DEG_TO_RAD / 2);
    double sum = 0;
    if (steps <= MAX_EXACT_STEPS) {
        for (double k = 0; k < steps; ++k)
            sum += arc_step_time(p, chord, start, turn, k, feed);
        return sum;
    }
    for (double j = 0; j < MAX_EXACT_STEPS; ++j)
        sum += arc_step_time(p, chord, start, turn, (j + 0.5) * steps / MAX_EXACT_STEPS - 0.5, feed);
    return sum * steps / MAX_EXACT_STEPS;
}

int turret_steps(int from, int to, int stations)
{
    long long n = stations > 0 ? stations : 1;
    long long d = ((static_cast<long long>(to) - from) % n + n) % n;
    return static_cast<int>(d < n - d ? d : n - d);
}

double turret_time(const timing_profile &p, int steps) { return p.tool_change + p.turret_step * steps; }

double index_degrees(double from, double to)
{
    double d = std::fmod(std::fabs(to - from), 360.0);
    if (!(d >= 0)) return 0;
    return d < 360 - d ? d : 360 - d;
}

double index_time(const timing_profile &p, double degrees)
{
    return p.index_speed > 0 ? std::fabs(degrees) / p.index_speed : 0;
}

double reposition_time(const timing_profile &p, double mm, double feed)
{
    return p.reposition + axis_time(mm, p.x_speed, p.x_accel, feed);
}

}
