#pragma once
// Points in twips and the length helpers over them.

#include <cstdint>

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    // Multiplies both coordinates by length / current length (in float), rounding to
    // nearest; nothing when the current length is 0.
    void ScaleToLength(int32_t length);
};

struct FloatPoint {
    float x = 0;
    float y = 0;

    float Length() const;
};

// Length of the vector within about a twip, through a 65-entry interpolation table.
int32_t PointLength(Point p);
int32_t PointDistance(Point p, Point q);
// |x| + |y| - min(|x|, |y|) / 2.
int32_t ApproxLength(Point p);
int32_t ApproxDistance(Point p, Point q);
// Angle of p seen from the origin (or from (0, 0)), in 16.16 degrees.
int32_t PointAngle(Point p, const Point* origin = nullptr);
// (length cos angle, length sin angle) for a 16.16 angle in degrees, plus the origin.
Point PointFromPolar(int32_t length, int32_t angle, const Point* origin = nullptr);
// 16.16 products.
Point PointScale(Point p, int32_t k);
Point PointLerp(Point p, Point q, int32_t t);
