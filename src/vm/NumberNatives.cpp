/*
 * Turns script numbers into text and converts values for the number, boolean, int and uint
 * classes. The three digit-count formatters check their argument first, then have NumberToString
 * fill a stack buffer that becomes a runtime string. Radix text takes its own path: decimal and
 * non-finite values go to the runtime's general conversion, the rest to repeated division. A bad
 * argument leaves by a thrown range error, so code after a check can rely on the range.
 */
#include "vm/NumberNatives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vm/NumberFormat.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The argument of a range error: the value as the script gave it.
[[noreturn]] void ThrowRange(VmRuntime* rt, int number, VmValue argument) {
    // Either conversion may give null; the error is then raised with an empty argument text
    // instead of none.
    VmString* text = rt->ToString(argument);
    char* utf8 = text ? text->ToUtf8() : nullptr;
    // The error copies its texts; the buffer goes before the throw leaves this frame.
    char copy[64] = "";
    if (utf8) {
        // Long arguments are cut to 63 bytes, which leaves room for the terminator.
        size_t n = std::min(std::strlen(utf8), sizeof copy - 1);
        std::memcpy(copy, utf8, n);
        copy[n] = 0;
        std::free(utf8);
    }
    rt->ThrowError(ErrorClass::Range, number, copy);
}

VmString* Formatted(VmRuntime* rt, double value, int mode, int precision) {
    char16_t text[kNumberTextMax];
    size_t n = NumberToString(value, mode, precision, text);
    return rt->NewStringUtf16(text, n);
}

// The argument as an integer in [low, high], else the range error.
int CheckedArgument(VmRuntime* rt, VmValue argument, int low, int high, int number) {
    double d = NumberToInteger(rt->ToNumber(argument));
    // Written as a negated range test so that a NaN would also fail; the cast below is then
    // defined for whatever gets through.
    if (!(d >= low && d <= high)) ThrowRange(rt, number, argument);
    return static_cast<int>(d);
}

}  // namespace

// For 255 in radix 16 the loop yields 15 and 15, giving "ff"; -10.5 in radix 2 is floored by
// magnitude to 10 and gives "-1010". The out buffer needs room for kRadixTextMax units.
size_t NumberNatives::RadixText(double value, int radix, char16_t* out) {
    double v = std::floor(std::fabs(value));
    // Returning here also keeps the sign off values such as -0.5, which give "0".
    if (std::fabs(value) < 1) {
        out[0] = u'0';
        return 1;
    }
    char16_t reversed[kRadixTextMax];
    size_t n = 0;
    // Digits come out lowest first, hence the reversed buffer. Stopping one short of its size
    // keeps a place for the sign in out.
    while (v > 0 && n < kRadixTextMax - 1) {
        double next = std::floor(v / radix);
        double digit = v - radix * next;
        // Past 2^53 the division may round so that the difference leaves the digit range.
        if (!(digit >= 0 && digit < radix)) digit = 0;
        reversed[n++] = static_cast<char16_t>(kDigits[static_cast<int>(digit)]);
        v = next;
    }
    size_t length = 0;
    if (value < 0) out[length++] = u'-';
    while (n) out[length++] = reversed[--n];
    return length;
}

VmString* NumberNatives::ToFixed(VmRuntime* rt, double value, VmValue digits) {
    int precision = CheckedArgument(rt, digits, 0, kMaxFractionDigits, kErrPrecisionRange);
    return Formatted(rt, value, kNumberFixed, precision);
}

VmString* NumberNatives::ToExponential(VmRuntime* rt, double value, VmValue digits) {
    int precision = CheckedArgument(rt, digits, 0, kMaxFractionDigits, kErrPrecisionRange);
    return Formatted(rt, value, kNumberExponential, precision);
}

VmString* NumberNatives::ToPrecision(VmRuntime* rt, double value, VmValue precision) {
    int digits = CheckedArgument(rt, precision, kMinPrecision, kMaxPrecision, kErrPrecisionRange);
    return Formatted(rt, value, kNumberPrecision, digits);
}

VmString* NumberNatives::ToStringRadix(VmRuntime* rt, double value, VmValue radixValue) {
    int radix = radixValue == kVmUndefined ? kDecimalRadix : rt->ToInt32(radixValue);
    // This comes before the range check, so NaN or an infinity gives its usual text whatever the
    // radix. An infinity must not reach RadixText, where division would never bring it down to
    // zero.
    if (radix == kDecimalRadix || !std::isfinite(value)) return rt->ToString(rt->DoubleToValue(value));
    if (radix < kMinRadix || radix > kMaxRadix) ThrowRange(rt, kErrRadixRange, radixValue);
    char16_t text[kRadixTextMax];
    size_t n = RadixText(value, radix, text);
    return rt->NewStringUtf16(text, n);
}

VmValue NumberNatives::NumberOf(VmRuntime* rt, int argc, const VmValue* args) {
    // The count is tested before args is read. An explicit undefined counts as an argument and is
    // converted, not replaced by 0.
    return argc < 1 ? MakeIntegerWord(0) : rt->ToNumberValue(args[0]);
}

VmValue NumberNatives::BooleanOf(VmRuntime* rt, int argc, const VmValue* args) {
    return argc < 1 ? kVmFalse : rt->ToBooleanValue(args[0]);
}

VmValue NumberNatives::IntOf(VmRuntime* rt, int argc, const VmValue* args) {
    return argc < 1 ? MakeIntegerWord(0) : rt->IntToValue(rt->ToInt32(args[0]));
}

VmValue NumberNatives::UintOf(VmRuntime* rt, int argc, const VmValue* args) {
    return argc < 1 ? MakeIntegerWord(0) : rt->UintToValue(rt->ToUint32(args[0]));
}

}  // namespace qvx
