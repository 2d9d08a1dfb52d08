/*
 * Blends rectangles and matrices by a fraction t in 65536ths, and applies a fixed-point matrix to
 * a point.
 */
#include "render/Interpolation.h"

#include "render/PixelArithmetic.h"

void InterpolateRect(const Rect& a, const Rect& b, int32_t t, Rect* out) {
    out->xmin = InterpolateInt(a.xmin, b.xmin, t);
    out->xmax = InterpolateInt(a.xmax, b.xmax, t);
    out->ymin = InterpolateInt(a.ymin, b.ymin, t);
    out->ymax = InterpolateInt(a.ymax, b.ymax, t);
}

// Both inputs are converted in place to the requested form, so the callers' matrices may change.
// The result is built in a local, so out may be a or b.
void InterpolateMatrix(Matrix& a, Matrix& b, int32_t t, Matrix* out, bool floatMatrices) {
    Matrix r;
    if (floatMatrices) {
        if (!a.IsFloat()) a.ToFloat();
        if (!b.IsFloat()) b.ToFloat();
        float k = float(t);
        auto lerp = [k](int32_t x, int32_t y) {
            float fx = Matrix::WordToFloat(x), fy = Matrix::WordToFloat(y);
            // With t = 32768, 1.0 and 3.0 give 2.0.
            return Matrix::FloatToWord(fx + k * (fy - fx) / 65536.0f);
        };
        r.a = lerp(a.a, b.a), r.b = lerp(a.b, b.b), r.c = lerp(a.c, b.c), r.d = lerp(a.d, b.d);
        r.form = Matrix::kFloatForm;
    } else {
        if (a.IsFloat()) a.ToFixed();
        if (b.IsFloat()) b.ToFixed();
        r.a = InterpolateInt(a.a, b.a, t), r.b = InterpolateInt(a.b, b.b, t);
        r.c = InterpolateInt(a.c, b.c, t), r.d = InterpolateInt(a.d, b.d, t);
        r.form = Matrix::kFixedForm;
    }
    r.tx = InterpolateInt(a.tx, b.tx, t);
    r.ty = InterpolateInt(a.ty, b.ty, t);
    *out = r;
}

Point TransformPointFixed(const Matrix& m, Point p) {
    // Needs the fixed form. Adding 0x8000 rounds to nearest with halves upward: 1.5 * 3 gives 5
    // and 1.5 * -3 gives -4.
    int64_t x = (int64_t(m.a) * p.x + int64_t(m.c) * p.y + 0x8000) >> 16;
    int64_t y = (int64_t(m.b) * p.x + int64_t(m.d) * p.y + 0x8000) >> 16;
    return Point{int32_t(x + m.tx), int32_t(y + m.ty)};
}
