/*
 * Checks interpolation and scaling of rectangles, matrices and points against values worked out by
 * hand. The fraction is 16.16 fixed point, so 0x8000 is halfway and 0x10000 gives the second
 * operand. Blends and products round to nearest with halves upwards, whereas scaling down goes to
 * the lower integer; negative values in the scaling cases tell this from truncation.
 */
#include <gtest/gtest.h>

#include "render/Interpolation.h"
#include "support/RenderHarness.h"

namespace {

TEST(Interpolation, RectFieldsRoundToNearest) {
    Rect a{0, 10, -4, 4}, b{3, 20, 4, -4}, out;
    InterpolateRect(a, b, 0x8000, &out);
    EXPECT_EQ(out.xmin, 2);  // 1.5 rounds up
    EXPECT_EQ(out.xmax, 15);
    EXPECT_EQ(out.ymin, 0);
    EXPECT_EQ(out.ymax, 0);
    InterpolateRect(a, b, 0, &out);
    EXPECT_EQ(out, a);
    InterpolateRect(a, b, 0x10000, &out);
    EXPECT_EQ(out, b);
}

TEST(Interpolation, FixedMatricesInterpolateInFixedPoint) {
    Matrix a, b, out;
    a.SetScale(0x10000, 0x10000);
    b.SetScale(0x30000, 0x20000);
    a.tx = 0, b.tx = 101;
    InterpolateMatrix(a, b, 0x8000, &out, false);
    EXPECT_EQ(out.form, Matrix::kFixedForm);
    EXPECT_EQ(out.a, 0x20000);
    EXPECT_EQ(out.d, 0x18000);
    // 101 / 2 = 50.5 rounds up.
    EXPECT_EQ(out.tx, 51);
}

TEST(Interpolation, FloatMatricesConvertBothOperands) {
    Matrix a, b, out;
    a.SetScale(0x10000, 0x10000);
    b.SetScaleFloat(3.0f, 2.0f);
    InterpolateMatrix(a, b, 0x4000, &out, true);
    // The first operand is converted in place, so a caller's fixed matrix changes form. A quarter
    // of the way from 1 to 3 is 1.5.
    EXPECT_TRUE(a.IsFloat());
    EXPECT_EQ(out.form, Matrix::kFloatForm);
    EXPECT_FLOAT_EQ(Matrix::WordToFloat(out.a), 1.5f);
    EXPECT_FLOAT_EQ(Matrix::WordToFloat(out.d), 1.25f);
}

TEST(Interpolation, FixedPointTransformRoundsProducts) {
    Matrix m;
    m.SetScale(0x18000, 0x10000);
    m.tx = 10, m.ty = -3;
    Point p = TransformPointFixed(m, Point{3, 7});
    EXPECT_EQ(p.x, 5 + 10);  // 4.5 rounds up
    EXPECT_EQ(p.y, 7 - 3);
    Point q = TransformPointFixed(m, Point{-3, 0});
    EXPECT_EQ(q.x, -4 + 10);  // -4.5 rounds up
}

TEST(Interpolation, RasterizerScalesMatricesAndRects) {
    RenderScene s(10, 10, DibSurface::kRgb32, 4);
    Matrix m, out;
    m.SetScale(0x40000, 0x40000);
    m.tx = 400, m.ty = 80;
    s.rasterizer->ScaleDownMatrix(m, &out);
    EXPECT_FLOAT_EQ(float(out.GetA()), 1.0f);
    EXPECT_EQ(out.tx, 100);
    Rect r{1, 2, 3, 4};
    s.rasterizer->ScaleUpRect(&r);
    EXPECT_EQ(r, (Rect{4, 8, 12, 16}));
    r = Rect{-5, 7, 9, 15};
    s.rasterizer->ScaleDownRect(&r);
    // -5 / 4 = -1.25 goes down to -2, where truncation would give -1.
    EXPECT_EQ(r, (Rect{-2, 1, 2, 3}));
    Point p{-6, 9};
    s.rasterizer->ScaleDownPoint(&p);
    EXPECT_EQ(p.x, -2);
    EXPECT_EQ(p.y, 2);
}

}  // namespace
