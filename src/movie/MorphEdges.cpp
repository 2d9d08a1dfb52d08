/*
 * Walks the start and end outlines of a morph in step and feeds the blended curves to a fill
 * builder and a stroker, which write into the target's edges. The end outline is found through an
 * offset stored before the styles and read by a second parser. It supplies geometry only: paints
 * and line styles come from the start outline.
 */
#include <cstdint>

#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "render/RasterHost.h"

bool ShapeParser::BuildMorphEdges() {
    if (!target || !target->pool) return false;
    EdgeBuilder fillBuilder(host, target->pool, &target->edges);
    ShapeStroker ownStroker(host, target->pool, &target->edges, stageScale);
    ShapeStroker* strokes = stroker ? stroker : &ownStroker;

    withAlpha = true;
    uint32_t offset = reader.ReadU32();
    // The offset counts from just behind its own four bytes: with the reader then at 10, an offset
    // of 50 gives 60. The 64-bit sum keeps a huge offset from wrapping past the limit check.
    int64_t endStart = int64_t(reader.position) + offset;
    if (reader.HasError() || endStart > reader.Limit()) {
        reader.error = 1;
        return false;
    }
    ShapeParser endShape(host, rasterizer, reader.data + endStart, int32_t(reader.Limit() - endStart), matrix);
    endShape.skipStyleChecks = true;
    endShape.nineSlice = nineSlice;
    endShape.ReadIndexBits();
    if (!ReadMorphStyles()) return false;
    if (clipLayer) MakeClipFills(true);
    ReadIndexBits();
    if (reader.HasError()) return false;

    bool fillActive = false;
    Curve start, end;
    for (;;) {
        int rc = NextRecord(&start);
        if (rc == kRecordEnd) break;
        if (rc != kRecordEdge) {
            if (rc & (kFill0 | kFill1 | kNewStyles)) {
                SetFillSides(&fillBuilder, FillPaint(fill0), FillPaint(fill1), false, true);
                fillActive = fillBuilder.leftPaint != nullptr;
            }
            if (rc & (kLine | kMoveTo | kNewStyles)) {
                // The running stroke ends before the style changes; a style without width or paint
                // begins no new one.
                strokes->Finish();
                const ShapeLineStyle* style = LineStyle(line);
                if (style && style->width && style->paint) strokes->Begin(*style);
            }
            continue;
        }
        // The end shape's style changes are passed over, one per segment.
        int endRc = endShape.NextRecord(&end);
        if (endRc != kRecordEdge) endRc = endShape.NextRecord(&end);
        if (endShape.HasError()) {
            reader.error = 1;  // a corrupt end shape stops the build like a corrupt start
            break;
        }
        // If the end outline yields no edge here, the start curve is used unblended.
        Curve c = start;
        if (endRc == kRecordEdge) {
            c.ax = Blend(start.ax, end.ax);
            c.ay = Blend(start.ay, end.ay);
            c.cx = Blend(start.cx, end.cx);
            c.cy = Blend(start.cy, end.cy);
            c.bx = Blend(start.bx, end.bx);
            c.by = Blend(start.by, end.by);
            c.isLine = start.isLine && end.isLine;
        }
        if (fillActive) fillBuilder.AddCurve(c);
        if (strokes->Active()) strokes->AddSegment(c);
    }
    strokes->Finish();
    reader.AlignToByte();
    HandPaintsOn();
    return true;
}
