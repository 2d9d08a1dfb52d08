#pragma once
// Truncation of a double toward zero into 64 bits, as the processor does with its
// floating-point exceptions masked: NaN and magnitudes of 2^63 and more give the
// "integer indefinite" value 0x8000000000000000.

#include <cstdint>

int64_t TruncateDoubleToInt64(double value);
