/*
 * Does the integer geometry of one quadratic segment: tight and loose bounds, subdivision,
 * conversion to cubic form, flatness tests and ray crossings. Averages, interpolation and the
 * search for extremes work in 64 bits and come back to 32. Crossing counts use the control bounds
 * to reject quickly and the half split to refine. Splits and reversal build their results in
 * locals first, so an output may be the curve itself.
 */
#include "foundation/Curve.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "foundation/FixedMath.h"

namespace {

constexpr int32_t kTwoThirds = 43690;  // 0xAAAA
constexpr int32_t kSharpDistance = 6;
constexpr int32_t kMaxCrossingDepth = 12;
constexpr int32_t kMinCrossingDiagonal = 4;

// Averages and sums in 64 bits: outlines from hostile files reach the ends of int32.
int32_t Half(int64_t a, int64_t b) { return int32_t((a + b) >> 1); }

int32_t Clamp32(int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

// Adding bit 15 of the product rounds half up: from 0 to 3 at 43690 the product is 131070, which
// gives 2, not 1.
int32_t Lerp(int32_t from, int32_t to, int32_t t) {
    int64_t p = (int64_t(to) - from) * t;
    return Clamp32(from + (p >> 16) + ((p >> 15) & 1));
}

}  // namespace

Curve Curve::FromLine(Point a, Point b) {
    Curve c(a, Point{Half(a.x, b.x), Half(a.y, b.y)}, b);
    c.isLine = 1;
    return c;
}

void Curve::GetControlBounds(Rect* out) const {
    *out = Rect::FromPoints(ax, ay, bx, by);
    if (!isLine) out->IncludePoint(Control());
}

// The slope is zero at t = (a - b) / (a - 2b + c). For 0, 10, 0 that is -10 / -20, so t is 0.5 and
// the result is 5.
int32_t QuadraticExtreme(int32_t a, int32_t b, int32_t c) {
    int64_t den = int64_t(a) - 2 * int64_t(b) + c;
    int64_t num = int64_t(a) - b;
    // Matching signs and |num| <= |den| put t in 0..1 without a division; a zero den fails as
    // well.
    bool inside = ((den > 0 && num >= 0) || (den < 0 && num <= 0)) && std::abs(num) <= std::abs(den);
    if (!inside) return a;
    // |num| <= |den| < 2^33: two shifts bring both into 32 bits without changing t much.
    int64_t n = num, d = den;
    while (d > INT32_MAX || d < INT32_MIN) n >>= 1, d >>= 1;
    int64_t t = FixedDiv(int32_t(n), int32_t(d));
    auto mul = [](int64_t x, int64_t y) {
        int64_t p = x * y;
        return (p >> 16) + ((p >> 15) & 1);
    };
    return Clamp32(mul(mul(t, t), den) - 2 * mul(t, num) + a);
}

void Curve::GetBounds(Rect* out) const {
    *out = Rect::FromPoints(ax, ay, bx, by);
    if (isLine) return;
    out->IncludePoint(Point{QuadraticExtreme(ax, cx, bx), QuadraticExtreme(ay, cy, by)});
}

void Curve::SplitInHalf(Curve* first, Curve* second) const {
    int32_t m1x = Half(ax, cx), m1y = Half(ay, cy);
    int32_t m2x = Half(cx, bx), m2y = Half(cy, by);
    int32_t mx = Half(m1x, m2x), my = Half(m1y, m2y);
    int32_t line = isLine;
    Curve f(A(), Point{m1x, m1y}, Point{mx, my});
    Curve s(Point{mx, my}, Point{m2x, m2y}, B());
    f.isLine = s.isLine = line;
    *first = f;
    *second = s;
}

void Curve::SplitAt(int32_t t, Curve* first, Curve* second) const {
    Point m1 = PointLerp(Control(), A(), t);
    Point m2 = PointLerp(B(), Control(), t);
    Point mid = PointLerp(m2, m1, t);
    int32_t line = isLine;
    Curve f(A(), m1, mid);
    Curve s(mid, m2, B());
    f.isLine = s.isLine = line;
    *first = f;
    *second = s;
}

// Each cubic control lies two thirds of the way from its anchor to the quadratic control, which
// keeps the shape up to rounding.
void Curve::ToCubic(CubicCurve* out) const {
    out->p0 = A();
    out->c1 = Point{Lerp(ax, cx, kTwoThirds), Lerp(ay, cy, kTwoThirds)};
    out->c2 = Point{Lerp(bx, cx, kTwoThirds), Lerp(by, cy, kTwoThirds)};
    out->p3 = B();
}

// Measures from the chord's midpoint to the control point; the curve's own midpoint strays half as
// far.
int32_t Curve::Flatness() const {
    if (isLine) return 0;
    return ApproxLength(Point{Clamp32(int64_t(Half(ax, bx)) - cx), Clamp32(int64_t(Half(ay, by)) - cy)});
}

bool Curve::IsSharp() const {
    if (isLine) return false;
    Point mid{Half(ax, bx), Half(ay, by)};
    int32_t d = ApproxDistance(Control(), mid);
    return d > kSharpDistance && ApproxDistance(A(), B()) < 2 * d;
}

void Curve::Reverse(Curve* out) const {
    Curve r = *this;
    std::swap(r.ax, r.bx);
    std::swap(r.ay, r.by);
    *out = r;
}

int32_t Curve::CountCrossings(Point p, int32_t depth) const {
    Rect bounds;
    GetControlBounds(&bounds);
    if (p.x > bounds.xmax || p.y < bounds.ymin || p.y >= bounds.ymax) return 0;
    // Only a point within the box needs a finer answer. Left of it, the chord alone tells whether
    // the piece crosses an odd number of times.
    if (p.x >= bounds.xmin && depth < kMaxCrossingDepth && bounds.DiagonalLength() > kMinCrossingDiagonal) {
        Curve first, second;
        SplitInHalf(&first, &second);
        return first.CountCrossings(p, depth + 1) + second.CountCrossings(p, depth + 1);
    }
    if (ay == by) return 0;
    // The lower end counts and the upper does not: at p.y = 10, pieces spanning 0..10 and 10..20
    // give one crossing together.
    return std::min(ay, by) <= p.y && p.y < std::max(ay, by) ? 1 : 0;
}
