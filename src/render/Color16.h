#pragma once
// The renderer's working colour and the conversions into and out of it.

#include <cstdint>

// Four 16-bit channels blue, green, red, alpha (each 0..255, premultiplied where the
// pixel came from a premultiplied format), kept as the two 32-bit words that the
// painters weight together: gb = green << 16 | blue, ar = alpha << 16 | red.
struct Color16 {
    uint32_t gb = 0;
    uint32_t ar = 0;

    uint32_t Blue() const { return gb & 0xFFFF; }
    uint32_t Green() const { return gb >> 16; }
    uint32_t Red() const { return ar & 0xFFFF; }
    uint32_t Alpha() const { return ar >> 16; }
    void Set(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
        gb = green << 16 | blue;
        ar = alpha << 16 | red;
    }
    bool operator==(const Color16& o) const { return gb == o.gb && ar == o.ar; }
};
static_assert(sizeof(Color16) == 8);

constexpr uint32_t kLaneMask = 0x00FF00FF;

// A colour table: an entry count and 256 entries of bytes blue, green, red, alpha
// (held as little-endian words 0xAARRGGBB).
struct ColorTable {
    uint32_t count = 0;
    uint32_t entries[256] = {};
};
static_assert(sizeof(ColorTable) == 4 + 1024);

// 5-bit channel to 8 bits: 0 stays 0, v gives 8v + 7, except 12 -> 95 and 28 -> 223.
extern const uint8_t kExpand5[32];

// The 6-bit green of a 565 word to 8 bits: (g << 2) | 3, and 0 stays 0.
inline uint32_t Expand6(uint32_t g6) { return g6 ? (g6 << 2) | 3 : 0; }

inline Color16 Color16FromArgb(uint32_t v) {
    Color16 c;
    c.gb = (v & 0xFF) | ((v & 0xFF00) << 8);
    c.ar = ((v >> 16) & 0xFF) | ((v >> 8) & 0xFF0000);
    return c;
}

inline uint32_t ArgbFromColor16(const Color16& c) {
    return (c.ar >> 16) << 24 | (c.ar & 0xFF) << 16 | (c.gb >> 16 & 0xFF) << 8 | (c.gb & 0xFF);
}

// Table entries have the same byte order as 32-bit pixels.
inline Color16 Color16FromTableEntry(uint32_t entry) { return Color16FromArgb(entry); }

inline Color16 Color16From555(uint32_t w) {
    Color16 c;
    c.Set(kExpand5[w & 31], kExpand5[(w >> 5) & 31], kExpand5[(w >> 10) & 31], 255);
    return c;
}

inline Color16 Color16From565(uint32_t w) {
    Color16 c;
    c.Set(kExpand5[w & 31], Expand6((w >> 5) & 63), kExpand5[(w >> 11) & 31], 255);
    return c;
}

inline uint32_t PackColor16To555(const Color16& c) {
    return (c.Red() & 0xF8) << 7 | (c.Green() & 0xF8) << 2 | c.Blue() >> 3;
}

inline uint32_t PackColor16To565(const Color16& c) {
    return (c.Red() & 0xF8) << 8 | (c.Green() & 0xFC) << 3 | c.Blue() >> 3;
}
