/*
 * Runs shape records through ShapeParser::BuildShapeEdges and checks the edge and paint lists that
 * come out: which sides survive, which paint each edge carries and under which fill rule. The
 * Built fixture joins host, bytes, pool, target and parser; a test adjusts the parser's fields
 * first, builds once, then reads the target. Built gives edges and paints back when it is
 * destroyed. The later tests call the rectangle and solid-paint helpers directly, on lists they
 * free themselves.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "render/RasterPaint.h"
#include "support/RenderHarness.h"
#include "support/ShapeWriter.h"

namespace {

class VectorHost : public CountingRasterHost {
public:
    bool VectorOutput() const override { return vector; }
    bool vector = false;
};

// Builds one shape's edges with an identity matrix (twips are raster units).
struct Built {
    // The parser takes the address of host and of the bytes member, not of the argument b, so both
    // members must be declared before parser. Moving parser up would hand it the data pointer of a
    // vector that is not yet constructed.
    Built(const std::vector<uint8_t>& b, int tag = 32) : bytes(b), parser(&host, nullptr, bytes.data(), int32_t(bytes.size()), Matrix()) {
        parser.SetOptionsForTag(tag);
        target.pool = &pool;
        parser.target = &target;
    }
    // A destructor body runs before the members are destroyed, so the pool is still alive when the
    // edges go back to it.
    ~Built() {
        FreeEdgeList(&pool, target.edges);
        FreeRasterPaintList(target.paints);
    }
    // The pointers are borrowed, in list order, and are good only while this Built lives.
    std::vector<EdgeRecord*> Edges() const {
        std::vector<EdgeRecord*> out;
        for (EdgeRecord* e = target.edges; e; e = e->next) out.push_back(e);
        return out;
    }
    int PaintCount(uint8_t kind) const {
        int n = 0;
        for (RasterPaint* p = target.paints; p; p = p->nextPaint) n += p->kind == kind;
        return n;
    }
    VectorHost host;
    std::vector<uint8_t> bytes;
    EdgePool pool;
    ShapeTarget target;
    ShapeParser parser;
};

TEST(ShapeEdges, OnlyTheRightFillBecomesTheLeftPaintWithRuleOne) {
    ShapeWriter s(kTagCodeShape3);
    // The rectangle has four sides and sets only fill 1. Its left and right sides run in opposite
    // directions, yet both must end up with the paint in paintA and nothing in paintB.
    s.Fill1(s.AddFill(FillStyle::Solid(0xFF00FF00))).Rect(0, 0, 400, 400);
    for (bool winding : {false, true}) {
        Built b(s.Records());
        b.parser.windingRule = winding;
        ASSERT_TRUE(b.parser.BuildShapeEdges(true, false));
        std::vector<EdgeRecord*> edges = b.Edges();
        ASSERT_EQ(edges.size(), 2u);  // the horizontal sides are dropped
        for (EdgeRecord* e : edges) {
            EXPECT_NE(e->paintA, nullptr);
            EXPECT_EQ(e->paintB, nullptr);
            EXPECT_EQ(e->fillRule, winding ? EdgeRecord::kRuleWinding : EdgeRecord::kRuleOnePaint);
        }
    }
}

TEST(ShapeEdges, TwoFillsOnOneEdgeUseRuleZero) {
    ShapeWriter s(kTagCodeShape3);
    int a = s.AddFill(FillStyle::Solid(0xFFFF0000)), b = s.AddFill(FillStyle::Solid(0xFF0000FF));
    // A single vertical line with a different fill on each side, so the one resulting edge has to
    // carry both paints.
    s.Move(0, 0).Fill0(a).Fill1(b).LineTo(0, 400);
    Built built(s.Records());
    ASSERT_TRUE(built.parser.BuildShapeEdges(true, false));
    std::vector<EdgeRecord*> edges = built.Edges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->fillRule, EdgeRecord::kRuleTwoPaints);
    EXPECT_NE(edges[0]->paintB, nullptr);
    EXPECT_NE(edges[0]->paintA, edges[0]->paintB);
}

TEST(ShapeEdges, GradientStyleTableIsFollowedByItsRecords) {
    // The matrix of a gradient ends inside a byte; the records start at the next byte.
    ShapeWriter s(kTagCodeShape3);
    int g = s.AddFill(FillStyle::Gradient(0x10, FillStyle::GradientBox(0, 0, 1000, 1000, 30), {{0, 0xFF000000}}));
    s.Fill1(g).Rect(0, 0, 400, 400);
    // If reading did not move on to the next byte after the gradient, the index sizes and records
    // would be taken from the wrong bits, which the error flag or the edge count would show.
    Built b(s.Records());
    ASSERT_TRUE(b.parser.BuildShapeEdges(true, false));
    EXPECT_FALSE(b.parser.HasError());
    EXPECT_EQ(b.Edges().size(), 2u);
}

TEST(ShapeEdges, ClipLayerMakesOneClipPaintAndNoStrokes) {
    ShapeWriter s(kTagCodeShape3);
    int f1 = s.AddFill(FillStyle::Solid(0xFFFF0000)), f2 = s.AddFill(FillStyle::Solid(0xFF00FF00));
    LineStyle l;
    l.width = 100;
    int line = s.AddLine(l);
    s.Fill1(f1).Line(line).Rect(0, 0, 400, 400).Fill1(f2).Rect(500, 0, 900, 400);
    Built b(s.Records());
    b.parser.clipLayer = true;
    ASSERT_TRUE(b.parser.BuildShapeEdges(true, false));
    EXPECT_EQ(b.PaintCount(RasterPaint::kClip), 1);
    // Collecting the paints in a set collapses repeats, so a size of one proves that both fills,
    // red and green, were replaced by the same clip paint.
    std::set<RasterPaint*> used;
    for (EdgeRecord* e : b.Edges()) used.insert(e->paintA);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ((*used.begin())->kind, RasterPaint::kClip);
    EXPECT_EQ(b.Edges().size(), 4u);  // two rectangles, vertical sides only: no outline pieces
}

TEST(ShapeEdges, FillsOnlyDropsEveryLineStyle) {
    ShapeWriter s(kTagCodeShape3);
    LineStyle l;
    l.width = 100;
    s.Line(s.AddLine(l)).Move(0, 0).LineTo(400, 400);
    {
        // With the second argument false, the stroke is turned into outline edges filled by the
        // winding rule. The second build, with the argument true, yields no edges, as this shape
        // has no fill.
        Built b(s.Records());
        ASSERT_TRUE(b.parser.BuildShapeEdges(true, false));
        EXPECT_GT(b.Edges().size(), 0u);
        for (EdgeRecord* e : b.Edges()) EXPECT_EQ(e->fillRule, EdgeRecord::kRuleWinding);
    }
    Built b(s.Records());
    ASSERT_TRUE(b.parser.BuildShapeEdges(true, true));
    EXPECT_EQ(b.Edges().size(), 0u);
}

TEST(ShapeEdges, GlyphOutlineUsesTheGlyphPaint) {
    ShapeWriter s(kTagCodeShape3);
    // There is no style table to derive the index size from, so one bit is forced for fills and
    // none for lines. Fill index 1 then stands for the glyph paint given to the parser.
    s.ForceIndexBits(1, 0).Fill1(1).Rect(0, 0, 300, 300);
    std::vector<uint8_t> records = s.RecordsWithoutStyles();
    // The glyph form packs the two sizes in the first four-bit pairs.
    Built b(records);
    RasterPaint glyph(nullptr);
    b.parser.glyphPaint = &glyph;
    b.parser.windingRule = true;
    // The first argument is false because these bytes start without style tables; the other tests
    // pass true along with full records.
    ASSERT_TRUE(b.parser.BuildShapeEdges(false, false));
    EXPECT_FALSE(b.parser.HasError());
    std::vector<EdgeRecord*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0]->paintA, &glyph);
    EXPECT_EQ(edges[0]->fillRule, EdgeRecord::kRuleWinding);
}

TEST(ShapeEdges, CorruptRecordsKeepWhatWasBuiltAndReportTheError) {
    ShapeWriter s(kTagCodeShape3);
    s.Fill1(s.AddFill(FillStyle::Solid(0xFF000000))).Rect(0, 0, 400, 400).Rect(500, 0, 900, 400);
    std::vector<uint8_t> bytes = s.Records();
    // Dropping six bytes cuts into the second rectangle's end of the data, so the two vertical
    // sides of the first are the least that must survive. The return value is left unchecked; the
    // error flag is what reports the damage.
    bytes.resize(bytes.size() - 6);
    Built b(bytes);
    b.parser.BuildShapeEdges(true, false);
    EXPECT_TRUE(b.parser.HasError());
    EXPECT_GE(b.Edges().size(), 2u);
    EXPECT_EQ(b.parser.paints, nullptr);  // handed to the target with the edges
    EXPECT_NE(b.target.paints, nullptr);
}

TEST(RectEdges, HorizontalSidesOnlyInVectorOutput) {
    // The rule depends on both inputs: one-paint needs vector output and version 9 together, while
    // version 8 or raster output gives winding. The edge count depends on vector output alone.
    struct Case {
        bool vector;
        int32_t version;
        size_t edges;
        uint8_t rule;
    } cases[] = {
        {false, 9, 2, EdgeRecord::kRuleWinding},
        {true, 8, 4, EdgeRecord::kRuleWinding},
        {true, 9, 4, EdgeRecord::kRuleOnePaint},
    };
    for (const Case& c : cases) {
        VectorHost host;
        host.vector = c.vector;
        host.version = c.version;
        EdgePool pool;
        EdgeRecord* list = nullptr;
        RasterPaint paint(nullptr);
        // The matrix doubles and then shifts x by 5, so x 10 and 110 become 25 and 225, and y 20
        // and 70 become 40 and 140.
        AddRectEdges(Rect::FromPoints(10, 20, 110, 70), Matrix::Fixed(0x20000, 0, 0, 0x20000, 5, 0), &paint, &host,
                     &pool, &list, nullptr);
        size_t n = 0;
        for (EdgeRecord* e = list; e; e = e->next) {
            n++;
            EXPECT_EQ(e->fillRule, c.rule);
            EXPECT_LE(e->y1, e->y2);
            EXPECT_EQ(e->paintA, &paint);
            // Horizontal sides have equal y values and appear only in the vector cases; the corner
            // checks below fit the vertical sides alone.
            if (e->y1 != e->y2) {
                EXPECT_TRUE(e->x1 == 25 || e->x1 == 225) << e->x1;
                EXPECT_EQ(e->y1, 40);
                EXPECT_EQ(e->y2, 140);
            }
        }
        EXPECT_EQ(n, c.edges) << c.vector << " " << c.version;
        FreeEdgeList(&pool, list);
    }
}

TEST(RectEdges, UpwardSidesAreSwappedWithDirectionMinusOne) {
    EdgePool pool;
    EdgeRecord* list = nullptr;
    RasterPaint paint(nullptr);
    // The first edge runs up from 90 to 10, so it is stored as 10 to 90 with direction -1. New
    // edges go to the front of the list, which is why it is found at list->next.
    AddRectEdge(Point{5, 90}, Point{5, 10}, &paint, EdgeRecord::kRuleOnePaint, nullptr, &pool, &list);
    AddRectEdge(Point{5, 10}, Point{5, 90}, &paint, EdgeRecord::kRuleOnePaint, nullptr, &pool, &list);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_EQ(list->direction, 1);
    EXPECT_EQ(list->next->direction, -1);
    EXPECT_EQ(list->next->y1, 10);
    FreeEdgeList(&pool, list);
}

TEST(SolidPaints, AddSolidPaintAppliesTheTransformAndAdvancesTheDepth) {
    RasterPaint* list = nullptr;
    ColorTransform cx;
    cx.alphaMultiplier = 128;
    cx.UpdateFlags();
    uint32_t depth = 7;
    // The input colour has red in its low byte. Alpha becomes 255 * 128 >> 8 = 127, and red is
    // then premultiplied by alpha plus one: 255 * 128 >> 8 = 127. The paint takes depth 7 and
    // leaves the counter at 8.
    RasterPaint* p = AddSolidPaint(nullptr, &list, cx, &depth, 0xFF0000FF);  // red, alpha 255
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(depth, 8u);
    EXPECT_EQ(p->depthKey, 7u);
    EXPECT_EQ(p->colour.Alpha(), 127u);
    EXPECT_EQ(p->colour.Red(), 255u * 128 >> 8);
    EXPECT_EQ(p->blend, RasterPaint::kTranslucent);
    // The clip paint is put in front of the solid one and takes no depth counter, so its key stays
    // 0. Freeing from the head afterwards releases both.
    RasterPaint* clip = PushRenderColor(nullptr, &list);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(list, clip);
    EXPECT_EQ(clip->kind, RasterPaint::kClip);
    EXPECT_EQ(clip->depthKey, 0u);
    EXPECT_EQ(clip->nextPaint, p);
    FreeRasterPaintList(list);
}

}  // namespace
