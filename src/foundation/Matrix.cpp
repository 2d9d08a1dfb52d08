/*
 * Transforms points, lengths and rectangles by a 2x2 linear part and a whole-unit offset: x' = a*x
 * + c*y + tx and y' = b*x + d*y + ty. The four elements use the same 32-bit words in two forms,
 * 16.16 fixed or the bits of a float, and form says which, so code that reads them must know the
 * form first. Some operations on two matrices convert their operands in place to a common form.
 * FloatMatrix does the same arithmetic with float offsets, and SetFrom and ToMatrix carry values
 * between the two types.
 */
#include "foundation/Matrix.h"

#include <algorithm>
#include <cmath>

#include "foundation/AffineInverse.h"
#include "foundation/FixedMath.h"

namespace {

constexpr float kFixedToFloat = 1.0f / 65536.0f;
constexpr float kFloatSlack = 1.0f / 4096.0f;
constexpr int32_t kFixedSlack = 16;

int32_t Add32(int64_t a, int64_t b) { return int32_t(uint32_t(int64_t(a + b))); }  // wraps like the hardware

int32_t FloatToFixedRounded(float v) { return RoundFloatToInt32(double(v * 65536.0f)); }

// Cuts toward zero and saturates. The range tests come before the cast, which is undefined for
// values outside int32_t, and NaN gives 0.
int32_t TruncateToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

int32_t RoundFloatToInt32(double v) {
    if (!(v == v)) return 0;
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    double r = std::nearbyint(v);
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

void Matrix::SetIdentityForm(bool floatForm) {
    *this = Matrix();
    if (floatForm) {
        a = d = FloatToWord(1.0f);
        b = c = FloatToWord(0.0f);
        form = kFloatForm;
    }
}

void Matrix::SetScale(int32_t sx, int32_t sy) {
    *this = Matrix();
    a = sx;
    d = sy;
}

void Matrix::SetScaleFloat(float sx, float sy) {
    SetIdentityForm(true);
    a = FloatToWord(sx);
    d = FloatToWord(sy);
}

void Matrix::SetRotation(int32_t angle) {
    *this = Matrix();
    int32_t cs = FixedCos(angle, 16, 16), sn = FixedSin(angle, 16, 16);
    a = cs;
    b = sn;
    c = -sn;
    d = cs;
}

// Keeps the present form, which must be chosen beforehand. Fixed elements are truncated here but
// rounded by SetA to SetD: 0.1 becomes 6553 here and 6554 there.
void Matrix::SetFromDoubles(double va, double vb, double vc, double vd, int32_t x, int32_t y) {
    if (IsFloat()) {
        a = FloatToWord(float(va));
        b = FloatToWord(float(vb));
        c = FloatToWord(float(vc));
        d = FloatToWord(float(vd));
    } else {
        a = TruncateToInt32(va * 65536.0);
        b = TruncateToInt32(vb * 65536.0);
        c = TruncateToInt32(vc * 65536.0);
        d = TruncateToInt32(vd * 65536.0);
    }
    tx = x;
    ty = y;
}

static double ElementAsDouble(const Matrix& m, int32_t w) {
    return m.IsFloat() ? double(Matrix::WordToFloat(w)) : w / 65536.0;
}

static int32_t ElementFromDouble(const Matrix& m, double v) {
    return m.IsFloat() ? Matrix::FloatToWord(float(v)) : FloatToFixedRounded(float(v));
}

double Matrix::GetA() const { return ElementAsDouble(*this, a); }
double Matrix::GetB() const { return ElementAsDouble(*this, b); }
double Matrix::GetC() const { return ElementAsDouble(*this, c); }
double Matrix::GetD() const { return ElementAsDouble(*this, d); }
void Matrix::SetA(double v) { a = ElementFromDouble(*this, v); }
void Matrix::SetB(double v) { b = ElementFromDouble(*this, v); }
void Matrix::SetC(double v) { c = ElementFromDouble(*this, v); }
void Matrix::SetD(double v) { d = ElementFromDouble(*this, v); }

// A float holds 24 significant bits, so fixed words beyond 2^24, an element of 256, may lose their
// low bits.
void Matrix::ToFloat() {
    if (IsFloat()) return;
    a = FloatToWord(float(a) * kFixedToFloat);
    b = FloatToWord(float(b) * kFixedToFloat);
    c = FloatToWord(float(c) * kFixedToFloat);
    d = FloatToWord(float(d) * kFixedToFloat);
    form = kFloatForm;
}

// Rounds each element, and saturates those outside the 16.16 range: 40000.0 becomes INT32_MAX,
// just under 32768.
void Matrix::ToFixed() {
    if (!IsFloat()) return;
    a = FloatToFixedRounded(Af());
    b = FloatToFixedRounded(Bf());
    c = FloatToFixedRounded(Cf());
    d = FloatToFixedRounded(Df());
    form = kFixedForm;
}

// Applies the linear part only. The fixed path skips the cross terms when b and c are both zero,
// and its sums wrap rather than saturate.
void Matrix::TransformDelta(Point v, Point* out) const {
    if (IsFloat()) {
        *out = Point{RoundFloatToInt32(double(Af() * float(v.x) + Cf() * float(v.y))),
                     RoundFloatToInt32(double(Bf() * float(v.x) + Df() * float(v.y)))};
        return;
    }
    Point r{FixedMul(a, v.x), FixedMul(d, v.y)};
    if (b != 0 || c != 0) {
        r.x = Add32(r.x, FixedMul(c, v.y));
        r.y = Add32(r.y, FixedMul(b, v.x));
    }
    *out = r;
}

void Matrix::TransformPoint(Point p, Point* out) const {
    Point r;
    TransformDelta(p, &r);
    *out = Point{Add32(r.x, tx), Add32(r.y, ty)};
}

void Matrix::TransformRect(const Rect& r, Rect* out) const {
    if (r.IsEmpty()) {
        out->SetEmpty();
        return;
    }
    Rect box;
    const Point corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymax}};
    for (const Point& p : corners) {
        Point q;
        TransformPoint(p, &q);
        box.IncludePoint(q);
    }
    *out = box;
}

// Works on copies, so the arguments keep their form. The first offset goes through the second
// linear part, is rounded once and then added to the second offset.
void Matrix::ConcatAsFloat(const Matrix& m1, const Matrix& m2, Matrix* out) {
    Matrix p = m1, q = m2;
    p.ToFloat();
    q.ToFloat();
    float a1 = p.Af(), b1 = p.Bf(), c1 = p.Cf(), d1 = p.Df();
    float a2 = q.Af(), b2 = q.Bf(), c2 = q.Cf(), d2 = q.Df();
    Matrix r;
    r.form = kFloatForm;
    r.a = FloatToWord(a1 * a2 + b1 * c2);
    r.b = FloatToWord(a1 * b2 + b1 * d2);
    r.c = FloatToWord(c1 * a2 + d1 * c2);
    r.d = FloatToWord(c1 * b2 + d1 * d2);
    r.tx = Add32(RoundFloatToInt32(double(float(p.tx) * a2 + float(p.ty) * c2)), q.tx);
    r.ty = Add32(RoundFloatToInt32(double(float(p.tx) * b2 + float(p.ty) * d2)), q.ty);
    *out = r;
}

// The result applies m1 first, then m2: scale 2 with tx 10 followed by scale 3 with tx 5 gives
// scale 6 and tx 10 * 3 + 5 = 35. If the forms differ, the caller's fixed matrix is left in float
// form.
void Matrix::Concat(Matrix& m1, Matrix& m2, Matrix* out) {
    if (m1.IsFloat() || m2.IsFloat()) {
        m1.ToFloat();
        m2.ToFloat();
        ConcatAsFloat(m1, m2, out);
        return;
    }
    Matrix r;
    if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
        r.a = FixedMul(m1.a, m2.a);
        r.b = 0;
        r.c = 0;
        r.d = FixedMul(m1.d, m2.d);
        r.tx = Add32(FixedMul(m1.tx, m2.a), m2.tx);
        r.ty = Add32(FixedMul(m1.ty, m2.d), m2.ty);
    } else {
        r.a = Add32(FixedMul(m1.a, m2.a), FixedMul(m1.b, m2.c));
        r.b = Add32(FixedMul(m1.a, m2.b), FixedMul(m1.b, m2.d));
        r.c = Add32(FixedMul(m1.c, m2.a), FixedMul(m1.d, m2.c));
        r.d = Add32(FixedMul(m1.c, m2.b), FixedMul(m1.d, m2.d));
        r.tx = Add32(Add32(FixedMul(m1.tx, m2.a), FixedMul(m1.ty, m2.c)), m2.tx);
        r.ty = Add32(Add32(FixedMul(m1.tx, m2.b), FixedMul(m1.ty, m2.d)), m2.ty);
    }
    *out = r;
}

// Returns false for a singular matrix and stores an identity, whose form floatIdentity picks. A
// successful result keeps the form of m.
bool Matrix::Invert(const Matrix& m, Matrix* out, bool floatIdentity) {
    if (m.IsFloat()) {
        FloatMatrix linear{m.Af(), m.Bf(), m.Cf(), m.Df(), 0, 0};
        float det = AffineDeterminant(linear);
        if (det == 0) {
            out->SetIdentityForm(floatIdentity);
            return false;
        }
        Matrix r;
        r.form = kFloatForm;
        FloatMatrix inverse;
        if (linear.b == 0 && linear.c == 0) {
            inverse.a = 1.0f / linear.a;
            inverse.d = 1.0f / linear.d;
        } else {
            InvertLinearPart(linear, det, &inverse);
        }
        r.a = FloatToWord(inverse.a);
        r.b = FloatToWord(inverse.b);
        r.c = FloatToWord(inverse.c);
        r.d = FloatToWord(inverse.d);
        // The offset in double, rounded once to whole units.
        r.tx = RoundFloatToInt32(-(double(inverse.a) * m.tx + double(inverse.c) * m.ty));
        r.ty = RoundFloatToInt32(-(double(inverse.b) * m.tx + double(inverse.d) * m.ty));
        *out = r;
        return true;
    }
    Matrix r;
    if (m.b == 0 && m.c == 0) {
        if (m.a == 0 || m.d == 0) {
            out->SetIdentityForm(floatIdentity);
            return false;
        }
        r.a = FixedDiv(0x10000, m.a);
        r.d = FixedDiv(0x10000, m.d);
    } else {
        // Normalise so that the determinant keeps its precision in 16.16.
        int64_t largest = std::max({Abs64(m.a), Abs64(m.b), Abs64(m.c), Abs64(m.d)});
        int shift = 0;
        // Scales the largest element up to at least 2^29, in steps of 6 bits and then of 1:
        // 0x10000 takes 6 + 6 + 1, so shift is 13. The loops end because b or c is nonzero in this
        // branch.
        while (largest < (int64_t(1) << 24)) {
            largest <<= 6;
            shift += 6;
        }
        while (largest < (int64_t(1) << 29)) {
            largest <<= 1;
            shift += 1;
        }
        int64_t sa = int64_t(m.a) << shift, sb = int64_t(m.b) << shift;
        int64_t sc = int64_t(m.c) << shift, sd = int64_t(m.d) << shift;
        // Elements that were already large would overflow the shift back down; keep them
        // in range.
        auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        // The products carry 32 + 2 * shift fraction bits; this leaves 16 + shift, as in sa to sd,
        // so shift cancels in the divisions below. For a quarter turn with b = 0x10000 and c =
        // -0x10000, det is 2^29 and r.b is -2^29 / 2^29, or -0x10000.
        int64_t det64 = (sa * sd - sb * sc) >> (16 + shift);
        int32_t det = fit(det64);
        if (det == 0) {
            out->SetIdentityForm(floatIdentity);
            return false;
        }
        r.a = FixedDiv(fit(sd), det);
        r.b = FixedDiv(fit(-sb), det);
        r.c = FixedDiv(fit(-sc), det);
        r.d = FixedDiv(fit(sa), det);
    }
    Point t;
    // The inverse offset is the old offset sent through the inverse linear part and negated;
    // unsigned subtraction keeps the negation defined for INT32_MIN.
    r.TransformDelta(Point{m.tx, m.ty}, &t);
    r.tx = int32_t(uint32_t(0) - uint32_t(t.x));
    r.ty = int32_t(uint32_t(0) - uint32_t(t.y));
    *out = r;
    return true;
}

// Strictly positive a and d rule out mirrors and half turns.
bool Matrix::IsUprightScale() const {
    if (IsFloat())
        return std::fabs(Bf()) <= kFloatSlack && std::fabs(Cf()) <= kFloatSlack && Af() > 0 && Df() > 0;
    return Abs64(b) <= kFixedSlack && Abs64(c) <= kFixedSlack && a > 0 && d > 0;
}

// Ignores the offset. In fixed form a and d may lie from 65520 to 65552.
bool Matrix::IsLinearIdentity() const {
    if (IsFloat())
        return std::fabs(Af() - 1.0f) <= kFloatSlack && std::fabs(Df() - 1.0f) <= kFloatSlack &&
               std::fabs(Bf()) <= kFloatSlack && std::fabs(Cf()) <= kFloatSlack;
    return Abs64(int64_t(a) - 0x10000) <= kFixedSlack && Abs64(int64_t(d) - 0x10000) <= kFixedSlack &&
           Abs64(b) <= kFixedSlack && Abs64(c) <= kFixedSlack;
}

// Tests for exact zeros, without slack. Scales and quarter turns give false, as they keep
// axis-parallel rectangles axis-parallel.
bool Matrix::IsNonRectilinear() const {
    if (IsFloat()) return !((Bf() == 0 && Cf() == 0) || (Af() == 0 && Df() == 0));
    return !((b == 0 && c == 0) || (a == 0 && d == 0));
}

// Both matrices must already be in fixed form. tol counts 1/65536 for the elements but whole units
// for the offset.
bool Matrix::NearlyEqualsFixed(const Matrix& m1, const Matrix& m2, int32_t tol) {
    return Abs64(int64_t(m1.a) - m2.a) <= tol && Abs64(int64_t(m1.b) - m2.b) <= tol &&
           Abs64(int64_t(m1.c) - m2.c) <= tol && Abs64(int64_t(m1.d) - m2.d) <= tol &&
           Abs64(int64_t(m1.tx) - m2.tx) <= tol && Abs64(int64_t(m1.ty) - m2.ty) <= tol;
}

// Offsets are whole units, so a tolerance below 1 asks for equal offsets.
bool Matrix::NearlyEqualsFloat(const Matrix& m1, const Matrix& m2, float tol) {
    return std::fabs(m1.Af() - m2.Af()) <= tol && std::fabs(m1.Bf() - m2.Bf()) <= tol &&
           std::fabs(m1.Cf() - m2.Cf()) <= tol && std::fabs(m1.Df() - m2.Df()) <= tol &&
           double(Abs64(int64_t(m1.tx) - m2.tx)) <= tol && double(Abs64(int64_t(m1.ty) - m2.ty)) <= tol;
}

// Converts m2 in place to the form of m1. tol is in 16.16, so 4096 becomes 0.0625 for float
// matrices.
bool Matrix::NearlyEquals(const Matrix& m1, Matrix& m2, int32_t tol) {
    if (m1.IsFloat()) {
        m2.ToFloat();
        return NearlyEqualsFloat(m1, m2, float(tol) * kFixedToFloat);
    }
    m2.ToFixed();
    return NearlyEqualsFixed(m1, m2, tol);
}

// Leaves both matrices converted to the form asked for, and does not compare offsets.
bool Matrix::LinearPartNearlyEquals(Matrix& m1, Matrix& m2, int32_t tol, bool floatForm) {
    if (floatForm) {
        m1.ToFloat();
        m2.ToFloat();
        float t = float(tol) * kFixedToFloat;
        return std::fabs(m1.Af() - m2.Af()) <= t && std::fabs(m1.Bf() - m2.Bf()) <= t &&
               std::fabs(m1.Cf() - m2.Cf()) <= t && std::fabs(m1.Df() - m2.Df()) <= t;
    }
    m1.ToFixed();
    m2.ToFixed();
    return Abs64(int64_t(m1.a) - m2.a) <= tol && Abs64(int64_t(m1.b) - m2.b) <= tol &&
           Abs64(int64_t(m1.c) - m2.c) <= tol && Abs64(int64_t(m1.d) - m2.d) <= tol;
}

// Maps from.xmin to to.xmin and from.ymax to to.ymax. From 10..110 to 50..250 the x scale is 2 and
// tx is 50 - 10 * 2 = 30, so 110 lands on 250. An empty source side counts as 1 to avoid dividing
// by zero.
void Matrix::MapRectToRect(const Rect& from, const Rect& to, Matrix* out, bool floatForm) {
    int64_t fromW = std::max<int64_t>(int64_t(from.xmax) - from.xmin, 1);
    int64_t fromH = std::max<int64_t>(int64_t(from.ymax) - from.ymin, 1);
    int64_t toW = int64_t(to.xmax) - to.xmin, toH = int64_t(to.ymax) - to.ymin;
    Matrix r;
    if (floatForm) {
        float sx = float(toW) / float(fromW), sy = float(toH) / float(fromH);
        r.SetScaleFloat(sx, sy);
        r.tx = RoundFloatToInt32(double(to.xmin) - double(from.xmin) * sx);
        r.ty = RoundFloatToInt32(double(to.ymax) - double(from.ymax) * sy);
    } else {
        auto fit = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
        int32_t sx = FixedDiv(fit(toW), fit(fromW)), sy = FixedDiv(fit(toH), fit(fromH));
        r.SetScale(sx, sy);
        r.tx = Add32(to.xmin, -int64_t(FixedMul(from.xmin, sx)));
        r.ty = Add32(to.ymax, -int64_t(FixedMul(from.ymax, sy)));
    }
    *out = r;
}

// The scales are the lengths of the rows (a, b) and (c, d), so they carry no sign, and the angle
// comes from the first row alone. To detect skew, scale and rotation are multiplied again and
// compared with m; a mirrored matrix such as a = 1, d = -1 thus counts as skewed. Each out pointer
// may be null.
void Matrix::Decompose(const Matrix& m, int32_t* xScale, int32_t* yScale, int32_t* angle, bool* skewed,
                       int fileVersion) {
    Matrix f = m;
    f.ToFixed();
    int32_t sx = PointLength(Point{f.a, f.b});
    int32_t sy = PointLength(Point{f.c, f.d});
    int32_t ang = FixedAtan2(f.b, f.a, 16, 16);
    if (xScale) *xScale = sx;
    if (yScale) *yScale = sy;
    if (angle) *angle = ang;
    if (!skewed) return;
    Matrix scale, rotation, rebuilt;
    scale.SetScale(sx, sy);
    rotation.SetRotation(ang);
    Concat(scale, rotation, &rebuilt);
    // With equal offsets the comparison rests on the linear part alone.
    rebuilt.tx = f.tx;
    rebuilt.ty = f.ty;
    constexpr int32_t kSkewTolerance = 4096;  // 1/16
    if (fileVersion < 9) {
        *skewed = !NearlyEqualsFixed(rebuilt, f, kSkewTolerance);
    } else {
        Matrix other = m;
        *skewed = !NearlyEquals(rebuilt, other, kSkewTolerance);
    }
}

// Measures the image of the diagonal (length, length), which is sqrt(2) times too long, and scales
// it back: at scale 2, length 100 gives (200, 200), about 283 long, and so about 200. A positive
// length never gives less than 1.
int32_t Matrix::ScaleLength(const Matrix& m, int32_t length) {
    Point v;
    m.TransformDelta(Point{length, length}, &v);
    int32_t r = FixedMul(PointLength(v), 46341);  // about 1/sqrt(2)
    if (length > 0 && r < 1) r = 1;
    return r;
}

void FloatMatrix::SetFrom(const Matrix& m) {
    if (m.IsFloat()) {
        a = m.Af();
        b = m.Bf();
        c = m.Cf();
        d = m.Df();
    } else {
        a = float(m.a) * kFixedToFloat;
        b = float(m.b) * kFixedToFloat;
        c = float(m.c) * kFixedToFloat;
        d = float(m.d) * kFixedToFloat;
    }
    tx = float(m.tx);
    ty = float(m.ty);
}

void FloatMatrix::Transform(FloatPoint p, FloatPoint* out) const {
    *out = FloatPoint{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

void FloatMatrix::Concat(const FloatMatrix& m1, const FloatMatrix& m2, FloatMatrix* out) {
    FloatMatrix r;
    if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
        r.a = m1.a * m2.a;
        r.d = m1.d * m2.d;
        r.b = r.c = 0;
        r.tx = m1.tx * m2.a + m2.tx;
        r.ty = m1.ty * m2.d + m2.ty;
    } else {
        r.a = m1.a * m2.a + m1.b * m2.c;
        r.b = m1.a * m2.b + m1.b * m2.d;
        r.c = m1.c * m2.a + m1.d * m2.c;
        r.d = m1.c * m2.b + m1.d * m2.d;
        r.tx = m1.tx * m2.a + m1.ty * m2.c + m2.tx;
        r.ty = m1.tx * m2.b + m1.ty * m2.d + m2.ty;
    }
    *out = r;
}

// A singular matrix gives a default FloatMatrix, with nothing returned to tell the caller.
void FloatMatrix::Invert(const FloatMatrix& m, FloatMatrix* out) {
    FloatMatrix r;
    if (m.b == 0 && m.c == 0) {
        if (m.a == 0 || m.d == 0) {
            *out = FloatMatrix();
            return;
        }
        r.a = 1.0f / m.a;
        r.d = 1.0f / m.d;
        r.b = r.c = 0;
    } else {
        float det = AffineDeterminant(m);
        if (det == 0) {
            *out = FloatMatrix();
            return;
        }
        InvertLinearPart(m, det, &r);
    }
    // Comes last, since the offset of the inverse depends on its finished linear part.
    SetInverseOffset(m, &r);
    *out = r;
}

// Rounds the offset to whole units, so a fraction in tx or ty is lost; the elements keep their
// float bits.
void FloatMatrix::ToMatrix(Matrix* out) const {
    Matrix r;
    r.form = Matrix::kFloatForm;
    r.a = Matrix::FloatToWord(a);
    r.b = Matrix::FloatToWord(b);
    r.c = Matrix::FloatToWord(c);
    r.d = Matrix::FloatToWord(d);
    r.tx = RoundFloatToInt32(double(tx));
    r.ty = RoundFloatToInt32(double(ty));
    *out = r;
}
