#pragma once
// Linear interpolation of rectangles and matrices for morphs and tweens, and the
// fixed-point point transform of the span painters. t is a 16.16 ratio: 0 gives a,
// 0x10000 gives b.

#include <cstdint>

#include "foundation/Matrix.h"
#include "foundation/Rect.h"

// Each field a + (b - a) t, rounded to nearest (64-bit product).
void InterpolateRect(const Rect& a, const Rect& b, int32_t t, Rect* out);

// Float matrices (files of version 8 and later) interpolate a to d in float, others in
// 16.16; both operands are converted in place to that form first. tx and ty as rects.
void InterpolateMatrix(Matrix& a, Matrix& b, int32_t t, Matrix* out, bool floatMatrices);

// x' = ((a x + c y + 0x8000) >> 16) + tx, y' = ((b x + d y + 0x8000) >> 16) + ty for a
// 16.16 matrix, products in 64 bits.
Point TransformPointFixed(const Matrix& m, Point p);
