/*
 * Computes the script math functions on doubles and runs the random generator of the math class
 * object. Exp and Pow settle special operands themselves and leave the remaining finite cases to
 * the x87 helpers or to binary powering. NewMathClass constructs the generator in the extra bytes
 * of the class object and seeds it. GeneratorOf leads from a script value back to it, and each
 * draw then advances that shared state.
 */
#include "vm/MathNatives.h"

#include <cmath>
#include <limits>
#include <new>

#include "system/Clock.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"
#include "vm/X87Power.h"

namespace qvx {

namespace {

// Shared by all generators; while null, seeds come from the monotonic clock.
RandomState::SeedSource seedSource = nullptr;

uint32_t MillisecondSeed() {
    return seedSource ? seedSource() : static_cast<uint32_t>(MonotonicMilliseconds());
}

// An integer noise function: signed 32-bit arithmetic with wrap-around, arithmetic shifts.
int32_t Noise(uint32_t x) {
    // The shift binds tighter than the xor. The arithmetic is unsigned because signed overflow
    // would be undefined; only the right shift needs the sign.
    auto mix = [](uint32_t v) {
        return (v << 13 ^ v) - static_cast<uint32_t>(static_cast<int32_t>(v) >> 21);
    };
    uint32_t n = mix(x);
    uint32_t m = (((n * n * 15731u + 789221u) * n - 771171059u) & 0x7FFFFFFFu) + n;
    return static_cast<int32_t>(mix(m));
}

// The finiteness test matters: floor leaves an infinity equal to itself.
bool IsIntegral(double y) { return std::isfinite(y) && std::floor(y) == y; }

// Binary powering: the running square goes into the result at each set bit, multiplied for
// a positive exponent and divided for a negative one.
double IntegerPower(double x, int32_t exponent) {
    // Negating in unsigned arithmetic gives the smallest integer its magnitude, 2147483648,
    // without overflow.
    uint32_t bits = exponent < 0 ? 0u - static_cast<uint32_t>(exponent) : static_cast<uint32_t>(exponent);
    double result = 1;
    double square = x;
    while (bits) {
        // For 2 to the -3 the bits are 11: 1 / 2 = 0.5, then 0.5 / 4 = 0.125.
        if (bits & 1) result = exponent < 0 ? result / square : result * square;
        square *= square;
        bits >>= 1;
    }
    return result;
}

}  // namespace

void RandomState::Seed() { Seed(MillisecondSeed()); }

void RandomState::Seed(uint32_t value) {
    shiftRegister = value;
    mask = kMask;
    maximum = kMaximum;
}

void RandomState::SetSeedSourceForTesting(SeedSource source) { seedSource = source; }

uint32_t RandomState::Draw() {
    // Zero is a fixed point of the shift step, so a zero register asks for a seed first.
    if (shiftRegister == 0) Seed();
    // The bit shifted out decides the xor: 2 becomes 1, while 3 becomes 1 ^ 0x48000000 =
    // 0x48000001.
    shiftRegister = (shiftRegister & 1) ? (shiftRegister >> 1) ^ mask : shiftRegister >> 1;
    return static_cast<uint32_t>(Noise(shiftRegister * 71u)) & maximum;
}

// A draw of 17 with bound 5 gives 2. A bound of 0 or less leaves the generator where it was.
uint32_t RandomState::DrawBelow(int32_t bound) {
    return bound > 0 ? Draw() % static_cast<uint32_t>(bound) : 0;
}

double MathNatives::Exp(double x) {
    if (std::isinf(x)) return x > 0 ? x : 0.0;
    if (std::isnan(x)) return x;
    return X87Exp(x);
}

double MathNatives::Pow(double x, double y) {
    if (std::isnan(y)) return y;
    // Tested before the base is looked at, so even a NaN base gives 1.
    if (y == 0) return 1;
    // Whole exponents of 32 bits take this path for every base, so signs, zeros and infinities
    // follow from the multiplications: -2 to the 3 is -8.
    if (IsIntegral(y) && y >= std::numeric_limits<int32_t>::min() && y <= std::numeric_limits<int32_t>::max())
        return IntegerPower(x, static_cast<int32_t>(y));
    // A NaN base gives NaN for every remaining exponent (the rules below would give 0 or
    // Infinity for infinite ones).
    if (std::isnan(x)) return x;
    double ax = std::fabs(x);
    if (std::isinf(y)) {
        if (ax == 1) return NAN;
        bool grows = (ax > 1 && y > 0) || (ax < 1 && y < 0);
        return grows ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (std::isfinite(x) && x < 0) {
        if (!IsIntegral(y)) return NAN;
        double magnitude = X87Power(ax, y);
        // Only whole exponents outside the 32-bit range get here; an odd one, such as 2147483649,
        // keeps the minus sign.
        return std::fmod(y, 2) != 0 ? -magnitude : magnitude;
    }
    if (std::isfinite(x)) {
        if (x != 0) return X87Power(x, y);
        return y > 0 ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (y < 0) return 0;
    if (y >= 1) return x;
    return std::numeric_limits<double>::infinity();
}

double MathNatives::Round(double x) { return std::floor(x + 0.5); }

// The factor is 2^-31, so the largest draw, 0x7FFFFFFF, stays just below 1.
double MathNatives::Random(RandomState* state) { return state->Draw() * (1.0 / 2147483648.0); }

double MathNatives::Min2(double a, double b) {
    if (std::isnan(a)) return a;
    if (std::isnan(b)) return b;
    return a < b ? a : b;
}

double MathNatives::Max2(double a, double b) {
    if (std::isnan(a)) return a;
    if (std::isnan(b)) return b;
    return a > b ? a : b;
}

double MathNatives::Min(VmRuntime* rt, int count, const VmValue* values) {
    double result = std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        double v = rt->ToNumber(values[i]);
        if (std::isnan(v)) return v;
        if (v < result) result = v;
    }
    return result;
}

double MathNatives::Max(VmRuntime* rt, int count, const VmValue* values) {
    double result = -std::numeric_limits<double>::infinity();
    for (int i = 0; i < count; ++i) {
        double v = rt->ToNumber(values[i]);
        if (std::isnan(v)) return v;
        if (v > result) result = v;
    }
    return result;
}

// Outside -1 to 1 the square root's operand is negative, which makes the result NaN.
double MathNatives::Acos(double x) { return std::atan2(std::sqrt(1 - x * x), x); }
double MathNatives::Asin(double x) { return std::atan2(x, std::sqrt(1 - x * x)); }

namespace {

class MathClass : public VmClass {
public:
    VmValue Call(VmRuntime* rt, int, VmValue*) override { MathNatives::Call(rt); }
    VmValue Construct(VmRuntime* rt, int, VmValue*) override { MathNatives::Construct(rt); }
    RandomState* Generator() const { return static_cast<RandomState*>(Extra()); }
};

}  // namespace

VmClass* MathNatives::NewMathClass(VmRuntime* rt, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(rt, staticLayout, sizeof(RandomState))) MathClass();
    rt->InitInstance(cls, staticLayout, nullptr);
    new (cls->Generator()) RandomState();
    cls->Generator()->Seed();
    return cls;
}

RandomState* MathNatives::GeneratorOf(VmRuntime* rt, VmValue mathClass) {
    // A value that is no object is never dereferenced; the cast then tells a math class from other
    // objects.
    auto* cls = IsObjectValue(mathClass) ? dynamic_cast<MathClass*>(PointerOf<VmObject>(mathClass)) : nullptr;
    if (!cls) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
    return cls->Generator();
}

void MathNatives::Call(VmRuntime* rt) { rt->ThrowError(ErrorClass::Type, kErrMathNotCallable); }
void MathNatives::Construct(VmRuntime* rt) { rt->ThrowError(ErrorClass::Type, kErrMathNotConstructible); }

}  // namespace qvx
