/*
 * Turns curves into edge records pushed onto the front of a list whose head the caller holds.
 * AddCurve points a curve downward, cuts it until y no longer turns back and the piece is small
 * enough, and hands it to Emit, which measures it for the paints, brings it into the coordinate
 * range and stores it. Both stages cut by recursion and share splitDepth, so their nesting is
 * limited together. Paints, tag, fill rule and mode are read as each piece is emitted, so they
 * must be set before AddCurve.
 */
#include "render/EdgeBuilder.h"

#include <algorithm>
#include <climits>

#include "foundation/FixedMath.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"

namespace {

constexpr int32_t kClampSlack = 2;  // a control point this far outside the anchors is clamped
// Each limit lies inside what Emit's bit test lets through: a shift of 14 passes -16384..16383, 64
// units wider than this pair, and 15 passes -32768..32767, 128 units wider than the vector pair.
constexpr int32_t kRangeLo = -16320, kRangeHi = 16319;
constexpr int32_t kVectorRangeLo = -32640, kVectorRangeHi = 32639;

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

void EdgeRecord::SetCurve(const Curve& c) {
    x1 = int16_t(c.ax), y1 = int16_t(c.ay);
    cx = int16_t(c.cx), cy = int16_t(c.cy);
    x2 = int16_t(c.bx), y2 = int16_t(c.by);
    isLine = c.isLine || c.Flatness() < 2;
}

void FreeEdgeList(EdgePool* pool, EdgeRecord* head) {
    while (head) {
        // The link is read first, because the record belongs to the pool once it is freed.
        EdgeRecord* next = head->next;
        pool->Free(head);
        head = next;
    }
}

EdgeBuilder::EdgeBuilder(RasterHost* h, EdgePool* p, EdgeRecord** list)
    : scriptVersion(h->ScriptVersion()), host(h), edgeList(list), pool(p) {}

void EdgeBuilder::AddHalves(const Curve& first, const Curve& second) {
    if (splitDepth + 1 > kMaxDepth) return;
    splitDepth++;
    AddCurve(first);
    AddCurve(second);
    splitDepth--;
}

void EdgeBuilder::AddCurve(const Curve& input) {
    // Vector output keeps the curve whole and in its own orientation, so the direction is 1 even
    // when y falls.
    if (host->VectorOutput()) {
        Emit(input, 1, 15, true);
        return;
    }
    Curve c = input;
    int8_t direction = 1;
    if (c.ay > c.by) {
        // Only the direction remembers this swap; the left and right paints are stored unswapped.
        std::swap(c.ax, c.bx);
        std::swap(c.ay, c.by);
        direction = -1;
    }
    if (!c.isLine) {
        int64_t outside = c.cy < c.ay ? int64_t(c.ay) - c.cy : c.cy > c.by ? int64_t(c.cy) - c.by : 0;
        // With anchors at y 10 and 50, a control y of 9 is moved to 10, which makes y monotonic
        // without cutting off a tiny piece.
        if (outside > 0 && outside <= kClampSlack) {
            c.cy = c.cy < c.ay ? c.ay : c.by;
        } else if (outside > kClampSlack) {
            // Split at the y extremum, computed on the curve as given (in 64 bits, brought
            // into 32 for the division: |num| < |den| here).
            int64_t num = int64_t(input.ay) - input.cy, den = int64_t(input.ay) - 2 * int64_t(input.cy) + input.by;
            while (den > INT32_MAX || den < INT32_MIN) num >>= 1, den >>= 1;
            // For y values 0, -10 and 20 this is 10 / 40, a quarter of the way along. Splitting
            // the input, not the swapped copy, lets each half find its own direction in AddCurve.
            int32_t t = FixedDiv(int32_t(num), int32_t(den));
            Curve first, second;
            input.SplitAt(t, &first, &second);
            AddHalves(first, second);
            return;
        }
        int64_t width = int64_t(c.bx) - c.ax;
        // Height cannot be negative after the swap, but width can, so it is tested both ways. An
        // evenly curved piece 1000 tall is halved twice, to 250.
        if (int64_t(c.by) - c.ay > kMaxPieceSize || (scriptVersion >= 8 && (width > kMaxPieceSize || width < -kMaxPieceSize))) {
            // Split in the input's orientation, so that each half keeps its direction.
            Curve given = c;
            if (direction < 0) c.Reverse(&given);
            Curve first, second;
            given.SplitInHalf(&first, &second);
            AddHalves(first, second);
            return;
        }
    }
    Emit(c, direction, 14, false);
}

void EdgeBuilder::Measure(const Curve& c) {
    uint32_t which = mode & (kMeasureFirst | kMeasureSecond);
    if (!which) return;
    Curve m = c;
    // The points are transformed before the bounds are taken, which fits the turned curve more
    // closely than turning a finished rectangle would.
    if (transformBounds) {
        Point p;
        boundsMatrix.TransformPoint(c.A(), &p);
        m.ax = p.x, m.ay = p.y;
        boundsMatrix.TransformPoint(c.Control(), &p);
        m.cx = p.x, m.cy = p.y;
        boundsMatrix.TransformPoint(c.B(), &p);
        m.bx = p.x, m.by = p.y;
    }
    Rect r;
    m.GetBounds(&r);
    for (RasterPaint* paint : {leftPaint, rightPaint}) {
        if (!paint || (paint->kind != RasterPaint::kBitmap && paint->kind != RasterPaint::kGradient)) continue;
        Rect* b = paint->EnsureBounds();
        if (!b) continue;
        if (mode & kMeasureFirst) Rect::Union(b[0], r, &b[0]);
        if (mode & kMeasureSecond) Rect::Union(b[1], r, &b[1]);
    }
}

void EdgeBuilder::Emit(Curve c, int8_t direction, int32_t rangeShift, bool vectorOutput) {
    // A level piece is dropped before Measure, so it does not widen the paints' bounds either.
    if (c.ay == c.by) return;
    Measure(c);
    if (mode & kMeasureOnly) return;

    // The range test runs on the 32-bit values, before anything is stored in 16 bits.
    uint32_t bits = 0;
    // The exclusive or maps a negative v to -v - 1, so one shift tests both signs: -16384 becomes
    // 16383 and passes at shift 14, while 16384 does not.
    for (int32_t v : {c.ax, c.ay, c.cx, c.cy, c.bx, c.by}) bits |= uint32_t(v ^ (v >> 31));
    if (bits >> rangeShift) {
        int32_t lo = vectorOutput ? kVectorRangeLo : kRangeLo;
        int32_t hi = vectorOutput ? kVectorRangeHi : kRangeHi;
        Rect r;
        c.GetControlBounds(&r);
        if (r.ymax < lo || r.ymin > hi) return;
        if (r.xmax < lo || r.xmin > hi) {
            // Wholly beside the range: a vertical line on its border keeps the winding
            // of everything to its right.
            int32_t x = r.xmax < lo ? lo : hi;
            // A curve from (-20000, -17000) to (-18000, 100) becomes a line at x -16320 from y
            // -16320 to 100, with its control y at -8110.
            int32_t top = std::max(std::min(c.ay, c.by), lo), bottom = std::min(std::max(c.ay, c.by), hi);
            if (top >= bottom) return;
            bool down = c.ay < c.by;
            c.ax = c.bx = c.cx = x;
            c.ay = down ? top : bottom;
            c.by = down ? bottom : top;
            c.cy = (c.ay + c.by) / 2;
            c.isLine = 1;
        } else {
            // A piece that fails the bit test yet still touches the range spans at least 65 units
            // on some axis, so halving soon settles it.
            Curve first, second;
            c.SplitInHalf(&first, &second);
            if (splitDepth >= kMaxDepth) return;
            splitDepth++;
            Emit(first, direction, rangeShift, vectorOutput);
            Emit(second, direction, rangeShift, vectorOutput);
            splitDepth--;
            return;
        }
    }

    EdgeRecord* e = pool->Allocate();
    if (!e) return;
    e->x1 = int16_t(c.ax), e->y1 = int16_t(c.ay);
    e->cx = int16_t(c.cx), e->cy = int16_t(c.cy);
    e->x2 = int16_t(c.bx), e->y2 = int16_t(c.by);
    if (c.isLine) {
        e->isLine = 1;
    } else {
        // Estimates the control point's distance from the chord's middle as the larger offset plus
        // about half the smaller: offsets 1 and 0 make a line, 1 and 1 do not.
        int32_t dx = Abs(((c.ax + c.bx) >> 1) - c.cx), dy = Abs(((c.ay + c.by) >> 1) - c.cy);
        e->isLine = dx + dy - std::min(dx, dy) / 2 <= 1;
    }
    e->direction = direction;
    e->tag = tag;
    e->fillRule = fillRule;
    e->paintA = leftPaint;
    e->paintB = rightPaint;
    e->next = *edgeList;
    *edgeList = e;
}
