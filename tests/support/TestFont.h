#pragma once
// A small font of our own for exact text tests: a few glyphs drawn as plain outlines in
// a 1024-unit em (baseline at y = 0, up is negative), with layout and kerning.
//
//   code  outline                          advance
//   ' '   none (a move only)               300
//   '-'   a bar 80..420 x -380..-300       500
//   'B'   a box 80..520 x -700..0          600
//   'I'   a stem 100..300 x -700..0        400
//   'O'   a box with a square hole         600
//   'o'   an ellipse of curves             600
// Kerning: "BO" -40, "II" +20. Ascent 900, descent 200, leading 40.

#include <cstdint>

#include "asm-lib/MovieWriter.h"

constexpr int32_t kTestFontAscent = 900;
constexpr int32_t kTestFontDescent = 200;
constexpr int32_t kTestFontLeading = 40;
constexpr int32_t kTestFontKernBO = -40;
constexpr int32_t kTestFontKernII = 20;

// `scale` 20 gives the coordinates of the third font tag; names the font `name`.
FontEntry MakeTestFont(const char* name = "Blocks", bool withLayout = true, int32_t scale = 1);
