#pragma once
// An answer to "does the point lie in the shape" that shares nothing with the player's
// edge code: outlines flattened finely into polygons, fills by the even-odd or the
// non-zero rule, strokes as the points within half the width of the outline.

#include <cstdint>
#include <vector>

#include "foundation/Matrix.h"

class ShapeWriter;

struct OutlinePoint {
    double x = 0;
    double y = 0;
};

// One outline in twips: straight and quadratic steps from a start point.
struct OutlinePath {
    struct Step {
        bool curve = false;
        int32_t cx = 0, cy = 0, x = 0, y = 0;
    };
    int32_t x0 = 0, y0 = 0;
    std::vector<Step> steps;

    static OutlinePath From(int32_t x, int32_t y);
    OutlinePath& LineTo(int32_t x, int32_t y);
    OutlinePath& CurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y);
    // A closed axis-aligned rectangle, clockwise on screen (y down) or against it.
    static OutlinePath Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clockwise = true);
    // A closed ellipse of eight quadratic steps, clockwise on screen or against it.
    static OutlinePath Oval(int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool clockwise = true);
};

// Writes the outline into the writer from its current styles (a move, then its steps).
void WriteOutline(ShapeWriter& w, const OutlinePath& path);

// A plain affine map in doubles: (a x + c y + tx, b x + d y + ty).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Affine Of(const Matrix& m);
    // This map followed by `outer`.
    Affine Then(const Affine& outer) const;
    OutlinePoint Apply(OutlinePoint p) const;
};

// The outline through the map as a polyline of many short pieces.
std::vector<OutlinePoint> Flatten(const OutlinePath& path, const Affine& map);

// Winding number of closed polygons around the point.
int32_t WindingNumber(const std::vector<std::vector<OutlinePoint>>& polygons, OutlinePoint p);
// Distance from the point to the nearest piece of the polylines (closed when asked).
double DistanceToOutline(const std::vector<std::vector<OutlinePoint>>& polylines, OutlinePoint p, bool closed);

enum class FillRule { kEvenOdd, kNonZero };

// A shape for the reference: filled outlines and stroked ones, already mapped.
struct ReferenceShape {
    std::vector<std::vector<OutlinePoint>> fills;
    FillRule rule = FillRule::kEvenOdd;
    std::vector<std::vector<OutlinePoint>> strokes;
    double halfWidth = 0;  // of the strokes, in the mapped units
    bool closedStrokes = true;

    bool Contains(OutlinePoint p) const;
    // Within `tolerance` of a boundary (of the fill or of the stroke's area): too close
    // to call for a rasterised edge.
    bool NearBoundary(OutlinePoint p, double tolerance) const;
};
