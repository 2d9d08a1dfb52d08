#pragma once
// The outline of one embedded glyph as path commands in font units with y pointing up:
// what the glyph renderer works from, built from the glyph's shape records.

#include <cstdint>
#include <vector>

struct Definition;

struct GlyphOutline {
    static constexpr float kUnitsPerEm = 1024.0f;

    enum Kind : uint32_t { kMove = 0, kLine = 1, kCurve = 2 };
    // A move or a line goes to (x, y); a curve bends through (cx, cy) to (x, y).
    struct Command {
        uint32_t kind = kMove;
        float x = 0, y = 0;
        float cx = 0, cy = 0;
    };
    // Zone flags: the stem zone (position and spacing), the bar zone (origin and top).
    static constexpr uint32_t kStemZoneValid = 0x1;
    static constexpr uint32_t kBarZoneValid = 0x2;

    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    float unitsPerEm = kUnitsPerEm;
    uint32_t code = 0;
    std::vector<Command> commands;
    // Stem position, bar origin, stem spacing, bar top, as 16-bit zone values.
    uint16_t zones[4] = {};
    uint32_t zoneFlags = 0;
};

// The outline of the font's glyph with the code; false when the code has no glyph, the
// glyph has fewer than two commands or its data is damaged (damage sets the player's
// abort flag).
bool BuildGlyphOutline(const Definition* font, uint32_t code, GlyphOutline* out);
// Copies the glyph's zone record from the font's align-zones table, or zeros.
void GetGlyphZones(const Definition* font, GlyphOutline* outline);
// The value of a 16-bit zone word: sign, 5-bit exponent biased by 16, 10-bit mantissa.
double ZoneValueToDouble(uint16_t word);
