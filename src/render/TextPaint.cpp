/*
 * Collects the glyphs of a text paint, finds those crossing a pixel row and blends their coverage
 * onto a span of 16-bit channels. A record is set up by Init and filled by AddGlyph; the first
 * PrepareRow sorts and closes the list, so the next AddGlyph starts an empty one. The compositors
 * reach the record through the paint's kindData and call PrepareRow themselves, which also renders
 * missing coverage images. Images are reference-counted, and the record gives its references back
 * when glyphs are dropped or it is released.
 */
#include "render/TextPaint.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "render/RasterLayerStack.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

// Null for an empty or too large size as well as for failed memory. The rows start zeroed; with
// `words` a pixel takes four bytes, the layout subpixel blending reads, so a width of 10 needs 40
// bytes a row instead of 10.
CoverageImage* CoverageImage::Create(int32_t width, int32_t height, bool words) {
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return nullptr;
    std::unique_ptr<CoverageImage> image(new (std::nothrow) CoverageImage);
    if (!image) return nullptr;
    image->width = width;
    image->height = height;
    image->rowBytes = words ? width * 4 : width;
    size_t size = size_t(image->rowBytes) * size_t(height);
    image->rows.reset(new (std::nothrow) uint8_t[size]());
    if (!image->rows) return nullptr;
    return image.release();
}

void CoverageImage::Release() {
    if (--refCount > 0) return;
    delete this;
}

namespace {

// Makes sure index `count` can be written, not merely that `count` entries fit: at capacity 8,
// count 7 passes and count 8 grows to 16. An entry is `width` items of T, copied as raw bytes, so
// T must be trivially copyable. On failure the array and capacity stay as they were.
template <typename T>
bool Grow(std::unique_ptr<T[]>& array, int32_t count, int32_t* capacity, int32_t first, int32_t width = 1) {
    if (count < *capacity) return true;
    int32_t next = *capacity ? *capacity * 2 : first;
    if (next > (1 << 24)) return false;
    std::unique_ptr<T[]> fresh(new (std::nothrow) T[size_t(next) * size_t(width)]);
    if (!fresh) return false;
    if (array) std::memcpy(static_cast<void*>(fresh.get()), array.get(), sizeof(T) * size_t(count) * size_t(width));
    array = std::move(fresh);
    *capacity = next;
    return true;
}

// Also forgets the cached band of rows, whose row list holds indices of the dropped glyphs. The
// arrays and the collected settings stay for the next list.
void DropGlyphs(TextRecord* r) {
    for (int32_t i = 0; i < r->glyphCount; i++) {
        if (r->glyphs[i].image) r->glyphs[i].image->Release();
        r->glyphs[i].image = nullptr;
    }
    r->glyphCount = 0;
    r->rowCount = 0;
    r->currentRow = TextRecord::kNoRow;
    r->cachedTop = r->cachedBottom = -TextRecord::kNoRow;
}

}  // namespace

bool TextPaint::Init(TextRecord* r) {
    *r = TextRecord();
    r->glyphs.reset(new (std::nothrow) TextGlyph[32]);
    r->yOrder.reset(new (std::nothrow) TextRecord::YOrder[32]);
    r->rowList.reset(new (std::nothrow) TextRecord::RowEntry[8]);
    r->settings.reset(new (std::nothrow) uint32_t[2 * TextRecord::kSettingsWords]);
    if (!r->glyphs || !r->yOrder || !r->rowList || !r->settings) {
        Release(r);
        return false;
    }
    r->glyphCapacity = 32;
    r->rowCapacity = 8;
    r->settingsCapacity = 2;
    return true;
}

// Answers the new glyph count, or the count without this glyph when an array cannot grow.
int32_t TextPaint::AddGlyph(TextRecord* r, const TextGlyph& glyph, const uint32_t* settings) {
    if (r->sorted) {
        DropGlyphs(r);
        r->sorted = 0;
    }
    // Glyphs with identical settings words share one entry. They keep its index rather than a
    // pointer, because the array moves when it grows.
    int32_t index = -1;
    for (int32_t i = 0; i < r->settingsCount && index < 0; i++) {
        if (std::memcmp(r->settings.get() + i * TextRecord::kSettingsWords, settings, 4 * TextRecord::kSettingsWords) == 0)
            index = i;
    }
    if (index < 0) {
        if (!Grow(r->settings, r->settingsCount, &r->settingsCapacity, 2, TextRecord::kSettingsWords)) return r->glyphCount;
        std::memcpy(r->settings.get() + r->settingsCount * TextRecord::kSettingsWords, settings, 4 * TextRecord::kSettingsWords);
        index = r->settingsCount++;
    }
    if (r->glyphCount >= r->glyphCapacity) {
        // Both arrays grow together, or neither does.
        int32_t next = r->glyphCapacity ? r->glyphCapacity * 2 : 32;
        if (next <= 0 || next > (1 << 24)) return r->glyphCount;
        std::unique_ptr<TextGlyph[]> glyphs(new (std::nothrow) TextGlyph[next]);
        std::unique_ptr<TextRecord::YOrder[]> order(new (std::nothrow) TextRecord::YOrder[next]);
        if (!glyphs || !order) return r->glyphCount;
        // The image pointers move over together with their references, so no count changes.
        std::copy(r->glyphs.get(), r->glyphs.get() + r->glyphCount, glyphs.get());
        std::copy(r->yOrder.get(), r->yOrder.get() + r->glyphCount, order.get());
        r->glyphs = std::move(glyphs);
        r->yOrder = std::move(order);
        r->glyphCapacity = next;
    }
    TextGlyph& g = r->glyphs[r->glyphCount];
    g = glyph;
    g.settings = index;
    if (g.image) g.image->AddRef();
    r->yOrder[r->glyphCount] = TextRecord::YOrder{g.top, r->glyphCount};
    return ++r->glyphCount;
}

// Builds the list of glyphs crossing the row, and the band of rows around it for which that list
// stays the same. With glyphs on rows 10 to 19 and 15 to 24, row 12 gives the band 10 to 14: the
// first glyph limits it to 10..19 and the start of the second cuts it to 14. Other rows in the
// band reuse the list.
void TextPaint::PrepareRow(TextRecord* r, Rasterizer*, int32_t row) {
    if (!r->sorted) {
        std::sort(r->yOrder.get(), r->yOrder.get() + r->glyphCount,
                  [](const TextRecord::YOrder& a, const TextRecord::YOrder& b) { return a.key < b.key; });
        r->sorted = 1;
        r->renderer = r->owner ? r->owner->GlyphRenderer() : nullptr;
        r->cachedTop = r->cachedBottom = -TextRecord::kNoRow;
    }
    if (row >= r->cachedTop && row <= r->cachedBottom && r->currentRow != TextRecord::kNoRow) {
        r->currentRow = row;
        r->rowCursor = 0;
        return;
    }
    r->rowCount = 0;
    int32_t top = -0x7FFFFFF, bottom = 0x7FFFFFF;
    for (int32_t k = 0; k < r->glyphCount; k++) {
        int32_t i = r->yOrder[k].glyph;
        TextGlyph& g = r->glyphs[i];
        if (row < g.top) {
            bottom = std::min(bottom, g.top - 1);
            continue;
        }
        if (row >= g.bottom) {
            top = std::max(top, int32_t(g.bottom));
            continue;
        }
        top = std::max(top, int32_t(g.top));
        bottom = std::min(bottom, g.bottom - 1);
        // Rendered when a row first needs it and kept for later rows. There is no AddRef, so
        // DropGlyphs releases the very reference RenderGlyph returned.
        if (!g.image && r->renderer) {
            g.image = r->renderer->RenderGlyph(g, r->settings.get() + g.settings * TextRecord::kSettingsWords);
        }
        // Asking for one more than the current count leaves room for the end marker as well.
        if (!Grow(r->rowList, r->rowCount + 1, &r->rowCapacity, 8)) break;
        // Left in the high half and right in the low half order the list by left edge, negative
        // ones first: left 3 and right 10 give 0x0003000A. Overlapping glyphs therefore blend in
        // this order, not in the order they were added.
        r->rowList[r->rowCount++] = TextRecord::RowEntry{int32_t(uint32_t(g.left) << 16 | uint16_t(g.right)), i};
    }
    std::sort(r->rowList.get(), r->rowList.get() + r->rowCount, [](const TextRecord::RowEntry& a, const TextRecord::RowEntry& b) {
        return a.key < b.key;
    });
    if (Grow(r->rowList, r->rowCount + 1, &r->rowCapacity, 8)) r->rowList[r->rowCount] = TextRecord::RowEntry{TextRecord::kNoRow, -1};
    r->currentRow = row;
    r->cachedTop = top;
    r->cachedBottom = bottom;
    r->rowCursor = 0;
}

void TextPaint::Release(TextRecord* r) {
    if (r->glyphs) DropGlyphs(r);
    *r = TextRecord();  // frees the arrays
}

namespace {

// Source-over weighted by coverage k, with c already multiplied by its alpha a. For d 100, c 200,
// a 255 and k 255: a * d >> 8 is 99, 255 * 101 >> 8 is 100, and the result is 200.
inline uint32_t Blend(uint32_t d, uint32_t c, uint32_t a, uint32_t k) {
    int32_t v = int32_t(d) + ((int32_t(k) * (int32_t(c) - int32_t(a * d >> 8))) >> 8);
    return uint32_t(std::clamp(v, 0, 255));
}

// Blends every glyph crossing the current row onto buffer[0 .. x1 - x0).
void BlendGlyphs(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer, bool subpixel) {
    if (x0 > 32766 || !p->kindData) return;
    TextRecord* r = static_cast<TextRecord*>(p->kindData);
    int32_t row = p->rasterizer->PixelRow();
    TextPaint::PrepareRow(r, p->rasterizer, row);
    for (int32_t e = 0; e < r->rowCount; e++) {
        const TextGlyph& g = r->glyphs[r->rowList[e].glyph];
        // The list is sorted by left edge, so no later glyph can reach the span either.
        if (g.left >= x1) break;
        const CoverageImage* image = g.image;
        if (!image || g.right <= x0) continue;
        int32_t y = row - g.top;
        if (y < 0 || y >= image->height) continue;
        const uint8_t* cov = image->Row(y);
        uint32_t ca = g.colour >> 24, cr = g.colour >> 16 & 0xFF, cg = g.colour >> 8 & 0xFF, cb = g.colour & 0xFF;
        int32_t width = std::min<int32_t>(image->width, g.right - g.left);
        if (!subpixel) {
            int32_t from = std::max(0, x0 - g.left), to = std::min(width, x1 - g.left);
            for (int32_t col = from; col < to; col++) {
                uint32_t k = cov[col];
                if (!k) continue;
                Color16& d = buffer[g.left + col - x0];
                d.Set(Blend(d.Blue(), cb, ca, k), Blend(d.Green(), cg, ca, k), Blend(d.Red(), cr, ca, k),
                      Blend(d.Alpha(), ca, ca, k));
            }
            continue;
        }
        // A nonzero top byte is a skip count: 3 passes over this pixel and the next three. The
        // walk starts at column 0 even if the span begins further right, so that it follows the
        // skips from their start. Otherwise the low three bytes are separate coverages for blue,
        // green and red, and the destination's alpha is kept.
        for (int32_t col = 0; col < width;) {
            uint32_t w;
            std::memcpy(&w, cov + 4 * col, 4);
            if (w >> 24) {
                col += int32_t(w >> 24) + 1;
                continue;
            }
            int32_t x = g.left + col;
            if (x >= x0 && x < x1) {
                Color16& d = buffer[x - x0];
                d.Set(Blend(d.Blue(), cb, ca, w & 0xFF), Blend(d.Green(), cg, ca, w >> 8 & 0xFF),
                      Blend(d.Red(), cr, ca, w >> 16 & 0xFF), d.Alpha());
            }
            col++;
        }
    }
}

void Composite(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer, bool subpixel) {
    if (p->blend < 2) {
        BlendGlyphs(p, x0, x1, buffer, subpixel);
        return;
    }
    // From blend 2 up, the glyphs are first gathered on a cleared buffer and then composited as
    // one layer. The buffer holds one chunk, so a span of 500 pixels goes in pieces of 224, 224
    // and 52.
    Color16 own[Rasterizer::kChunk];
    while (x0 < x1) {
        int32_t n = std::min(x1 - x0, Rasterizer::kChunk);
        for (int32_t i = 0; i < n; i++) own[i] = Color16();
        BlendGlyphs(p, x0, x0 + n, own, subpixel);
        CompositePaintSpan(p, own, buffer, n, false);
        x0 += n;
        buffer += n;
    }
}

}  // namespace

void TextCompositorSubpixel(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer) { Composite(p, x0, x1, buffer, true); }

void TextCompositor(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer) { Composite(p, x0, x1, buffer, false); }

// Blends a single pixel straight onto `running`, without looking at the paint's blend mode.
void TextSubpixelPixelReader(RasterPaint* p, int32_t x, Color16* running) { BlendGlyphs(p, x, x + 1, running, true); }
