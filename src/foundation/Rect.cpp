/*
 * Rectangle arithmetic in which an empty rectangle is a special value, recognised by xmin alone.
 * Operations that move or combine edges deal with that value first, as its coordinates would
 * otherwise enter the result as real ones. Sums, differences and products are formed in 64 bits
 * and clamped, so extreme coordinates do not wrap. Distances and diagonals are reduced to a vector
 * and measured by PointLength.
 */
#include "foundation/Rect.h"

#include <algorithm>

namespace {

// Results that leave the 32-bit range stick at its ends instead of wrapping.
int32_t Clamp32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

Rect Rect::FromPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Rect r;
    r.xmin = std::min(x1, x2);
    r.xmax = std::max(x1, x2);
    r.ymin = std::min(y1, y2);
    r.ymax = std::max(y1, y2);
    return r;
}

void Rect::Offset(int32_t dx, int32_t dy) {
    // Shifting the empty value would turn it into a rectangle that no longer tests as empty.
    if (IsEmpty()) return;
    xmin = Clamp32(int64_t(xmin) + dx);
    xmax = Clamp32(int64_t(xmax) + dx);
    ymin = Clamp32(int64_t(ymin) + dy);
    ymax = Clamp32(int64_t(ymax) + dy);
}

// Negated in 64 bits, since -INT32_MIN does not fit a 32-bit word; it clamps to INT32_MAX.
void Rect::Inset(int32_t n) { Outset(Clamp32(-int64_t(n))); }

void Rect::Outset(int32_t n) {
    if (IsEmpty()) return;
    xmin = Clamp32(int64_t(xmin) - n);
    xmax = Clamp32(int64_t(xmax) + n);
    ymin = Clamp32(int64_t(ymin) - n);
    ymax = Clamp32(int64_t(ymax) + n);
    // Edges 0 to 10 moved in by 5 leave 5 to 5, which is not empty; moved in by 6 they cross at 6
    // and 4 and the rectangle becomes empty.
    if (xmax < xmin || ymax < ymin) SetEmpty();
}

void Rect::Scale(int32_t k) {
    if (IsEmpty()) return;
    xmin = Clamp32(int64_t(xmin) * k);
    xmax = Clamp32(int64_t(xmax) * k);
    ymin = Clamp32(int64_t(ymin) * k);
    ymax = Clamp32(int64_t(ymax) * k);
    // A negative k reverses the edges: 1 to 3 times -2 gives -2 to -6, hence empty. With k = 0 the
    // result is the single point (0, 0), which is not empty.
    if (xmax < xmin || ymax < ymin) SetEmpty();
}

void Rect::IncludePoint(Point p) {
    // The first point replaces all four edges; otherwise the maximum would keep kEmptyCoord as
    // xmax and ymax.
    if (IsEmpty()) {
        xmin = xmax = p.x;
        ymin = ymax = p.y;
        return;
    }
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
}

void Rect::Intersect(const Rect& a, const Rect& b, Rect* out) {
    if (a.IsEmpty() || b.IsEmpty()) {
        out->SetEmpty();
        return;
    }
    // Built in a local so that out may be a or b itself.
    Rect r;
    r.xmin = std::max(a.xmin, b.xmin);
    r.xmax = std::min(a.xmax, b.xmax);
    r.ymin = std::max(a.ymin, b.ymin);
    r.ymax = std::min(a.ymax, b.ymax);
    // Rectangles that share only an edge keep a result of zero width or height, in agreement with
    // Overlaps.
    if (r.xmax < r.xmin || r.ymax < r.ymin) r.SetEmpty();
    *out = r;
}

void Rect::Union(const Rect& a, const Rect& b, Rect* out) {
    // An empty side adds nothing, so the other is copied whole; two empty sides give an empty
    // result.
    if (a.IsEmpty()) {
        *out = b;
        return;
    }
    if (b.IsEmpty()) {
        *out = a;
        return;
    }
    Rect r;
    r.xmin = std::min(a.xmin, b.xmin);
    r.xmax = std::max(a.xmax, b.xmax);
    r.ymin = std::min(a.ymin, b.ymin);
    r.ymax = std::max(a.ymax, b.ymax);
    *out = r;
}

bool Rect::Overlaps(const Rect& a, const Rect& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

bool Rect::ContainsPoint(Point p) const {
    if (IsEmpty()) return false;
    return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax;
}

bool Rect::ContainsRect(const Rect& r) const {
    if (IsEmpty() || r.IsEmpty()) return false;
    return r.xmin >= xmin && r.xmax <= xmax && r.ymin >= ymin && r.ymax <= ymax;
}

bool Rect::NearlyEquals(const Rect& a, const Rect& b, int32_t tolerance) {
    // Two empty rectangles match at any tolerance, and an empty one never matches one that is not.
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return Abs64(int64_t(a.xmin) - b.xmin) <= tolerance && Abs64(int64_t(a.xmax) - b.xmax) <= tolerance &&
           Abs64(int64_t(a.ymin) - b.ymin) <= tolerance && Abs64(int64_t(a.ymax) - b.ymax) <= tolerance;
}

void Rect::GetAnchorPoint(int index, Point* out) const {
    // The shift rounds down, also below zero: edges -3 and 0 have their middle at -2.
    int32_t cx = int32_t((int64_t(xmin) + xmax) >> 1);
    int32_t cy = int32_t((int64_t(ymin) + ymax) >> 1);
    switch (index) {
        case 0: *out = {xmin, ymax}; break;
        case 1: *out = {xmax, ymax}; break;
        case 2: *out = {xmax, ymin}; break;
        case 3: *out = {xmin, ymin}; break;
        case 4: *out = {cx, ymax}; break;
        case 5: *out = {xmax, cy}; break;
        case 6: *out = {cx, ymin}; break;
        case 7: *out = {xmin, cy}; break;
        default: *out = {cx, cy}; break;
    }
}

// Each axis contributes the gap between the two spans, or 0 where they touch or overlap. Gaps of 3
// and 4 give a distance of 5.
int32_t Rect::DistanceTo(const Rect& other) const {
    auto gap = [](int32_t amin, int32_t amax, int32_t bmin, int32_t bmax) -> int32_t {
        if (bmin > amax) return Clamp32(int64_t(bmin) - amax);
        if (amin > bmax) return Clamp32(int64_t(amin) - bmax);
        return 0;
    };
    return PointLength(Point{gap(xmin, xmax, other.xmin, other.xmax), gap(ymin, ymax, other.ymin, other.ymax)});
}

int32_t Rect::DiagonalLength() const {
    return PointLength(Point{Clamp32(int64_t(xmax) - xmin), Clamp32(int64_t(ymax) - ymin)});
}

// Each edge is measured from the same edge of the source frame. Mapping 20 to 80 from the frame 0
// to 100 into 0 to 50 gives 20 * 50 / 100 = 10 for xmin and -20 * 50 / 100 + 50 = 40 for xmax. An
// edge lying on the frame's edge thus lands exactly on the target's.
void Rect::MapBetween(const Rect& from, const Rect& to, Rect* inout) {
    if (inout->IsEmpty()) return;
    auto map = [](int32_t v, int32_t fromEdge, int32_t fromMin, int32_t fromMax, int32_t toEdge, int32_t toMin,
                  int32_t toMax) {
        int64_t fromExtent = int64_t(fromMax) - fromMin;
        // A frame without extent would divide by zero.
        if (fromExtent == 0) fromExtent = 1;
        int64_t offset = int64_t(v) - fromEdge;
        int64_t toExtent = int64_t(toMax) - toMin;
        // Two twip extents multiplied need 64 bits; differences of full-range words need
        // the 64-bit mantissa of long double.
        if (Abs64(offset) < (int64_t(1) << 31) && Abs64(toExtent) < (int64_t(1) << 31))
            return Clamp32(offset * toExtent / fromExtent + toEdge);
        long double q = (long double)offset * (long double)toExtent / (long double)fromExtent + toEdge;
        if (q >= (long double)INT32_MAX) return INT32_MAX;
        if (q <= (long double)INT32_MIN) return INT32_MIN;
        return int32_t(q);
    };
    // Written back only after all four edges are mapped, so from or to may be the same object as
    // inout.
    Rect r = *inout;
    r.xmin = map(inout->xmin, from.xmin, from.xmin, from.xmax, to.xmin, to.xmin, to.xmax);
    r.xmax = map(inout->xmax, from.xmax, from.xmin, from.xmax, to.xmax, to.xmin, to.xmax);
    r.ymin = map(inout->ymin, from.ymin, from.ymin, from.ymax, to.ymin, to.ymin, to.ymax);
    r.ymax = map(inout->ymax, from.ymax, from.ymin, from.ymax, to.ymax, to.ymin, to.ymax);
    *inout = r;
}
