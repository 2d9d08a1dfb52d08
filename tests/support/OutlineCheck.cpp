/*
 * Builds outlines in integer twips and answers point queries about them in doubles. One
 * OutlinePath feeds two routes: WriteOutline replays its steps into a ShapeWriter, while Flatten
 * samples them through an Affine into a polyline. ReferenceShape then queries such polylines, with
 * WindingNumber for its fills and DistanceToOutline for its strokes.
 */
#include "support/OutlineCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "support/ShapeWriter.h"

namespace {

// A chord strays from its curve by at most |a - 2c + b| / (4 * 64 * 64), so a second difference of
// 16384 twips costs one twip.
constexpr int kPiecesPerCurve = 64;
constexpr double kPi = 3.14159265358979323846;

double SegmentDistance(OutlinePoint p, OutlinePoint a, OutlinePoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    // t is where p projects onto the segment, clamped so that beyond an end that end counts: for a
    // = (0,0), b = (10,0), p = (13,4), t drops from 1.3 to 1 and the distance is 5. A zero-length
    // segment takes t = 0 instead of dividing by zero.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

OutlinePath OutlinePath::From(int32_t x, int32_t y) {
    OutlinePath p;
    p.x0 = x;
    p.y0 = y;
    return p;
}

OutlinePath& OutlinePath::LineTo(int32_t x, int32_t y) {
    steps.push_back(Step{false, 0, 0, x, y});
    return *this;
}

OutlinePath& OutlinePath::CurveTo(int32_t cx, int32_t cy, int32_t x, int32_t y) {
    steps.push_back(Step{true, cx, cy, x, y});
    return *this;
}

OutlinePath OutlinePath::Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clockwise) {
    OutlinePath p = From(x0, y0);
    if (clockwise) p.LineTo(x1, y0).LineTo(x1, y1).LineTo(x0, y1).LineTo(x0, y0);
    else p.LineTo(x0, y1).LineTo(x1, y1).LineTo(x1, y0).LineTo(x0, y0);
    return p;
}

OutlinePath OutlinePath::Oval(int32_t cx, int32_t cy, int32_t rx, int32_t ry, bool clockwise) {
    // Eight arcs of 45 degrees; each control point on the tangents' meeting point.
    const double k = 1 / std::cos(kPi / 8);
    // Steps of 22.5 degrees: even i lie on the ellipse, odd i are controls. With both radii 1000
    // about the origin, the first arc is (1000,0), (1000,414), (707,707).
    auto at = [&](int i, double r) {
        double angle = (clockwise ? 1 : -1) * i * kPi / 8;
        return std::pair<int32_t, int32_t>{int32_t(std::lround(cx + r * rx * std::cos(angle))),
                                           int32_t(std::lround(cy + r * ry * std::sin(angle)))};
    };
    auto start = at(0, 1);
    OutlinePath p = From(start.first, start.second);
    for (int i = 1; i <= 8; i++) {
        auto control = at(2 * i - 1, k);
        auto end = at(2 * i, 1);
        p.CurveTo(control.first, control.second, end.first, end.second);
    }
    return p;
}

void WriteOutline(ShapeWriter& w, const OutlinePath& path) {
    w.Move(path.x0, path.y0);
    for (const OutlinePath::Step& s : path.steps) {
        if (s.curve) w.CurveTo(s.cx, s.cy, s.x, s.y);
        else w.LineTo(s.x, s.y);
    }
}

Affine Affine::Of(const Matrix& m) {
    return Affine{m.GetA(), m.GetB(), m.GetC(), m.GetD(), double(m.tx), double(m.ty)};
}

// The order matters: doubling and then moving by 10 takes x = 3 to 16, moving first takes it to
// 26.
Affine Affine::Then(const Affine& o) const {
    return Affine{o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d,
                  o.b * c + o.d * d, o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
}

OutlinePoint Affine::Apply(OutlinePoint p) const { return OutlinePoint{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

std::vector<OutlinePoint> Flatten(const OutlinePath& path, const Affine& map) {
    std::vector<OutlinePoint> out;
    OutlinePoint pen{double(path.x0), double(path.y0)};
    out.push_back(map.Apply(pen));
    for (const OutlinePath::Step& s : path.steps) {
        const OutlinePoint end{double(s.x), double(s.y)};
        if (s.curve) {
            const OutlinePoint c{double(s.cx), double(s.cy)};
            // t = 0 is the pen, which is already in the output, so i starts at 1; an oval yields 1
            // + 8 * 64 = 513 points.
            for (int i = 1; i <= kPiecesPerCurve; i++) {
                const double t = double(i) / kPiecesPerCurve, u = 1 - t;
                OutlinePoint q{u * u * pen.x + 2 * u * t * c.x + t * t * end.x,
                               u * u * pen.y + 2 * u * t * c.y + t * t * end.y};
                out.push_back(map.Apply(q));
            }
        } else {
            out.push_back(map.Apply(end));
        }
        pen = end;
    }
    return out;
}

int32_t WindingNumber(const std::vector<std::vector<OutlinePoint>>& polygons, OutlinePoint p) {
    int32_t winding = 0;
    for (const auto& poly : polygons) {
        for (size_t i = 0; i < poly.size(); i++) {
            const OutlinePoint a = poly[i], b = poly[(i + 1) % poly.size()];
            const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            // Counts the edges that cross the ray from p towards +x. The half-open test on y
            // counts a vertex shared by two edges once and skips horizontal edges. A box clockwise
            // on screen gives +1 inside.
            if (a.y <= p.y && b.y > p.y && side > 0) winding++;
            else if (b.y <= p.y && a.y > p.y && side < 0) winding--;
        }
    }
    return winding;
}

double DistanceToOutline(const std::vector<std::vector<OutlinePoint>>& polylines, OutlinePoint p, bool closed) {
    double best = std::numeric_limits<double>::infinity();
    for (const auto& line : polylines) {
        const size_t n = line.size();
        const size_t pieces = closed ? n : n - 1;
        // For an empty line n - 1 wraps round, so the n > 1 test is what stops the loop; lines
        // without a segment leave the distance infinite.
        for (size_t i = 0; i < pieces && n > 1; i++) best = std::min(best, SegmentDistance(p, line[i], line[(i + 1) % n]));
    }
    return best;
}

bool ReferenceShape::Contains(OutlinePoint p) const {
    if (!fills.empty()) {
        const int32_t w = WindingNumber(fills, p);
        if (rule == FillRule::kNonZero ? w != 0 : (w & 1) != 0) return true;
    }
    return !strokes.empty() && DistanceToOutline(strokes, p, closedStrokes) <= halfWidth;
}

bool ReferenceShape::NearBoundary(OutlinePoint p, double tolerance) const {
    if (!fills.empty() && DistanceToOutline(fills, p, true) < tolerance) return true;
    // With halfWidth 10 and tolerance 0.5, this holds for centreline distances between 9.5 and
    // 10.5.
    return !strokes.empty() && std::fabs(DistanceToOutline(strokes, p, closedStrokes) - halfWidth) < tolerance;
}
