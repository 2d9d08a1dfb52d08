/*
 * Builds the outline of a stroked path as edges to be filled by the winding rule. BeginLine fixes
 * paint and width, AddSegment takes the segments in path order, and EndPath closes or caps the
 * outline and resets the path state, so another path can follow with the same line. Each segment
 * adds one side running forward and one running backward and is tied to the segment before it; the
 * first segment's ends are kept until EndPath needs them. Thin lines shift copies along one axis
 * instead of computing normals, and vector output passes the centre line through unchanged.
 */
#include "render/Stroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/FixedMath.h"
#include "render/RasterHost.h"

namespace {

// Limits the halving of one sharp curve to 2^5 = 32 pieces.
constexpr int32_t kMaxSplits = 5;
constexpr int32_t kDegree = 0x10000;  // 16.16 degrees

Point Add(Point a, Point b) { return Point{a.x + b.x, a.y + b.y}; }
Point Sub(Point a, Point b) { return Point{a.x - b.x, a.y - b.y}; }
bool Same(Point a, Point b) { return a.x == b.x && a.y == b.y; }
// The sum is formed in 64 bits so that it cannot overflow, and the shift rounds down: 3 and 4 give
// 3, -3 and -4 give -4.
Point Mid(Point a, Point b) { return Point{int32_t((int64_t(a.x) + b.x) >> 1), int32_t((int64_t(a.y) + b.y) >> 1)}; }
Point Rounded(double x, double y) { return Point{int32_t(std::lround(x)), int32_t(std::lround(y))}; }

// The point at t of the curve, t a fraction.
void CurvePoint(const Curve& c, double t, double* x, double* y) {
    double s = 1 - t;
    *x = s * s * c.ax + 2 * s * t * c.cx + t * t * c.bx;
    *y = s * s * c.ay + 2 * s * t * c.cy + t * t * c.by;
}

Curve LineCurve(Point a, Point b) { return Curve::FromLine(a, b); }

}  // namespace

// Solves p0 + t * d1 = p2 + s * d2 for t with cross products. For the curve (0,0), (10,0), (10,10)
// moved to the ends (0,-2) and (12,10), cross is 100 and t is 120 / 100 = 1.2, which puts the
// control point at (12,-2).
Curve FitCurveToEndpoints(const Curve& c, Point p0, Point p2) {
    if (c.isLine) return Curve::FromLine(p0, p2);
    double d1x = double(c.cx) - c.ax, d1y = double(c.cy) - c.ay;
    double d2x = double(c.bx) - c.cx, d2y = double(c.by) - c.cy;
    double cross = d1x * d2y - d1y * d2x;
    Curve out = c;
    out.ax = p0.x, out.ay = p0.y, out.bx = p2.x, out.by = p2.y;
    if (std::fabs(cross) < 1e-9) {
        // Tangents parallel: move the control point with the ends.
        out.cx = int32_t(std::lround(c.cx + ((p0.x - c.ax) + (p2.x - c.bx)) / 2.0));
        out.cy = int32_t(std::lround(c.cy + ((p0.y - c.ay) + (p2.y - c.by)) / 2.0));
        return out;
    }
    double wx = double(p2.x) - p0.x, wy = double(p2.y) - p0.y;
    double t = (wx * d2y - wy * d2x) / cross;
    out.cx = int32_t(std::lround(p0.x + t * d1x));
    out.cy = int32_t(std::lround(p0.y + t * d1y));
    return out;
}

Stroker::Stroker(RasterHost* h, EdgePool* p, EdgeRecord** list, int32_t s, uint16_t flags, uint16_t limit)
    : EdgeBuilder(h, p, list), lineFlags(flags), miterLimit(limit), scale(s > 0 ? s : 1) {
    fillRule = EdgeRecord::kRuleWinding;
}

// Any line flag, even a join or cap style, turns this mode off, and the line is then outlined
// here.
bool Stroker::VectorMode() const { return host->VectorOutput() && lineFlags == 0; }

void Stroker::BeginLine(int32_t w, RasterPaint* paint) {
    leftPaint = paint;
    rightPaint = nullptr;
    fillRule = EdgeRecord::kRuleWinding;
    // A line is never thinner than one pixel, which is `scale` raster units.
    width = std::max(scale, w);
    if (VectorMode()) {
        tag = uint16_t(width);
        return;
    }
    segmentsStarted = 0;
    pen = Point{kNoPen, 0};
    // Decided before hinting rounds the width. At scale 4 the width is at least 4, so the thin
    // path is never taken there.
    thick = width > 3;
    if (Hinted()) {
        int32_t original = width;
        // Hinting rounds the width down to whole pixels: 7 becomes 4 at scale 4.
        if (scale == 4 && (width & 3)) width &= ~3;
        else if (scale == 2) width &= ~1;
        if (width == 0) width = std::max(scale, original);
    }
}

// Moves coordinates so that the line's sides fall on pixel boundaries: an even width in pixels
// centres on a boundary, an odd one on the middle of a pixel. At scale 4, a hinted coordinate of 9
// becomes 8 for width 8 and 10 for width 4. Without hinting, only horizontal and vertical lines
// longer than three pixels move, only across their direction, and only at widths of exactly one,
// two or three pixels.
Curve Stroker::Snapped(const Curve& input) const {
    Curve c = input;
    int32_t* coords[6] = {&c.ax, &c.ay, &c.cx, &c.cy, &c.bx, &c.by};
    if (Hinted()) {
        int32_t unit = scale == 4 ? 4 : scale == 2 ? 2 : 1;
        if (unit == 1) return c;
        bool even = ((width / unit) & 1) == 0;
        for (int32_t* v : coords) {
            if (unit == 4) *v = even ? (*v + 2) & ~3 : (*v & ~3) + 2;
            else *v = even ? (*v + 1) & ~1 : *v | 1;
        }
    } else if (c.isLine && (scale == 4 || scale == 2)) {
        int32_t threshold = scale == 4 ? 12 : 6;
        auto snap = [&](int32_t v) {
            if (scale == 4) {
                if (width == 4 || width == 12) return (v & ~3) + 2;
                if (width == 8) return (v + 2) & ~3;
            } else {
                if (width == 2 || width == 6) return v | 1;
                if (width == 4) return (v + 1) & ~1;
            }
            return v;
        };
        if (c.ax == c.bx && std::abs(c.by - c.ay) > threshold) c.ax = c.bx = snap(c.ax);
        else if (c.ay == c.by && std::abs(c.bx - c.ax) > threshold) c.ay = c.by = snap(c.ay);
    }
    // The ends may have moved, so the control point of a line is put back at its middle.
    if (c.isLine) {
        c.cx = int32_t((int64_t(c.ax) + c.bx) / 2);
        c.cy = int32_t((int64_t(c.ay) + c.by) / 2);
    }
    return c;
}

void Stroker::AddSegment(const Curve& curve) {
    if (VectorMode()) {
        AddCurve(curve);
        return;
    }
    // The control point is compared too: a curve that returns to its start but bulges in between
    // is still stroked.
    bool degenerate = curve.ax == curve.bx && curve.ay == curve.by && curve.ax == curve.cx && curve.ay == curve.cy;
    if (!degenerate) {
        if (ThinPath()) {
            if (curve.isLine) StrokeThinLine(curve);
            else StrokeThinCurve(curve);
        } else {
            StrokeThick(Snapped(curve));
        }
    }
    // A segment that adds nothing still moves the pen: a path of such segments is a dot.
    pen = curve.B();
}

void Stroker::AddLine(Point from, Point to) {
    // Joins and connectors often pass equal points when neighbouring sides already meet; such an
    // edge would add nothing.
    if (Same(from, to)) return;
    AddCurve(LineCurve(from, to));
}

// Runs from `from` to `to` by decreasing angle, as quadratic curves of about 45 degrees each. A
// sweep over 180 degrees, as on the inner side of a bend, becomes a straight line, because the arc
// would go round the wrong way.
void Stroker::AddRoundArc(Point from, Point to, Point centre) {
    if (ApproxDistance(from, to) < 5) {
        AddLine(from, to);
        return;
    }
    int64_t af = PointAngle(from, &centre), at = PointAngle(to, &centre);
    while (af < at) af += 360LL * kDegree;
    int64_t sweep = af - at;
    if (sweep <= kDegree || sweep > 180LL * kDegree) {
        AddLine(from, to);
        return;
    }
    // 180 degrees give (180 + 44) / 45 = 4 pieces.
    int64_t n = std::max<int64_t>(1, (sweep + 44LL * kDegree) / (45LL * kDegree));
    double step = double(sweep) / double(n);
    const double kRadiansPerUnit = 3.14159265358979323846 / (180.0 * kDegree);
    // Control points lie outside the circle by this factor, so that the middle of two neighbouring
    // ones falls back on the circle and the pieces meet there smoothly. For 45-degree pieces and a
    // half width of 10 the radius is about 10.8.
    double radius = (width / 2) / std::cos(step / 2 * kRadiansPerUnit);
    auto control = [&](int64_t k) {
        double angle = (double(af) - step / 2 - double(k) * step) * kRadiansPerUnit;
        return Rounded(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
    };
    Point previous = from;
    Point c = control(0);
    for (int64_t k = 0; k < n; k++) {
        Point next = k + 1 < n ? control(k + 1) : Point{};
        // The last piece ends on `to` itself, not on a computed point, so rounding leaves no gap
        // in the outline.
        Point end = k + 1 < n ? Mid(c, next) : to;
        AddCurve(Curve(previous, c, end));
        previous = end;
        c = next;
    }
}

void Stroker::AddSquareCap(Point from, Point to) {
    // A quarter turn of half the distance from `from` to `to`, pointing out of the line. From
    // (100,5) to (100,-5), d is (-5,0) and the outer corners are (105,5) and (105,-5).
    Point d{(to.y - from.y) / 2, (to.x - from.x) / 2};
    Point from2{from.x - d.x, from.y + d.y}, to2{to.x - d.x, to.y + d.y};
    AddLine(from, from2);
    AddLine(from2, to2);
    AddLine(to2, to);
}

// Extends both sides along their end directions until they meet. With end (0,0), direction (10,0),
// start (5,5) and direction (0,10), t1 is 0.5 and t2 is -0.5, and the tip is (5,0). Beyond the
// miter limit the tip is cut off flat.
void Stroker::AddMiter(const Curve& previousSide, const Curve& nextSide, Point joinPoint, int32_t) {
    Point end = previousSide.B(), start = nextSide.A();
    double d1x, d1y, d2x, d2y;
    if (previousSide.isLine) {
        d1x = double(previousSide.bx) - previousSide.ax, d1y = double(previousSide.by) - previousSide.ay;
    } else {
        double x, y;
        // A curve's direction at its end is taken from the chord over its last sixteenth, which is
        // not zero merely because the control point sits on the end.
        CurvePoint(previousSide, 15.0 / 16, &x, &y);
        d1x = end.x - x, d1y = end.y - y;
    }
    if (nextSide.isLine) {
        d2x = double(nextSide.bx) - nextSide.ax, d2y = double(nextSide.by) - nextSide.ay;
    } else {
        double x, y;
        CurvePoint(nextSide, 1.0 / 16, &x, &y);
        d2x = x - start.x, d2y = y - start.y;
    }
    float cross = float(d1x * d2y - d1y * d2x);
    float wx = float(start.x - end.x), wy = float(start.y - end.y);
    if (cross == 0.0f) {
        AddLine(end, start);
        return;
    }
    float t1 = float(wx * d2y - wy * d2x) / cross;
    float t2 = float(wx * d1y - wy * d1x) / cross;
    // The tip must lie ahead of the first side and behind the second. On the inner side of a bend
    // it does not, and a straight line closes the gap.
    if (!(t1 > 0 && t2 < 0)) {
        AddLine(end, start);
        return;
    }
    float mx = float(end.x + t1 * d1x), my = float(end.y + t1 * d1y);
    float jx = mx - float(joinPoint.x), jy = my - float(joinPoint.y);
    float distance = std::sqrt(jx * jx + jy * jy);
    float length = 2 * distance;
    // The limit is a fixed-point factor with 8 fraction bits: 768 means 3, so a width of 20 allows
    // a miter length of 60, and the cut then lies 30 from the join point.
    float limit = float(miterLimit) * float(width) / 256.0f;
    if (length <= limit || distance == 0) {
        Point m = Rounded(mx, my);
        AddLine(end, m);
        AddLine(m, start);
        return;
    }
    // Cut the miter where it is limit / 2 from the join point.
    float ux = jx / distance, uy = jy / distance;
    float cx = float(joinPoint.x) + ux * limit / 2, cy = float(joinPoint.y) + uy * limit / 2;
    // Finds where the side through p crosses the cutting line, which is perpendicular to the
    // direction from join point to tip. A side parallel to the cutting line keeps its point.
    auto cut = [&](Point p, double dx, double dy) {
        float along = float(dx * ux + dy * uy);
        float t = along == 0 ? 0 : -((float(p.x) - cx) * ux + (float(p.y) - cy) * uy) / along;
        return Rounded(p.x + t * dx, p.y + t * dy);
    };
    Point cut1 = cut(end, d1x, d1y), cut2 = cut(start, d2x, d2y);
    AddLine(end, cut1);
    AddLine(cut1, cut2);
    AddLine(cut2, start);
}

// Left sides run backward, so the left connection goes from this segment to the previous one and
// the right connection the other way. Bevels and miters need both segments to share the point
// exactly; when snapping has moved one of them, the arc branch bridges the gap.
void Stroker::Join(Point at, Point thisLeft, Point thisRight, const Curve& thisLeftSide, const Curve& thisRightSide) {
    Point prevLeft = Add(lastPoint, lastNormal);
    uint16_t join = lineFlags & kJoinMask;
    bool same = Same(at, lastPoint);
    if (same && join == kJoinBevel) {
        AddLine(thisLeft, prevLeft);
        AddLine(lastRightPoint, thisRight);
    } else if (same && join == kJoinMiter) {
        AddMiter(thisLeftSide, currentLeft, at, 0);
        AddMiter(currentRight, thisRightSide, at, 1);
    } else {
        AddRoundArc(thisLeft, prevLeft, at);
        AddRoundArc(lastRightPoint, thisRight, at);
    }
}

void Stroker::StrokeThick(const Curve& curve) {
    // Offsetting a tight bend with one curve would be inaccurate, so it is halved first; the
    // halves are then joined like separate segments.
    if (!curve.isLine && curve.IsSharp() && strokeDepth < kMaxSplits) {
        Curve first, second;
        curve.SplitInHalf(&first, &second);
        strokeDepth++;
        StrokeThick(first);
        StrokeThick(second);
        strokeDepth--;
        return;
    }
    Point a = curve.A(), c = curve.Control(), b = curve.B();
    Point d1 = Same(c, a) ? Sub(b, a) : Sub(c, a);
    // The normal is the direction turned a quarter and scaled to half the width. A line from (0,0)
    // to (100,0) of width 20 has u = (0,-10); its left side runs from (100,-10) to (0,-10) and its
    // right side from (0,10) to (100,10).
    Point u{d1.y, -d1.x};
    u.ScaleToLength(width / 2);
    Point v = u;
    if (!curve.isLine) {
        // When the control point sits on an end, the tangent there has no length and the chord
        // gives the direction.
        Point d2 = Same(c, b) ? Sub(b, a) : Sub(b, c);
        v = Point{d2.y, -d2.x};
        v.ScaleToLength(width / 2);
    }
    Curve left, right;
    if (curve.isLine) {
        left = LineCurve(Add(b, v), Add(a, u));
        right = LineCurve(Sub(a, u), Sub(b, v));
    } else {
        FitCurveToEndpoints(curve, Add(a, u), Add(b, v)).Reverse(&left);
        right = FitCurveToEndpoints(curve, Sub(a, u), Sub(b, v));
    }
    AddCurve(left);
    AddCurve(right);
    if (!segmentsStarted) {
        firstNormal = u;
        firstPoint = a;
        firstLeftPoint = Add(a, u);
        firstLeft = left;
        firstRight = right;
        segmentsStarted = 1;
    } else {
        Join(a, Add(a, u), Sub(a, u), left, right);
    }
    // Updated only after Join, which still needs the previous segment's sides, normal and points.
    currentLeft = left;
    currentRight = right;
    lastNormal = v;
    lastPoint = b;
    lastRightPoint = Sub(b, v);
}

void Stroker::ThinSides(Point fwdStart, Point fwdEnd, Point backStart, Point backEnd) {
    AddLine(fwdStart, fwdEnd);
    AddLine(backEnd, backStart);
    if (!segmentsStarted) {
        thinFirstForward = fwdStart;
        thinFirstBack = backStart;
        segmentsStarted = 1;
    } else {
        // Neighbouring segments may be shifted along different axes, so their copies need not
        // meet; these two edges close the gap.
        AddLine(thinLastForward, fwdStart);
        AddLine(backStart, thinLastBack);
    }
    thinLastForward = fwdEnd;
    thinLastBack = backEnd;
}

void Stroker::ThinEnds(Point start, Point end) {
    // Relies on being called before segmentsStarted is set for the first segment; later the
    // starting point would no longer be recorded.
    if (segmentsStarted == 0) firstPoint = start;
    lastPoint = end;
}

namespace {

// Offsets of the two copies of a thin segment across its dominant axis, and which
// copy runs forward (the one on the right of the direction of travel).
void ThinOffsets(int32_t width, int32_t dx, int32_t dy, bool* inY, int32_t* lo, int32_t* hi, bool* hiForward) {
    *inY = std::abs(dx) >= std::abs(dy);
    // The distance from lo to hi equals the width. Width 3 cannot be centred on whole units, so
    // its extra unit changes side with the direction: -1 to 2 when moving up the axis, -2 to 1
    // when moving down.
    int32_t sign = *inY ? dx : dy;
    if (width <= 1) *lo = 0, *hi = 1;
    else if (width == 2) *lo = -1, *hi = 1;
    else if (sign >= 0) *lo = -1, *hi = 2;
    else *lo = -2, *hi = 1;
    *hiForward = *inY ? dx > 0 : dy < 0;
}

Point Offset(Point p, bool inY, int32_t d) { return inY ? Point{p.x, p.y + d} : Point{p.x + d, p.y}; }

}  // namespace

void Stroker::StrokeThinLine(const Curve& curve) {
    Point a = curve.A(), b = curve.B();
    bool inY, hiForward;
    int32_t lo, hi;
    // A line of width 1 from (0,0) to (10,3) is shifted in y: the forward copy runs from (0,1) to
    // (10,4), the backward one from (10,3) to (0,0).
    ThinOffsets(width, b.x - a.x, b.y - a.y, &inY, &lo, &hi, &hiForward);
    int32_t f = hiForward ? hi : lo, k = hiForward ? lo : hi;
    ThinEnds(a, b);
    ThinSides(Offset(a, inY, f), Offset(b, inY, f), Offset(a, inY, k), Offset(b, inY, k));
}

void Stroker::StrokeThinCurve(const Curve& curve) {
    if (curve.Flatness() >= 3 && strokeDepth < 8) {
        int32_t ax = curve.cx - curve.ax, ay = curve.cy - curve.ay, bx = curve.bx - curve.cx, by = curve.by - curve.cy;
        bool sameAxis = (std::abs(ax) >= std::abs(ay)) == (std::abs(bx) >= std::abs(by));
        // A shift along one axis gives no thickness where the curve runs along that same axis, so
        // a curve that changes its main axis or turns back is halved until its pieces are plain or
        // nearly flat.
        bool turns = (int64_t(ax) * bx < 0) || (int64_t(ay) * by < 0);
        if (!sameAxis || turns) {
            Curve first, second;
            curve.SplitInHalf(&first, &second);
            strokeDepth++;
            StrokeThinCurve(first);
            StrokeThinCurve(second);
            strokeDepth--;
            return;
        }
    }
    bool inY, hiForward;
    int32_t lo, hi;
    ThinOffsets(width, curve.bx - curve.ax, curve.by - curve.ay, &inY, &lo, &hi, &hiForward);
    int32_t f = hiForward ? hi : lo, k = hiForward ? lo : hi;
    auto shifted = [&](int32_t d) {
        return Curve(Offset(curve.A(), inY, d), Offset(curve.Control(), inY, d), Offset(curve.B(), inY, d));
    };
    Curve forward = shifted(f), back = shifted(k), backReversed;
    ThinEnds(curve.A(), curve.B());
    back.Reverse(&backReversed);
    AddCurve(forward);
    AddCurve(backReversed);
    if (!segmentsStarted) {
        thinFirstForward = forward.A();
        thinFirstBack = back.A();
        segmentsStarted = 1;
    } else {
        AddLine(thinLastForward, forward.A());
        AddLine(back.A(), thinLastBack);
    }
    thinLastForward = forward.B();
    thinLastBack = back.B();
}

// Takes the cap bits in the end cap's position; any value other than none and square gives a round
// cap.
void Stroker::Cap(uint16_t capBits, uint16_t noneBits, uint16_t squareBits, Point from, Point to, Point centre) {
    if (capBits == noneBits) AddLine(from, to);
    else if (capBits == squareBits) AddSquareCap(from, to);
    else AddRoundArc(from, to, centre);
}

void Stroker::AddDot() {
    int32_t half = width / 2;
    uint16_t startCap = lineFlags & kStartCapMask, endCap = lineFlags & kEndCapMask;
    // A thin dot is a plain square as wide as the line, governed by the end cap alone. Width 3
    // reaches from one unit before the pen to two after it.
    if (!thick && !Hinted()) {
        if (endCap == kEndCapNone) return;
        int32_t x0 = pen.x - half, y0 = pen.y - half, x1 = x0 + width, y1 = y0 + width;
        AddLine(Point{x0, y0}, Point{x0, y1});
        AddLine(Point{x0, y1}, Point{x1, y1});
        AddLine(Point{x1, y1}, Point{x1, y0});
        AddLine(Point{x1, y0}, Point{x0, y0});
        return;
    }
    Curve snapped = Snapped(Curve::FromLine(Point{pen.x, pen.y - half}, Point{pen.x, pen.y + half}));
    Point top = snapped.A(), bottom = snapped.B(), centre = Mid(top, bottom);
    bool startNone = startCap == kStartCapNone, endNone = endCap == kEndCapNone;
    if (startNone && endNone) return;
    // Left half, then right half; a "none" half closes the outline with a straight line.
    if (startNone) AddLine(top, bottom);
    else if (startCap == kStartCapSquare) {
        AddLine(top, Point{top.x - half, top.y});
        AddLine(Point{top.x - half, top.y}, Point{bottom.x - half, bottom.y});
        AddLine(Point{bottom.x - half, bottom.y}, bottom);
    } else {
        AddRoundArc(top, bottom, centre);
    }
    if (endNone) AddLine(bottom, top);
    else if (endCap == kEndCapSquare) {
        AddLine(bottom, Point{bottom.x + half, bottom.y});
        AddLine(Point{bottom.x + half, bottom.y}, Point{top.x + half, top.y});
        AddLine(Point{top.x + half, top.y}, top);
    } else {
        AddRoundArc(bottom, top, centre);
    }
}

void Stroker::EndPath() {
    if (VectorMode()) return;
    if (!segmentsStarted) {
        // The pen tells a path of zero-length segments, which becomes a dot, from one without
        // segments, which draws nothing.
        if (pen.x != kNoPen) AddDot();
        pen = Point{kNoPen, 0};
        return;
    }
    bool thin = ThinPath();
    // Ends that meet are joined unless the flag forbids it; such a path gets caps even though it
    // returns to its start.
    bool closes = !(lineFlags & kNoClose) && Same(lastPoint, firstPoint);
    if (thin) {
        if (closes) {
            AddLine(thinLastForward, thinFirstForward);
            AddLine(thinFirstBack, thinLastBack);
        } else {
            // Thin open ends are closed straight across, whatever the cap style.
            AddLine(thinLastForward, thinLastBack);
            AddLine(thinFirstBack, thinFirstForward);
        }
    } else if (closes) {
        Join(firstPoint, firstLeftPoint, Sub(firstPoint, firstNormal), firstLeft, firstRight);
    } else {
        Cap(lineFlags & kEndCapMask, kEndCapNone, kEndCapSquare, lastRightPoint, Add(lastPoint, lastNormal), lastPoint);
        // The start cap bits are shifted up by two to line up with the end cap's: 0x40 becomes
        // 0x100 and 0x80 becomes 0x200. The points go from left to right, opposite to the end cap,
        // so that the outline keeps one direction.
        Cap(uint16_t((lineFlags & kStartCapMask) << 2), kEndCapNone, kEndCapSquare, firstLeftPoint,
            Sub(firstPoint, firstNormal), firstPoint);
    }
    segmentsStarted = 0;
    pen = Point{kNoPen, 0};
}
