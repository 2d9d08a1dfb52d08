/*
 * Copies, fills and recolours rectangles of pixel surfaces, one row at a time. Blit clips its
 * rectangles, looks up a row converter for the two formats and calls it for each row; with a mask,
 * each row first goes to 32-bit pixels in a temporary buffer and is scaled by the mask's alpha
 * there. The converter table is shared, built on the first lookup and only read afterwards.
 * Converters that reduce 32-bit pixels to 16 bits dither by destination position, so a picture
 * drawn in parts gets the same pattern as one drawn whole. Blending expects premultiplied sources.
 */
#include "render/SurfaceBlit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/ColorTransform.h"
#include "platform/DibSurface.h"
#include "render/Color16.h"
#include "render/ColorLookup.h"
#include "render/RenderTables.h"

// Indexed by destination row and column, each & 3. Every value is below 8, the width of one 5-bit
// level on the 0..255 scale, so dithering raises a channel by one level at most.
const uint8_t kBlitDither[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

namespace {

// memcpy, because a row need not start on a 4-byte boundary. The bytes are taken in machine order:
// on a little-endian machine alpha is the top byte, which agrees with ArgbOver24 reading it from
// s[3].
uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint32_t Load16(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8); }
void Store16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

uint32_t Dither(const RowConvertJob& j, int32_t i) { return kBlitDither[j.y & 3][(j.x + i) & 3]; }

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// memmove keeps a row correct when source and destination overlap, as when a surface is copied
// sideways onto itself.
void Copy2(const RowConvertJob& j) { std::memmove(j.destination, j.source, size_t(j.count) * 2); }
void Copy4(const RowConvertJob& j) { std::memmove(j.destination, j.source, size_t(j.count) * 4); }

// The top byte of s is ignored. With dither 7 a channel of 255 becomes 262, and 262 >> 3 is 32,
// which would spill into the next field without the limit of 31.
uint32_t To555(uint32_t s, uint32_t d) {
    uint32_t r = Min(((s >> 16 & 0xFF) + d) >> 3, 31), g = Min(((s >> 8 & 0xFF) + d) >> 3, 31),
             b = Min(((s & 0xFF) + d) >> 3, 31);
    return r << 10 | g << 5 | b;
}

// Green has 6 bits, so its level is 4 wide instead of 8 and takes half the dither. At 255 + 3 the
// shift would give 64, hence the cap at 63.
uint32_t To565(uint32_t s, uint32_t d) {
    uint32_t r = (s >> 16 & 0xFF) + d, e = (s >> 8 & 0xFF) + d / 2, b = (s & 0xFF) + d;
    uint32_t rr = r < 255 ? r >> 3 : 31, gg = e < 255 ? e >> 2 : 63, bb = b > 254 ? 31 : b >> 3;
    return rr << 11 | gg << 5 | bb;
}

void Rgb32To555(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) Store16(j.destination + 2 * i, To555(Load32(j.source + 4 * i), Dither(j, i)));
}

void Rgb32To565(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) Store16(j.destination + 2 * i, To565(Load32(j.source + 4 * i), Dither(j, i)));
}

void ArgbOver555(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) {
        uint32_t s = Load32(j.source + 4 * i), a = s >> 24, d = Dither(j, i);
        // Leaves the stored pixel untouched. Sent through the sum below, it would be dithered
        // again and could rise by a level.
        if (a == 0) continue;
        uint8_t* p = j.destination + 2 * i;
        if (a == 255) {
            Store16(p, To555(s, d));
            continue;
        }
        // The source is already multiplied by its alpha, so only the destination is weighted. With
        // alpha 128, a source channel of 128 and an expanded destination channel of 255, 255 * 128
        // >> 8 is 127 and the sum 255; dither 7 makes it 262, and the limit brings the level back
        // to 31.
        uint32_t w = Load16(p), k = 256 - a, out = 0;
        // Shifts 0, 5 and 10 are blue, green and red in the 16-bit word; shift / 5 * 8 turns them
        // into 0, 8 and 16, the same channels in the source.
        for (int shift = 0; shift < 15; shift += 5) {
            uint32_t e = kExpand5[w >> shift & 31];
            uint32_t c = s >> (shift / 5 * 8) & 0xFF;
            out |= Min((c + (e * k >> 8) + d) >> 3, 31) << shift;
        }
        Store16(p, out);
    }
}

void ArgbOver565(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) {
        uint32_t s = Load32(j.source + 4 * i), a = s >> 24, d = Dither(j, i);
        if (a == 0) continue;
        uint8_t* p = j.destination + 2 * i;
        if (a == 255) {
            Store16(p, To565(s, d));
            continue;
        }
        uint32_t w = Load16(p), k = 256 - a;
        uint32_t r = Min(((s >> 16 & 0xFF) + (kExpand5[w >> 11 & 31] * k >> 8) + d) >> 3, 31);
        uint32_t b = Min(((s & 0xFF) + (kExpand5[w & 31] * k >> 8) + d) >> 3, 31);
        // Green is widened from 6 bits and takes half the dither, as in To565, so opaque and
        // translucent pixels share one pattern.
        uint32_t sum = (s >> 8 & 0xFF) + (Expand6(w >> 5 & 63) * k >> 8) + d / 2;
        uint32_t g = sum < 255 ? sum >> 2 : 63;
        Store16(p, r << 11 | g << 5 | b);
    }
}

void Rgb32To24(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) std::memcpy(j.destination + 3 * i, j.source + 4 * i, 3);
}

void ArgbOver24(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) {
        const uint8_t* s = j.source + 4 * i;
        uint8_t* p = j.destination + 3 * i;
        uint32_t a = s[3];
        if (a == 0) continue;
        if (a == 255) {
            std::memcpy(p, s, 3);
            continue;
        }
        // Alpha 64 with a source channel of 64 over 200 gives 64 + (200 * 192 >> 8) = 64 + 150 =
        // 214. The limit matters when a source channel is above its alpha.
        for (int k = 0; k < 3; k++) p[k] = uint8_t(Min(s[k] + (p[k] * (256 - a) >> 8), 255));
    }
}

void Rgb555To32(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) {
        Store32(j.destination + 4 * i, ArgbFromColor16(Color16From555(Load16(j.source + 2 * i))));
    }
}

void Rgb565To32(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) {
        Store32(j.destination + 4 * i, ArgbFromColor16(Color16From565(Load16(j.source + 2 * i))));
    }
}

// The fourth byte of a source without alpha carries no coverage, so it is set to 255 before the
// pixel is read as one with alpha.
void ForceAlpha(const RowConvertJob& j) {
    for (int32_t i = 0; i < j.count; i++) Store32(j.destination + 4 * i, Load32(j.source + 4 * i) | 0xFF000000u);
}

void ArgbOver32(const RowConvertJob& j) {
    if (UseSse2()) return ArgbOverRowSse2(j.source, j.destination, j.count);
    for (int32_t i = 0; i < j.count; i++) {
        uint32_t s = Load32(j.source + 4 * i);
        if (s > 0xFEFFFFFFu) {
            Store32(j.destination + 4 * i, s);
            continue;
        }
        if (s <= 0x00FFFFFFu) continue;
        uint32_t d = Load32(j.destination + 4 * i), k = 256 - (s >> 24);
        // Alpha and green are moved down so that each has 16 bits to itself, enough for a product
        // of at most 255 * 255. The product's high byte already lies in the channel's final place,
        // so this half needs no shift back.
        uint32_t hi = (((d >> 8 & 0x00FF00FF) * k) & 0xFF00FF00) + (s & 0xFF00FF00);
        // The sum cannot carry into the neighbouring channel while no source channel is above its
        // alpha: at alpha 128 the most is 128 + (255 * 128 >> 8) = 255.
        uint32_t lo = (((d & 0x00FF00FF) * k >> 8) & 0x00FF00FF) + (s & 0x00FF00FF);
        Store32(j.destination + 4 * i, hi | lo);
    }
}

// By destination, then source format.
RowConverter gConverters[kDrawableSurfaceFormats][kDrawableSurfaceFormats];
std::once_flag gConvertersOnce;

void SetConverter(SurfaceFormat destination, SurfaceFormat source, RowConverter convert) {
    gConverters[SurfaceFormatIndex(destination)][SurfaceFormatIndex(source)] = convert;
}

// Pairs not set here stay null from static initialisation, which marks them as unsupported; 24-bit
// sources are among them. The kArgb32 to kArgb32 entry blends, so code that wants a plain 32-bit
// copy must ask for the kRgb32 pair.
void BuildConverters() {
    using F = SurfaceFormat;
    SetConverter(F::kRgb555, F::kRgb555, Copy2);
    SetConverter(F::kRgb555, F::kRgb32, Rgb32To555);
    SetConverter(F::kRgb555, F::kArgb32, ArgbOver555);
    SetConverter(F::kRgb565, F::kRgb565, Copy2);
    SetConverter(F::kRgb565, F::kRgb32, Rgb32To565);
    SetConverter(F::kRgb565, F::kArgb32, ArgbOver565);
    SetConverter(F::kRgb24, F::kRgb32, Rgb32To24);
    SetConverter(F::kRgb24, F::kArgb32, ArgbOver24);
    SetConverter(F::kRgb32, F::kRgb555, Rgb555To32);
    SetConverter(F::kRgb32, F::kRgb565, Rgb565To32);
    SetConverter(F::kRgb32, F::kRgb32, Copy4);
    SetConverter(F::kRgb32, F::kArgb32, ArgbOver32);
    SetConverter(F::kArgb32, F::kRgb555, Rgb555To32);
    SetConverter(F::kArgb32, F::kRgb565, Rgb565To32);
    SetConverter(F::kArgb32, F::kRgb32, ForceAlpha);
    SetConverter(F::kArgb32, F::kArgb32, ArgbOver32);
}

// Used for the size threshold in Blit, not for addressing pixels.
int32_t SourceBytes(SurfaceFormat format) {
    if (format == SurfaceFormat::kRgb555 || format == SurfaceFormat::kRgb565) return 2;
    if (format == SurfaceFormat::kRgb24) return 3;
    return 4;
}

// Locks a surface for the length of a blit.
class SurfaceLock {
public:
    // A null surface leaves ok false and is not unlocked, so Blit can declare a lock for an absent
    // mask.
    explicit SurfaceLock(DibSurface* s) : surface(s), ok(s && s->Lock()) {}
    ~SurfaceLock() {
        if (surface) surface->Unlock();
    }
    DibSurface* surface;
    bool ok;
};

}  // namespace

RowConverter SurfaceRowConverter(SurfaceFormat destinationFormat, SurfaceFormat sourceFormat) {
    // Threads that arrive during the first call wait here until the table is filled, so no caller
    // reads it half built.
    std::call_once(gConvertersOnce, BuildConverters);
    if (!IsDrawableSurfaceFormat(destinationFormat) || !IsDrawableSurfaceFormat(sourceFormat)) return nullptr;
    return gConverters[SurfaceFormatIndex(destinationFormat)][SurfaceFormatIndex(sourceFormat)];
}

bool ClipRectPair(const DibSurface* source, const DibSurface* destination, Rect* s, Rect* d) {
    // Cuts a to the area w by h and moves the same edges of b by the same amounts. If a lies
    // wholly outside, its edges end up crossed or equal, which the final test catches.
    auto shrink = [](Rect* a, Rect* b, int32_t w, int32_t h) {
        int32_t cut;
        if ((cut = 0 - a->xmin) > 0) a->xmin += cut, b->xmin += cut;
        if ((cut = a->xmax - w) > 0) a->xmax -= cut, b->xmax -= cut;
        if ((cut = 0 - a->ymin) > 0) a->ymin += cut, b->ymin += cut;
        if ((cut = a->ymax - h) > 0) a->ymax -= cut, b->ymax -= cut;
    };
    shrink(s, d, source->width, source->height);
    // This pass can only shrink further, so the source bounds still hold. For example, s -10..50
    // and d 5..65 with a source 100 wide become 0..50 and 15..65; a destination 40 wide then cuts
    // them to 0..25 and 15..40.
    shrink(d, s, destination->width, destination->height);
    return s->xmin < s->xmax && s->ymin < s->ymax;
}

void ScaleRowByMaskAlpha(uint8_t* row, const uint8_t* maskRow, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        uint32_t a = maskRow[4 * i + 3];
        uint8_t* p = row + 4 * i;
        // Left alone because the formula below would darken it: 255 * 255 >> 8 is 254.
        if (a == 255) continue;
        if (a == 0) {
            Store32(p, 0);
            continue;
        }
        // Alpha is scaled with the colours, so a premultiplied pixel stays premultiplied.
        for (int k = 0; k < 4; k++) p[k] = uint8_t(p[k] * a >> 8);
    }
}

// In a bottom-up surface row 0 is the last in memory, so the step is negative: with height 10 and
// ymin 2 the start is memory row 7, and adding rowStep still moves down the picture. The offsets
// are computed in 64 bits to avoid overflow on large surfaces.
uint8_t* DibSurface::RowPointer(const DibSurface* s, const Rect& r, int32_t* rowStep) {
    int32_t bpp = BytesPerPixel(s->format);
    if (s->bottomUp) {
        *rowStep = -s->rowBytes;
        return s->bits + int64_t(s->height - 1 - r.ymin) * s->rowBytes + int64_t(r.xmin) * bpp;
    }
    *rowStep = s->rowBytes;
    return s->bits + int64_t(r.ymin) * s->rowBytes + int64_t(r.xmin) * bpp;
}

void DibSurface::Blit(DibSurface* source, DibSurface* destination, const Rect& sourceRect, const Point& at,
                      DibSurface* mask, const Point* maskPoint, bool copyPremultiplied, Rect* changedRect) {
    if (!source || !destination || sourceRect.IsEmpty()) return;
    if (sourceRect.xmin >= sourceRect.xmax || sourceRect.ymin >= sourceRect.ymax) return;
    Rect s = sourceRect;
    // Rect takes xmin, xmax, ymin, ymax, in that order.
    Rect d{at.x, at.x + (s.xmax - s.xmin), at.y, at.y + (s.ymax - s.ymin)};
    if (!ClipRectPair(source, destination, &s, &d)) return;
    // A mask without bits, or given without a point, is ignored and the blit goes on unmasked.
    bool masked = mask && mask->bits && maskPoint;
    // The mask is read as 32-bit pixels; any other mask cannot be applied.
    if (masked && BytesPerPixel(mask->format) != 4) return;
    Rect m;
    if (masked) {
        // maskPoint belongs to the corner of the unclipped source rectangle, so the mask start
        // moves by whatever clipping removed. If sourceRect.xmin was -10 and is now 0, a mask x of
        // 5 becomes 15.
        m = Rect{maskPoint->x + (s.xmin - sourceRect.xmin), 0, maskPoint->y + (s.ymin - sourceRect.ymin), 0};
        m.xmax = m.xmin + (s.xmax - s.xmin);
        m.ymax = m.ymin + (s.ymax - s.ymin);
        // Clip the mask rectangle to the mask and shrink the other two with it.
        int32_t cut;
        if ((cut = -m.xmin) > 0) m.xmin += cut, s.xmin += cut, d.xmin += cut;
        if ((cut = m.xmax - mask->width) > 0) m.xmax -= cut, s.xmax -= cut, d.xmax -= cut;
        if ((cut = -m.ymin) > 0) m.ymin += cut, s.ymin += cut, d.ymin += cut;
        if ((cut = m.ymax - mask->height) > 0) m.ymax -= cut, s.ymax -= cut, d.ymax -= cut;
        if (s.xmin >= s.xmax || s.ymin >= s.ymax) return;
    }
    // In destination coordinates, after all clipping. The returns above leave the caller's value
    // as it was.
    if (changedRect) *changedRect = d;
    // Masking gives even an opaque source partial alpha, so the row is composed as kArgb32
    // whatever the source's own format.
    SurfaceFormat sourceFormat = masked ? kArgb32 : source->format;
    RowConverter convert = SurfaceRowConverter(destination->format, sourceFormat);
    // Replaces the destination pixels, alpha included, instead of blending over them. With a mask
    // it is the scaled row that gets copied.
    if (copyPremultiplied && destination->format == kArgb32 && sourceFormat == kArgb32) {
        convert = SurfaceRowConverter(kRgb32, kRgb32);  // the plain copy, alpha kept
    }
    int32_t w = d.xmax - d.xmin, h = d.ymax - d.ymin;
    if (!convert || w <= 0 || h <= 0) return;
    SurfaceLock lockSource(source), lockDestination(destination), lockMask(masked ? mask : nullptr);
    if (!lockSource.ok || !lockDestination.ok) return;
    // Computed in 64 bits, as the product can pass the 32-bit range. A 128 x 128 blit of 32-bit
    // pixels reaches 65536 exactly and counts as large.
    bool large = int64_t(w) * h * SourceBytes(sourceFormat) >= 65536;
    int32_t sourceStep, destinationStep, maskStep = 0;
    const uint8_t* sourceRow = RowPointer(source, s, &sourceStep);
    uint8_t* destinationRow = RowPointer(destination, d, &destinationStep);
    if (!masked) {
        for (int32_t y = 0; y < h; y++, sourceRow += sourceStep, destinationRow += destinationStep) {
            // Row and column are the destination's after clipping, which keeps the dither pattern
            // fixed to the surface.
            convert(RowConvertJob{destinationRow, sourceRow, w, d.ymin + y, d.xmin, large});
        }
        return;
    }
    // A kArgb32 source needs the plain copy here: its regular converter would blend with the
    // buffer's uninitialised contents. Other sources use their converter to kArgb32, and one
    // without it draws nothing.
    RowConverter toArgb =
        source->format == kArgb32 ? SurfaceRowConverter(kRgb32, kRgb32) : SurfaceRowConverter(kArgb32, source->format);
    if (!toArgb) return;
    const uint8_t* maskRow = RowPointer(mask, m, &maskStep);
    // One row, reused for the whole blit. If the allocation fails, nothing is drawn.
    uint8_t* temp = new (std::nothrow) uint8_t[size_t(w) * 4 + 4];
    if (!temp) return;
    for (int32_t y = 0; y < h; y++, sourceRow += sourceStep, destinationRow += destinationStep, maskRow += maskStep) {
        // The order matters: the row is overwritten with fresh source pixels, scaled by the mask,
        // and only then composed, so the source surface itself is not changed.
        toArgb(RowConvertJob{temp, sourceRow, w, d.ymin + y, d.xmin, false});
        ScaleRowByMaskAlpha(temp, maskRow, w);
        convert(RowConvertJob{destinationRow, temp, w, d.ymin + y, d.xmin, large});
    }
    delete[] temp;
}

// Stores value as it stands, without blending, so a translucent colour should arrive
// premultiplied. Surfaces whose pixels are not 4 bytes are left alone.
void DibSurface::FillRect(DibSurface* surface, const Rect& rect, uint32_t value) {
    if (!surface || !surface->bits || BytesPerPixel(surface->format) != 4 || rect.IsEmpty()) return;
    Rect r{std::max(rect.xmin, 0), std::min(rect.xmax, surface->width), std::max(rect.ymin, 0),
           std::min(rect.ymax, surface->height)};
    if (r.xmin >= r.xmax || r.ymin >= r.ymax) return;
    int32_t step;
    uint8_t* row = RowPointer(surface, r, &step);
    for (int32_t y = r.ymin; y < r.ymax; y++, row += step) {
        // x counts from 0 because row already points at column r.xmin.
        for (int32_t x = 0; x < r.xmax - r.xmin; x++) Store32(row + 4 * x, value);
    }
}

void DibSurface::ApplyColorTransform(DibSurface* surface, const Rect& rect, const ColorTransform& t) {
    if (!t.flags || !surface || !surface->bits || BytesPerPixel(surface->format) != 4 || rect.IsEmpty()) return;
    Rect r{std::max(rect.xmin, 0), std::min(rect.xmax, surface->width), std::max(rect.ymin, 0),
           std::min(rect.ymax, surface->height)};
    if (r.xmin >= r.xmax || r.ymin >= r.ymax) return;
    int32_t w = r.xmax - r.xmin, step;
    uint8_t* row = RowPointer(surface, r, &step);
    // Multipliers are in 1/256 units, so 256 means unchanged. When alpha alone is scaled, a
    // premultiplied pixel needs the same factor on all four bytes and the lookup tables can be
    // skipped.
    bool alphaOnly = t.redMultiplier == 256 && t.greenMultiplier == 256 && t.blueMultiplier == 256 &&
                     t.alphaOffset == 0 && t.redOffset == 0 && t.greenOffset == 0 && t.blueOffset == 0;
    if (alphaOnly) {
        // The clamp keeps each result within a byte: 255 * 256 >> 8 is 255. A multiplier of 128
        // turns 200 into 100.
        uint32_t m = uint32_t(std::clamp<int32_t>(t.alphaMultiplier, 0, 256));
        for (int32_t y = r.ymin; y < r.ymax; y++, row += step) {
            for (int32_t x = 0; x < 4 * w; x++) row[x] = uint8_t(row[x] * m >> 8);
        }
        return;
    }
    ColorLookup lookup;
    // Direct tables are used just for surfaces other than kArgb32 whose alpha the transform does
    // not lower.
    bool unpremultiply = t.alphaMultiplier < 256 || t.alphaOffset < 0 || surface->format == kArgb32;
    lookup.BuildTables(t, unpremultiply ? ColorLookup::kUnpremultiply : ColorLookup::kDirect);
    Color16* run = new (std::nothrow) Color16[size_t(w)];
    if (!run) return;
    for (int32_t y = r.ymin; y < r.ymax; y++, row += step) {
        // A whole row is widened, transformed in one call and stored back, so run is reused from
        // row to row.
        for (int32_t x = 0; x < w; x++) run[x] = Color16FromArgb(Load32(row + 4 * x));
        ColorLookup::Apply(lookup, run, w);
        for (int32_t x = 0; x < w; x++) Store32(row + 4 * x, ArgbFromColor16(run[x]));
    }
    delete[] run;
}
