/*
 * Builds and applies a piecewise transform that stretches an object's middle while its margins
 * keep their size. Compute fills nine cell matrices from the content bounds and the grid, and
 * ForChild hands the state down to descendants by extending the inner matrix. TransformPoint then
 * sends a point through the inner matrix, the matrix of the cell it falls in, and the parent
 * matrix.
 */
#include "movie/ScaleGridState.h"

#include "foundation/FixedMath.h"
#include "movie/DisplayProperties.h"
#include "movie/PlacedObject.h"

void ScaleGridState::Reset(const Matrix& parentMatrix) {
    bounds.SetEmpty();
    for (Matrix& m : cells) m = Matrix();
    parent = parentMatrix;
    inner = Matrix();
}

// The point must already be in the grid object's space. A point exactly on a grid edge counts as
// outside the middle; one in the middle column below the grid gives 2 * 3 + 1 = 7.
int32_t ScaleGridState::CellOf(Point p) const {
    int32_t column = p.x <= grid.xmin ? 0 : p.x >= grid.xmax ? 2 : 1;
    int32_t row = p.y <= grid.ymin ? 0 : p.y >= grid.ymax ? 2 : 1;
    return row * 3 + column;
}

void ScaleGridState::TransformPoint(Point in, Point* out) const {
    Point q, r;
    inner.TransformPoint(in, &q);
    cells[CellOf(q)].TransformPoint(q, &r);
    parent.TransformPoint(r, out);
}

// The cell matrices are left out, so a line keeps one width across all the cells it crosses.
int32_t ScaleGridState::ScaleLineWidth(int32_t width) const {
    Matrix a = inner, b = parent, both;
    Matrix::Concat(a, b, &both);
    return Matrix::ScaleLength(both, width);
}

ScaleGridState ScaleGridState::ForChild(const Matrix& childMatrix) const {
    ScaleGridState s = *this;
    Matrix child = childMatrix, in = inner;
    Matrix::Concat(child, in, &s.inner);
    return s;
}

namespace {

// The inner edges of one axis: from..from+low, then ..to-high, then ..to; squeezed
// evenly when the middle would vanish.
void AxisEdges(int32_t from, int32_t to, int32_t low, int32_t high, int32_t* innerLow, int32_t* innerHigh) {
    *innerLow = from + low;
    *innerHigh = to - high;
    if (*innerHigh < *innerLow + 1) {
        // For 0..40 with margins 30 and 30, the plain edges would cross at 30 and 10. Here k is 40
        // * 65536 / 61 = 42974, each margin shrinks to 20, and both edges land on 20. The 64-bit
        // arithmetic keeps the products from overflowing.
        int64_t k = (int64_t(to) - from) * 65536 / (int64_t(low) + 1 + high);
        *innerLow = from + int32_t((k * low + 0x8000) >> 16);
        *innerHigh = to - int32_t((k * high + 0x8000) >> 16);
    }
}

}  // namespace

bool ScaleGridState::Compute(const PlacedObject* object, const Matrix& parentMatrix, ScaleGridState* out) {
    const Rect& g = object->Extra().scalingGrid;
    if (g.IsEmpty() || g.xmax - g.xmin < 1 || g.ymax - g.ymin < 1) return false;
    if (!object->matrix.IsUprightScale()) return false;
    Rect b;
    ComputeContentBounds(object, &b);
    if (b.IsEmpty()) return false;
    int32_t left = g.xmin - b.xmin, right = b.xmax - g.xmax, top = g.ymin - b.ymin, bottom = b.ymax - g.ymax;
    if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0) return false;
    // The output is written from here on, so a false return leaves it untouched. The checks above
    // also give each source cell a width and height above zero.
    out->Reset(parentMatrix);
    out->grid = g;
    out->bounds = b;
    Matrix m = object->matrix;
    m.b = m.c = 0;
    Point p0, p1;
    m.TransformPoint(Point{b.xmin, b.ymin}, &p0);
    m.TransformPoint(Point{b.xmax, b.ymax}, &p1);
    int32_t dx[4] = {p0.x, 0, 0, p1.x}, dy[4] = {p0.y, 0, 0, p1.y};
    // The margins are passed unscaled. Bounds 0..100 with a grid of 20..80, drawn at double width,
    // give edges 0, 20, 180 and 200: the outer columns stay 20 wide and the middle grows from 60
    // to 160.
    AxisEdges(p0.x, p1.x, left, right, &dx[1], &dx[2]);
    AxisEdges(p0.y, p1.y, top, bottom, &dy[1], &dy[2]);
    const int32_t sx[4] = {b.xmin, g.xmin, g.xmax, b.xmax}, sy[4] = {b.ymin, g.ymin, g.ymax, b.ymax};
    for (int32_t row = 0; row < 3; row++) {
        for (int32_t column = 0; column < 3; column++) {
            Rect from = Rect{sx[column], sx[column + 1], sy[row], sy[row + 1]};
            Rect to = Rect{dx[column], dx[column + 1], dy[row], dy[row + 1]};
            Matrix::MapRectToRect(from, to, &out->cells[row * 3 + column], false);
        }
    }
    return true;
}
