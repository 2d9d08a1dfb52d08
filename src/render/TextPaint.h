#pragma once
// Text paints: text drawn by the advanced glyph renderer as coverage images rather than
// edges. Kind 3 holds one coverage value per colour channel (sub-pixel), kind 4 one per
// pixel; the compositors blend the glyphs' coverage rows of the current pixel row.

#include <cstdint>
#include <memory>

#include "render/Color16.h"

class RasterPaint;
class Rasterizer;

// A glyph's coverage: one byte per pixel (kind 4) or one 32-bit word per pixel (kind 3:
// blue, green and red coverage in the low three bytes; a non-zero top byte k means this
// word and the k following pixels are empty). Counted.
struct CoverageImage {
    int32_t refCount = 1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    std::unique_ptr<uint8_t[]> rows;

    // An image of zeroed rows; null when memory runs out.
    static CoverageImage* Create(int32_t width, int32_t height, bool words);
    void AddRef() { refCount++; }
    void Release();
    const uint8_t* Row(int32_t y) const { return rows.get() + int64_t(y) * rowBytes; }
};

struct TextGlyph {
    int16_t left = 0, right = 0;   // pixel columns [left, right)
    int16_t top = 0, bottom = 0;   // pixel rows [top, bottom)
    uint32_t colour = 0;           // 0xAARRGGBB premultiplied
    CoverageImage* image = nullptr;
    int32_t settings = 0;          // index into the record's settings
    uint32_t glyphCode = 0;        // what the renderer draws
    const void* font = nullptr;
};

// The advanced glyph renderer of the text subsystem.
class TextGlyphRenderer {
public:
    virtual ~TextGlyphRenderer() = default;
    // The glyph's coverage image with one reference for the caller, or null.
    virtual CoverageImage* RenderGlyph(const TextGlyph& glyph, const uint32_t* settings) = 0;
};

// Through the owner the text's movie, and with it the renderer, is reached.
class TextPaintOwner {
public:
    virtual ~TextPaintOwner() = default;
    virtual TextGlyphRenderer* GlyphRenderer() = 0;
};

struct TextRecord {
    static constexpr int32_t kSettingsWords = 7;
    static constexpr int32_t kNoRow = 0x7FFF;
    struct YOrder {
        int32_t key;  // the glyph's top row
        int32_t glyph;
    };
    struct RowEntry {
        int32_t key;  // left << 16 | (right & 0xFFFF); kNoRow ends the list
        int32_t glyph;
    };

    TextPaintOwner* owner = nullptr;
    int32_t firstCandidate = 0;
    uint8_t sorted = 0;
    int32_t glyphCount = 0, glyphCapacity = 0;
    std::unique_ptr<TextGlyph[]> glyphs;
    std::unique_ptr<YOrder[]> yOrder;
    int32_t currentRow = kNoRow;
    int32_t cachedTop = -kNoRow, cachedBottom = -kNoRow;
    int32_t rowCursor = 0;
    int32_t rowCount = 0, rowCapacity = 0;
    std::unique_ptr<RowEntry[]> rowList;
    std::unique_ptr<uint32_t[]> settings;  // kSettingsWords values each
    int32_t settingsCount = 0, settingsCapacity = 0;
    TextGlyphRenderer* renderer = nullptr;
};

namespace TextPaint {
// Room for 32 glyphs, 8 row entries and 2 settings; false when memory runs out.
bool Init(TextRecord* record);
// Appends a glyph (the record is emptied first when it was drawn since the last
// addition); answers the glyph count.
int32_t AddGlyph(TextRecord* record, const TextGlyph& glyph, const uint32_t* settings);
void PrepareRow(TextRecord* record, Rasterizer* rasterizer, int32_t row);
// Drops the glyphs' coverage images and frees the arrays.
void Release(TextRecord* record);
}  // namespace TextPaint

void TextCompositorSubpixel(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);
void TextCompositor(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer);
// Kind 3, partial pixels: blends the glyphs at pixel x onto the running colour.
void TextSubpixelPixelReader(RasterPaint* paint, int32_t x, Color16* running);
