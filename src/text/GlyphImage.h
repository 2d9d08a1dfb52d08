#pragma once
// A rendered glyph's coverage image with its placement words: one allocation holding
// the extra words and the pixels (rows top to bottom, no padding). Counted: it is made
// with count 0, every holder (the image cache among them) takes one, and the last
// release frees it.

#include <cstdint>

#include "text/GlyphCache.h"

class GlyphImage final : public GlyphCacheValue {
public:
    static constexpr uint16_t kCoverageBytes = 0;  // format: one coverage byte a pixel
    static constexpr uint16_t kColourWords = 1;    // any other: four bytes a pixel
    static constexpr uint16_t kPlacementWords = 11;
    static constexpr uint32_t kHeaderCharge = 20;

    // Zeroed pixels and extra words; null when memory runs out.
    static GlyphImage* Create(uint16_t format, uint16_t width, uint16_t height, uint16_t extraWords);

    void AddRef() { refCount++; }
    // Frees the image when the last holder lets go.
    void Release();
    int32_t RefCount() const { return refCount; }

    uint32_t BytesPerPixel() const { return format ? 4 : 1; }
    uint32_t ChargedBytes() const override;
    void HoldForCache() override { AddRef(); }
    void ReleaseFromCache() override { Release(); }

    uint16_t format = kCoverageBytes;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t extraWords = 0;
    uint32_t* extra = nullptr;  // null without extra words
    uint8_t* pixels = nullptr;

private:
    GlyphImage() = default;
    ~GlyphImage() = default;
    int32_t refCount = 0;
};
