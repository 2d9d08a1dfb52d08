/*
 * Checks integer rectangles with inclusive edges, and the point arithmetic used beside them.
 * Emptiness is a state of its own, not a zero size, and the cases follow it through intersection,
 * union, inset, offset and scaling. Others cover results beyond the 32-bit range, mapping from one
 * frame to another, and lengths, which are compared with a tolerance where the result is
 * approximate.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Rect.h"

namespace {

// Not the same as Rect::Of(0, 0, 0, 0), which covers one point and is not empty.
Rect Empty() { return Rect(); }

}  // namespace

TEST(Rect, NewRectIsEmptyAndUnboundedHasItsLimits) {
    Rect r;
    EXPECT_TRUE(r.IsEmpty());
    // This has seven hex digits, so it is 134217727 and not INT32_MAX.
    EXPECT_EQ(r.xmax, 0x7FFFFFF);
    r.SetUnbounded();
    EXPECT_EQ(r, Rect::Of(-4194304, 4194303, -4194304, 4194303));
}

TEST(Rect, IntersectCases) {
    struct Case {
        Rect a, b, expected;
    } cases[] = {
        {Rect::Of(0, 10, 0, 10), Rect::Of(10, 20, 10, 20), Rect::Of(10, 10, 10, 10)},  // touching corner: one twip
        {Rect::Of(0, 10, 0, 10), Rect::Of(11, 20, 0, 10), Empty()},
        {Rect::Of(0, 10, 0, 10), Rect::Of(2, 5, -5, 3), Rect::Of(2, 5, 0, 3)},
        {Empty(), Rect::Of(0, 10, 0, 10), Empty()},
        {Rect::Of(0, 10, 0, 10), Empty(), Empty()},
    };
    for (const Case& c : cases) {
        Rect out;
        Rect::Intersect(c.a, c.b, &out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Rect, UnionWithEmptyIsTheOther) {
    Rect out;
    Rect::Union(Empty(), Rect::Of(1, 2, 3, 4), &out);
    EXPECT_EQ(out, Rect::Of(1, 2, 3, 4));
    Rect::Union(Rect::Of(1, 2, 3, 4), Empty(), &out);
    EXPECT_EQ(out, Rect::Of(1, 2, 3, 4));
    Rect::Union(Rect::Of(1, 2, 3, 4), Rect::Of(-5, 0, 10, 20), &out);
    EXPECT_EQ(out, Rect::Of(-5, 2, 3, 20));
}

TEST(Rect, InsetOutsetAndScaleEmptinessRule) {
    Rect r = Rect::Of(0, 10, 0, 10);
    // The x edges would become 6 and 4; once a minimum passes its maximum the rectangle turns
    // empty.
    r.Inset(6);
    EXPECT_TRUE(r.IsEmpty());
    r = Rect::Of(0, 10, 0, 10);
    // Here both edges meet at 5, which still leaves one point, so Outset can bring the old
    // rectangle back.
    r.Inset(5);
    EXPECT_EQ(r, Rect::Of(5, 5, 5, 5));
    r.Outset(5);
    EXPECT_EQ(r, Rect::Of(0, 10, 0, 10));
    // Scaling by -1 gives 0 and -10 without swapping the edges, so the minimum lies above the
    // maximum.
    r.Scale(-1);
    EXPECT_TRUE(r.IsEmpty());
    Rect e;
    // An empty rectangle stays empty through all three calls; in particular, Outset does not give
    // it an area.
    e.Offset(5, 5);
    e.Outset(3);
    e.Scale(2);
    EXPECT_TRUE(e.IsEmpty());
}

TEST(Rect, ScaleAndOffsetSaturateInsteadOfWrapping) {
    Rect r = Rect::Of(-2000000000, 2000000000, 0, 1);
    // The x edges would be -8000000000 and 8000000000, so each is held at its own 32-bit limit.
    r.Scale(4);
    EXPECT_EQ(r, Rect::Of(INT32_MIN, INT32_MAX, 0, 4));
    r = Rect::Of(0, 2147483000, 0, 0);
    // The sum 2147484000 is 353 above INT32_MAX.
    r.Offset(1000, 0);
    EXPECT_EQ(r.xmax, INT32_MAX);
}

TEST(Rect, OverlapAndContainmentIncludeEdges) {
    EXPECT_TRUE(Rect::Overlaps(Rect::Of(0, 10, 0, 10), Rect::Of(10, 20, 10, 20)));
    EXPECT_FALSE(Rect::Overlaps(Rect::Of(0, 10, 0, 10), Rect::Of(11, 20, 0, 10)));
    EXPECT_FALSE(Rect::Overlaps(Empty(), Rect::Of(0, 10, 0, 10)));
    EXPECT_TRUE(Rect::Of(0, 10, 0, 10).ContainsPoint(Point{10, 0}));
    EXPECT_FALSE(Rect::Of(0, 10, 0, 10).ContainsPoint(Point{11, 0}));
    EXPECT_TRUE(Rect::Of(0, 10, 0, 10).ContainsRect(Rect::Of(0, 10, 5, 10)));
    EXPECT_FALSE(Rect::Of(0, 10, 0, 10).ContainsRect(Rect::Of(0, 11, 5, 10)));
}

TEST(Rect, IncludePointGrowsFromEmpty) {
    Rect r;
    // The first point must replace all four edges. Taking the maximum with the xmax of a new
    // rectangle would keep 0x7FFFFFF.
    r.IncludePoint(Point{5, -3});
    EXPECT_EQ(r, Rect::Of(5, 5, -3, -3));
    r.IncludePoint(Point{-1, 7});
    EXPECT_EQ(r, Rect::Of(-1, 5, -3, 7));
}

// FromPoints takes x, y, x, y, while Of takes both x edges before both y edges: 10 and -2 give the
// x range, 3 and 1 the y range.
TEST(Rect, FromPointsSortsEachAxis) { EXPECT_EQ(Rect::FromPoints(10, 3, -2, 1), Rect::Of(-2, 10, 1, 3)); }

TEST(Rect, AnchorPointsGoRoundThenCentre) {
    Rect r = Rect::Of(0, 10, 20, 40);
    // Indexes 0 to 3 are the corners starting at (xmin, ymax), 4 to 7 the edge midpoints starting
    // at ymax, and 8 is the centre.
    const Point expected[] = {{0, 40}, {10, 40}, {10, 20}, {0, 20}, {5, 40}, {10, 30}, {5, 20}, {0, 30}, {5, 30}};
    for (int i = 0; i < 9; i++) {
        Point p;
        r.GetAnchorPoint(i, &p);
        EXPECT_EQ(p.x, expected[i].x) << i;
        EXPECT_EQ(p.y, expected[i].y) << i;
    }
}

TEST(Rect, NearlyEqualsNeedsBothEmptyOrEveryEdgeClose) {
    EXPECT_TRUE(Rect::NearlyEquals(Empty(), Empty(), 0));
    // No tolerance makes an empty rectangle close to one that holds a point.
    EXPECT_FALSE(Rect::NearlyEquals(Empty(), Rect::Of(0, 0, 0, 0), 100));
    EXPECT_TRUE(Rect::NearlyEquals(Rect::Of(0, 10, 0, 10), Rect::Of(2, 8, -2, 12), 2));
    EXPECT_FALSE(Rect::NearlyEquals(Rect::Of(0, 10, 0, 10), Rect::Of(3, 10, 0, 10), 2));
}

TEST(Rect, DistanceAndDiagonal) {
    EXPECT_NEAR(Rect::Of(0, 3000, 0, 4000).DiagonalLength(), 5000, 1);
    EXPECT_EQ(Rect::Of(0, 10, 0, 10).DistanceTo(Rect::Of(5, 20, 5, 20)), 0);
    // The distance runs between the nearest edges: gaps of 3000 and 4000 give 5000.
    EXPECT_NEAR(Rect::Of(0, 10, 0, 10).DistanceTo(Rect::Of(3010, 3020, 4010, 4020)), 5000, 1);
}

TEST(Rect, MapBetweenScalesEachEdge) {
    Rect r = Rect::Of(10, 20, 0, 5);
    // In x the frame grows tenfold, so 10 and 20 become 100 and 200. In y, 5 is half of the source
    // height and lands on 150, halfway between 100 and 200.
    Rect::MapBetween(Rect::Of(0, 100, 0, 10), Rect::Of(0, 1000, 100, 200), &r);
    EXPECT_EQ(r, Rect::Of(100, 200, 100, 150));
}

TEST(Rect, MapBetweenDegenerateFrameDividesByOne) {
    Rect r = Rect::Of(5, 5, 5, 5);
    // The source frame has no width or height to divide by. Each edge of r lies on the matching
    // edge of that frame, so r becomes the whole target frame.
    Rect::MapBetween(Rect::Of(5, 5, 5, 5), Rect::Of(0, 2, 0, 3), &r);
    EXPECT_EQ(r, Rect::Of(0, 2, 0, 3));
}

TEST(Rect, MapBetweenLargeExtentsDoNotOverflow) {
    // 200000 x 200000 twips overflows a 32-bit product.
    Rect r = Rect::Of(100000, 200000, 0, 0);
    Rect::MapBetween(Rect::Of(0, 200000, 0, 1), Rect::Of(0, 200000, 0, 1), &r);
    EXPECT_EQ(r.xmin, 100000);
    EXPECT_EQ(r.xmax, 200000);
    Rect huge = Rect::Of(INT32_MIN, INT32_MAX, 0, 0);
    // The target is 4294967295 wide, which does not fit in a signed 32-bit integer, and the mapped
    // edges are clipped to the limits.
    Rect::MapBetween(Rect::Of(0, 1, 0, 1), Rect::Of(INT32_MIN, INT32_MAX, 0, 1), &huge);
    EXPECT_EQ(huge.xmin, INT32_MIN);
    EXPECT_EQ(huge.xmax, INT32_MAX);
}

TEST(PointLength, WithinATwipOfTheTrueLength) {
    const Point cases[] = {{3000, 4000}, {-3000, 4000}, {1, 0}, {0, -7}, {1000000, 1000000}, {12345, 678}};
    for (Point p : cases) {
        double exact = std::sqrt(double(p.x) * p.x + double(p.y) * p.y);
        // The margin grows with the length: about 15 for the point (1000000, 1000000), whose
        // length is near 1414214.
        EXPECT_NEAR(PointLength(p), exact, 1.0 + exact * 1e-5) << p.x << "," << p.y;
    }
    EXPECT_EQ(PointLength(Point{0, 0}), 0);
    EXPECT_EQ(PointLength(Point{INT32_MIN, INT32_MIN}), INT32_MAX);  // saturates
}

TEST(PointLength, DistancePolarAndScale) {
    EXPECT_NEAR(PointDistance(Point{1000, 2000}, Point{4000, 6000}), 5000, 1);
    EXPECT_EQ(PointDistance(Point{7, 7}, Point{7, 7}), 0);
    const Point origin{10, 20};
    // The angle is in degrees as 16.16 fixed point, hence the shift; 90 degrees points toward
    // larger y.
    Point up = PointFromPolar(1000, 90 << 16, &origin);
    EXPECT_NEAR(up.x, 10, 1);
    EXPECT_NEAR(up.y, 1020, 1);
    Point right = PointFromPolar(1000, 0);
    EXPECT_NEAR(right.x, 1000, 1);
    EXPECT_NEAR(right.y, 0, 1);
    Point half = PointScale(Point{1000, -3000}, 0x8000);
    EXPECT_EQ(half.x, 500);
    EXPECT_EQ(half.y, -1500);
}

TEST(PointLength, ApproxLengthSubtractsHalfTheSmaller) {
    // 3000 + 4000 less half of 3000 gives 5500 where the true length is 5000, so this is only an
    // estimate.
    EXPECT_EQ(ApproxLength(Point{3000, -4000}), 7000 - 1500);
    EXPECT_EQ(ApproxDistance(Point{1, 1}, Point{1, 11}), 10);
}

TEST(Point, ScaleToLengthKeepsDirection) {
    Point p{3, 4};
    p.ScaleToLength(50);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    Point z{0, 0};
    // A zero vector has no direction and no length to divide by, so it stays zero.
    z.ScaleToLength(50);
    EXPECT_EQ(z.x, 0);
}

TEST(Point, LerpFromSecondTowardFirst) {
    Point r = PointLerp(Point{100, 0}, Point{0, 200}, 0x8000);
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, 100);
}
