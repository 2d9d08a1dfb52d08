#pragma once
// Native 100, the global text and number functions. Each needs a first argument that
// converts to text.
//   0 escape      every byte but ASCII letters and digits as "%XX"
//   1 unescape    "%XX" back to bytes
//   2 integer parsing: "0x" hexadecimal, a leading "0" with octal digits, else decimal;
//     an optional radix (2 to 36, else NaN)
//   3 float parsing: the decimal number at the start of the text, else NaN
//   4 nothing
//   5 markup escaping: the characters that have entity names as "&name;"
// With the player's code-page mode, escape and unescape of movies of version 6 or later
// go through the system code page.

#include <cstdint>

struct NativeCall;

constexpr uint32_t kNativeGlobalFunctions = 100;

void GlobalFunctionsDispatcher(NativeCall& call);
