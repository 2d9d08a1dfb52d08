#pragma once
// A font's content identity: a hash of its glyph shapes, equal for fonts whose shapes
// are the same byte for byte, so that caches keyed by it serve both.

#include <cstdint>

struct Definition;

// The hash of the bytes with the font's mixing steps (unsigned 32-bit arithmetic).
uint32_t HashFontBytes(const uint8_t* bytes, int32_t count);
// The font's content hash, computed once and kept in the record; 0 when its offset
// table is damaged (which sets the player's abort flag).
uint32_t GetFontContentHash(const Definition* font);
