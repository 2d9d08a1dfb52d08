/*
 * Computes a hash over a font's glyph shapes and stores it in the font's definition, so later
 * calls return it without reading the font again. A stored 0 means not computed yet.
 */
#include "text/FontContentHash.h"

#include "movie/Definition.h"
#include "movie/FontRecord.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/TagTable.h"

namespace {

uint32_t Half(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

uint32_t HashFontBytes(const uint8_t* bytes, int32_t count) {
    // Starting from the length makes inputs of different sizes begin differently; an empty input
    // stays 0 through every step.
    uint32_t h = uint32_t(count);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        h += Half(bytes + i);
        h ^= h << 16;
        h ^= Half(bytes + i + 2) << 11;
        h += h >> 11;
    }
    switch (count - i) {
    case 3:
        h += Half(bytes + i);
        h ^= h << 16;
        h ^= uint32_t(bytes[i + 2]) << 18;
        h += h >> 11;
        break;
    case 2:
        h += Half(bytes + i);
        h ^= h << 11;
        h += h >> 17;
        break;
    case 1:
        h += bytes[i];
        h ^= h << 10;
        h += h >> 1;
        break;
    default: break;
    }
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 2;
    h += h >> 15;
    h ^= h << 10;
    return h;
}

uint32_t GetFontContentHash(const Definition* font) {
    if (!font || font->kind != kKindFont) return 0;
    if (font->font.contentHash) return font->font.contentHash;
    FontRecord record(font);
    if (!record.IsValid()) {
        // Nothing is stored for a damaged font, so each further call checks it again and sets the
        // flag again.
        if (font->owner) font->owner->Player().SetAbortFlag();
        return 0;
    }
    // The glyph shapes: the bytes after the offset table's last entry up to the codes.
    // A font of the first tag keeps its codes elsewhere: its shapes run to the tag's end.
    bool first = font->tagCode == kTagCodeFont;
    // With 10 glyphs the shapes start at byte 20 for the first tag, and otherwise at 22 with
    // narrow offsets or 44 with wide ones, where the table has one more entry.
    int32_t shapesAt = first ? record.GlyphCount() * 2 : (record.GlyphCount() + 1) * (record.HasWideOffsets() ? 4 : 2);
    int32_t count = (first ? record.GlyphDataLength() : record.CodeTableOffset()) - shapesAt;
    font->font.contentHash = HashFontBytes(record.GlyphData() + shapesAt, count > 0 ? count : 0);
    return font->font.contentHash;
}
