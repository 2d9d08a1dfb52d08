#pragma once
// Nine-slice scaling: an object with a scaling grid keeps the parts of its shapes outside
// the grid's middle undistorted when it is stretched; each of the nine cells has its own
// matrix from the object's space into its parent's.

#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"

class PlacedObject;

struct ScaleGridState {
    Rect grid;
    Rect bounds;
    Matrix cells[9];  // row-major, top-left first
    Matrix parent;    // the grid object's parent transform (to raster units)
    Matrix inner;     // from a descendant's space into the grid object's space

    void Reset(const Matrix& parentMatrix);
    int32_t CellOf(Point p) const;
    void TransformPoint(Point in, Point* out) const;
    int32_t ScaleLineWidth(int32_t width) const;
    // The inherited state for a descendant drawn with `childMatrix` inside this one.
    ScaleGridState ForChild(const Matrix& childMatrix) const;

    // The state of an object with its own grid (in its own space) drawn under
    // `parentMatrix`; false (no nine-slice) for a grid under 1 twip, an object matrix
    // that is not an upright scale, or bounds that leave no margin around the grid.
    static bool Compute(const PlacedObject* object, const Matrix& parentMatrix, ScaleGridState* out);
};
