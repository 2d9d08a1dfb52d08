/*
 * Lengths, distances, angles and blends of integer points, done in fixed point except for one
 * rescale in float. The distance functions take coordinate differences in 64 bits, clamp them to
 * 32 and pass them on as a vector to the matching length function. PointLength interpolates in a
 * constant table, while ApproxLength needs only additions and a shift.
 */
#include "foundation/Point.h"

#include <cmath>
#include <cstdlib>

#include "foundation/FixedMath.h"

namespace {

// round(2^20 sqrt(1 + (i/64)^2)) for i = 0..64; the last entry repeats so that the
// interpolation at t = 1.0 stays inside the table.
constexpr int32_t kLengthTable[66] = {
1048576, 1048704, 1049088, 1049727, 1050622, 1051771,
1053174, 1054829, 1056736, 1058893, 1061299, 1063951,
1066849, 1069989, 1073371, 1076991, 1080847, 1084938,
1089259, 1093808, 1098584, 1103581, 1108799, 1114232,
1119880, 1125737, 1131801, 1138069, 1144537, 1151202,
1158060, 1165109, 1172344, 1179762, 1187360, 1195134,
1203081, 1211198, 1219480, 1227926, 1236531, 1245292,
1254206, 1263269, 1272479, 1281832, 1291325, 1300956,
1310720, 1320615, 1330639, 1340788, 1351059, 1361450,
1371958, 1382581, 1393314, 1404158, 1415107, 1426161,
1437317, 1448572, 1459924, 1471371, 1482910, 1482910
};

uint32_t Magnitude(int32_t v) {
    // 0x80000000 reads as 0x7FFFFFFF so that every magnitude fits a signed word.
    if (v == INT32_MIN) return 0x7FFFFFFF;
    return uint32_t(v < 0 ? -v : v);
}

int32_t ClampToInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

// Computes the longer side times sqrt(1 + t^2), t being the shorter side over the longer. For (3,
// 4), t is 0xC000, so i = 48 and f = 0, the table entry is 1310720, s is 81920 (1.25 in 16.16) and
// the result is 5.
int32_t PointLength(Point p) {
    uint32_t ax = Magnitude(p.x), ay = Magnitude(p.y);
    int32_t big = int32_t(ax > ay ? ax : ay);
    int32_t small = int32_t(ax > ay ? ay : ax);
    // The zero vector has no ratio, and big is the divisor below.
    if (big == 0) return 0;
    int32_t t = FixedDiv(small, big);  // 0..0x10000
    int32_t i = t >> 10, f = t & 1023;
    // The two weights add up to 1024, so the sum has 30 fraction bits and the shift leaves 16.
    int64_t s = ((1024 - f) * int64_t(kLengthTable[i]) + f * int64_t(kLengthTable[i + 1])) >> 14;
    int64_t prod = int64_t(big) * s;
    // A vector near the corner of the 32-bit range is longer than any word holds.
    return ClampToInt32((prod >> 16) + ((prod >> 15) & 1));
}

int32_t PointDistance(Point p, Point q) {
    return PointLength(Point{ClampToInt32(int64_t(p.x) - q.x), ClampToInt32(int64_t(p.y) - q.y)});
}

// (3, 4) gives 3 + 4 - 1 = 6, where the true length is 5.
int32_t ApproxLength(Point p) {
    int64_t ax = std::llabs(p.x), ay = std::llabs(p.y);
    int64_t m = ax < ay ? ax : ay;
    return ClampToInt32(ax + ay - (m >> 1));
}

int32_t ApproxDistance(Point p, Point q) {
    return ApproxLength(Point{ClampToInt32(int64_t(p.x) - q.x), ClampToInt32(int64_t(p.y) - q.y)});
}

int32_t PointAngle(Point p, const Point* origin) {
    int64_t dx = p.x, dy = p.y;
    if (origin) {
        dx -= origin->x;
        dy -= origin->y;
    }
    return FixedAtan2(ClampToInt32(dy), ClampToInt32(dx), 16, 16);
}

Point PointFromPolar(int32_t length, int32_t angle, const Point* origin) {
    Point r{FixedMul(length, FixedCos(angle, 16, 16)), FixedMul(length, FixedSin(angle, 16, 16))};
    if (origin) {
        // Added as unsigned so that a sum past 32 bits wraps instead of being undefined; PointLerp
        // clamps such sums.
        r.x = int32_t(uint32_t(r.x) + uint32_t(origin->x));
        r.y = int32_t(uint32_t(r.y) + uint32_t(origin->y));
    }
    return r;
}

Point PointScale(Point p, int32_t k) { return Point{FixedMul(p.x, k), FixedMul(p.y, k)}; }

// Runs from q at t = 0 to p at t = 0x10000. With p.x = 100, q.x = 20 and t = 0x8000 the difference
// 80 is halved and x becomes 60.
Point PointLerp(Point p, Point q, int32_t t) {
    int32_t dx = ClampToInt32(int64_t(p.x) - q.x), dy = ClampToInt32(int64_t(p.y) - q.y);
    return Point{ClampToInt32(int64_t(q.x) + FixedMul(dx, t)), ClampToInt32(int64_t(q.y) + FixedMul(dy, t))};
}

float FloatPoint::Length() const { return std::sqrt(x * x + y * y); }

void Point::ScaleToLength(int32_t length) {
    float cur = FloatPoint{float(x), float(y)}.Length();
    if (cur == 0) return;
    float k = float(length) / cur;
    auto scaled = [k](int32_t v) {
        double r = std::nearbyint(double(float(v) * k));
        // The range is tested while the value is still a double, because converting one that does
        // not fit is undefined.
        if (!(r >= double(INT32_MIN))) return INT32_MIN;
        if (r > double(INT32_MAX)) return INT32_MAX;
        return int32_t(r);
    };
    x = scaled(x);
    y = scaled(y);
}
