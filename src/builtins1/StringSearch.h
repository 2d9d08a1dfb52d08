#pragma once
// The first (or last) place of a run of units inside a text. Long patterns go through a
// Knuth-Morris-Pratt search, so that a script's text and pattern, however long, cost
// time in proportion to their lengths and never to their product.

#include <cstdint>

// The first position p in [from, last] where the m units of pattern stand in text, or -1.
int32_t FindUnits(const char16_t* text, int32_t from, int32_t last, const char16_t* pattern, int32_t m);
// The greatest such position in [0, start], or -1.
int32_t FindLastUnits(const char16_t* text, int32_t start, const char16_t* pattern, int32_t m);
