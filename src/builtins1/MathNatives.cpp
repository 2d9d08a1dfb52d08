#include "builtins1/MathNatives.h"

#include <cmath>

#include "foundation/NumberText.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

enum MathFunction : int32_t {
    kAbs = 0,
    kMin = 1,
    kMax = 2,
    kSin = 3,
    kCos = 4,
    kAtan2 = 5,
    kTan = 6,
    kExp = 7,
    kLog = 8,
    kSqrt = 9,
    kRound = 10,
    kRandom = 11,
    kFloor = 12,
    kCeil = 13,
    kAtan = 14,
    kAsin = 15,
    kAcos = 16,
    kPow = 17,
    kIsNaN = 18,
    kIsFinite = 19,
};

constexpr double kRandomScale = 1.0 / 2147483648.0;

double Smaller(const NativeCall& call, double a, double b) {
    if (call.argc == 0) return INFINITY;
    if (std::isnan(a) || std::isnan(b)) return MakeNaN();
    return a < b ? a : b;
}

double Larger(const NativeCall& call, double a, double b) {
    if (call.argc == 0) return -INFINITY;
    if (std::isnan(a) || std::isnan(b)) return MakeNaN();
    return b < a ? a : b;
}

// Square and multiply over the bits of |b|: as many steps as b has bits, whatever its size.
double IntegralPower(double a, double b) {
    double n = std::fabs(b);
    double result = 1;
    double square = a;
    while (n >= 1) {
        if (std::fmod(n, 2) == 1) result *= square;
        n = std::floor(n / 2);
        if (n >= 1) square *= square;
    }
    return b < 0 ? 1 / result : result;
}

double InfinitePower(double a, double b) {
    double magnitude = std::fabs(a);
    if (std::isnan(a) || magnitude == 1) return MakeNaN();
    bool grows = magnitude > 1 ? b > 0 : b < 0;
    return grows ? INFINITY : 0;
}

bool IsIntegral(double x) { return std::isfinite(x) && std::floor(x) == x; }

// The arc sine and cosine both come from sqrt(1 - a^2), as the arc tangent's operands.
double ArcSine(double a) { return std::atan(a / std::sqrt(1 - a * a)); }
double ArcCosine(double a) { return std::atan2(std::sqrt(1 - a * a), a); }

// a to the power b, the rules taken in this order. The multiplication gives a negative
// base with an integral exponent its sign, so only fractional exponents reach the end.
double MathPower(double a, double b) {
    if (std::isnan(b)) return MakeNaN();
    if (b == 0) return 1;
    if (IsIntegral(b)) return IntegralPower(a, b);
    if (std::isinf(b)) return InfinitePower(a, b);
    // b is finite and has a fraction from here on.
    if (a < 0) return MakeNaN();
    if (a == 0) return b > 0 ? 0 : INFINITY;
    return std::exp(b * std::log(a));
}

// The generator's next 31-bit value times 2^-31.
double MathRandom() { return RandomNext(MoviePlayer::RandomGenerator()) * kRandomScale; }

double Compute(const NativeCall& call, double a, double b) {
    switch (call.methodIndex) {
        case kAbs: return std::fabs(a);
        case kMin: return Smaller(call, a, b);
        case kMax: return Larger(call, a, b);
        case kSin: return std::sin(a);
        case kCos: return std::cos(a);
        case kAtan2: return std::atan2(a, b);
        case kTan: return std::tan(a);
        case kExp: return std::exp(a);
        case kLog: return std::log(a);
        case kSqrt: return std::sqrt(a);
        case kRound: return std::floor(a + 0.5);
        case kRandom: return MathRandom();
        case kFloor: return std::floor(a);
        case kCeil: return std::ceil(a);
        case kAtan: return std::atan(a);
        case kAsin: return ArcSine(a);
        case kAcos: return ArcCosine(a);
        case kPow: return MathPower(a, b);
        default: return MakeNaN();
    }
}

}  // namespace

void MathDispatcher(NativeCall& call) {
    if (call.methodIndex < kAbs || call.methodIndex > kIsFinite) return;
    double a = call.HasArg(0) ? call.player->script.ToNumber(call.argv[0]) : MakeNaN();
    double b = call.HasArg(1) ? call.player->script.ToNumber(call.argv[1]) : MakeNaN();
    if (call.methodIndex == kIsNaN) {
        call.result.SetBoolean(std::isnan(a));
    } else if (call.methodIndex == kIsFinite) {
        call.result.SetBoolean(std::isfinite(a));
    } else {
        call.SetResultNumber(Compute(call, a, b));
    }
}
