/*
 * Checks how a placed object's position, scale, rotation, size, alpha and visibility are read and
 * written. An object keeps its transform twice, as a matrix and as cached xScale, yScale and
 * rotation, and many cases pin down which copy a call reads, rebuilds or leaves alone. Matrix
 * translation and bounds count twentieths of a pixel, while properties are read in pixels, percent
 * and degrees. Objects are mostly built by hand and linked through parent, firstChild and
 * nextSibling; the last case plays a written movie, because there the result depends on the
 * movie's version.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Definition.h"
#include "movie/DisplayProperties.h"
#include "movie/PlacedObject.h"
#include "support/ShapeScene.h"

namespace {

// Builds a 16.16 fixed-point matrix whose x axis is (cos, sin) * sx and whose y axis is (-sin,
// cos) * sy, so scaling happens before turning. With scales of 1 and 90 degrees the four terms are
// 0, 65536, -65536, 0, which sends (100, 0) to (0, 100) before tx and ty are added. Rounding to
// the nearest step is why callers compare with a tolerance.
Matrix ScaleRotate(double sx, double sy, double degrees, int32_t tx = 0, int32_t ty = 0) {
    double r = degrees * 3.14159265358979323846 / 180;
    return Matrix::Fixed(int32_t(std::lround(std::cos(r) * sx * 65536)), int32_t(std::lround(std::sin(r) * sx * 65536)),
                         int32_t(std::lround(-std::sin(r) * sy * 65536)), int32_t(std::lround(std::cos(r) * sy * 65536)),
                         tx, ty);
}

// A parent owning one child (the parent frees it).
struct Tree {
    // Both directions of the link are set by hand: parent for walking up in conversions,
    // firstChild for walking down in bounds.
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
        // The matrix was assigned directly, which leaves the cached scale and rotation behind, so
        // they are refreshed before being read.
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
    // Unlimited, this scale would read as about 3276800 percent. The expected value is 21474836 *
    // 100 / 65536, where 21474836 is 0x7fffffff / 100 rounded down, the largest 16.16 scale whose
    // hundredfold still fits a signed 32-bit integer.
    EXPECT_NEAR(GetDisplayProperty(&o, kPropXScale, true, false), 32767.99926758, 1e-6);
    EXPECT_NEAR(GetDisplayProperty(&o, kPropYScale, true, false), 100, 1e-9);
}

// Whole turns are removed on reading until the angle lies in -180..180, and both ends stay as they
// are. -725 needs two turns (-725 + 720 = -5), so a single correction would not be enough.
TEST(DisplayProperties, CachedRotationIsReducedIntoPlusMinus180) {
    struct Case {
        double cached, read;
    } cases[] = {{370, 10}, {190, -170}, {180, 180}, {-180, -180}, {-190, 170}, {-725, -5}};
    for (const Case& c : cases) {
        PlacedObject o;
        // Only the cached angle is set and the matrix is untouched, so the result shows that this
        // read comes from the cache.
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
    // 210 / 20 = 10.5, and below -45 / 20 = -2.25, so fractions of a pixel survive.
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropX, false, false), 10.5);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropY, false, false), -2.25);
    // An alpha multiplier of 256 stands for full opacity, so 128 / 256 gives 50 percent.
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropAlpha, false, false), 50);
    // A new object starts without kVisible, which is why Tree sets the flag itself.
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropVisible, false, false), 0);
    o.flags |= PlacedObject::kVisible;
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, kPropVisible, false, false), 1);
    // On this object indices 4 and 25 read as 1, not 0; a null object reads as 0.
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, 4, false, false), 1);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&o, 25, false, false), 1);
    EXPECT_DOUBLE_EQ(GetDisplayProperty(nullptr, kPropX, false, false), 0);
}

TEST(DisplayProperties, WidthAndHeightCoverChildrenUnderTheMatrix) {
    // Declared before the tree, so it is destroyed after it and the child's character pointer
    // stays valid throughout.
    Definition shape(nullptr, 1, kKindShape, 2);
    shape.bounds = Rect::FromPoints(0, 0, 200, 100);
    Tree t;
    t.child->character = &shape;
    t.child->matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 400, 0);
    t.root.matrix = Matrix::Fixed(0x20000, 0, 0, 0x10000, 0, 0);
    // The child spans 400..600 x 0..100 in the root's space; doubled in x by the root.
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&t.root, kPropWidth, false, false), 20);
    // Width is (1200 - 800) / 20 = 20 pixels; height is not scaled by the root, so 100 / 20 = 5.
    EXPECT_DOUBLE_EQ(GetDisplayProperty(&t.root, kPropHeight, false, false), 5);
    t.child->matrix = ScaleRotate(1, 1, 90);
    Rect r;
    // The bounds include the child's own matrix but not its parent's: the quarter turn maps 200 x
    // 100 to x -100..0 and y 0..200. Had the root's doubling been applied, xmin would be -200.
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
    // 32768 is halfway through the ratio range, so each edge lands midway: 100 + (300 - 100) / 2 =
    // 200 and 100 + (500 - 100) / 2 = 300.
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
    // The converted point is fed straight back, so the inverse must undo the matrices in the
    // opposite order, middle first and then leaf.
    GlobalToLocal(leaf, &top, nullptr, &p);
    EXPECT_NEAR(p.x, 100, 1);
    EXPECT_NEAR(p.y, 0, 1);
    Matrix stage = Matrix::Fixed(0x8000, 0, 0, 0x8000, 0, 0);
    Point q{100, 0};
    // The extra matrix applies after the whole chain, halving the earlier 1200 to 600.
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

namespace {

// ---- Matrix, scale and rotation writes ----------------------------------------------------

struct SetMatrixCase {
    const char* name;
    Matrix m;
    double xScale, yScale, rotation;
};

// With no turn and one axis at 1, the other axis goes straight into its scale, sign included.
// Otherwise the angle comes from the x axis: for (-1, 0) and (0, 2) that axis has length 1 at 180
// degrees, and undoing the half turn leaves y at -2, hence 100, -200 and 180.
TEST(DisplayPropertyWrites, SetMatrixCachesScaleAndRotation) {
    const std::vector<SetMatrixCase> cases = {
        {"identity", Matrix(), 100, 100, 0},
        {"mirrored by the shortcut", Matrix::Fixed(-0x10000, 0, 0, 0x10000, 0, 0), -100, 100, 0},
        {"the y shortcut", Matrix::Fixed(0x10000, 0, 0, 0x30000, 0, 0), 100, 300, 0},
        // The general path: the flip goes to y, the turn is half a circle.
        {"mirrored and stretched", Matrix::Fixed(-0x10000, 0, 0, 0x20000, 0, 0), 100, -200, 180},
        {"turned a quarter", Matrix::Fixed(0, 0x20000, -0x10000, 0, 0, 0), 200, 100, 90},
    };
    for (const SetMatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedObject o;
        o.SetMatrix(c.m);
        // The input is fixed-point, yet SetMatrix leaves the stored matrix in float form.
        EXPECT_TRUE(o.matrix.IsFloat());
        EXPECT_NEAR(o.matrix.GetA(), Matrix(c.m).GetA(), 1e-6);
        EXPECT_DOUBLE_EQ(o.xScale, c.xScale);
        EXPECT_DOUBLE_EQ(o.yScale, c.yScale);
        EXPECT_NEAR(o.rotation, c.rotation, 1e-9);
    }
}

// Unlike SetMatrix, which gives -200 for y on this same matrix, the sync takes plain axis lengths,
// so the mirroring survives only as a half turn of either sign. The argument also picks the form
// the matrix is left in.
TEST(DisplayPropertyWrites, SyncNeverFlipsAScale) {
    for (bool floatForm : {false, true}) {
        PlacedObject o;
        o.matrix = Matrix::Fixed(-0x10000, 0, 0, 0x20000, 0, 0);
        o.SyncScaleRotation(floatForm);
        EXPECT_DOUBLE_EQ(o.xScale, 100) << floatForm;
        EXPECT_DOUBLE_EQ(o.yScale, 200);
        EXPECT_NEAR(std::fabs(o.rotation), 180, 0.01);
        EXPECT_EQ(o.matrix.IsFloat(), floatForm);
    }
}

TEST(DisplayPropertyWrites, XScaleOf200DoublesTheMatrixAndReadsBackExactly) {
    for (bool floatForm : {false, true}) {
        SCOPED_TRACE(floatForm);
        PlacedObject o;
        o.flags = PlacedObject::kVisible;
        o.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 300, 400);
        // A scale write rebuilds the matrix from the cached values, so the cache must match the
        // matrix first, or the y scale and rotation would be rebuilt from stale numbers.
        o.SyncScaleRotation(floatForm);
        o.SetScaleRotationProperty(kPropXScale, 200, floatForm);
        if (floatForm) {
            EXPECT_EQ(o.matrix.GetA(), 2.0);
        } else {
            EXPECT_EQ(o.matrix.a, 131072);
        }
        EXPECT_DOUBLE_EQ(o.matrix.GetD(), 1.0);
        EXPECT_EQ(o.matrix.tx, 300);
        EXPECT_EQ(o.matrix.ty, 400);
        EXPECT_EQ(GetDisplayProperty(&o, kPropXScale, false, floatForm), 200);
    }
}

TEST(DisplayPropertyWrites, WidthAndHeightScaleTheShapeAndZeroWidthStaysZero) {
    Definition shape(nullptr, 1, kKindShape, 2);
    shape.bounds = Rect::FromPoints(0, 0, 400, 200);  // 20 x 10 pixels
    PlacedObject o;
    o.character = &shape;
    o.matrix = Matrix();
    o.SyncScaleRotation(false);
    // The new scale is the wanted width over the unscaled one: 50 / 20 * 100 = 250. The height
    // below works alike, 5 / 10 * 100 = 50, and neither write disturbs the other axis.
    o.SetScaleRotationProperty(kPropWidth, 50, false);
    EXPECT_DOUBLE_EQ(o.xScale, 250);
    EXPECT_DOUBLE_EQ(o.yScale, 100);
    EXPECT_NEAR(GetDisplayProperty(&o, kPropWidth, false, false), 50, 0.01);
    o.SetScaleRotationProperty(kPropHeight, 5, false);
    EXPECT_DOUBLE_EQ(o.yScale, 50);
    EXPECT_NEAR(GetDisplayProperty(&o, kPropHeight, false, false), 5, 0.01);
    EXPECT_NEAR(GetDisplayProperty(&o, kPropWidth, false, false), 50, 0.01);

    Definition flat(nullptr, 2, kKindShape, 2);
    flat.bounds = Rect::FromPoints(0, 0, 0, 200);
    PlacedObject line;
    line.character = &flat;
    line.matrix = Matrix();
    line.SyncScaleRotation(false);
    line.SetScaleRotationProperty(kPropWidth, 30, false);
    EXPECT_EQ(line.xScale, 0);  // no division by the zero width
    EXPECT_EQ(line.matrix.a, 0);
    EXPECT_DOUBLE_EQ(line.yScale, 100);
}

TEST(DisplayPropertyWrites, EditTextWidthNeverTouchesTheMatrix) {
    Definition text(nullptr, 3, kKindEditText, 37);
    text.bounds = Rect::FromPoints(0, 0, 400, 200);
    PlacedObject o;
    o.character = &text;
    o.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, 20, 0);
    o.SyncScaleRotation(false);
    o.SetScaleRotationProperty(kPropWidth, 80, false);
    EXPECT_EQ(o.matrix.a, 0x10000);
    EXPECT_DOUBLE_EQ(o.xScale, 100);
    // A negative width only rebuilds the matrix from the cached values.
    o.xScale = 300;
    // The cache now says 300 while the matrix still holds 1, so a matrix term of 0x30000 can only
    // come from the rebuild.
    o.SetScaleRotationProperty(kPropWidth, -1, false);
    EXPECT_EQ(o.matrix.a, 0x30000);
}

TEST(DisplayPropertyWrites, SetMaskPairsObjectsAndRefusesItself) {
    Tree t;
    PlacedObject* a = t.child;
    PlacedObject* b = new PlacedObject;
    PlacedObject* c = new PlacedObject;
    b->parent = c->parent = &t.root;
    a->nextSibling = b;
    b->nextSibling = c;
    // A nonzero clip depth is set beforehand to show that becoming a mask resets it to 0.
    b->SetClipDepth(5);
    EXPECT_FALSE(a->SetMask(a));
    EXPECT_EQ(a->Extra().maskPartner, nullptr);
    ASSERT_TRUE(a->SetMask(b));
    EXPECT_EQ(a->Extra().maskPartner, b);
    EXPECT_EQ(b->Extra().maskPartner, a);
    EXPECT_TRUE(b->flags & PlacedObject::kIsMask);
    EXPECT_EQ(b->Extra().clipDepth, 0);
    EXPECT_TRUE(b->flags & PlacedObject::kChanged);
    // The mask moves to another object: the first loses it.
    ASSERT_TRUE(c->SetMask(b));
    EXPECT_EQ(a->Extra().maskPartner, nullptr);
    EXPECT_EQ(b->Extra().maskPartner, c);
    // Removing the mask frees it.
    ASSERT_TRUE(c->SetMask(nullptr));
    EXPECT_EQ(c->Extra().maskPartner, nullptr);
    EXPECT_FALSE(b->flags & PlacedObject::kIsMask);
}

}  // namespace

namespace {

// The matrix changes under both versions, but only version 9 refreshes the cached scale. Under
// version 8 xScale stays at 100 while the matrix already scales by 3.
TEST(DisplayPropertyWrites, SetMatrixInAnOlderMovieKeepsTheCachedValues) {
    for (int version : {8, 9}) {
        MovieWriter w(version);
        w.SetFrameRect(0, 2000, 0, 2000);
        MovieWriter inner;
        inner.ShowFrame().End();
        w.DefineSprite(1, inner);
        w.PlaceObject(1, 1, Matrix());
        w.ShowFrame().End();
        PlayedMovie m(w, 100, 100, 1);
        // The sprite exists only once the frame that places it has been played.
        m.StepTo(1);
        PlacedObject* sprite = m.movie.GetOwnObject()->ChildAtDepth(1);
        ASSERT_NE(sprite, nullptr);
        // A known starting value makes an untouched cache (100) distinguishable from a refreshed
        // one (300).
        sprite->xScale = 100;
        sprite->SetMatrix(Matrix::Fixed(0x30000, 0, 0, 0x10000, 0, 0));
        EXPECT_DOUBLE_EQ(sprite->matrix.GetA(), 3.0) << version;
        EXPECT_DOUBLE_EQ(sprite->xScale, version >= 9 ? 300 : 100) << version;
    }
}

}  // namespace
