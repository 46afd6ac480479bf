// Footprints: a punch's outline at its index angle, the area a stroke
// removes, and how both meet the sheet and the clamps' dead zones.
#include "machine/footprint.h"
#include "machine/units.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vendra::machine;

namespace {

footprint punch(outline o, double w, double h, double angle = 0, double x = 0, double y = 0)
{
    footprint f;
    punch_footprint(o, w, h, angle, &f);
    return moved(f, x, y);
}

void expect_box(const box &b, double x0, double y0, double x1, double y1, const char *what)
{
    EXPECT_NEAR(b.x0, x0, 1e-9) << what;
    EXPECT_NEAR(b.y0, y0, 1e-9) << what;
    EXPECT_NEAR(b.x1, x1, 1e-9) << what;
    EXPECT_NEAR(b.y1, y1, 1e-9) << what;
}

// A small box around a point: whether the footprint covers the point.
bool covers(const footprint &f, double x, double y)
{
    return footprint_meets(f, {x - 1e-3, y - 1e-3, x + 1e-3, y + 1e-3}, 0);
}

const box SHEET = {0, 0, 1000, 500};

}

TEST(Footprint, EachOutlineAtItsIndexAngle)
{
    const double h = 5 * std::sqrt(2.0);
    struct one {
        const char *what;
        footprint f;
        double x0, y0, x1, y1;
    } cases[] = {
        {"round D10", punch(outline::round, 10, 10), -5, -5, 5, 5},
        {"rectangle 20 x 5", punch(outline::rectangle, 20, 5), -10, -2.5, 10, 2.5},
        {"rectangle 20 x 5 at C90", punch(outline::rectangle, 20, 5, 90), -2.5, -10, 2.5, 10},
        {"square 10 at C45", punch(outline::square, 10, 10, 45), -h, -h, h, h},
        {"oblong 16 x 8", punch(outline::oblong, 16, 8), -8, -4, 8, 4},
        {"oblong 8 x 16 (long along Y)", punch(outline::oblong, 8, 16), -4, -8, 4, 8},
        {"oblong 16 x 8 at C90", punch(outline::oblong, 16, 8, 90), -4, -8, 4, 8},
        {"round D10 at a place", punch(outline::round, 10, 10, 0, 100, 50), 95, 45, 105, 55},
    };
    for (const one &c : cases)
        expect_box(footprint_box(c.f), c.x0, c.y0, c.x1, c.y1, c.what);
    // The oblong's ends are round: its box's corner is not punched.
    footprint ob = punch(outline::oblong, 16, 8);
    EXPECT_TRUE(covers(ob, 7.9, 0));
    EXPECT_FALSE(covers(ob, 7.9, 3.9));
    EXPECT_TRUE(covers(punch(outline::rectangle, 16, 8), 7.9, 3.9));
}

TEST(Footprint, AnOutlineWithoutASizeIsItsCentre)
{
    footprint f;
    EXPECT_FALSE(punch_footprint(outline::special, 10, 10, 0, &f));
    EXPECT_EQ(f.count, 1);
    EXPECT_EQ(f.radius, 0);
    EXPECT_FALSE(punch_footprint(outline::rectangle, 10, 0, 0, &f));
    EXPECT_FALSE(punch_footprint(outline::round, std::nan(""), 0, 0, &f));
    // The centre alone still meets what it lies inside.
    footprint c = moved(f, 50, 50);
    EXPECT_TRUE(footprint_meets(c, SHEET, 0.01));
    EXPECT_FALSE(footprint_meets(moved(f, -1, 50), SHEET, 0.01));
}

TEST(Footprint, AStrokeRemovesTheHullOfThePunchAtBothEnds)
{
    // A 10 x 10 punch nibbling 20 along X takes its corners with it: the
    // notch's corners at the stroke's ends are cut.
    footprint sq = punch(outline::square, 10, 10);
    footprint along = stroke(sq, 20, 0);
    EXPECT_EQ(along.count, 4);
    expect_box(footprint_box(along), -5, -5, 25, 5, "along X");
    EXPECT_TRUE(covers(along, 24.9, 4.9));
    EXPECT_TRUE(covers(along, -4.9, -4.9));
    // Diagonally: six corners, and the box's two far corners stay.
    footprint diag = stroke(sq, 20, 20);
    EXPECT_EQ(diag.count, 6);
    expect_box(footprint_box(diag), -5, -5, 25, 25, "diagonal");
    EXPECT_TRUE(covers(diag, 24.9, 24.9));
    EXPECT_FALSE(covers(diag, 24, -4));
    // A round punch sweeps a band with round ends.
    footprint r = stroke(punch(outline::round, 10, 10), 30, 0);
    EXPECT_EQ(r.count, 2);
    EXPECT_TRUE(covers(r, 34.9, 0));
    EXPECT_FALSE(covers(r, 34.5, 4.5));
    // No stroke at all is the punch.
    EXPECT_EQ(stroke(sq, 0, 0).count, 4);
}

TEST(Footprint, PartlyOrWhollyOffABox)
{
    const double tol = 0.005;
    struct one {
        const char *what;
        footprint f;
        bool within, meets;
    } cases[] = {
        {"50 x 6 oblong at X990 hangs 15 over", punch(outline::oblong, 50, 6, 0, 990, 250), false, true},
        {"the same at C90 fits", punch(outline::oblong, 50, 6, 90, 990, 250), true, true},
        {"a grid's last row on the edge", punch(outline::round, 10, 10, 0, 500, 500), false, true},
        {"wholly off", punch(outline::round, 10, 10, 0, -6, 250), false, false},
        {"touching the edge from outside", punch(outline::square, 10, 10, 0, -5, 250), false, false},
        {"touching from inside", punch(outline::square, 10, 10, 0, 5, 250), true, true},
        {"a round corner misses the sheet's corner", punch(outline::round, 10, 10, 0, -4, -4), false, false},
        {"a square one does not", punch(outline::square, 10, 10, 0, -4, -4), false, true},
        {"over by less than the rounding", punch(outline::square, 10, 10, 0, 4.998, 250), true, true},
    };
    for (const one &c : cases) {
        EXPECT_EQ(footprint_within(c.f, SHEET, tol), c.within) << c.what;
        EXPECT_EQ(footprint_meets(c.f, SHEET, tol), c.meets) << c.what;
    }
}

TEST(Footprint, ArcsTheirBoxesAndStrokes)
{
    expect_box(arc_box(0, 0, 10, 0, 90), 0, 0, 10, 10, "a quarter counter-clockwise");
    expect_box(arc_box(0, 0, 10, 0, -90), 0, -10, 10, 0, "a quarter clockwise");
    expect_box(arc_box(0, 0, 10, 350, 20), 10 * std::cos(10 * DEG_TO_RAD), -10 * std::sin(10 * DEG_TO_RAD), 10,
               10 * std::sin(10 * DEG_TO_RAD), "through 0");
    expect_box(arc_box(5, 5, -10, 270, 360), -5, -5, 15, 15, "a whole circle, radius given negative");
    // A punch that keeps its angle sweeps the arc's box grown by its own.
    expect_box(swept_arc_box(punch(outline::rectangle, 20, 4), 0, 0, 10, 0, 90), -10, -2, 20, 12,
               "a rectangle along a quarter");
    for (double dev : {1.0, 0.1, 0.01}) {
        int n = arc_strokes(100, 360, dev);
        EXPECT_LE(arc_deviation(100, 360, n), dev);
        EXPECT_GT(arc_deviation(100, 360, n - 1), dev) << "no more strokes than needed";
    }
    EXPECT_EQ(arc_strokes(100, 360, 1e-12), ARC_STROKES_MOST);
    EXPECT_EQ(arc_strokes(1, 10, 5), 1);
    EXPECT_EQ(arc_strokes(1, 360, 5), 4) << "at most a quarter turn a stroke";
    point end = arc_point(0, 0, 10, 0, 90, 4, 4);
    EXPECT_NEAR(end.x, 0, 1e-9);
    EXPECT_NEAR(end.y, 10, 1e-9);
}

TEST(Footprint, TheDefaultDeadZoneOfAClamp)
{
    box z = clamp_zone_box(300, DEFAULT_CLAMP_ZONE_WIDTH, DEFAULT_CLAMP_ZONE_DEPTH);
    EXPECT_DOUBLE_EQ(z.x0, 250);
    EXPECT_DOUBLE_EQ(z.x1, 350);
    EXPECT_DOUBLE_EQ(z.y1, 50);
    EXPECT_LT(z.y0, -1000) << "the jaw's body lies below the sheet's edge";
    // A hit right on the clamp, one beside it whose outline reaches in, and
    // one clear of it.
    EXPECT_TRUE(footprint_meets(punch(outline::round, 10, 10, 0, 300, 20), z, 0.005));
    EXPECT_TRUE(footprint_meets(punch(outline::rectangle, 30, 10, 0, 240, 20), z, 0.005));
    EXPECT_FALSE(footprint_meets(punch(outline::round, 10, 10, 0, 300, 56), z, 0.005));
    EXPECT_TRUE(clamp_zone_off(0, 0));
    EXPECT_FALSE(clamp_zone_off(DEFAULT_CLAMP_ZONE_WIDTH, DEFAULT_CLAMP_ZONE_DEPTH));
}
