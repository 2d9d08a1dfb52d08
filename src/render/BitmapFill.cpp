/*
 * Paints bitmap fills: for each run of target pixels it finds the matching image positions in
 * 16.16 fixed point and reads colours there. PrepareBitmapPaint must succeed first; it locks the
 * image and stores the sampler, step values, colour lookup and painters in the fill and the paint.
 * SampleSpan is the common source of colours for the direct blitter, the row writer, both
 * compositors and the pixel reader. It hands the sampler runs that start and stay inside the
 * image, and deals with wrapping or edges itself. ReleaseBitmapPaint gives back the lock and the
 * lookup.
 */
#include "render/BitmapFill.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/DibSurface.h"
#include "render/ColorLookup.h"
#include "render/PixelBuffer.h"
#include "render/RasterLayerStack.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/RenderTables.h"
#include "render/SharedPalette.h"
#include "render/TargetPixels.h"

namespace {

BitmapFill* FillOf(RasterPaint* p) { return static_cast<BitmapFill*>(p->kindData); }

// Does no bounds check: x and y must already lie inside the image. Indexed pixels without a colour
// table, and sourced ones without a source, give a default Color16.
inline Color16 Texel(const BitmapSamplerState& s, int32_t x, int32_t y) {
    const uint8_t* row = s.bits + int64_t(y) * s.rowBytes;
    switch (s.format) {
    case PixelBuffer::kIndexed8: return s.colourTable ? Color16FromTableEntry(s.colourTable->entries[row[x]]) : Color16();
    case PixelBuffer::kRgb555: return Color16From555(uint32_t(row[2 * x] | row[2 * x + 1] << 8));
    case PixelBuffer::kArgb32: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return Color16FromArgb(v);
    }
    case PixelBuffer::kSourced: return s.source ? Color16FromArgb(s.source->PixelAt(x, y)) : Color16();
    default: {
        int32_t bits = s.format == PixelBuffer::kIndexed1 ? 1 : s.format == PixelBuffer::kIndexed2 ? 2 : 4;
        uint32_t bit = uint32_t(x * bits);
        // The leftmost pixel sits in the highest bits of a byte. For 2-bit pixels and x = 5, `bit`
        // is 10, so byte 1 is shifted right by 4 and masked with 3.
        uint32_t index = (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
        return s.colourTable ? Color16FromTableEntry(s.colourTable->entries[index]) : Color16();
    }
    }
}

// The remainder in C++ takes the sign of v; this brings it into [0, m), so -1 modulo 10 gives 9.
int64_t FloorMod(int64_t v, int64_t m) {
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// Positions far outside the image saturate; a plain cast could wrap them round to the opposite
// side.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// kArgb: the image is known at compile time to be 32-bit ARGB.
template <bool kOpaque, bool kArgb, typename Position>
void BilinearOf(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out) {
    const uint8_t (*weights)[8][4] = GetRenderTables().bilinear;
    auto texel = [&s](int32_t x, int32_t y) {
        if constexpr (kArgb) {
            uint32_t w;
            std::memcpy(&w, s.bits + int64_t(y) * s.rowBytes + 4 * x, 4);
            return Color16FromArgb(w);
        } else {
            return Texel(s, x, y);
        }
    };
    // Every position of the run lies inside the image: images below 32768 pixels on a
    // side take 32-bit positions.
    Position pu = Position(u), pv = Position(v);
    // A negative step works with unsigned positions too, because the addition wraps modulo 2^32 to
    // the right value.
    for (int32_t i = 0; i < count; i++, pu += Position(s.a), pv += Position(s.b)) {
        int32_t px = int32_t(pu >> 16), py = int32_t(pv >> 16);
        // The neighbour past the last column or row is the first one, which makes repeated tiles
        // join smoothly. SampleSpan ends clipped runs a pixel early, so they do not wrap here.
        int32_t nx = px + 1 >= s.width ? 0 : px + 1, ny = py + 1 >= s.height ? 0 : py + 1;
        // The top three fraction bits choose the weights, in steps of an eighth: position 1.5
        // (0x18000) gives index 4.
        const uint8_t* w = weights[(pu >> 13) & 7][(pv >> 13) & 7];
        uint32_t gb = 0, ar = 0;
        auto add = [&](uint32_t weight, int32_t x, int32_t y) {
            Color16 c = texel(x, y);
            gb += weight * c.gb;
            ar += weight * c.ar;
        };
        add(w[0], px, py);
        add(w[1], nx, py);
        add(w[2], px, ny);
        add(w[3], nx, ny);
        // Each word carries two channels in 16-bit lanes. The shift takes out the weights' scale
        // of 8, and the mask clears bits that slid from the upper lane into the lower.
        out[i].gb = (gb >> 3) & kLaneMask;
        out[i].ar = (ar >> 3) & kLaneMask;
        if constexpr (kOpaque) out[i].ar = (out[i].ar & 0xFFFF) | 0x00FF0000;
    }
}

template <bool kOpaque>
void Bilinear(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out) {
    // Images this large go through the general Texel even when they are 32-bit ARGB.
    if (s.width >= 32768 || s.height >= 32768) BilinearOf<kOpaque, false, int64_t>(s, u, v, count, out);
    else if (s.format == PixelBuffer::kArgb32) BilinearOf<kOpaque, true, uint32_t>(s, u, v, count, out);
    else BilinearOf<kOpaque, false, uint32_t>(s, u, v, count, out);
}

}  // namespace

// Takes the pixel containing each position, without rounding; the caller has to add any centre
// offset beforehand.
void PointSampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out) {
    if (s.b == 0 && (s.format == PixelBuffer::kArgb32 || s.format == PixelBuffer::kRgb555) && s.a == 0x10000) {
        // A straight run along a row.
        int32_t px = int32_t(u >> 16), py = int32_t(v >> 16);
        // If the run would leave the row, the general loop below takes over.
        if (px >= 0 && px + count <= s.width) {
            for (int32_t i = 0; i < count; i++) out[i] = Texel(s, px + i, py);
            return;
        }
    }
    for (int32_t i = 0; i < count; i++, u += s.a, v += s.b) out[i] = Texel(s, int32_t(u >> 16), int32_t(v >> 16));
}

void BilinearSampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out) {
    Bilinear<false>(s, u, v, count, out);
}

void BilinearOpaqueSampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out) {
    Bilinear<true>(s, u, v, count, out);
}

void HighQualitySampler(const BitmapSamplerState& s, int64_t u, int64_t v, int32_t count, Color16* out) {
    // The wider of the two steps along each image axis is the side of the box that a target pixel
    // covers.
    int64_t sx = std::max(std::abs(int64_t(s.a)), std::abs(int64_t(s.c)));
    int64_t sy = std::max(std::abs(int64_t(s.b)), std::abs(int64_t(s.d)));
    // At a scale of one or larger the box would hold about a single pixel, so bilinear sampling is
    // used instead.
    if (!s.highQuality || (sx <= 0x10000 && sy <= 0x10000)) {
        Bilinear<false>(s, u, v, count, out);
        return;
    }
    // A shrunk image: the average of the box of source pixels each target pixel covers
    // (at most 256 on a side, so that a tiny scale stays cheap).
    for (int32_t i = 0; i < count; i++, u += s.a, v += s.b) {
        // Both ends are included: with sx = 0x20000 and u = 0x50000 the box spans columns 5 to 7.
        // x1 is never below x0, so n is at least 1 for the division.
        int64_t x0 = u >> 16, x1 = std::min((u + sx) >> 16, x0 + 255);
        int64_t y0 = v >> 16, y1 = std::min((v + sy) >> 16, y0 + 255);
        // At most 65,536 samples of up to 255 are added, or 16,711,680, well within 32 bits.
        uint32_t sum[4] = {}, n = 0;
        for (int64_t y = y0; y <= y1; y++) {
            // The run's positions are inside the image, but a box can reach past its right or
            // lower side, so each coordinate is wrapped or clamped here.
            int64_t ty = s.repeat ? FloorMod(y, s.height) : std::clamp<int64_t>(y, 0, s.height - 1);
            for (int64_t x = x0; x <= x1; x++) {
                int64_t tx = s.repeat ? FloorMod(x, s.width) : std::clamp<int64_t>(x, 0, s.width - 1);
                Color16 c = Texel(s, int32_t(tx), int32_t(ty));
                sum[0] += c.Blue(), sum[1] += c.Green(), sum[2] += c.Red(), sum[3] += c.Alpha();
                n++;
            }
        }
        out[i].Set(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
    }
}

namespace {

// The clamping readers of pixels outside the safe area of a clipped fill.
Color16 EdgePixel(const BitmapFill& f, int64_t u, int64_t v) {
    Color16 c;
    const PixelBuffer* image = f.image;
    // The reader follows the same mode flags as the sampler choice, so edge pixels match the
    // interior in smoothing. The nearest reader takes whole pixels, the other two 16.16 positions.
    if (!(f.modeFlags & BitmapFill::kSmoothing)) {
        image->FetchNearest(Clamp32(u >> 16), Clamp32(v >> 16), &c);
    } else if (f.modeFlags & BitmapFill::kVersion8) {
        SmoothFillSource src;
        src.rows = f.state.bits;
        src.rowBytes = f.state.rowBytes;
        src.colourTable = f.state.colourTable;
        src.format = f.state.format;
        src.width = f.state.width;
        src.height = f.state.height;
        src.dxdx = f.state.a, src.dydx = f.state.b, src.dxdy = f.state.c, src.dydy = f.state.d;
        src.hasAlpha = image->hasAlpha || image->format == PixelBuffer::kArgb32;
        PixelBuffer::SampleSmooth(src, Clamp32(u), Clamp32(v), &c);
    } else {
        image->SampleBilinear(Clamp32(u), Clamp32(v), &c, GetRenderTables().bilinear);
    }
    return c;
}

// Pixels until the position leaves [0, limit) stepping by `step`.
int64_t StepsInside(int64_t pos, int64_t step, int64_t limit, int64_t most) {
    // Rounds up going forward: from 2.5 with step 1 and limit 4, two pixels fit (2.5 and 3.5).
    // Going backward from 2.5, three fit (2.5, 1.5 and 0.5). `pos` must be inside to begin with.
    if (step > 0) return std::min(most, (limit - pos + step - 1) / step);
    if (step < 0) return std::min(most, pos / -step + 1);
    return most;
}

// The fill's colours of n pixels from pixel x0 of the current row.
void SampleSpan(RasterPaint* p, int32_t x0, int32_t n, Color16* out) {
    BitmapFill& f = *FillOf(p);
    const BitmapSamplerState& s = f.state;
    const Matrix& m = f.fixedMatrix;
    int64_t row = p->rasterizer->PixelRow();
    // The products are formed in 64 bits, since a 16.16 factor times a pixel coordinate can exceed
    // 32.
    int64_t u = int64_t(m.a) * x0 + int64_t(m.c) * row + m.tx;
    int64_t v = int64_t(m.b) * x0 + int64_t(m.d) * row + m.ty;
    if (f.modeFlags & BitmapFill::kVersion8) u += s.startX, v += s.startY;
    int64_t width = int64_t(s.width) << 16, height = int64_t(s.height) << 16;
    if (s.repeat) {
        for (int32_t i = 0; i < n;) {
            // Wrapped into [0, W) with W = (width << 16) - 1, so u = -1 lands in the last column.
            int64_t wu = FloorMod(u, width - 1), wv = FloorMod(v, height - 1);
            int64_t k = StepsInside(wu, s.a, width, n - i);
            // The run ends at whichever side is reached first, and the minimum of 1 keeps the loop
            // advancing. In an image 4 wide with step 1, a start at 2.5 gives a run of two pixels
            // before u is wrapped again.
            k = std::max<int64_t>(1, StepsInside(wv, s.b, height, k));
            f.sampler(s, wu, wv, int32_t(k), out + i);
            u += s.a * k, v += s.b * k;
            i += int32_t(k);
        }
    } else {
        // The bounds leave out positions whose neighbours would fall outside. For a width of 10,
        // plain smoothing accepts u below 9, and version 8 accepts 1 up to but not including 9.
        int64_t lo = 0, hiX = width, hiY = height;
        if (f.modeFlags & BitmapFill::kVersion8) {
            lo = 0x10000, hiX = width - 0x10000, hiY = height - 0x10000;
        } else if (f.modeFlags & BitmapFill::kSmoothing) {
            hiX = width - 0x10000, hiY = height - 0x10000;
        }
        auto inside = [&](int64_t i) {
            int64_t pu = u + s.a * i, pv = v + s.b * i;
            return pu >= lo && pu < hiX && pv >= lo && pv < hiY;
        };
        // Positions move in a straight line and the inner area is a rectangle, so the inside
        // pixels form one unbroken run. Trimming from both ends finds it; if no pixel is inside,
        // `first` reaches n and the sampler is not called.
        int32_t first = 0, last = n;
        while (first < n && !inside(first)) {
            out[first] = EdgePixel(f, u + s.a * int64_t(first), v + s.b * int64_t(first));
            first++;
        }
        while (last > first && !inside(last - 1)) {
            last--;
            out[last] = EdgePixel(f, u + s.a * int64_t(last), v + s.b * int64_t(last));
        }
        if (last > first) f.sampler(s, u + s.a * int64_t(first), v + s.b * int64_t(first), last - first, out + first);
    }
    // Applied last and over the whole span, so edge pixels are transformed like the sampled ones.
    if (f.colourLookup) ColorLookup::Apply(*f.colourLookup, out, n);
}

// Point-sampled pixels packed straight into the target row, as the row writer would
// without dithering (8-bit targets through the ordered dither).
void DirectBlitter(RasterPaint* p, int32_t x0, int32_t x1) {
    Rasterizer* r = p->rasterizer;
    BitmapFill& f = *FillOf(p);
    // The fixed buffer is why long spans are painted in pieces of at most kChunk pixels.
    Color16 buffer[Rasterizer::kChunk];
    IndexConverter ordered = TargetIndexConverter(1);
    while (x0 < x1) {
        int32_t n = std::min(x1 - x0, Rasterizer::kChunk);
        SampleSpan(p, x0, n, buffer);
        uint8_t* row = r->RowPointer();
        // Sampling uses the span's own x, while the row is addressed with the origin added.
        int32_t at = x0 + r->XOrigin();
        switch (r->TargetFormat()) {
        case DibSurface::kIndexed8: ordered(r, x0, x0 + n, buffer, row + at); break;
        case DibSurface::kRgb555:
        case DibSurface::kRgb565:
            for (int32_t i = 0; i < n; i++) {
                uint32_t w = r->TargetFormat() == DibSurface::kRgb555 ? PackColor16To555(buffer[i]) : PackColor16To565(buffer[i]);
                // 16-bit pixels are stored low byte first.
                row[2 * (at + i)] = uint8_t(w), row[2 * (at + i) + 1] = uint8_t(w >> 8);
            }
            break;
        default:
            for (int32_t i = 0; i < n; i++) {
                uint32_t w = ArgbFromColor16(buffer[i]);
                // Image formats other than 32-bit and sourced write a zero top byte.
                if (f.state.format != PixelBuffer::kArgb32 && f.state.format != PixelBuffer::kSourced) w &= 0x00FFFFFF;
                std::memcpy(row + 4 * (at + i), &w, 4);
            }
            break;
        }
        x0 += n;
    }
}

// Accepts a horizontal scale from 65,521 to 65,552, where 65,536 is exactly one, mirrored or not,
// so slight rounding in a matrix still counts. The vertical scale plays no part.
bool IsOneToOneHorizontally(const Matrix& m) {
    int32_t a = m.a < 0 ? -m.a : m.a;
    return a >= 0xFFF1 && a <= 0x10010 && m.b == 0 && m.c == 0;
}

}  // namespace

BitmapFill::~BitmapFill() { Release(); }

// Lets go of an earlier entry first; a null entry or one without an image then leaves nothing
// held. This lock is separate from the one PrepareBitmapPaint takes, and Release undoes it.
void BitmapFill::Hold(DecodedBitmapBudget::Entry* entry) {
    Release();
    if (!entry || !entry->image) return;
    held = entry;
    image = entry->image;
    image->LockBits();
}

// `held` is cleared last because both calls need it, and a repeated call then does nothing.
void BitmapFill::Release() {
    if (!held) return;
    held->image->UnlockBits();
    DecodedBitmapBudget::Touch(held);
    held = nullptr;
}

// Checks the image, then fills in all that the painters read later. On false no lock taken here
// remains; on true the lock lasts until ReleaseBitmapPaint.
bool PrepareBitmapPaint(RasterPaint* p) {
    BitmapFill* fp = FillOf(p);
    if (!fp || !fp->image) return false;
    BitmapFill& f = *fp;
    PixelBuffer* image = f.image;
    // A sourced image needs its source object, the others need pixels of their own.
    if (image->format == PixelBuffer::kSourced ? !image->source : !image->HasPixels()) return false;
    // Texel treats formats it does not name as packed indexed pixels, so values outside the range
    // must be stopped here.
    if (image->format < PixelBuffer::kIndexed1 || image->format > PixelBuffer::kSourced) return false;
    if (image->width <= 0 || image->height <= 0) return false;
    Rasterizer* r = p->rasterizer;
    // The lock has to come before lockedBits and bits are read into the state.
    image->LockBits();
    BitmapSamplerState& s = f.state;
    s = BitmapSamplerState();
    s.paint = p;
    s.bits = image->lockedBits ? image->lockedBits : image->bits;
    s.rowBytes = image->rowBytes;
    s.colourTable = image->colourTable;
    s.width = image->width;
    s.height = image->height;
    s.inverseTable = r->TargetPalette() ? r->TargetPalette()->inverseMap : nullptr;
    s.source = image->source;
    s.format = image->format;
    s.repeat = !(f.fillFlags & BitmapFill::kClipped);
    if (image->format != PixelBuffer::kSourced && !s.bits) {
        image->UnlockBits();
        return false;
    }
    // The conversion works on a copy, so the fill's own matrix survives for the next preparation.
    f.fixedMatrix = f.matrix;
    f.fixedMatrix.ToFixed();
    const Matrix& m = f.fixedMatrix;
    s.a = m.a, s.b = m.b, s.c = m.c, s.d = m.d;

    // The colour lookup.
    int32_t version = r->ScriptVersion();
    const ColorTransform& t = f.colourTransform;
    f.colourLookup.reset();
    // From version 7 an alpha-only transform with a multiplier of 256 changes nothing, so it gets
    // no lookup and can still use the direct blitter.
    if (t.flags && !(version > 6 && ColorTransform::IsAlphaOnly(t) && t.alphaMultiplier == 256)) {
        // If the allocation fails the lookup stays null, and the bitmap is drawn untransformed.
        f.colourLookup.reset(new (std::nothrow) ColorLookup);
        if (f.colourLookup) {
            uint8_t mode = (t.alphaMultiplier < 256 || t.alphaOffset < 0 || p->blend != 0) ? ColorLookup::kUnpremultiply
                                                                                            : ColorLookup::kDirect;
            // From version 7 an alpha-only transform needs no tables, just its multiplier: 128
            // means half, as 256 is one.
            if (version < 7 || !ColorTransform::IsAlphaOnly(t)) {
                f.colourLookup->BuildTables(t, mode);
            } else {
                f.colourLookup->mode = ColorLookup::kAlphaScale;
                f.colourLookup->multipliers[3] = t.alphaMultiplier;
            }
        }
    }

    // The sampler.
    bool v8 = version >= 8;
    bool smooth = image->format != PixelBuffer::kSourced && (r->QualityFlags() & 1) && !(f.fillFlags & BitmapFill::kNotSmoothed);
    // At one to one, smoothing would only matter for a shift by part of a pixel. Version 8 keeps
    // it for such a shift, for example tx = 0x58000 but not 0x50000; earlier versions drop it.
    if (smooth && IsOneToOneHorizontally(m)) smooth = v8 && ((m.tx & 0xFFFF) || (m.ty & 0xFFFF));
    f.modeFlags = uint8_t((smooth ? BitmapFill::kSmoothing : 0) | (v8 ? BitmapFill::kVersion8 : 0) |
                          ((r->QualityFlags() & 4) ? BitmapFill::kHighQuality : 0));
    s.highQuality = (f.modeFlags & BitmapFill::kHighQuality) != 0;
    // The opaque sampler, which forces alpha to 255, is left for smoothed opaque paints before
    // version 8 without SSE.
    if (!smooth) f.sampler = PointSampler;
    else if (v8) f.sampler = HighQualitySampler;
    else if (UseSse() || p->blend != RasterPaint::kOpaque) f.sampler = BilinearSampler;
    else f.sampler = BilinearOpaqueSampler;
    if (v8) {
        double lx = std::sqrt(double(m.a) * m.a + double(m.c) * m.c), ly = std::sqrt(double(m.b) * m.b + double(m.d) * m.d);
        // The minimum moves the start to the low corner of the area a target pixel covers, which
        // matters when the image is mirrored or turned. At scale 2 with no rotation, smoothing
        // then adds 0x8000 and point sampling 0x10000; at scale 1 they add 0 and 0x8000, the
        // pixel's centre.
        s.startX = std::min({m.a, m.c, 0});
        s.startY = std::min({m.b, m.d, 0});
        if (smooth) {
            s.startX -= int32_t(std::nearbyint((65536 - lx) / 2));
            s.startY -= int32_t(std::nearbyint((65536 - ly) / 2));
        } else {
            s.startX += int32_t(std::nearbyint(lx / 2));
            s.startY += int32_t(std::nearbyint(ly / 2));
        }
    }
    SurfaceFormat tf = r->TargetFormat();
    bool blitTarget = (tf == DibSurface::kIndexed8 && r->IndexDitherMode() < 2) || tf == DibSurface::kRgb555 ||
                      tf == DibSurface::kRgb565 || tf == DibSurface::kRgb32;
    // Smoothed or colour-transformed fills, and 8-bit targets with a dither mode of 2 or more,
    // take the row writer instead.
    f.directBlitter = !smooth && !f.colourLookup && blitTarget ? DirectBlitter : nullptr;

    p->directPainter = BitmapSpanPainter;
    // Colours may go into the buffer without compositing just when the paint is opaque and has no
    // layer copy.
    p->compositor = p->blend != RasterPaint::kOpaque || p->layerCopy ? BitmapCompositor : BitmapCompositorOpaque;
    return true;
}

// Must pair with one successful PrepareBitmapPaint, since it unlocks the image without checking
// who locked it. The fill itself is not freed.
void ReleaseBitmapPaint(RasterPaint* p) {
    BitmapFill* f = FillOf(p);
    if (!f) return;
    f->colourLookup.reset();
    if (f->image) f->image->UnlockBits();
}

// Relies on the choice made in PrepareBitmapPaint: a null blitter sends the same SampleSpan
// colours through the row writer.
void BitmapSpanPainter(RasterPaint* p, int32_t x0, int32_t x1) {
    BitmapFill& f = *FillOf(p);
    if (f.directBlitter) f.directBlitter(p, x0, x1);
    else GenerateThroughWriter(p, x0, x1, SampleSpan);
}

// Generates the span straight into the buffer, with no compositing step as in BitmapCompositor.
void BitmapCompositorOpaque(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer) {
    GenerateInto(p, x0, x1, buffer, SampleSpan);
}

void BitmapCompositor(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer) {
    GenerateAndComposite(p, x0, x1, buffer, SampleSpan);
}

// Leaves the result in the paint's colour. The row comes from the rasterizer, so it must be on the
// wanted row at the call.
void BitmapPixelReader(RasterPaint* p, int32_t x) { SampleSpan(p, x, 1, &p->colour); }
