#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/Curve.h"

namespace {

TEST(Curve, FromLineKeepsMidpointAsControl) {
    Curve c = Curve::FromLine(Point{0, 0}, Point{3, 5});
    EXPECT_EQ(c.cx, 1);
    EXPECT_EQ(c.cy, 2);
    EXPECT_EQ(c.isLine, 1);
    EXPECT_EQ(Curve(Point{0, 0}, Point{1, 1}, Point{2, 0}).isLine, 0);
    EXPECT_EQ(Curve::FromLine(Point{-1, -1}, Point{0, 0}).cx, -1);  // arithmetic shift
}

TEST(Curve, BoundsIncludeTheExtremePoint) {
    Curve c(Point{0, 0}, Point{50, 100}, Point{100, 0});
    Rect r;
    c.GetBounds(&r);
    EXPECT_EQ(r.ymax, 50);
    EXPECT_EQ(r.ymin, 0);
    EXPECT_EQ(r.xmin, 0);
    EXPECT_EQ(r.xmax, 100);
    c.GetControlBounds(&r);
    EXPECT_EQ(r.ymax, 100);
    Curve line = Curve::FromLine(Point{10, 20}, Point{-5, 7});
    line.GetControlBounds(&r);
    EXPECT_EQ(r, Rect::FromPoints(-5, 7, 10, 20));
    line.GetBounds(&r);
    EXPECT_EQ(r, Rect::FromPoints(-5, 7, 10, 20));
}

TEST(Curve, QuadraticExtremeOnlyInsideTheSegment) {
    EXPECT_EQ(QuadraticExtreme(0, 100, 0), 50);
    EXPECT_EQ(QuadraticExtreme(0, -100, 0), -50);
    EXPECT_EQ(QuadraticExtreme(0, 50, 100), 0);    // monotonic: den 0
    EXPECT_EQ(QuadraticExtreme(0, 150, 100), 112);  // t = 0.75: 0.5625 x -200 + 1.5 x 150
    EXPECT_EQ(QuadraticExtreme(10, 20, 40), 10);   // t would be negative
}

TEST(Curve, SplitsFollowDeCasteljau) {
    Curve c(Point{0, 0}, Point{10, 20}, Point{21, 0});
    Curve f, s;
    c.SplitInHalf(&f, &s);
    EXPECT_EQ(f.A().x, 0);
    EXPECT_EQ(f.cx, 5);
    EXPECT_EQ(f.cy, 10);
    EXPECT_EQ(f.bx, 10);  // (5 + 15) >> 1
    EXPECT_EQ(f.by, 10);
    EXPECT_EQ(s.ax, 10);
    EXPECT_EQ(s.cx, 15);
    EXPECT_EQ(s.bx, 21);
    Curve g, h;
    c.SplitAt(0x4000, &g, &h);  // t = 1/4
    EXPECT_EQ(g.cx, 3);         // 2.5 rounds up
    EXPECT_EQ(g.cy, 5);
    EXPECT_EQ(h.cx, 13);        // 10 + 11/4 = 12.75
    EXPECT_EQ(g.bx, h.ax);
    EXPECT_EQ(g.bx, 6);         // 3 + (13 - 3) / 4 from the rounded points: 5.5 rounds up
    Curve l = Curve::FromLine(Point{0, 0}, Point{8, 8});
    l.SplitInHalf(&f, &s);
    EXPECT_EQ(f.isLine, 1);
    EXPECT_EQ(s.isLine, 1);
}

TEST(Curve, ToCubicElevatesDegree) {
    Curve c(Point{0, 0}, Point{300, 600}, Point{900, 0});
    CubicCurve k;
    c.ToCubic(&k);
    EXPECT_EQ(k.p0.x, 0);
    EXPECT_EQ(k.c1.x, 200);
    EXPECT_EQ(k.c1.y, 400);
    EXPECT_EQ(k.c2.x, 500);
    EXPECT_EQ(k.c2.y, 400);
    EXPECT_EQ(k.p3.x, 900);
}

TEST(Curve, FlatnessSharpnessAndReverse) {
    EXPECT_EQ(Curve::FromLine(Point{0, 0}, Point{100, 0}).Flatness(), 0);
    Curve c(Point{0, 0}, Point{50, 40}, Point{100, 0});
    EXPECT_EQ(c.Flatness(), 40);
    EXPECT_FALSE(c.IsSharp());  // anchors 100 apart, more than twice 40
    Curve spike(Point{0, 0}, Point{5, 40}, Point{10, 0});
    EXPECT_TRUE(spike.IsSharp());
    Curve small(Point{0, 0}, Point{1, 6}, Point{2, 0});
    EXPECT_FALSE(small.IsSharp());  // 6 twips is not more than 6
    EXPECT_FALSE(Curve::FromLine(Point{0, 0}, Point{0, 0}).IsSharp());
    Curve r;
    c.Reverse(&r);
    EXPECT_EQ(r.ax, 100);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 50);
    c.Reverse(&c);
    EXPECT_EQ(c.ax, 100);
}

// Crossings of the exact curve with the ray, from the roots of y(t) = py.
int BruteForceCrossings(const Curve& c, double px, double py) {
    double a = c.ay - 2.0 * c.cy + c.by, b = 2.0 * (c.cy - c.ay), k = c.ay - py;
    std::vector<double> roots;
    if (std::fabs(a) < 1e-12) {
        if (std::fabs(b) > 1e-12) roots.push_back(-k / b);
    } else {
        double disc = b * b - 4 * a * k;
        if (disc >= 0) {
            roots.push_back((-b - std::sqrt(disc)) / (2 * a));
            roots.push_back((-b + std::sqrt(disc)) / (2 * a));
        }
    }
    int n = 0;
    for (double t : roots) {
        if (t < 0 || t >= 1) continue;
        double x = (1 - t) * (1 - t) * c.ax + 2 * t * (1 - t) * c.cx + t * t * c.bx;
        if (x > px) n++;
    }
    return n;
}

double DistanceToCurve(const Curve& c, double px, double py) {
    double best = 1e18;
    for (int i = 0; i <= 2000; i++) {
        double t = i / 2000.0;
        double x = (1 - t) * (1 - t) * c.ax + 2 * t * (1 - t) * c.cx + t * t * c.bx;
        double y = (1 - t) * (1 - t) * c.ay + 2 * t * (1 - t) * c.cy + t * t * c.by;
        best = std::min(best, std::hypot(x - px, y - py));
    }
    return best;
}

TEST(Curve, CountCrossingsMatchesBruteForce) {
    uint32_t seed = 99;
    auto next = [&](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(2 * range + 1)) - range;
    };
    int compared = 0;
    for (int i = 0; i < 300; i++) {
        Curve c(Point{next(2000), next(2000)}, Point{next(2000), next(2000)}, Point{next(2000), next(2000)});
        for (int j = 0; j < 20; j++) {
            Point p{next(2200), next(2200)};
            // Away from the curve and from the rows of its anchors and extreme, where
            // the chord rule and the exact curve may disagree by construction.
            if (DistanceToCurve(c, p.x, p.y) < 30) continue;
            if (std::abs(p.y - c.ay) < 2 || std::abs(p.y - c.by) < 2) continue;
            if (std::abs(p.y - QuadraticExtreme(c.ay, c.cy, c.by)) < 2) continue;
            // A point beside the curve counts its chord, which keeps the parity (the
            // curve and its chord close a loop); a curve monotonic in y matches exactly.
            int got = c.CountCrossings(p, 0), expected = BruteForceCrossings(c, p.x, p.y);
            bool monotonic = (c.cy - c.ay) * int64_t(c.by - c.cy) >= 0;
            if (monotonic) {
                ASSERT_EQ(got, expected);
            }
            ASSERT_EQ(got & 1, expected & 1)
                << "curve " << c.ax << "," << c.ay << " " << c.cx << "," << c.cy << " " << c.bx << "," << c.by
                << " point " << p.x << "," << p.y;
            compared++;
        }
    }
    EXPECT_GT(compared, 3000);
}

TEST(Curve, CountCrossingsStopsSplittingAtDepthTwelve) {
    // At depth 12 the curve counts as its chord from a to b even inside its bounds.
    Curve c(Point{0, 0}, Point{1000, 500}, Point{0, 1000});
    Point p{100, 500};  // between the chord (x = 0) and the bulge (x = 500)
    EXPECT_EQ(c.CountCrossings(p, 0), 1);
    EXPECT_EQ(c.CountCrossings(p, 12), 1);  // the chord: one crossing of y
    Point behind{600, 500};                 // right of the bulge, inside the control bounds
    EXPECT_EQ(c.CountCrossings(behind, 0), 0);
    EXPECT_EQ(c.CountCrossings(behind, 12), 1);  // the chord still counts
    EXPECT_EQ(c.CountCrossings(Point{1001, 500}, 0), 0);  // right of the control bounds
    EXPECT_EQ(c.CountCrossings(Point{0, 1000}, 0), 0);    // y at ymax is outside
    // A horizontal chord never counts.
    EXPECT_EQ(Curve::FromLine(Point{0, 5}, Point{100, 5}).CountCrossings(Point{-10, 5}, 0), 0);
}

}  // namespace

namespace {

TEST(Curve, ExtremeCoordinatesDoNotOverflow) {
    const int32_t big = 0x7FFFFFF0, small = -0x7FFFFFF0;
    Curve c(Point{big, small}, Point{small, big}, Point{big, big});
    Curve f, s;
    c.SplitInHalf(&f, &s);
    EXPECT_EQ(f.cx, 0);
    EXPECT_EQ(s.bx, big);
    Rect r;
    c.GetBounds(&r);
    EXPECT_LE(r.xmin, r.xmax);
    EXPECT_EQ(Curve::FromLine(Point{big, big}, Point{big, big}).cx, big);
    CubicCurve k;
    c.ToCubic(&k);
    EXPECT_LT(k.c1.x, 0);
    EXPECT_GE(c.Flatness(), 0);
    EXPECT_EQ(QuadraticExtreme(small, big, small), 0);  // (a + 2b + c) / 4 at t = 1/2
}

}  // namespace
