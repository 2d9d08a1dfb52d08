#pragma once
// Affine transforms in twips. One record holds either form: a, b, c, d as 16.16 fixed
// point (the file's form) or as floats (movies of file version 8 and later). A point
// (x, y) maps to (a x + c y + tx, b x + d y + ty).

#include <bit>
#include <cstdint>

#include "foundation/Point.h"
#include "foundation/Rect.h"

struct Matrix {
    static constexpr int32_t kFixedForm = 0;
    static constexpr int32_t kFloatForm = 1;

    // Raw words: 16.16 fixed, or the bits of a float when form is kFloatForm.
    int32_t a = 0x10000;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0x10000;
    int32_t tx = 0;
    int32_t ty = 0;
    int32_t form = kFixedForm;

    // A fixed-form matrix of these elements.
    static constexpr Matrix Fixed(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
        Matrix m;
        m.a = a;
        m.b = b;
        m.c = c;
        m.d = d;
        m.tx = tx;
        m.ty = ty;
        return m;
    }

    bool IsFloat() const { return form == kFloatForm; }
    static float WordToFloat(int32_t w) { return std::bit_cast<float>(w); }
    static int32_t FloatToWord(float f) { return std::bit_cast<int32_t>(f); }
    float Af() const { return WordToFloat(a); }
    float Bf() const { return WordToFloat(b); }
    float Cf() const { return WordToFloat(c); }
    float Df() const { return WordToFloat(d); }

    // The identity in the float form when asked (players of file version 8 and later),
    // else in the fixed form.
    void SetIdentityForm(bool floatForm);
    void SetScale(int32_t sx, int32_t sy);
    void SetScaleFloat(float sx, float sy);
    // A 16.16 angle in degrees, fixed form.
    void SetRotation(int32_t angle);
    void SetFromDoubles(double a, double b, double c, double d, int32_t tx, int32_t ty);

    double GetA() const;
    double GetB() const;
    double GetC() const;
    double GetD() const;
    void SetA(double v);
    void SetB(double v);
    void SetC(double v);
    void SetD(double v);

    void ToFloat();
    void ToFixed();

    void TransformPoint(Point p, Point* out) const;
    void TransformDelta(Point v, Point* out) const;
    void TransformRect(const Rect& r, Rect* out) const;

    // m1 first, then m2. A float operand turns both operands into float form first.
    static void Concat(Matrix& m1, Matrix& m2, Matrix* out);
    static void ConcatAsFloat(const Matrix& m1, const Matrix& m2, Matrix* out);
    // False (and the identity in the form asked) when the determinant is 0.
    static bool Invert(const Matrix& m, Matrix* out, bool floatIdentity);

    bool IsUprightScale() const;
    bool IsLinearIdentity() const;
    bool IsNonRectilinear() const;

    static bool NearlyEqualsFixed(const Matrix& m1, const Matrix& m2, int32_t tolerance);
    static bool NearlyEqualsFloat(const Matrix& m1, const Matrix& m2, float tolerance);
    // Tolerance in 1/65536; m2 is converted to the form of m1.
    static bool NearlyEquals(const Matrix& m1, Matrix& m2, int32_t tolerance);
    static bool LinearPartNearlyEquals(Matrix& m1, Matrix& m2, int32_t tolerance, bool floatForm);

    // Scale and translation that map `from` onto `to`.
    static void MapRectToRect(const Rect& from, const Rect& to, Matrix* out, bool floatForm);
    // Scales (16.16) from the column lengths, the angle (16.16 degrees), and whether the
    // matrix is more than scale and rotation.
    static void Decompose(const Matrix& m, int32_t* xScale, int32_t* yScale, int32_t* angle, bool* skewed,
                          int fileVersion);
    static int32_t ScaleLength(const Matrix& m, int32_t length);
};

static_assert(sizeof(Matrix) == 28, "a, b, c, d, tx, ty, form");

struct FloatMatrix {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    void SetFrom(const Matrix& m);
    void Transform(FloatPoint p, FloatPoint* out) const;
    static void Concat(const FloatMatrix& m1, const FloatMatrix& m2, FloatMatrix* out);
    static void Invert(const FloatMatrix& m, FloatMatrix* out);
    void ToMatrix(Matrix* out) const;
};

// Nearest integer of a float, saturating at the ends of the 32-bit range (NaN gives 0).
int32_t RoundFloatToInt32(double v);
