#include <gtest/gtest.h>

#include <cmath>

#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/PlacedObject.h"

namespace {

Matrix ScaleRotate(double sx, double sy, double degrees, int32_t tx = 0, int32_t ty = 0) {
    double r = degrees * 3.14159265358979323846 / 180;
    return Matrix::Fixed(int32_t(std::lround(std::cos(r) * sx * 65536)), int32_t(std::lround(std::sin(r) * sx * 65536)),
                         int32_t(std::lround(-std::sin(r) * sy * 65536)), int32_t(std::lround(std::cos(r) * sy * 65536)),
                         tx, ty);
}

// A parent owning one child (the parent frees it).
struct Tree {
    Tree() {
        child = new PlacedObject;
        child->parent = &root;
        root.firstChild = child;
        child->flags = PlacedObject::kVisible;
    }
    PlacedObject root;
    PlacedObject* child;
};

TEST(DisplayProperties, ScaleAndRotationDecomposeFromTheMatrix) {
    struct Case {
        double sx, sy, degrees;
    } cases[] = {{1, 1, 0}, {2, 3, 30}, {0.5, 0.25, -120}, {1, 1, 180}};
    for (const Case& c : cases) {
        PlacedObject o;
        o.matrix = ScaleRotate(c.sx, c.sy, c.degrees);
        UpdateCachedTransform(&o);
        for (bool oldRules : {false, true}) {
            EXPECT_NEAR(GetDisplayProperty(&o, kPropXScale, oldRules, false), c.sx * 100, 0.01) << c.degrees;
            EXPECT_NEAR(GetDisplayProperty(&o, kPropYScale, oldRules, false), c.sy * 100, 0.01);
            EXPECT_NEAR(GetDisplayProperty(&o, kPropRotation, oldRules, false), c.degrees, 0.01);
        }
    }
}

TEST(DisplayProperties, OldRuleScalesAreLimited) {
    PlacedObject o;
    o.matrix = Matrix::Fixed(0x7fffffff, 0, 0, 0x10000, 0, 0);
    EXPECT_NEAR(GetDisplayProperty(&o, kPropXScale, true, false), 32767.99926758, 1e-6);
    EXPECT_NEAR(GetDisplayProperty(&o, kPropYScale, true, false), 100, 1e-9);
}

TEST(DisplayProperties, CachedRotationIsReducedIntoPlusMinus180) {
    struct Case {
        double cached, read;
    } cases[] = {{370, 10}, {190, -170}, {180, 180}, {-180, -180}, {-190, 170}, {-725, -5}};
    for (const Case& c : cases) {
        PlacedObject o;
        o.rotation = c.cached;
        EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropRotation, false, false), c.read) << c.cached;
    }
}

TEST(DisplayProperties, PositionAlphaVisibleAndUnknownIndices) {
    PlacedObject o;
    o.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 210, -45);
    ColorTransform cx;
    cx.alphaMultiplier = 128;
    cx.UpdateFlags();
    o.SetColorTransform(cx);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropX, false, false), 10.5);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropY, false, false), -2.25);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropAlpha, false, false), 50);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropVisible, false, false), 0);
    o.flags |= PlacedObject::kVisible;
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropVisible, false, false), 1);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, 4, false, false), 1);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, 25, false, false), 1);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(nullptr, kPropX, false, false), 0);
}

TEST(DisplayProperties, WidthAndHeightCoverChildrenUnderTheMatrix) {
    Definition shape(nullptr, 1, kKindShape, 2);
    shape.bounds = Rect::FromPoints(0, 0, 200, 100);
    Tree t;
    t.child->character = &shape;
    t.child->matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 400, 0);
    t.root.matrix = Matrix::Fixed(0x20000, 0, 0, 0x10000, 0, 0);
    // The child spans 400..600 x 0..100 in the root's space; doubled in x by the root.
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&t.root, kPropWidth, false, false), 20);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&t.root, kPropHeight, false, false), 5);
    t.child->matrix = ScaleRotate(1, 1, 90);
    Rect r;
    ComputeDisplayBounds(t.child, &r);
    EXPECT_NEAR(r.xmin, -100, 1);
    EXPECT_NEAR(r.xmax, 0, 1);
    EXPECT_NEAR(r.ymax, 200, 1);
    PlacedObject empty;
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&empty, kPropWidth, false, false), 0);
}

TEST(DisplayProperties, MorphBoundsFollowTheRatio) {
    Definition morph(nullptr, 1, kKindMorphShape, 46);
    morph.bounds = Rect::FromPoints(0, 0, 100, 100);
    morph.morph.endBounds = Rect::FromPoints(0, 0, 300, 500);
    PlacedObject o;
    o.character = &morph;
    o.matrix = Matrix();
    o.SetRatio(32768);
    Rect r;
    ComputeDisplayBounds(&o, &r);
    EXPECT_EQ(r, Rect::FromPoints(0, 0, 200, 300));
}

TEST(DisplayProperties, LocalAndGlobalConversionRoundTrip) {
    PlacedObject top;
    auto* middle = new PlacedObject;
    middle->parent = &top;
    top.firstChild = middle;
    auto* leaf = new PlacedObject;
    leaf->parent = middle;
    middle->firstChild = leaf;
    middle->matrix = Matrix::Fixed(0x20000, 0, 0, 0x20000, 1000, 500);
    leaf->matrix = ScaleRotate(1, 1, 90, 100, 0);
    Point p{100, 0};
    LocalToGlobal(leaf, &top, nullptr, &p);
    // Turned a quarter: (0, 100); moved by 100: (100, 100); doubled and moved: (1200, 700).
    EXPECT_NEAR(p.x, 1200, 1);
    EXPECT_NEAR(p.y, 700, 1);
    GlobalToLocal(leaf, &top, nullptr, &p);
    EXPECT_NEAR(p.x, 100, 1);
    EXPECT_NEAR(p.y, 0, 1);
    Matrix stage = Matrix::Fixed(0x8000, 0, 0, 0x8000, 0, 0);
    Point q{100, 0};
    LocalToGlobal(leaf, &top, &stage, &q);
    EXPECT_NEAR(q.x, 600, 1);
    // A singular matrix leaves the point.
    leaf->matrix = Matrix::Fixed(0, 0, 0, 0, 0, 0);
    Point s{33, 44};
    GlobalToLocal(leaf, &top, nullptr, &s);
    EXPECT_EQ(s.x, 33);
    EXPECT_EQ(s.y, 44);
}

}  // namespace
