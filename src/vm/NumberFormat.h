#pragma once
#include <cstddef>
#include <cstdint>

namespace qvx {

enum NumberMode : int {
    kNumberShortest = 0,
    kNumberFixed = 1,      // precision digits after the point
    kNumberPrecision = 2,  // precision significant digits
    kNumberExponential = 3 // one digit, the point and precision further digits
};

// Room for the longest text of any mode (a fixed form of 1e308 with 20 decimals).
constexpr size_t kNumberTextMax = 400;
constexpr size_t kIntTextMax = 34;

// Writes the text (no terminator) and returns its length.
size_t NumberToString(double value, int mode, int precision, char16_t* out);
// Radix 2 to 36; outside that range the text is empty.
size_t IntToString(int32_t value, int radix, char16_t* out);
size_t UintToString(uint32_t value, int radix, char16_t* out);
double StringToNumber(const char16_t* units, size_t count);
double NumberToInteger(double value);
int IsInfinite(double value);
bool IsNumberWhiteSpace(char16_t c);

// The shortest decimal digits that read back to a positive finite value: writes the
// digits and returns their count; *exponent is the power of ten of the first digit.
int ShortestDigits(double value, char* digits, int* exponent);
// The first count digits, the last rounded half up from the next digit.
int RoundedDigits(double value, int count, char* digits, int* exponent);

}  // namespace qvx
