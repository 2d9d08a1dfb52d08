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
#include <utility>
#include <vector>

#include "asm-lib/MovieWriter.h"

constexpr int32_t kTestFontAscent = 900;
constexpr int32_t kTestFontDescent = 200;
constexpr int32_t kTestFontLeading = 40;
constexpr int32_t kTestFontKernBO = -40;
constexpr int32_t kTestFontKernII = 20;

// `scale` 20 gives the coordinates of the third font tag; names the font `name`.
FontEntry MakeTestFont(const char* name = "Blocks", bool withLayout = true, int32_t scale = 1);

// A text record with its font, height, colour (0xAARRGGBB) and pen position given, and
// its glyphs as (index in the font, advance in twips).
TextRecordEntry MakeTextRun(uint16_t fontId, uint16_t height, uint32_t argb, int16_t x, int16_t y,
                            std::vector<std::pair<uint32_t, int32_t>> glyphs);

class MovieWriter;
// The demo's static text: the test font as character kDemoFontId and a two-colour
// text "BOI - Boo" as kDemoTextId, placed at kDemoTextDepth in the bottom-right corner
// of the demo's 550 x 400 stage. Written before the demo's first frame.
constexpr uint16_t kDemoFontId = 200;
constexpr uint16_t kDemoTextId = 201;
constexpr uint16_t kDemoTextDepth = 900;
void WriteDemoStaticText(MovieWriter& movie);
