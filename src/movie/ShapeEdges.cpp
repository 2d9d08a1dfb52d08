#include "movie/ShapeEdges.h"

#include <cmath>
#include <new>

#include "foundation/ColorTransform.h"
#include "movie/ShapeParser.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

namespace {

constexpr int32_t kMaxFlattenPieces = 16;

int32_t RoundToUnit(double v) {
    double r = std::floor(v + 0.5);
    return int32_t(r < -1e9 ? -1e9 : r > 1e9 ? 1e9 : r);
}

}  // namespace

// ---- Outliner --------------------------------------------------------------------------

ShapeStroker::ShapeStroker(RasterHost* host, EdgePool* pool, EdgeRecord** edgeList)
    : builder(host, pool, edgeList) {
    builder.fillRule = EdgeRecord::kRuleWinding;
}

void ShapeStroker::Begin(const ShapeLineStyle& style) {
    Finish();
    if (!style.paint || style.width == 0) return;
    builder.leftPaint = style.paint;
    builder.rightPaint = nullptr;
    builder.fillRule = EdgeRecord::kRuleWinding;
    halfWidth = style.width;  // width / 2 kept doubled: see AddLine
    active = true;
}

void ShapeStroker::Finish() { active = false; }

void ShapeStroker::AddSegment(const Curve& s) {
    if (!active) return;
    if (s.isLine) {
        AddLine(s.ax, s.ay, s.bx, s.by);
        AddJoint(s.ax, s.ay);
        AddJoint(s.bx, s.by);
        return;
    }
    // Flatten the quadratic into pieces of a few units of deviation each.
    double dx = s.cx - (s.ax + s.bx) * 0.5, dy = s.cy - (s.ay + s.by) * 0.5;
    double deviation = std::sqrt(dx * dx + dy * dy);
    int32_t pieces = 1 + int32_t(std::sqrt(deviation));
    if (pieces > kMaxFlattenPieces) pieces = kMaxFlattenPieces;
    double px = s.ax, py = s.ay;
    AddJoint(px, py);
    for (int32_t i = 1; i <= pieces; i++) {
        double t = double(i) / pieces, u = 1 - t;
        double x = u * u * s.ax + 2 * u * t * s.cx + t * t * s.bx;
        double y = u * u * s.ay + 2 * u * t * s.cy + t * t * s.by;
        AddLine(px, py, x, y);
        AddJoint(x, y);
        px = x;
        py = y;
    }
}

void ShapeStroker::AddLine(double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0) return;
    double h = halfWidth * 0.5;
    double nx = -dy / length * h, ny = dx / length * h;
    double quad[8] = {x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny};
    AddPolygon(quad, 4);
}

void ShapeStroker::AddJoint(double x, double y) {
    double h = halfWidth * 0.5;
    if (h < 1) return;  // thinner than a raster unit: the pieces already meet
    double octagon[16];
    for (int32_t k = 0; k < 8; k++) {
        double angle = (k * 45 + 22.5) * 3.14159265358979323846 / 180;
        // The octagon's sides touch the circle of the half width.
        double r = h / std::cos(22.5 * 3.14159265358979323846 / 180);
        octagon[2 * k] = x + r * std::cos(angle);
        octagon[2 * k + 1] = y + r * std::sin(angle);
    }
    AddPolygon(octagon, 8);
}

void ShapeStroker::AddPolygon(const double* xy, int32_t count) {
    // Every piece runs the same way round, so that the winding rule unites them.
    double area = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t j = (i + 1) % count;
        area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    for (int32_t k = 0; k < count; k++) {
        int32_t i = area >= 0 ? k : count - 1 - k;
        int32_t j = area >= 0 ? (k + 1) % count : (2 * count - 2 - k) % count;
        Point a{RoundToUnit(xy[2 * i]), RoundToUnit(xy[2 * i + 1])};
        Point b{RoundToUnit(xy[2 * j]), RoundToUnit(xy[2 * j + 1])};
        builder.AddCurve(Curve::FromLine(a, b));
    }
}

// ---- Paints and rectangles ---------------------------------------------------------------

RasterPaint* PushRenderColor(Rasterizer* context, RasterPaint** list) {
    RasterPaint* p = new (std::nothrow) RasterPaint(context);
    if (!p) return nullptr;
    p->SetKind(RasterPaint::kClip);
    p->depthKey = 0;
    p->blend = RasterPaint::kTranslucent;
    p->nextPaint = *list;
    *list = p;
    if (context && context->target) p->ChoosePainters();
    return p;
}

RasterPaint* AddSolidPaint(Rasterizer* context, RasterPaint** list, const ColorTransform& cx, uint32_t* depthCounter,
                           uint32_t rgba) {
    RasterPaint* p = new (std::nothrow) RasterPaint(context);
    if (!p) return nullptr;
    uint32_t c = cx.flags ? cx.ApplyToArgb(rgba) : rgba;
    uint32_t a = c >> 24, r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16 & 0xFF;
    if (a < 255) {
        r = r * (a + 1) >> 8;
        g = g * (a + 1) >> 8;
        b = b * (a + 1) >> 8;
    }
    p->colour.Set(b, g, r, a);
    p->blend = a < 255 ? RasterPaint::kTranslucent : RasterPaint::kOpaque;
    p->depthKey = (*depthCounter)++ & 0xFFFF;
    p->nextPaint = *list;
    *list = p;
    if (context && context->target) p->ChoosePainters();
    return p;
}

void AddRectEdge(Point from, Point to, RasterPaint* paint, uint8_t rule, RasterHost* host, EdgePool* pool,
                 EdgeRecord** edgeList) {
    bool vectorOutput = host && host->VectorOutput();
    if (from.y == to.y && !vectorOutput) return;
    int8_t direction = 1;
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
    tail->nextPaint = target->paints;
    target->paints = paints;
    paints = nullptr;
}

bool ShapeParser::BuildShapeEdges(bool readStyles, bool fillsOnly) {
    if (!target || !target->pool) return false;
    EdgeBuilder fillBuilder(host, target->pool, &target->edges);
    ShapeStroker ownStroker(host, target->pool, &target->edges);
    ShapeStroker* strokes = stroker ? stroker : &ownStroker;

    if (readStyles) {
        if (!ReadStyles() || reader.HasError()) return false;
    } else {
        ReadIndexBits();
        fills[1] = glyphPaint;
        fillCount = glyphPaint ? 1 : 0;
        lineCount = 0;
    }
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
        if (rc & (kFill0 | kFill1 | kNewStyles)) {
            SetFillSides(&fillBuilder, FillPaint(fill0), FillPaint(fill1), windingRule, false);
            fillActive = fillBuilder.leftPaint != nullptr;
        }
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

