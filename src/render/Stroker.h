#pragma once
// Turns lines into filled outlines: the two offset sides of every segment, joins
// between segments and caps at the ends, added as winding edges with the line's paint
// on the left. Lines three raster units wide or less take a cheaper thin path.

#include <cstdint>

#include "foundation/Curve.h"
#include "foundation/Point.h"
#include "render/EdgeBuilder.h"

class Stroker : public EdgeBuilder {
public:
    // Line flags: the 16-bit word of a line style.
    static constexpr uint16_t kPixelHinting = 0x1;
    static constexpr uint16_t kJoinMask = 0x30;
    static constexpr uint16_t kJoinBevel = 0x10;
    static constexpr uint16_t kJoinMiter = 0x20;
    static constexpr uint16_t kStartCapMask = 0xC0;
    static constexpr uint16_t kStartCapNone = 0x40;
    static constexpr uint16_t kStartCapSquare = 0x80;
    static constexpr uint16_t kEndCapMask = 0x300;
    static constexpr uint16_t kEndCapNone = 0x100;
    static constexpr uint16_t kEndCapSquare = 0x200;
    static constexpr uint16_t kNoClose = 0x400;

    static constexpr int32_t kNoPen = int32_t(0x80000000u);

    // scale: the stage rasteriser's scale factor (1 without a scene).
    Stroker(RasterHost* host, EdgePool* pool, EdgeRecord** edgeList, int32_t scale, uint16_t lineFlags,
            uint16_t miterLimit);

    void BeginLine(int32_t width, RasterPaint* paint);
    void AddSegment(const Curve& curve);
    void EndPath();

    void AddLine(Point from, Point to);
    void AddRoundArc(Point from, Point to, Point centre);
    void AddSquareCap(Point from, Point to);
    // side 0: left, 1: right (for the record only; the sides come in loop order).
    void AddMiter(const Curve& previousSide, const Curve& nextSide, Point joinPoint, int32_t side);
    void StrokeThick(const Curve& curve);
    void StrokeThinLine(const Curve& curve);
    void StrokeThinCurve(const Curve& curve);

    int32_t thick = 0;
    int32_t width = 0;
    int32_t segmentsStarted = 0;
    Point firstNormal, firstPoint, firstLeftPoint;
    Point lastNormal, lastPoint, lastRightPoint;
    Point pen{kNoPen, 0};
    uint16_t lineFlags;
    uint16_t miterLimit;
    // The current segment's left and right sides and the first segment's, for miters.
    Curve currentLeft, currentRight, firstLeft, firstRight;
    int32_t scale;

private:
    bool Hinted() const { return (lineFlags & kPixelHinting) != 0; }
    bool ThinPath() const { return !thick && (!Hinted() || scale == 1); }
    bool VectorMode() const;
    Curve Snapped(const Curve& curve) const;
    // Joins the previous segment's ends to this segment's starts at `at`.
    void Join(Point at, Point thisLeft, Point thisRight, const Curve& thisLeftSide, const Curve& thisRightSide);
    // Thin paths remember the first and last points of the centre line.
    void ThinEnds(Point start, Point end);
    void Cap(uint16_t capBits, uint16_t noneBits, uint16_t squareBits, Point from, Point to, Point centre);
    void AddDot();
    // Thin paths: the forward and backward copies' ends.
    void ThinSides(Point fwdStart, Point fwdEnd, Point backStart, Point backEnd);
    Point thinFirstForward, thinFirstBack, thinLastForward, thinLastBack;
    int32_t strokeDepth = 0;
};

// The curve moved so that its ends are `start` and `end`, its control point where the
// end tangents, kept parallel, meet.
Curve FitCurveToEndpoints(const Curve& curve, Point start, Point end);
