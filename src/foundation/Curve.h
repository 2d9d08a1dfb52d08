#pragma once
// Quadratic curve segments of shape outlines, in twips or raster units.

#include <cstdint>

#include "foundation/Point.h"
#include "foundation/Rect.h"

struct CubicCurve {
    Point p0, c1, c2, p3;
};

struct Curve {
    int32_t ax = 0, ay = 0;  // first anchor
    int32_t cx = 0, cy = 0;  // control point
    int32_t bx = 0, by = 0;  // second anchor
    int32_t isLine = 0;

    Curve() = default;
    Curve(Point a, Point control, Point b)
        : ax(a.x), ay(a.y), cx(control.x), cy(control.y), bx(b.x), by(b.y), isLine(0) {}
    // A straight segment keeps the midpoint of its anchors as control point.
    static Curve FromLine(Point a, Point b);

    Point A() const { return Point{ax, ay}; }
    Point Control() const { return Point{cx, cy}; }
    Point B() const { return Point{bx, by}; }

    void GetControlBounds(Rect* out) const;
    // The anchors' rect grown to the extreme point of each axis.
    void GetBounds(Rect* out) const;
    void SplitInHalf(Curve* first, Curve* second) const;
    // t in 16.16.
    void SplitAt(int32_t t, Curve* first, Curve* second) const;
    void ToCubic(CubicCurve* out) const;
    int32_t Flatness() const;
    bool IsSharp() const;
    // Swaps the anchors (in place when out is this curve).
    void Reverse(Curve* out) const;
    // Crossings of the horizontal ray from the point towards +x.
    int32_t CountCrossings(Point p, int32_t depth) const;
};

// The extreme value of the 1-D quadratic a, b (control), c; a when it has none in 0..1.
int32_t QuadraticExtreme(int32_t a, int32_t b, int32_t c);
