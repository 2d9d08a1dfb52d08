#pragma once
// The shape driver's helpers shared by every content kind: the stroking that turns line
// styles into filled edges, clip paints, and rectangle edges.

#include <cstdint>

#include "foundation/Curve.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "render/EdgeBuilder.h"
#include "render/EdgeRecord.h"
#include "render/Stroker.h"

class RasterHost;
class RasterPaint;
class Rasterizer;
struct ShapeLineStyle;

// Turns the segments of one line style into filled outlines (winding rule) in an edge
// list through the stroker: the style's caps, joins, miter limit and pixel hinting.
// Subclasses may take the segments for themselves through the same calls.
class ShapeStroker {
public:
    // scale: raster units per stage pixel, for hinting and the thinnest line.
    ShapeStroker(RasterHost* host, EdgePool* pool, EdgeRecord** edgeList, int32_t scale = 1);
    virtual ~ShapeStroker() = default;

    virtual void Begin(const ShapeLineStyle& style);
    virtual void AddSegment(const Curve& segment);
    // Ends the pending outline (nothing when none was begun).
    virtual void Finish();
    bool Active() const { return active; }

protected:
    Stroker stroker;
    bool active = false;
};

// A clip paint (kind 5, depth key 0, not opaque) linked at the front of the list; its
// painters are chosen when the rasteriser has a target.
RasterPaint* PushRenderColor(Rasterizer* context, RasterPaint** list);

// A solid paint from an RGBA colour (red in the low byte) through the colour transform,
// premultiplied, with the depth key from the counter (which then advances), linked at
// the front of the list.
RasterPaint* AddSolidPaint(Rasterizer* context, RasterPaint** list, const struct ColorTransform& cx,
                           uint32_t* depthCounter, uint32_t rgba);

// Sets the fill builder's sides from fill styles 0 and 1: a single paint goes left
// (rule 1, or the winding rule); two paints use rule 0. Morphs drop a right paint that
// equals the left one.
void SetFillSides(EdgeBuilder* builder, RasterPaint* left, RasterPaint* right, bool winding, bool dropSame);

// One straight side of a rectangle: horizontal sides are dropped unless the host is in
// vector-output mode; the upper end first.
void AddRectEdge(Point from, Point to, RasterPaint* paint, uint8_t rule, RasterHost* host, EdgePool* pool,
                 EdgeRecord** edgeList);
// The four sides of a rectangle mapped by the matrix, as edges or, with a stroker, as a
// stroked outline.
void AddRectEdges(const Rect& rect, const Matrix& matrix, RasterPaint* paint, RasterHost* host, EdgePool* pool,
                  EdgeRecord** edgeList, ShapeStroker* stroker);
