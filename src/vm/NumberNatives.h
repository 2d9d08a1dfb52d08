#pragma once
// The number class's formatting natives, and the constructors of the number, boolean, int
// and uint classes when called or constructed.

#include <cstddef>
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class VmRuntime;
class VmString;

// Room for the integer part of the largest double in radix 2, and a sign.
constexpr size_t kRadixTextMax = 1100;

class NumberNatives {
public:
    static constexpr int kMaxFractionDigits = 20;
    static constexpr int kMinPrecision = 1;
    static constexpr int kMaxPrecision = 21;
    static constexpr int kMinRadix = 2;
    static constexpr int kMaxRadix = 36;
    static constexpr int kDecimalRadix = 10;

    // The integer part of a finite value in a radix of 2 to 36 (not 10): digits by repeated
    // division in double arithmetic, "0" below 1 in magnitude, "-" in front of a negative.
    static size_t RadixText(double value, int radix, char16_t* out);

    // Digits outside 0 to 20 (precision outside 1 to 21) is 1002, radix outside 2 to 36 is
    // 1003 (Range class, the argument as text). Null when out of memory.
    static VmString* ToFixed(VmRuntime* rt, double value, VmValue digits);
    static VmString* ToExponential(VmRuntime* rt, double value, VmValue digits);
    static VmString* ToPrecision(VmRuntime* rt, double value, VmValue precision);
    static VmString* ToStringRadix(VmRuntime* rt, double value, VmValue radix);

    // The classes' call and construct forms: no argument is 0 (false); else the conversion
    // of the first.
    static VmValue NumberOf(VmRuntime* rt, int argc, const VmValue* args);
    static VmValue BooleanOf(VmRuntime* rt, int argc, const VmValue* args);
    static VmValue IntOf(VmRuntime* rt, int argc, const VmValue* args);
    static VmValue UintOf(VmRuntime* rt, int argc, const VmValue* args);
};

}  // namespace qvx
