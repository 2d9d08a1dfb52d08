/*
 * Turns a paint's kind and colour into two function pointers: one writes a span straight to the
 * target row, the other blends a span into a colour buffer. SetKind and SetSolidColor describe the
 * paint; ChoosePainters then packs the colour or pattern for the target's format and marks the
 * paint prepared, so that later calls return at once. The solid painters read the packed data from
 * solidData and get the row address from the rasteriser. A change of kind or colour clears the
 * prepared mark, and ChoosePainters must then run again before the paint is drawn.
 */
#include "render/RasterPaint.h"

#include <new>

#include "platform/DibSurface.h"
#include "render/BitmapFill.h"
#include "render/GradientFill.h"
#include "render/RasterLayerStack.h"
#include "render/TextPaint.h"
#include "render/PixelArithmetic.h"
#include "render/Rasterizer.h"
#include "render/SharedPalette.h"

const uint16_t kSolidPatterns[17] = {0xFFFF, 0x7FFF, 0x7FDF, 0x5FDF, 0x5F5F, 0x5B5F, 0x5B5E, 0x5A5E, 0x5A5A,
                                     0x1A5A, 0x1A4A, 0x0A4A, 0x0A0A, 0x020A, 0x0208, 0x0008, 0x0000};

void NoDirectPainter(RasterPaint*, int32_t, int32_t) {}
void NoCompositor(RasterPaint*, int32_t, int32_t, Color16*) {}

namespace {

// Writes the paint's pattern row into pixels [x0, x1) of an indexed row: the 4-byte
// pattern group repeats along the row.
template <int kBits>
void SolidIndexedPainter(RasterPaint* paint, int32_t x0, int32_t x1) {
    Rasterizer* r = paint->rasterizer;
    if (x0 >= x1) return;
    // The pattern row follows the pixel row and the dither phase, not the span, so separate spans
    // line up: phase 1 on pixel row 6 takes solidData[3].
    uint32_t group = paint->solidData[(r->DitherPhaseY() + r->PixelRow()) & 3];
    uint8_t pattern[4] = {uint8_t(group), uint8_t(group >> 8), uint8_t(group >> 16), uint8_t(group >> 24)};
    uint8_t* row = r->RowPointer();
    for (int32_t x = x0 + r->XOrigin(), end = x1 + r->XOrigin(); x < end; x++) {
        uint32_t bit = uint32_t(x) * kBits;
        uint32_t byte = bit >> 3;
        if constexpr (kBits == 8) {
            row[byte] = pattern[byte & 3];
        } else {
            // Taken when x starts a byte and the whole byte lies inside the span. The loop's own
            // x++ supplies the last step, hence the - 1 below.
            if ((bit & 7) == 0 && x + (8 / kBits) <= end) {
                // Whole bytes at once.
                row[byte] = pattern[byte & 3];
                x += 8 / kBits - 1;
                continue;
            }
            // The leftmost pixel sits in the highest bits. At 2 bits per pixel, x = 5 is bit 10,
            // which gives byte 1, shift 4 and mask 0x30; the byte's other three pixels are kept.
            uint32_t shift = 8 - kBits - (bit & 7);
            uint8_t mask = uint8_t(((1u << kBits) - 1) << shift);
            row[byte] = uint8_t((row[byte] & ~mask) | (pattern[byte & 3] & mask));
        }
    }
}

void Solid16Painter(RasterPaint* paint, int32_t x0, int32_t x1) {
    Rasterizer* r = paint->rasterizer;
    uint16_t v = uint16_t(paint->solidData[0]);
    uint8_t* p = r->RowPointer() + 2 * (x0 + r->XOrigin());
    for (int32_t x = x0; x < x1; x++, p += 2) p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}

void Solid24Painter(RasterPaint* paint, int32_t x0, int32_t x1) {
    Rasterizer* r = paint->rasterizer;
    uint32_t v = paint->solidData[0];
    uint8_t* p = r->RowPointer() + 3 * (x0 + r->XOrigin());
    for (int32_t x = x0; x < x1; x++, p += 3) p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
}

void Solid32Painter(RasterPaint* paint, int32_t x0, int32_t x1) {
    Rasterizer* r = paint->rasterizer;
    uint32_t v = paint->solidData[0];
    uint32_t* p = reinterpret_cast<uint32_t*>(r->RowPointer()) + x0 + r->XOrigin();
    for (int32_t n = x1 - x0; n > 0; n--) *p++ = v;
}

DirectPainter SolidPainterFor(SurfaceFormat format) {
    switch (format) {
    case SurfaceFormat::kIndexed1: return SolidIndexedPainter<1>;
    case SurfaceFormat::kIndexed2: return SolidIndexedPainter<2>;
    case SurfaceFormat::kIndexed4: return SolidIndexedPainter<4>;
    case SurfaceFormat::kIndexed8: return SolidIndexedPainter<8>;
    case SurfaceFormat::kRgb555:
    case SurfaceFormat::kRgb565: return Solid16Painter;
    case SurfaceFormat::kRgb24: return Solid24Painter;
    case SurfaceFormat::kRgb32:
    case SurfaceFormat::kArgb32: return Solid32Painter;
    default: return NoDirectPainter;
    }
}

int32_t ColourError(uint32_t entry, int32_t r, int32_t g, int32_t b) {
    auto d = [](int32_t a, int32_t c) { return a > c ? a - c : c - a; };
    return d(int32_t(entry >> 16 & 0xFF), r) + d(int32_t(entry >> 8 & 0xFF), g) + d(int32_t(entry & 0xFF), b);
}

int32_t ClampByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The pattern rows of a solid paint on an indexed target.
void BuildSolidPattern(RasterPaint* paint) {
    Rasterizer* r = paint->rasterizer;
    SharedPalette* palette = r->TargetPalette();
    SurfaceFormat format = r->TargetFormat();
    int32_t red = int32_t(paint->colour.Red()), green = int32_t(paint->colour.Green()),
            blue = int32_t(paint->colour.Blue());
    uint32_t a = 0, b = 0;
    uint16_t pattern = 0xFFFF;
    if (!palette) {
        // Without a palette every index is 0.
    } else if (format == SurfaceFormat::kIndexed1) {
        a = b = palette->inverseMap[0];
        if (r->SolidPatternMode() == 1) {
            b = palette->inverseMap[4095];
            // The sum runs from 3 to 768, so the index stays within 0 to 16: black gives 0 and
            // takes a throughout, white gives 16 and takes b throughout, and a grey of 128 gives
            // 387 / 48 = 8, half of each.
            pattern = kSolidPatterns[(red + green + blue + 3) / 48];
        }
    } else {
        a = palette->NearestIndex(uint32_t(red), uint32_t(green), uint32_t(blue));
        b = a;
        if (r->SolidPatternMode() == 1) {
            int32_t e1 = ColourError(palette->colourTable.entries[a], red, green, blue);
            // A total error below 8 is accepted and the nearest entry is used plain. The test also
            // keeps e1 + e2 above zero for the division below.
            if (e1 >= 8) {
                uint32_t pa = palette->colourTable.entries[a];
                // Mirrors the first entry's error around the wanted colour, so that a and b
                // average out close to it: wanted 100 with entry 90 looks for 110.
                int32_t rr = ClampByte(2 * red - int32_t(pa >> 16 & 0xFF));
                int32_t rg = ClampByte(2 * green - int32_t(pa >> 8 & 0xFF));
                int32_t rb = ClampByte(2 * blue - int32_t(pa & 0xFF));
                b = palette->NearestIndex(uint32_t(rr), uint32_t(rg), uint32_t(rb));
                int32_t e2 = ColourError(palette->colourTable.entries[b], red, green, blue);
                // The worse a fits, the more pixels go to b: e1 = 12 and e2 = 36 give k = 4, so 12
                // pixels of a and 4 of b. An exact b would give 16; the cap at 15 keeps one pixel
                // of a.
                int32_t k = 16 * e1 / (e1 + e2);
                pattern = kSolidPatterns[k < 15 ? k : 15];
            }
        }
    }
    uint32_t rotate = uint32_t(r->DitherPhaseX()) & 3;
    for (int row = 0; row < 4; row++) {
        uint32_t nibble = (pattern >> (12 - 4 * row)) & 15;
        // Turns the four pattern bits by the horizontal phase: 0111 with phase 1 becomes 1110.
        nibble = ((nibble << rotate) | (nibble >> (4 - rotate))) & 15;
        uint32_t group = 0;
        if (format == SurfaceFormat::kIndexed1) {
            uint32_t bits = nibble << 4 | nibble;
            uint32_t byte = a == 0 ? (b == 0 ? 0 : ~bits & 0xFF) : (b != 0 ? 0xFF : bits);
            group = byte * 0x01010101u;
        } else if (format == SurfaceFormat::kIndexed2) {
            uint32_t byte = 0;
            for (int k = 0; k < 4; k++) byte |= ((nibble >> (3 - k)) & 1 ? a : b) << (6 - 2 * k);
            group = byte * 0x01010101u;
        } else if (format == SurfaceFormat::kIndexed4) {
            uint32_t hi = ((nibble >> 3) & 1 ? a : b) << 4 | ((nibble >> 2) & 1 ? a : b);
            uint32_t lo = ((nibble >> 1) & 1 ? a : b) << 4 | (nibble & 1 ? a : b);
            group = (hi | lo << 8) * 0x00010001u;
        } else {
            for (int k = 0; k < 4; k++) group |= ((nibble >> (3 - k)) & 1 ? a : b) << (8 * k);
        }
        paint->solidData[row] = group;
    }
}

}  // namespace

RasterPaint::RasterPaint(Rasterizer* owner) : rasterizer(owner), directPainter(NoDirectPainter), compositor(NoCompositor) {
    pixelStamp = 0;
}

void RasterPaint::SetKind(uint8_t newKind) {
    // Solid and clip paints carry no kind data. For the other kinds a null kindData means an
    // earlier allocation failed, so setting the same kind again retries it.
    if (kind == newKind && (newKind == kSolid || newKind == kClip || kindData)) return;
    // What preparation made goes with the old kind; the layer copy stays with the paint.
    ReleasePrepared();
    // Must run while kind still holds the old value, which decides the type that kindData is
    // deleted as.
    ReleaseKindData();
    kind = newKind;
    switch (newKind) {
    case kGradient: kindData = new (std::nothrow) GradientFill; break;
    case kBitmap: kindData = new (std::nothrow) BitmapFill; break;
    case kText:
    case kTextAlt: {
        TextRecord* record = new (std::nothrow) TextRecord;
        if (record && !TextPaint::Init(record)) {
            delete record;
            record = nullptr;
        }
        kindData = record;
        break;
    }
    default: break;
    }
}

void RasterPaint::SetSolidColor(uint32_t argb) {
    SetKind(kSolid);
    uint32_t alpha = argb >> 24;
    colour = Color16FromArgb(ScaleArgb(argb | 0xFF000000u, alpha));
    blend = alpha == 255 ? kOpaque : kTranslucent;
    // SetKind returns early when the paint is solid already, so the mark is cleared here too;
    // otherwise ChoosePainters would keep the old packed colour.
    prepared = 0;
}

Rect* RasterPaint::EnsureBounds() {
    if (!bounds) bounds = new (std::nothrow) Rect[2];
    return bounds;
}

void RasterPaint::ChoosePainters() {
    if (prepared) return;
    Rasterizer* r = rasterizer;
    // Without a target the paint stays unprepared, so a later call with a target chooses again.
    if (!r || !r->Target()) {
        directPainter = NoDirectPainter;
        compositor = NoCompositor;
        return;
    }
    if (kind == kGradient) {
        if (PrepareGradientPaint(this)) {
            prepared = 1;
            pixelStamp = kNoStamp;
            return;
        }
        // No ramp: the paint's current colour, unprepared.
        directPainter = SolidThroughWriter;
        compositor = SolidCompositor;
        return;
    }
    // A failed bitmap turns the paint into a solid one for good, since SetKind frees the image
    // data. A failed gradient keeps its kind and is tried again on the next call.
    if (kind == kBitmap) {
        if (PrepareBitmapPaint(this)) {
            prepared = 1;
            pixelStamp = kNoStamp;
            return;
        }
        // No image to draw: the solid colour already in the paint.
        SetKind(kSolid);
        directPainter = SolidThroughWriter;
        compositor = SolidCompositor;
        return;
    }
    if (kind == kText || kind == kTextAlt) {
        // Text is composited over what lies below, never painted directly.
        directPainter = NoDirectPainter;
        compositor = kind == kText ? TextCompositorSubpixel : TextCompositor;
        prepared = 1;
        pixelStamp = kNoStamp;
        return;
    }
    if (kind == kClip) return;
    compositor = SolidCompositor;
    // Nothing is packed in this mode, so prepared stays 0 and the colour goes through the row
    // writer.
    if (r->SolidPatternMode() == 2) {
        directPainter = SolidThroughWriter;
        return;
    }
    directPainter = SolidPainterFor(r->TargetFormat());
    switch (r->TargetFormat()) {
    case SurfaceFormat::kRgb555: solidData[0] = PackColor16To555(colour) * 0x10001u; break;
    case SurfaceFormat::kRgb565: solidData[0] = PackColor16To565(colour) * 0x10001u; break;
    case SurfaceFormat::kRgb24:
    case SurfaceFormat::kRgb32:
    case SurfaceFormat::kArgb32: solidData[0] = ArgbFromColor16(colour); break;
    default: BuildSolidPattern(this); break;
    }
    prepared = 1;
    pixelStamp = kNoStamp;
}

void RasterPaint::ReleaseCaches() {
    ReleasePrepared();
    delete layerCopy;
    layerCopy = nullptr;
}

void RasterPaint::ReleasePrepared() {
    if (prepared && kind == kGradient) ReleaseGradientPaint(this);
    if (prepared && kind == kBitmap) ReleaseBitmapPaint(this);
    if (prepared && (kind == kText || kind == kTextAlt) && kindData) {
        // The record is released and set up again instead of deleted, because the paint keeps its
        // kind. The owner is saved across both calls and put back if Init succeeds.
        TextRecord* record = static_cast<TextRecord*>(kindData);
        TextPaintOwner* owner = record->owner;
        TextPaint::Release(record);
        if (TextPaint::Init(record)) record->owner = owner;
    }
    prepared = 0;
}

// Frees the bounds as well, so pointers from EnsureBounds end here. It leaves prepared alone;
// callers run ReleasePrepared first, which still needs kindData.
void RasterPaint::ReleaseKindData() {
    switch (kind) {
    case kGradient: delete static_cast<GradientFill*>(kindData); break;
    case kBitmap: delete static_cast<BitmapFill*>(kindData); break;
    case kText:
    case kTextAlt:
        if (kindData) TextPaint::Release(static_cast<TextRecord*>(kindData));
        delete static_cast<TextRecord*>(kindData);
        break;
    default: break;
    }
    kindData = nullptr;
    delete[] bounds;
    bounds = nullptr;
}

void RasterPaint::Release() {
    ReleaseCaches();
    ReleaseKindData();
}

void FreeRasterPaintList(RasterPaint* head) {
    while (head) {
        RasterPaint* next = head->nextPaint;
        delete head;
        head = next;
    }
}

void SolidCompositor(RasterPaint* paint, int32_t x0, int32_t x1, Color16* buffer) {
    Color16 c = paint->colour;
    CompositePaintSpan(paint, &c, buffer, x1 - x0, true);
}

void SolidThroughWriter(RasterPaint* paint, int32_t x0, int32_t x1) {
    Rasterizer* r = paint->rasterizer;
    Color16 buffer[Rasterizer::kChunk];
    while (x0 < x1) {
        int32_t n = x1 - x0 < Rasterizer::kChunk ? x1 - x0 : Rasterizer::kChunk;
        // The buffer is filled again for each chunk, so nothing depends on WriteRow leaving it
        // unchanged.
        for (int32_t i = 0; i < n; i++) buffer[i] = paint->colour;
        r->WriteRow(x0, x0 + n, buffer);
        x0 += n;
    }
}
