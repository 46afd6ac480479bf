// What a punch takes out of the sheet: a hit's outline at its index angle,
// and the area that the strokes of a nibbled path remove. Every footprint
// is a convex core (a point, a segment or a polygon) grown by a radius: a
// round punch is its centre grown by half its diameter, an oblong its
// middle line grown by half its width, a square or a rectangle its four
// corners grown by nothing. A straight stroke keeps the punch's angle, so
// the area it removes is the hull of the punch at both ends, the tool's
// ends included; an arc is followed by straight strokes close enough to it.
//
// The checks test footprints against the sheet, the table and the clamps'
// dead zones, and the picture draws them: both take them from here.
#ifndef VENDRA_MACHINE_FOOTPRINT_H
#define VENDRA_MACHINE_FOOTPRINT_H

#include "machine/shapes.h"

namespace vendra::machine {

struct point {
    double x, y;
};

// An axis-aligned box; empty when x0 > x1.
struct box {
    double x0, y0, x1, y1;
};

// The hull of a rectangle's two places has six corners; two more spare.
constexpr int FOOTPRINT_POINTS = 8;

struct footprint {
    int count;   // points of the core, counter-clockwise; at least 1
    point core[FOOTPRINT_POINTS];
    double radius;   // how far the outline lies around the core
};

// The punch of an outline, `width` along X and `height` along Y before its
// index angle (outline_width, outline_height), turned by `angle` degrees
// counter-clockwise, centred on 0, 0. An outline without a size (special,
// none, or a size of 0 or below) gives its centre alone and false.
bool punch_footprint(outline o, double width, double height, double angle, footprint *out);

// The footprint moved by dx, dy.
footprint moved(const footprint &f, double dx, double dy);

// What the punch `f` removes moving straight by dx, dy at its angle: the
// hull of it at both ends.
footprint stroke(const footprint &f, double dx, double dy);

box footprint_box(const footprint &f);

// True when the footprint reaches into `r` by more than `margin` (into `r`
// shrunk by the margin on every side). A box that the margin empties is
// never met.
bool footprint_meets(const footprint &f, const box &r, double margin);

// True when the footprint lies inside `r` grown by `margin` on every side.
bool footprint_within(const footprint &f, const box &r, double margin);

// ---- arcs: centre, radius, start angle and signed sweep in degrees
// (counter-clockwise positive) ----

// The box of the arc's own line.
box arc_box(double cx, double cy, double r, double start, double sweep);

// The box of what a punch removes along the arc: exact, as the punch keeps
// its angle.
box swept_arc_box(const footprint &punch, double cx, double cy, double r, double start, double sweep);

// The straight strokes that follow an arc with none of their chords more
// than `deviation` from it: at least 1, at most ARC_STROKES_MOST.
constexpr int ARC_STROKES_MOST = 720;
int arc_strokes(double r, double sweep, double deviation);

// Point i of n + 1 along the arc (0 its start, n its end).
point arc_point(double cx, double cy, double r, double start, double sweep, int i, int n);

// How far n strokes' chords lie from the arc at most.
double arc_deviation(double r, double sweep, int n);

// ---- clamps ----

// The size of a clamp's jaw when the job gives no dead zone: 80 mm along X,
// gripping 40 mm of the sheet's edge, and around it a clear margin of
// 10 mm that the punch's stripper needs. The default dead zone of every
// clamp is therefore 100 mm wide, centred on its X, and reaches 50 mm into
// the sheet from its edge at Y 0.
constexpr double DEFAULT_CLAMP_WIDTH = 80;
constexpr double DEFAULT_CLAMP_GRIP = 40;
constexpr double CLAMP_CLEARANCE = 10;
constexpr double DEFAULT_CLAMP_ZONE_WIDTH = DEFAULT_CLAMP_WIDTH + 2 * CLAMP_CLEARANCE;
constexpr double DEFAULT_CLAMP_ZONE_DEPTH = DEFAULT_CLAMP_GRIP + CLAMP_CLEARANCE;

// The dead zone of the clamp at X `clamp`, `width` along X centred on it,
// from below the sheet's edge (the jaw's body lies there) to `depth` into
// the sheet.
box clamp_zone_box(double clamp, double width, double depth);

// True when a zone of this size is no zone: [0, 0] switches the check off.
constexpr bool clamp_zone_off(double width, double depth) { return !(width > 0) || !(depth > 0); }

}

#endif
