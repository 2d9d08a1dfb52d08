/*
 * Feeds lines and quadratic curves to an edge builder and inspects the linked list of edge records
 * it leaves. The builder normally stores edges running downward with the input's sense kept in
 * direction, drops what crosses no rows, splits curves that turn back or are too large, and moves
 * pieces beside the range onto its border. Script version and vector output, answered by a small
 * host, change these rules. Paints, fill rule, tag and mode are set on the builder before a curve
 * is added.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/EdgeBuilder.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"

namespace {

class VersionHost : public RasterHost {
public:
    explicit VersionHost(int32_t v, bool vector = false) : version(v), vectorOutput(vector) {}
    int32_t ScriptVersion() const override { return version; }
    bool VectorOutput() const override { return vectorOutput; }
    int32_t version;
    bool vectorOutput;
};

struct Built {
    explicit Built(int32_t version = 9, bool vector = false) : host(version, vector), builder(&host, &pool, &list) {}
    // This body runs before the members are destroyed, so the pool still exists when the edges are
    // given back.
    ~Built() { FreeEdgeList(&pool, list); }
    // New edges go to the front of the list, so index 0 is the last one added and back() the
    // first.
    std::vector<EdgeRecord*> Edges() const {
        std::vector<EdgeRecord*> v;
        for (EdgeRecord* e = list; e; e = e->next) v.push_back(e);
        return v;
    }
    VersionHost host;
    EdgePool pool;
    EdgeRecord* list = nullptr;
    EdgeBuilder builder;
};

Curve Q(int32_t ax, int32_t ay, int32_t cx, int32_t cy, int32_t bx, int32_t by) {
    return Curve(Point{ax, ay}, Point{cx, cy}, Point{bx, by});
}

TEST(EdgeBuilder, ControlPointTwoUnitsOutsideIsClampedThreeIsSplit) {
    Built two;
    two.builder.AddCurve(Q(0, 10, 50, 8, 100, 90));
    ASSERT_EQ(two.Edges().size(), 1u);
    EXPECT_EQ(two.Edges()[0]->cy, 10);
    Built three;
    // The control point lies 3 above the start, so the curve is cut where it turns: (10 x 20 - 7 x
    // 7) / (10 - 14 + 20) = 151 / 16 = 9.44, stored as 9. The first piece climbs from 10 to 9 and
    // is turned round to run from 9 to 10.
    three.builder.AddCurve(Q(0, 10, 50, 7, 100, 20));
    ASSERT_EQ(three.Edges().size(), 2u);
    EXPECT_EQ(three.Edges()[1]->y1, 9);  // the extreme point, rounded
    EXPECT_EQ(three.Edges()[1]->y2, 10);
    EXPECT_EQ(three.Edges()[1]->direction, -1);
    for (EdgeRecord* e : three.Edges()) {
        EXPECT_LT(e->y1, e->y2);
        EXPECT_GE(e->cy, e->y1);
        EXPECT_LE(e->cy, e->y2);
    }
}

TEST(EdgeBuilder, HorizontalPiecesAddNothing) {
    Built b;
    b.builder.AddCurve(Curve::FromLine(Point{0, 5}, Point{100, 5}));
    b.builder.AddCurve(Q(0, 0, 10, 0, 20, 0));
    EXPECT_TRUE(b.Edges().empty());
}

TEST(EdgeBuilder, TallCurvesAreCutToTwoHundredFiftySixUnits) {
    Built b;
    b.builder.AddCurve(Q(0, 0, 300, 300, 10, 600));
    std::vector<EdgeRecord*> edges = b.Edges();
    // 600 units at no more than 256 each need at least three pieces, and their heights must add up
    // to the full 600.
    ASSERT_GE(edges.size(), 3u);
    int32_t covered = 0;
    for (EdgeRecord* e : edges) {
        EXPECT_LE(e->y2 - e->y1, 256);
        covered += e->y2 - e->y1;
    }
    EXPECT_EQ(covered, 600);
}

TEST(EdgeBuilder, WideCurvesAreCutFromVersionEightOnly) {
    Built v7(7), v8(8);
    // The curve is 600 wide but only 50 high, so height forces no cut and the difference comes
    // from the version alone.
    Curve wide = Q(0, 0, 300, 40, 600, 50);
    v7.builder.AddCurve(wide);
    v8.builder.AddCurve(wide);
    EXPECT_EQ(v7.Edges().size(), 1u);
    EXPECT_GE(v8.Edges().size(), 3u);
    for (EdgeRecord* e : v8.Edges()) EXPECT_LE(std::abs(e->x2 - e->x1), 256);
}

TEST(EdgeBuilder, ReversedInputRunsDownwardWithNegativeDirection) {
    Built b;
    b.builder.AddCurve(Curve::FromLine(Point{5, 90}, Point{15, 10}));
    b.builder.AddCurve(Q(0, 500, 40, 250, 0, 0));  // split for height, still reversed
    std::vector<EdgeRecord*> edges = b.Edges();
    ASSERT_GE(edges.size(), 3u);
    for (EdgeRecord* e : edges) {
        EXPECT_LT(e->y1, e->y2);
        EXPECT_EQ(e->direction, -1);
    }
    // The line was added first, so it is at the back, and its input end 15,10 has become the upper
    // start.
    EXPECT_EQ(edges.back()->x1, 15);
    EXPECT_EQ(edges.back()->y1, 10);
}

TEST(EdgeBuilder, NearlyStraightCurvesBecomeLines) {
    Built b;
    b.builder.AddCurve(Q(0, 0, 11, 10, 20, 20));  // control 1 unit off the chord's midpoint
    b.builder.AddCurve(Q(0, 0, 13, 10, 20, 20));  // 3 units off
    std::vector<EdgeRecord*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1]->isLine, 1);
    EXPECT_EQ(edges[0]->isLine, 0);
}

TEST(EdgeBuilder, CurveLeftOfTheRangeBecomesBorderLine) {
    Built line;
    // Both x values move to the border while rows 100 to 300 stay, so the edge still takes part in
    // filling those rows.
    line.builder.AddCurve(Curve::FromLine(Point{-20000, 100}, Point{-19000, 300}));
    line.builder.AddCurve(Curve::FromLine(Point{20000, 10}, Point{21000, 20}));
    std::vector<EdgeRecord*> edges = line.Edges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[1]->x1, -16320);
    EXPECT_EQ(edges[1]->x2, -16320);
    EXPECT_EQ(edges[1]->y1, 100);
    EXPECT_EQ(edges[1]->y2, 300);
    EXPECT_EQ(edges[0]->x1, 16319);
    // A tall curve is cut for its height first; its pieces left of the range become
    // border lines that together cover the range's rows exactly once.
    Built tall;
    tall.builder.AddCurve(Q(-20000, -30000, -25000, 0, -19000, 30000));
    int32_t covered = 0;
    for (EdgeRecord* e : tall.Edges()) {
        EXPECT_EQ(e->x1, -16320);
        EXPECT_EQ(e->isLine, 1);
        EXPECT_GE(e->y1, -16320);
        EXPECT_LE(e->y2, 16319);
        covered += e->y2 - e->y1;
    }
    // Rows outside -16320 to 16319 are cut off, leaving 32639 of the curve's 60000.
    EXPECT_EQ(covered, 16319 + 16320);
}

TEST(EdgeBuilder, RangeTestRunsBeforeSixteenBitStore) {
    // 70000 wraps to 4464 in 16 bits; tested on the 32-bit value it is right of the
    // range and becomes a border line instead.
    Built b;
    b.builder.AddCurve(Curve::FromLine(Point{70000, 0}, Point{70000, 40}));
    b.builder.AddCurve(Curve::FromLine(Point{100, 70000}, Point{100, 70040}));  // below: dropped
    std::vector<EdgeRecord*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->x1, 16319);
    EXPECT_EQ(edges[0]->y1, 0);
    EXPECT_EQ(edges[0]->y2, 40);
}

TEST(EdgeBuilder, CurvesAcrossTheRangeBorderAreSplitAndKeptInside) {
    Built b;
    b.builder.AddCurve(Curve::FromLine(Point{16000, 0}, Point{17000, 100}));
    std::vector<EdgeRecord*> edges = b.Edges();
    ASSERT_FALSE(edges.empty());
    for (EdgeRecord* e : edges) {
        // A piece may end a little past the border at 16319; the check allows up to 16384, 65
        // units more.
        EXPECT_LE(e->x1, 16384);
        EXPECT_LE(e->x2, 16384);
        EXPECT_LT(e->y1, e->y2);
    }
}

TEST(EdgeBuilder, VectorOutputKeepsOrientationAndWiderRange) {
    Built b(9, true);
    // Without vector output an edge at x 20000 would be moved to 16319. Here x is kept and the
    // upward line is stored as given, with direction 1.
    b.builder.AddCurve(Curve::FromLine(Point{20000, 90}, Point{20000, 10}));
    std::vector<EdgeRecord*> edges = b.Edges();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->x1, 20000);
    EXPECT_EQ(edges[0]->y1, 90);  // not oriented
    EXPECT_EQ(edges[0]->direction, 1);
}

TEST(EdgeBuilder, MeasureOnlyGrowsPaintBoundsAndAddsNoEdges) {
    Built b;
    RasterPaint gradient(nullptr), solid(nullptr);
    gradient.kind = RasterPaint::kGradient;
    b.builder.leftPaint = &gradient;
    b.builder.rightPaint = &solid;
    // The measuring modes are flags and combine. With kMeasureFirst the first bounds grow and the
    // second stay empty.
    b.builder.mode = EdgeBuilder::kMeasureOnly | EdgeBuilder::kMeasureFirst;
    b.builder.AddCurve(Q(0, 0, 50, 100, 100, 0));
    b.builder.AddCurve(Curve::FromLine(Point{-10, 5}, Point{20, 30}));
    EXPECT_TRUE(b.Edges().empty());
    ASSERT_NE(gradient.bounds, nullptr);
    EXPECT_EQ(gradient.bounds[0].xmin, -10);
    EXPECT_EQ(gradient.bounds[0].xmax, 100);
    // The curve peaks at its middle, 0.5 x 100 = 50, so the bounds follow the curve itself and not
    // its control point at 100.
    EXPECT_EQ(gradient.bounds[0].ymax, 50);
    EXPECT_TRUE(gradient.bounds[1].IsEmpty());
    EXPECT_EQ(solid.bounds, nullptr);
}

TEST(EdgeBuilder, EdgesCarryPaintsRuleAndTag) {
    Built b;
    RasterPaint a(nullptr), c(nullptr);
    b.builder.leftPaint = &a;
    b.builder.rightPaint = &c;
    b.builder.fillRule = EdgeRecord::kRuleWinding;
    b.builder.tag = 77;
    b.builder.AddCurve(Curve::FromLine(Point{0, 0}, Point{0, 10}));
    ASSERT_EQ(b.Edges().size(), 1u);
    EdgeRecord* e = b.Edges()[0];
    EXPECT_EQ(e->paintA, &a);
    EXPECT_EQ(e->paintB, &c);
    EXPECT_EQ(e->fillRule, EdgeRecord::kRuleWinding);
    EXPECT_EQ(e->tag, 77);
}

TEST(EdgeBuilder, SetCurveMarksFlatCurvesStraight) {
    EdgeRecord e;
    e.SetCurve(Q(0, 0, 5, 6, 10, 10));  // flatness |5-5| + |5-6| = 1
    EXPECT_EQ(e.isLine, 1);
    // The chord's midpoint is 5,5, so the flatness is |5 - 9| + |5 - 1| = 8; the record stays a
    // curve and keeps its control point.
    e.SetCurve(Q(0, 0, 9, 1, 10, 10));
    EXPECT_EQ(e.isLine, 0);
    EXPECT_EQ(e.cx, 9);
}

}  // namespace
