#pragma once
// Native 3, the primitive conversions (text, number, truth value, object) and the text of
// a number in a radix; native 2, whether the running code was called as a constructor.
// Also the text helpers the number natives share.

#include <cstdint>

struct NativeCall;

// Method indexes of native 3.
enum ConversionMethod : int32_t {
    kConvertToText = 0,
    kConvertToNumber = 1,
    kConvertToBoolean = 2,
    kConvertToObject = 3,
    kConvertToRadixText = 4,
};

constexpr int32_t kDecimalRadix = 10;
constexpr int32_t kMinRadix = 2;
constexpr int32_t kMaxRadix = 36;

void ConversionDispatcher(NativeCall& call);
void ConstructorQueryDispatcher(NativeCall& call);

// The number's text: decimal in radix 10, else the digits of its integer part (truncated
// to 32 bits) in lower case with a minus sign for negatives. The radix is 2 to 36.
void SetRadixTextResult(NativeCall& call, double number, int32_t radix);
