#pragma once
// The math class's natives. Functions of doubles follow the machine's IEEE results except
// where noted; Min and Max convert script values one after another.

#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class TypeLayout;
class VmClass;
class VmRuntime;

// The random generator of a math class object: a Galois shift register whose steps go
// through an integer noise function.
struct RandomState {
    static constexpr uint32_t kMask = 0x48000000;
    static constexpr uint32_t kMaximum = 0x7FFFFFFF;
    uint32_t shiftRegister = 0;
    uint32_t mask = kMask;
    uint32_t maximum = kMaximum;

    // The seed is the millisecond clock's reading, or the hook's when a test installed one.
    void Seed();
    void Seed(uint32_t value);
    // The next draw, 0 to 0x7FFFFFFF.
    uint32_t Draw();
    // A draw below the bound (0 for a bound of 0 or less).
    uint32_t DrawBelow(int32_t bound);

    using SeedSource = uint32_t (*)();
    static void SetSeedSourceForTesting(SeedSource source);
};

class MathNatives {
public:
    // 2 raised to x × log2(e); the infinities give +Infinity and 0.
    static double Exp(double x);
    static double Pow(double x, double y);
    // floor(x + 0.5), so -0.5 rounds to 0.
    static double Round(double x);
    static double Random(RandomState* state);
    // The first when strictly smaller (greater), else the second; NaN when either is.
    static double Min2(double a, double b);
    static double Max2(double a, double b);
    // Of the script values: the first NaN is the result at once, the values after it are
    // not converted; none gives +Infinity (min) or -Infinity (max).
    static double Min(VmRuntime* rt, int count, const VmValue* values);
    static double Max(VmRuntime* rt, int count, const VmValue* values);
    // acos and asin through atan2, as the machine computes them.
    static double Acos(double x);
    static double Asin(double x);

    // Calling the math class is 1075, constructing it 1076.
    [[noreturn]] static void Call(VmRuntime* rt);
    [[noreturn]] static void Construct(VmRuntime* rt);
    // The math class object, whose call and construct fail so. It keeps its own random
    // generator, seeded as the object is made.
    static VmClass* NewMathClass(VmRuntime* rt, TypeLayout* staticLayout);
    // The generator of a math class object; anything else is malformed (1107).
    static RandomState* GeneratorOf(VmRuntime* rt, VmValue mathClass);
};

}  // namespace qvx
