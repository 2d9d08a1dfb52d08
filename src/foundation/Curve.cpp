#include "foundation/Curve.h"

#include <algorithm>

#include "foundation/FixedMath.h"

namespace {

constexpr int32_t kTwoThirds = 43690;  // 0xAAAA
constexpr int32_t kSharpDistance = 6;
constexpr int32_t kMaxCrossingDepth = 12;
constexpr int32_t kMinCrossingDiagonal = 4;

int32_t Lerp(int32_t from, int32_t to, int32_t t) { return from + FixedMul(to - from, t); }

}  // namespace

Curve Curve::FromLine(Point a, Point b) {
    Curve c(a, Point{(a.x + b.x) >> 1, (a.y + b.y) >> 1}, b);
    c.isLine = 1;
    return c;
}

void Curve::GetControlBounds(Rect* out) const {
    *out = Rect::FromPoints(ax, ay, bx, by);
    if (!isLine) out->IncludePoint(Control());
}

int32_t QuadraticExtreme(int32_t a, int32_t b, int32_t c) {
    int32_t den = a - 2 * b + c;
    int32_t num = a - b;
    bool inside = ((den > 0 && num >= 0) || (den < 0 && num <= 0)) && std::abs(int64_t(num)) <= std::abs(int64_t(den));
    if (!inside) return a;
    int32_t t = FixedDiv(num, den);
    return FixedMul(FixedMul(t, t), den) - 2 * FixedMul(t, num) + a;
}

void Curve::GetBounds(Rect* out) const {
    *out = Rect::FromPoints(ax, ay, bx, by);
    if (isLine) return;
    out->IncludePoint(Point{QuadraticExtreme(ax, cx, bx), QuadraticExtreme(ay, cy, by)});
}

void Curve::SplitInHalf(Curve* first, Curve* second) const {
    int32_t m1x = (ax + cx) >> 1, m1y = (ay + cy) >> 1;
    int32_t m2x = (cx + bx) >> 1, m2y = (cy + by) >> 1;
    int32_t mx = (m1x + m2x) >> 1, my = (m1y + m2y) >> 1;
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

void Curve::ToCubic(CubicCurve* out) const {
    out->p0 = A();
    out->c1 = Point{Lerp(ax, cx, kTwoThirds), Lerp(ay, cy, kTwoThirds)};
    out->c2 = Point{Lerp(bx, cx, kTwoThirds), Lerp(by, cy, kTwoThirds)};
    out->p3 = B();
}

int32_t Curve::Flatness() const {
    if (isLine) return 0;
    return ApproxLength(Point{((ax + bx) >> 1) - cx, ((ay + by) >> 1) - cy});
}

bool Curve::IsSharp() const {
    if (isLine) return false;
    Point mid{(ax + bx) >> 1, (ay + by) >> 1};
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
    if (p.x >= bounds.xmin && depth < kMaxCrossingDepth && bounds.DiagonalLength() > kMinCrossingDiagonal) {
        Curve first, second;
        SplitInHalf(&first, &second);
        return first.CountCrossings(p, depth + 1) + second.CountCrossings(p, depth + 1);
    }
    if (ay == by) return 0;
    return std::min(ay, by) <= p.y && p.y < std::max(ay, by) ? 1 : 0;
}
