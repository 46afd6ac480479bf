#include "machine/footprint.h"

#include "machine/units.h"

#include <math.h>

namespace vendra::machine {

namespace {

// How far below the sheet's edge a clamp's body reaches: further than any
// punch.
constexpr double CLAMP_BODY_REACH = 1e6;

point turned(double x, double y, double c, double s) { return {x * c - y * s, x * s + y * c}; }

double cross(const point &o, const point &a, const point &b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool before(const point &a, const point &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// The convex hull of n points (n at most 2 * FOOTPRINT_POINTS), counter-
// clockwise, points on its edges left out; the points are sorted in place.
int hull(point *p, int n, point *out)
{
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && before(p[j], p[j - 1]); --j) {
            point t = p[j];
            p[j] = p[j - 1];
            p[j - 1] = t;
        }
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (m == 0 || p[i].x != p[m - 1].x || p[i].y != p[m - 1].y) p[m++] = p[i];
    if (m <= 2) {
        for (int i = 0; i < m; ++i)
            out[i] = p[i];
        return m;
    }
    point h[4 * FOOTPRINT_POINTS + 1];
    int k = 0;
    for (int i = 0; i < m; ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    for (int i = m - 2, low = k + 1; i >= 0; --i) {
        while (k >= low && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    --k;   // the first point again
    for (int i = 0; i < k; ++i)
        out[i] = h[i];
    return k < 1 ? 1 : k;
}

void take(box &b, double x, double y)
{
    if (x < b.x0) b.x0 = x;
    if (x > b.x1) b.x1 = x;
    if (y < b.y0) b.y0 = y;
    if (y > b.y1) b.y1 = y;
}

struct interval {
    double lo, hi;
};

interval project(const footprint &f, double ux, double uy)
{
    interval v = {HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < f.count; ++i) {
        double d = f.core[i].x * ux + f.core[i].y * uy;
        if (d < v.lo) v.lo = d;
        if (d > v.hi) v.hi = d;
    }
    v.lo -= f.radius;
    v.hi += f.radius;
    return v;
}

interval project(const box &b, double ux, double uy)
{
    double xs[2] = {b.x0 * ux, b.x1 * ux}, ys[2] = {b.y0 * uy, b.y1 * uy};
    double lo = (xs[0] < xs[1] ? xs[0] : xs[1]) + (ys[0] < ys[1] ? ys[0] : ys[1]);
    double hi = (xs[0] < xs[1] ? xs[1] : xs[0]) + (ys[0] < ys[1] ? ys[1] : ys[0]);
    return {lo, hi};
}

// Apart along the axis, touching included.
bool apart_along(const footprint &f, const box &b, double ux, double uy)
{
    double len = sqrt(ux * ux + uy * uy);
    if (!(len > 0)) return false;
    ux /= len;
    uy /= len;
    interval a = project(f, ux, uy), c = project(b, ux, uy);
    return a.hi <= c.lo || c.hi <= a.lo;
}

}

bool punch_footprint(outline o, double width, double height, double angle, footprint *out)
{
    out->count = 1;
    out->core[0] = {0, 0};
    out->radius = 0;
    bool sized =
        isfinite(width) && isfinite(height) && width > 0 && (o == outline::round || height > 0) && isfinite(angle);
    if (!sized) return false;
    double a = angle * DEG_TO_RAD, c = cos(a), s = sin(a);
    double hw = width / 2, hh = height / 2;
    switch (o) {
    case outline::round: out->radius = hw; return true;
    case outline::square:
    case outline::rectangle:
        out->count = 4;
        out->core[0] = turned(-hw, -hh, c, s);
        out->core[1] = turned(hw, -hh, c, s);
        out->core[2] = turned(hw, hh, c, s);
        out->core[3] = turned(-hw, hh, c, s);
        return true;
    case outline::oblong:
        // The middle line along the longer side, grown by half the shorter.
        if (hw == hh) {
            out->radius = hw;
        } else if (hw > hh) {
            out->count = 2;
            out->core[0] = turned(-(hw - hh), 0, c, s);
            out->core[1] = turned(hw - hh, 0, c, s);
            out->radius = hh;
        } else {
            out->count = 2;
            out->core[0] = turned(0, -(hh - hw), c, s);
            out->core[1] = turned(0, hh - hw, c, s);
            out->radius = hw;
        }
        return true;
    default: return false;
    }
}

footprint moved(const footprint &f, double dx, double dy)
{
    footprint m = f;
    for (int i = 0; i < m.count; ++i) {
        m.core[i].x += dx;
        m.core[i].y += dy;
    }
    return m;
}

footprint stroke(const footprint &f, double dx, double dy)
{
    point p[2 * FOOTPRINT_POINTS];
    int n = 0;
    for (int i = 0; i < f.count && i < FOOTPRINT_POINTS; ++i) {
        p[n++] = f.core[i];
        p[n++] = {f.core[i].x + dx, f.core[i].y + dy};
    }
    footprint s;
    s.radius = f.radius;
    point h[2 * FOOTPRINT_POINTS];
    int k = hull(p, n, h);
    if (k > FOOTPRINT_POINTS) {
        // More corners than a punch's stroke has: its box holds it.
        box b = footprint_box(f);
        double x0 = b.x0 + (dx < 0 ? dx : 0) + f.radius, x1 = b.x1 + (dx > 0 ? dx : 0) - f.radius;
        double y0 = b.y0 + (dy < 0 ? dy : 0) + f.radius, y1 = b.y1 + (dy > 0 ? dy : 0) - f.radius;
        s.count = 4;
        s.core[0] = {x0, y0};
        s.core[1] = {x1, y0};
        s.core[2] = {x1, y1};
        s.core[3] = {x0, y1};
        return s;
    }
    s.count = k;
    for (int i = 0; i < k; ++i)
        s.core[i] = h[i];
    return s;
}

box footprint_box(const footprint &f)
{
    box b = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < f.count; ++i)
        take(b, f.core[i].x, f.core[i].y);
    b.x0 -= f.radius;
    b.y0 -= f.radius;
    b.x1 += f.radius;
    b.y1 += f.radius;
    return b;
}

bool footprint_within(const footprint &f, const box &r, double margin)
{
    box b = footprint_box(f);
    return b.x0 >= r.x0 - margin && b.y0 >= r.y0 - margin && b.x1 <= r.x1 + margin && b.y1 <= r.y1 + margin;
}

bool footprint_meets(const footprint &f, const box &r, double margin)
{
    box z = {r.x0 + margin, r.y0 + margin, r.x1 - margin, r.y1 - margin};
    if (!(z.x0 < z.x1) || !(z.y0 < z.y1)) return false;
    // Two convex shapes are apart when some axis parts them: the box's
    // sides, the core's edges, and for a rounded one the ways from the
    // core's corners to the box's.
    if (apart_along(f, z, 1, 0) || apart_along(f, z, 0, 1)) return false;
    for (int i = 0; i < f.count; ++i) {
        const point &a = f.core[i], &b = f.core[(i + 1) % f.count];
        if (f.count > 1 && apart_along(f, z, -(b.y - a.y), b.x - a.x)) return false;
    }
    if (f.radius > 0) {
        const point corners[4] = {{z.x0, z.y0}, {z.x1, z.y0}, {z.x1, z.y1}, {z.x0, z.y1}};
        for (int i = 0; i < f.count; ++i)
            for (const point &c : corners)
                if (apart_along(f, z, c.x - f.core[i].x, c.y - f.core[i].y)) return false;
    }
    return true;
}

box arc_box(double cx, double cy, double r, double start, double sweep)
{
    r = fabs(r);
    double a0 = start * DEG_TO_RAD, a1 = (start + sweep) * DEG_TO_RAD;
    box b = {cx + r * cos(a0), cy + r * sin(a0), cx + r * cos(a0), cy + r * sin(a0)};
    take(b, cx + r * cos(a1), cy + r * sin(a1));
    double lo = sweep < 0 ? start + sweep : start, hi = sweep < 0 ? start : start + sweep;
    if (!(fabs(sweep) < 360)) {
        lo = 0;
        hi = 360;
    }
    // The quarter points that the arc passes.
    for (int q = 0; q < 4; ++q) {
        double at = 90.0 * q;
        double m = ceil((lo - at) / 360.0);
        if (at + 360.0 * m <= hi) {
            double t = at * DEG_TO_RAD;
            take(b, cx + r * cos(t), cy + r * sin(t));
        }
    }
    return b;
}

box swept_arc_box(const footprint &punch, double cx, double cy, double r, double start, double sweep)
{
    box a = arc_box(cx, cy, r, start, sweep), p = footprint_box(punch);
    return {a.x0 + p.x0, a.y0 + p.y0, a.x1 + p.x1, a.y1 + p.y1};
}

int arc_strokes(double r, double sweep, double deviation)
{
    r = fabs(r);
    double turn = fabs(sweep) * DEG_TO_RAD;
    if (!isfinite(turn) || !isfinite(r) || !(turn > 0) || !(r > 0)) return 1;
    // At most a quarter turn a stroke, and a chord's middle no further from
    // the arc than the deviation.
    double step = PI / 2;
    if (deviation > 0 && deviation < r) {
        double fits = 2 * acos(1 - deviation / r);
        if (fits < step) step = fits;
    } else if (!(deviation > 0)) {
        step = 0;
    }
    if (!(step > 0)) return ARC_STROKES_MOST;
    double n = ceil(turn / step);
    return n < 1 ? 1 : n > ARC_STROKES_MOST ? ARC_STROKES_MOST : static_cast<int>(n);
}

point arc_point(double cx, double cy, double r, double start, double sweep, int i, int n)
{
    r = fabs(r);
    double t = (start + sweep * (n > 0 ? static_cast<double>(i) / n : 0)) * DEG_TO_RAD;
    return {cx + r * cos(t), cy + r * sin(t)};
}

double arc_deviation(double r, double sweep, int n)
{
    double half = fabs(sweep) * DEG_TO_RAD / (n > 0 ? n : 1) / 2;
    return fabs(r) * (1 - cos(half));
}

box clamp_zone_box(double clamp, double width, double depth)
{
    return {clamp - width / 2, -CLAMP_BODY_REACH, clamp + width / 2, depth};
}

}
