#pragma once
// Native 200, the math functions. The operands a and b are ToNumber of the first two
// arguments, NaN when absent. Indexes: 0 abs, 1 min, 2 max, 3 sin, 4 cos, 5 atan2 (a the
// y operand), 6 tan, 7 exp, 8 log, 9 sqrt, 10 round (floor of a + 0.5), 11 random,
// 12 floor, 13 ceil, 14 atan, 15 asin, 16 acos, 17 pow, 18 a is NaN, 19 a is finite.
// The functions are the processor's operations under the player's floating-point mode.

#include <cstdint>

struct NativeCall;

constexpr uint32_t kNativeMath = 200;

void MathDispatcher(NativeCall& call);
