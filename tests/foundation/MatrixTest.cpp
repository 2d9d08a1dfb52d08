/*
 * Runs known points, rectangles and lengths through 2D affine matrices and compares the results
 * with values worked out by hand. A matrix holds its linear part in 16.16 fixed point or in float,
 * and many tests repeat the same check in both forms. Some calls convert their arguments in place,
 * so the tests look at the form of the inputs after a call as well as at the numbers. Where
 * rounding enters, the expected value is exact if the rounding rule is under test and has a
 * tolerance otherwise.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Matrix.h"

TEST(Matrix, FixedProductsRoundHalfUp) {
    // Scales are 16.16, so 0x18000 is 1.5. Halves go towards positive infinity: 1.5 * 3 = 4.5
    // gives 5, while 1.5 * -3 = -4.5 gives -4 and 0.5 * -1 gives 0. Rounding away from zero would
    // fail the two negative rows.
    struct Case {
        int32_t scale, x, expected;
    } cases[] = {{0x18000, 3, 5}, {0x18000, -3, -4}, {0x10000, 7, 7}, {0x8000, 1, 1}, {0x8000, -1, 0}};
    for (const Case& c : cases) {
        Matrix m = Matrix::Fixed(c.scale, 0, 0, c.scale, 0, 0);
        Point out;
        m.TransformPoint(Point{c.x, c.x}, &out);
        EXPECT_EQ(out.x, c.expected) << c.scale << " x " << c.x;
        EXPECT_EQ(out.y, c.expected);
    }
}

TEST(Matrix, TransformPointAppliesLinearPartThenTranslation) {
    // The arguments run a, b, c, d, tx, ty with x' = a*x + c*y + tx and y' = b*x + d*y + ty. Here
    // b = 1 and c = -1 differ in sign, so swapping them changes both results, which are (100, 20).
    // The translation is in whole units, not 16.16.
    Matrix m = Matrix::Fixed(0x20000, 0x10000, -0x10000, 0x30000, 100, -50);
    Point out;
    m.TransformPoint(Point{10, 20}, &out);
    EXPECT_EQ(out.x, 2 * 10 - 20 + 100);
    EXPECT_EQ(out.y, 10 + 3 * 20 - 50);
    // The copy keeps m in fixed form, because ToFloat changes the object it is called on.
    Matrix f = m;
    f.ToFloat();
    Point fout;
    f.TransformPoint(Point{10, 20}, &fout);
    EXPECT_EQ(fout.x, out.x);
    EXPECT_EQ(fout.y, out.y);
}

TEST(Matrix, TransformRectBoundsTheCorners) {
    // With a = d = 0, b = 1 and c = -1 a point (x, y) goes to (-y, x). The source spans y from 0
    // to 20, so the result spans x from -20 to 0, and the transformed corners have to be sorted
    // again into minimum and maximum.
    Matrix m = Matrix::Fixed(0, 0x10000, -0x10000, 0, 0, 0);  // a quarter turn
    Rect r = Rect::FromPoints(0, 0, 10, 20);
    Rect out;
    m.TransformRect(r, &out);
    EXPECT_EQ(out, Rect::FromPoints(-20, 0, 0, 10));
    // A default Rect is empty and has to stay empty, not turn into a real box around transformed
    // corner values.
    Rect empty, eout;
    m.TransformRect(empty, &eout);
    EXPECT_TRUE(eout.IsEmpty());
}

// Under an eighth turn every corner of the source is the extreme of exactly one side, so a
// corner left out of the bounds moves a side; the four angles give each corner each side.
TEST(Matrix, TransformRectUnderEighthTurnsKeepsEverySide) {
    constexpr int32_t kCos45 = 46341;  // 0.7071 in 16.16
    struct Case {
        const char* angle;
        // For 45 degrees the corner (0, 200) gives the left side: 1000 - 0.7071 * 200 = 858.6,
        // rounded to 859. The corner (100, 200) gives the bottom one: -500 + 0.7071 * 300 =
        // -287.9, rounded to -288.
        int32_t a, b, c, d;
        Rect bounds;  // Rect::Of(xmin, xmax, ymin, ymax) of (0,0)-(100,200) moved by (1000, -500)
    } cases[] = {
        {"45", kCos45, kCos45, -kCos45, kCos45, Rect::Of(859, 1071, -500, -288)},
        {"135", -kCos45, kCos45, -kCos45, -kCos45, Rect::Of(788, 1000, -641, -429)},
        {"-45", kCos45, -kCos45, kCos45, kCos45, Rect::Of(1000, 1212, -571, -359)},
        {"-135", -kCos45, -kCos45, kCos45, -kCos45, Rect::Of(929, 1141, -712, -500)},
    };
    const Rect source = Rect::FromPoints(0, 0, 100, 200);
    for (const Case& c : cases) {
        for (bool asFloat : {false, true}) {
            Matrix m = Matrix::Fixed(c.a, c.b, c.c, c.d, 1000, -500);
            if (asFloat) m.ToFloat();
            Rect out;
            m.TransformRect(source, &out);
            // The trace has to be in scope before the four comparisons, since they don't say which
            // angle or form failed.
            SCOPED_TRACE(testing::Message() << c.angle << " degrees" << (asFloat ? ", float" : ", fixed"));
            EXPECT_EQ(out.xmin, c.bounds.xmin);
            EXPECT_EQ(out.xmax, c.bounds.xmax);
            EXPECT_EQ(out.ymin, c.bounds.ymin);
            EXPECT_EQ(out.ymax, c.bounds.ymax);
        }
    }
}

TEST(Matrix, InvertScaleTwo) {
    // The map is x' = 2x + 100, so its inverse is x = x'/2 - 50: the translation is divided by the
    // scale as well as negated.
    Matrix m = Matrix::Fixed(0x20000, 0, 0, 0x20000, 100, 0);
    Matrix inv;
    ASSERT_TRUE(Matrix::Invert(m, &inv, false));
    EXPECT_EQ(inv.a, 0x8000);
    EXPECT_EQ(inv.d, 0x8000);
    EXPECT_EQ(inv.tx, -50);
    EXPECT_EQ(inv.ty, 0);
}

TEST(Matrix, InvertGeneralFixedAndFloatUndoTheTransform) {
    // All four linear entries are non-zero and the determinant is 1.5 * 2 + 0.25 * 0.5 = 3.125, so
    // no shortcut for plain scales applies.
    Matrix m = Matrix::Fixed(0x18000, 0x4000, -0x8000, 0x20000, 300, -700);
    for (bool asFloat : {false, true}) {
        Matrix src = m;
        if (asFloat) src.ToFloat();
        Matrix inv;
        ASSERT_TRUE(Matrix::Invert(src, &inv, false));
        // The inverse takes the form of its source although false is passed in both rounds.
        EXPECT_EQ(inv.IsFloat(), asFloat);
        Point p{1234, -567}, q, back;
        src.TransformPoint(p, &q);
        inv.TransformPoint(q, &back);
        // The point is rounded to whole units on the way out and again on the way back, so an
        // exact match can't be expected.
        EXPECT_NEAR(back.x, p.x, 2);
        EXPECT_NEAR(back.y, p.y, 2);
    }
}

TEST(Matrix, InvertSingularGivesIdentityOfTheAskedForm) {
    // The determinant is 1 * 2 - 2 * 1 = 0. Invert then returns false but still writes an
    // identity, in the form the last argument asks for.
    Matrix singular = Matrix::Fixed(0x10000, 0x20000, 0x10000, 0x20000, 5, 5);
    Matrix inv;
    EXPECT_FALSE(Matrix::Invert(singular, &inv, true));
    EXPECT_TRUE(inv.IsFloat());
    EXPECT_EQ(inv.Af(), 1.0f);
    // No skew and a zero x scale is singular too. The same inv was left in float form by the call
    // before, so this also shows that a failed inversion resets the form.
    Matrix zeroScale = Matrix::Fixed(0, 0, 0, 0x10000, 0, 0);
    EXPECT_FALSE(Matrix::Invert(zeroScale, &inv, false));
    EXPECT_EQ(inv.a, 0x10000);
    EXPECT_FALSE(inv.IsFloat());
}

TEST(Matrix, ConcatAppliesFirstThenSecond) {
    // Scaling first takes (5, 5) to (20, 10) and the move then gives (20, 17). In the opposite
    // order y would be (5 + 7) * 2 = 24, so y is what proves the order.
    Matrix scale = Matrix::Fixed(0x20000, 0, 0, 0x20000, 10, 0);
    Matrix move = Matrix::Fixed(0x10000, 0, 0, 0x10000, 0, 7);
    Matrix both;
    Matrix::Concat(scale, move, &both);
    Point out;
    both.TransformPoint(Point{5, 5}, &out);
    EXPECT_EQ(out.x, 20);
    EXPECT_EQ(out.y, 17);
    Matrix rot = Matrix::Fixed(0, 0x10000, -0x10000, 0, 0, 0);
    Matrix r2;
    Matrix::Concat(scale, rot, &r2);
    r2.TransformPoint(Point{5, 0}, &out);  // (20, 0) turned a quarter
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 20);
}

TEST(Matrix, ConcatOfFixedAndFloatLeavesBothFloat) {
    Matrix a = Matrix::Fixed(0x20000, 0, 0, 0x20000, 0, 0);
    Matrix b;
    b.SetScaleFloat(0.5f, 3.0f);
    Matrix out;
    Matrix::Concat(a, b, &out);
    // The fixed operand is converted in place to match the float one, so a caller can't go on
    // reading it as fixed.
    EXPECT_TRUE(a.IsFloat());
    EXPECT_TRUE(b.IsFloat());
    EXPECT_TRUE(out.IsFloat());
    EXPECT_FLOAT_EQ(out.Af(), 1.0f);
    EXPECT_FLOAT_EQ(out.Df(), 6.0f);
}

TEST(Matrix, ElementAccessInBothForms) {
    Matrix m;
    // A default matrix is in fixed form, so the setter stores 1.5 * 65536 = 0x18000.
    m.SetA(1.5);
    EXPECT_EQ(m.a, 0x18000);
    // -0.99999 * 65536 is about -65535.34; rounding down would give -65536.
    m.SetFromDoubles(-0.99999, 0, 0, 2.0, 3, 4);
    EXPECT_EQ(m.a, -65535);  // truncated toward zero
    EXPECT_DOUBLE_EQ(m.GetD(), 2.0);
    m.ToFloat();
    EXPECT_FLOAT_EQ(m.Df(), 2.0f);
    // The same setter writes a float once the matrix is in float form, and ToFixed later turns
    // 0.25 into 0x4000.
    m.SetB(0.25);
    EXPECT_FLOAT_EQ(m.Bf(), 0.25f);
    m.ToFixed();
    EXPECT_EQ(m.b, 0x4000);
    EXPECT_EQ(m.d, 0x20000);
}

TEST(Matrix, ShapePredicates) {
    // Up to 16 units of 1/65536 off the identity is accepted in an entry and 17 is not.
    // Translation plays no part.
    EXPECT_TRUE(Matrix::Fixed(0x10000, 16, -16, 0x10000 + 16, 99, 99).IsLinearIdentity());
    EXPECT_FALSE(Matrix::Fixed(0x10000, 17, 0, 0x10000, 0, 0).IsLinearIdentity());
    EXPECT_TRUE(Matrix::Fixed(0x20000, 0, 0, 0x8000, 0, 0).IsUprightScale());
    EXPECT_FALSE(Matrix::Fixed(-0x20000, 0, 0, 0x8000, 0, 0).IsUprightScale());
    // Rectilinear covers both axis-aligned shapes, b = c = 0 and a = d = 0, since either keeps
    // rectangles upright. A skew of 0x100, or 1/256, already breaks it.
    EXPECT_FALSE(Matrix::Fixed(0x10000, 0, 0, 0x10000, 0, 0).IsNonRectilinear());
    EXPECT_FALSE(Matrix::Fixed(0, 0x10000, 0x10000, 0, 0, 0).IsNonRectilinear());
    EXPECT_TRUE(Matrix::Fixed(0x10000, 0x100, 0, 0x10000, 0, 0).IsNonRectilinear());
}

TEST(Matrix, NearlyEqualsConvertsTheSecondToTheFirstsForm) {
    Matrix f = Matrix::Fixed(0x10000, 0, 0, 0x10000, 5, 5);
    Matrix g = Matrix::Fixed(0x10000 + 100, 0, 0, 0x10000, 5, 5);
    g.ToFloat();
    // The tolerance is in 16.16 units, so a difference of 100 passes at 200 and fails at 50 below,
    // also when the comparison runs in float.
    EXPECT_TRUE(Matrix::NearlyEquals(f, g, 200));
    EXPECT_FALSE(g.IsFloat());
    Matrix h = f;
    h.ToFloat();
    Matrix k = Matrix::Fixed(0x10000 + 100, 0, 0, 0x10000, 5, 5);
    EXPECT_FALSE(Matrix::NearlyEquals(h, k, 50));
    // The conversion of the second matrix happens even when the answer is false.
    EXPECT_TRUE(k.IsFloat());
}

// Only a, b, c and d count, within the tolerance, in either form; the translations not.
TEST(Matrix, LinearPartNearlyEqualsIgnoresTranslation) {
    struct Case {
        Matrix other;
        // The limit is inclusive: 100 passes at 100 and 101 fails. These differences are exact in
        // float too, so both forms must agree at the edge.
        int32_t tolerance;
        bool equal;
    } cases[] = {
        {Matrix::Fixed(0x10000, 0, 0, 0x10000, 900, -900), 0, true},
        {Matrix::Fixed(0x10000 + 100, 0, 0, 0x10000, 5, 5), 100, true},
        {Matrix::Fixed(0x10000 + 101, 0, 0, 0x10000, 5, 5), 100, false},
        {Matrix::Fixed(0x10000, 0, -101, 0x10000, 5, 5), 100, false},
        {Matrix::Fixed(0x10000, 0, 0, 0x10000 - 100, 5, 5), 100, true},
    };
    for (bool asFloat : {false, true}) {
        for (const Case& c : cases) {
            Matrix first = Matrix::Fixed(0x10000, 0, 0, 0x10000, 5, 5);
            // A copy keeps the table row in fixed form for the second round, whatever the call
            // does to its arguments.
            Matrix second = c.other;
            EXPECT_EQ(Matrix::LinearPartNearlyEquals(first, second, c.tolerance, asFloat), c.equal)
                << asFloat << " " << c.other.a << " " << c.other.c << " " << c.other.d;
            EXPECT_EQ(first.IsFloat(), asFloat);
        }
    }
}

TEST(Matrix, MapRectToRect) {
    Rect from = Rect::FromPoints(0, 0, 100, 50), to = Rect::FromPoints(10, 20, 210, 120);
    for (bool asFloat : {false, true}) {
        Matrix m;
        // Both axes scale by 2, from 100 to 200 and from 50 to 100, and the offset is (10, 20).
        Matrix::MapRectToRect(from, to, &m, asFloat);
        Rect out;
        m.TransformRect(from, &out);
        EXPECT_EQ(out, to) << asFloat;
    }
}

TEST(Matrix, DecomposeRotationByThirtyDegrees) {
    Matrix m;
    m.SetRotation(30 << 16);
    int32_t sx, sy, angle;
    // Starts as true so that the false expected below has to be written by Decompose.
    bool skewed = true;
    Matrix::Decompose(m, &sx, &sy, &angle, &skewed, 8);
    EXPECT_NEAR(sx, 0x10000, 8);
    EXPECT_NEAR(sy, 0x10000, 8);
    // Angles are 16.16 degrees, so 0x100 allows 1/256 of a degree.
    EXPECT_NEAR(angle, 30 << 16, 0x100);
    EXPECT_FALSE(skewed);
    Matrix::Decompose(m, &sx, &sy, &angle, &skewed, 9);
    EXPECT_FALSE(skewed);
    // The x axis maps to (1, 0) and the y axis to (0.5, 1). They are no longer perpendicular,
    // which no rotation with two scales can produce.
    Matrix shear = Matrix::Fixed(0x10000, 0, 0x8000, 0x10000, 0, 0);
    Matrix::Decompose(shear, &sx, &sy, &angle, &skewed, 9);
    EXPECT_TRUE(skewed);
}

TEST(Matrix, ScaleLengthNeverBelowOneForPositiveLengths) {
    // A scale of 1/65536 takes 20 to about 0.0003, which would round to 0 without the lower bound
    // of 1.
    Matrix tiny = Matrix::Fixed(1, 0, 0, 1, 0, 0);
    EXPECT_EQ(Matrix::ScaleLength(tiny, 20), 1);
    Matrix two = Matrix::Fixed(0x20000, 0, 0, 0x20000, 0, 0);
    EXPECT_NEAR(Matrix::ScaleLength(two, 100), 200, 1);
}

TEST(FloatMatrix, InvertAndConcatGiveIdentity) {
    Matrix m = Matrix::Fixed(0x18000, 0x4000, -0x8000, 0x20000, 300, -700);
    FloatMatrix f, inv, prod;
    f.SetFrom(m);
    FloatMatrix::Invert(f, &inv);
    FloatMatrix::Concat(f, inv, &prod);
    EXPECT_NEAR(prod.a, 1, 1e-5);
    EXPECT_NEAR(prod.b, 0, 1e-5);
    EXPECT_NEAR(prod.tx, 0, 1e-3);
    Matrix back;
    prod.ToMatrix(&back);
    EXPECT_TRUE(back.IsFloat());
    // The product leaves a tiny residue in tx, and the conversion has to bring it to a whole 0.
    EXPECT_EQ(back.tx, 0);
}
