/*
 * Drives one shape from its record stream to rasteriser edges, and holds the paint and rectangle
 * helpers around that. The driver reads the styles first, then pulls records one by one: a style
 * change resets the fill sides and restarts the stroke, and an edge goes to the fill builder and
 * the stroker, whichever are active. Both write into the target's single edge list. Paints gather
 * in the parser's own list and move to the target only after the last record, so a build that
 * fails early leaves them with the parser, whose destructor frees them.
 */
#include "movie/ShapeEdges.h"

#include <new>

#include "foundation/ColorTransform.h"
#include "movie/ShapeParser.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

// ---- Lines ------------------------------------------------------------------------------

ShapeStroker::ShapeStroker(RasterHost* host, EdgePool* pool, EdgeRecord** edgeList, int32_t scale)
    : stroker(host, pool, edgeList, scale, 0, ShapeLineStyle::kDefaultMiter) {}

// A pending outline is ended first, so two styles never share a path. With no paint or a zero
// width the stroker stays inactive, and AddSegment then drops what it is given.
void ShapeStroker::Begin(const ShapeLineStyle& style) {
    Finish();
    if (!style.paint || style.width == 0) return;
    stroker.lineFlags = style.flags;
    stroker.miterLimit = style.miterLimit;
    stroker.BeginLine(style.width, style.paint);
    active = true;
}

void ShapeStroker::Finish() {
    if (active) stroker.EndPath();
    active = false;
}

void ShapeStroker::AddSegment(const Curve& s) {
    if (active) stroker.AddSegment(s);
}

// ---- Paints and rectangles ---------------------------------------------------------------

RasterPaint* PushRenderColor(Rasterizer* context, RasterPaint** list) {
    // When memory runs out the list is left as it was, and the caller gets null.
    RasterPaint* p = new (std::nothrow) RasterPaint(context);
    if (!p) return nullptr;
    p->SetKind(RasterPaint::kClip);
    p->depthKey = 0;
    p->blend = RasterPaint::kTranslucent;
    p->nextPaint = *list;
    *list = p;
    if (context && context->Target()) p->ChoosePainters();
    return p;
}

RasterPaint* AddSolidPaint(Rasterizer* context, RasterPaint** list, const ColorTransform& cx, uint32_t* depthCounter,
                           uint32_t rgba) {
    RasterPaint* p = new (std::nothrow) RasterPaint(context);
    if (!p) return nullptr;
    // A transform with no flags set is skipped and the colour used as it is.
    uint32_t c = cx.flags ? cx.ApplyToArgb(rgba) : rgba;
    uint32_t a = c >> 24, r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    // Colour is scaled by alpha after the transform, which may have changed alpha. With a = 128 a
    // red of 200 becomes 200 * 129 >> 8 = 100; at 255 the formula would change nothing.
    if (a < 255) {
        r = r * (a + 1) >> 8;
        g = g * (a + 1) >> 8;
        b = b * (a + 1) >> 8;
    }
    p->colour.Set(b, g, r, a);
    p->blend = a < 255 ? RasterPaint::kTranslucent : RasterPaint::kOpaque;
    // Only the stored key is cut to 16 bits, so it returns to 0 after 65535 while the counter runs
    // on. A failed allocation uses up no key.
    p->depthKey = (*depthCounter)++ & 0xFFFF;
    p->nextPaint = *list;
    *list = p;
    if (context && context->Target()) p->ChoosePainters();
    return p;
}

void AddRectEdge(Point from, Point to, RasterPaint* paint, uint8_t rule, RasterHost* host, EdgePool* pool,
                 EdgeRecord** edgeList) {
    bool vectorOutput = host && host->VectorOutput();
    if (from.y == to.y && !vectorOutput) return;
    int8_t direction = 1;
    // The ends are swapped to run downwards, and direction keeps the original sense for the
    // winding rule: (0,20) to (0,0) is stored as (0,0) to (0,20) with direction -1.
    if (to.y < from.y) {
        Point t = from;
        from = to;
        to = t;
        direction = -1;
    }
    EdgeRecord* e = pool->Allocate();
    if (!e) return;
    *e = EdgeRecord();
    e->SetCurve(Curve::FromLine(from, to));
    e->isLine = 1;
    e->fillRule = rule;
    e->direction = direction;
    e->paintA = paint;
    e->paintB = nullptr;
    e->next = *edgeList;
    *edgeList = e;
}

void AddRectEdges(const Rect& rect, const Matrix& matrix, RasterPaint* paint, RasterHost* host, EdgePool* pool,
                  EdgeRecord** edgeList, ShapeStroker* stroker) {
    Point corner[4];
    for (int i = 0; i < 4; i++) {
        Point p;
        rect.GetAnchorPoint(i, &p);
        matrix.TransformPoint(p, &corner[i]);
    }
    bool newOrder = host && host->VectorOutput() && host->ScriptVersion() >= 9;
    // Each row starts at the corner where the row before ended, so a stroker sees one connected
    // outline. The walks are 2-3-0-1-2 and 0-3-2-1-0, which turn opposite ways.
    static const int kNewOrder[4][2] = {{2, 3}, {3, 0}, {0, 1}, {1, 2}};
    static const int kOldOrder[4][2] = {{0, 3}, {3, 2}, {2, 1}, {1, 0}};
    const int(*order)[2] = newOrder ? kNewOrder : kOldOrder;
    if (stroker) {
        ShapeLineStyle style;
        style.paint = paint;
        style.width = 1;
        stroker->Begin(style);
        for (int i = 0; i < 4; i++) stroker->AddSegment(Curve::FromLine(corner[order[i][0]], corner[order[i][1]]));
        stroker->Finish();
        return;
    }
    uint8_t rule = newOrder ? EdgeRecord::kRuleOnePaint : EdgeRecord::kRuleWinding;
    for (int i = 0; i < 4; i++) AddRectEdge(corner[order[i][0]], corner[order[i][1]], paint, rule, host, pool, edgeList);
}

// ---- The shape driver --------------------------------------------------------------------

void ShapeParser::MakeClipFills(bool replace) {
    // Without replace the fills keep their own paints and just the lines are silenced. The paints
    // taken out of the tables stay linked in the parser's list, so nothing is lost by overwriting
    // the pointers.
    if (replace) {
        RasterPaint* clip = PushRenderColor(rasterizer, &paints);
        if (clip) {
            for (uint32_t i = 1; i <= fillCount; i++) fills[i] = clip;
        }
    }
    for (uint32_t i = 1; i <= lineCount; i++) lines[i].paint = nullptr;
}

// Left and right paints of the fill builder from the two current fill styles.
void SetFillSides(EdgeBuilder* b, RasterPaint* left, RasterPaint* right, bool winding, bool dropSame) {
    if (dropSame && left == right) right = nullptr;
    // A lone paint has to end up on the left, because the driver tests leftPaint alone to tell
    // whether edges are filled.
    if (!left && right) {
        left = right;
        right = nullptr;
    }
    b->leftPaint = left;
    b->rightPaint = right;
    b->fillRule = right ? EdgeRecord::kRuleTwoPaints : winding ? EdgeRecord::kRuleWinding : EdgeRecord::kRuleOnePaint;
}

// The edges built point at the paints: the target keeps them all.
void ShapeParser::HandPaintsOn() {
    if (!paints) return;
    RasterPaint* tail = paints;
    while (tail->nextPaint) tail = tail->nextPaint;
    // The parser's list goes in front of the target's, then the parser lets go of it; otherwise
    // its destructor would free paints that the edges still use.
    tail->nextPaint = target->paints;
    target->paints = paints;
    paints = nullptr;
}

// A corrupt record ends the loop like a normal end, so the edges built up to there are kept and
// the result is still true.
bool ShapeParser::BuildShapeEdges(bool readStyles, bool fillsOnly) {
    if (!target || !target->pool) return false;
    EdgeBuilder fillBuilder(host, target->pool, &target->edges);
    ShapeStroker ownStroker(host, target->pool, &target->edges, stageScale);
    ShapeStroker* strokes = stroker ? stroker : &ownStroker;

    // ReadStyles also returns true for corrupt data, so the error flag must be tested as well.
    if (readStyles) {
        if (!ReadStyles() || reader.HasError()) return false;
    } else {
        ReadIndexBits();
        fills[1] = glyphPaint;
        fillCount = glyphPaint ? 1 : 0;
        lineCount = 0;
    }
    // fillsOnly wins over clipLayer: the fills then keep their paints.
    if (fillsOnly) MakeClipFills(false);
    else if (clipLayer) MakeClipFills(true);

    bool fillActive = false;
    Curve edge;
    for (;;) {
        int rc = NextRecord(&edge);
        if (rc == kRecordEnd) break;
        if (rc == kRecordEdge) {
            if (fillActive) fillBuilder.AddCurve(edge);
            if (strokes->Active()) strokes->AddSegment(edge);
            continue;
        }
        // New styles count as a fill change even when no index was sent, because the same index
        // now names a paint of another table.
        if (rc & (kFill0 | kFill1 | kNewStyles)) {
            SetFillSides(&fillBuilder, FillPaint(fill0), FillPaint(fill1), windingRule, false);
            fillActive = fillBuilder.leftPaint != nullptr;
        }
        // A move also restarts the stroke, since joining across the jump would draw a line that
        // the shape does not have. fillsOnly is tested here too, because a table read mid-shape
        // brings line paints that MakeClipFills has not cleared.
        if (rc & (kLine | kMoveTo | kNewStyles)) {
            strokes->Finish();
            const ShapeLineStyle* style = LineStyle(line);
            if (style && style->width && style->paint && !fillsOnly) strokes->Begin(*style);
        }
    }
    strokes->Finish();
    reader.AlignToByte();
    HandPaintsOn();
    return true;
}

