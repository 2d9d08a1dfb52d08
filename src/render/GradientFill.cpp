/*
 * Turns a gradient's colour stops into a ramp of 257 ready-to-store pixels, then paints spans by
 * computing a ramp index for each pixel. PrepareGradientPaint must run first: it takes a counted
 * ramp from the cache, derives the fixed-point matrix and picks the painters. While drawing,
 * GradientIndices maps pixels through that matrix into gradient space and hands the positions to a
 * linear, radial or focal generator, in plain or SSE2 form. The painters look the indices up in
 * the shared ramp, and ReleaseGradientPaint gives the ramp back.
 */
#include "render/GradientFill.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/ColorTransform.h"
#include "foundation/Point.h"
#include "platform/DibSurface.h"
#include "render/Interpolation.h"
#include "render/RasterHost.h"
#include "render/RasterLayerStack.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/RenderTables.h"
#include "render/TargetPixels.h"

// ---- Ramp -------------------------------------------------------------------------

namespace {

// The result is truncated, so dark bytes collapse: 10 gives 10 / 12.92 = 0.77 and becomes 0, and
// 13 is the first to reach 1.
uint32_t ToLinear(uint32_t c) {
    double v = c / 255.0;
    v = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    return uint32_t(v * 255);
}

// Truncates as well, so a round trip can lose a step: 13 becomes 1 in ToLinear and comes back as
// 12.
uint32_t FromLinear(uint32_t c) {
    double v = c / 255.0;
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return uint32_t(v * 255);
}

// Alpha is coverage rather than light, so it passes through unconverted while the three colour
// bytes are linearised. The caller keeps i below the capped stop count.
uint32_t StopColour(const GradientRecord& g, int32_t i, int32_t mode) {
    uint32_t c = g.colours[i];
    if (mode != 1) return c;
    return ToLinear(c & 0xFF) | ToLinear(c >> 8 & 0xFF) << 8 | ToLinear(c >> 16 & 0xFF) << 16 | (c & 0xFF000000);
}

}  // namespace

// Walks the entries once, holding the stops on either side of p and blending between them by
// distance. Without stops the whole ramp is transparent.
void BuildGradientRamp(uint32_t* entries, const GradientRecord& g, int32_t mode) {
    int32_t count = std::min<int32_t>(g.count, GradientRecord::kMaxStops);
    if (count <= 0) {
        std::memset(entries, 0, sizeof(uint32_t) * GradientRamp::kEntries);
        return;
    }
    // Both neighbours start as stop 0, so the entries before the first ratio hold its plain
    // colour.
    int32_t prevPos = 0, nextPos = g.ratios[0], stop = 1;
    uint32_t prev = StopColour(g, 0, mode), next = prev;
    for (int32_t p = 0; p < GradientRamp::kEntries; p++) {
        // A loop rather than a single step, because several stops can share a ratio. With two
        // stops at 128, entry 128 takes the first colour and entry 129 already starts from the
        // second, giving a hard edge.
        while (p > nextPos) {
            prevPos = nextPos;
            prev = next;
            if (stop < count) {
                nextPos = g.ratios[stop];
                next = StopColour(g, stop, mode);
                stop++;
            } else {
                // Past the last stop next keeps its colour and prev has become the same, so the
                // rest of the ramp is flat. The bound 256 is the last entry, which ends the loop.
                nextPos = 256;
            }
        }
        int32_t wn = p - prevPos, wp = nextPos - p, w = wn + wp;
        uint32_t c;
        // Reached at p = 0 when the first ratio is 0: both distances are 0 and the division below
        // would fail.
        if (w < 1) {
            c = prev;
        } else {
            c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int32_t a = int32_t(prev >> shift & 0xFF), b = int32_t(next >> shift & 0xFF);
                // Each side is weighted by the distance to the other one. Between value 0 at ratio
                // 100 and value 200 at ratio 200, entry 150 gets (200 * 50 + 0 * 50) / 100 = 100.
                c |= uint32_t((b * wn + a * wp) / w) << shift;
            }
        }
        uint32_t r = c & 0xFF, gr = c >> 8 & 0xFF, b = c >> 16 & 0xFF, a = c >> 24;
        // Back to the display curve before premultiplying, since the curve applies to the plain
        // colour and not to one scaled by alpha.
        if (mode == 1) r = FromLinear(r), gr = FromLinear(gr), b = FromLinear(b);
        if (a == 0) {
            r = gr = b = 0;
        } else if (a < 255) {
            // Using a + 1 lets a shift replace the division and keeps each channel at or below
            // alpha: 255 at alpha 128 gives 255 * 129 >> 8 = 128.
            r = r * (a + 1) >> 8, gr = gr * (a + 1) >> 8, b = b * (a + 1) >> 8;
        }
        // Red moves from the low byte of the stop colour to bits 16-23, the order that 32-bit
        // targets store.
        entries[p] = a << 24 | r << 16 | gr << 8 | b;
    }
}

// The count is capped before the early return, so later loops over the stops stay inside the
// arrays even when the transform changes nothing.
void ColorTransform::ApplyToGradient(GradientRecord* g) const {
    if (g->count > GradientRecord::kMaxStops) g->count = GradientRecord::kMaxStops;
    if (!flags) return;
    for (int32_t i = 0; i < g->count; i++) g->colours[i] = ApplyToArgb(g->colours[i]);
}

GradientRampCache::GradientRampCache() : HashTable(15, 0) {}

// Clearing here, while this class is still whole, lets the table reach the ReleaseEntry override;
// virtual calls made from the base destructor would not.
GradientRampCache::~GradientRampCache() { Clear(); }

// Mixes the first and last colours with the stop count and the interpolation bits. The shift by 26
// pushes the spread bits out of the word: with 2 stops, flags 5 and flags 1 both leave 18 in the
// top six bits. Fills that differ only in spread can therefore share a ramp.
uint32_t GradientRampCache::Hash(Key key) const {
    const GradientFill* f = reinterpret_cast<const GradientFill*>(key);
    int32_t last = std::clamp<int32_t>(f->gradient.count - 1, 0, GradientRecord::kMaxStops - 1);
    return ((f->gradient.colours[last] ^ f->gradient.colours[0]) & 0x3FFFFFFF) |
           (uint32_t(f->flags) * 16 + f->gradient.count) << 26;
}

// Compares just what BuildGradientRamp reads. Type, matrix, spread and focal point affect the
// index and not the ramp, so they are left out; a new input to the ramp must be added here.
bool GradientRampCache::Equals(Key storedKey, Key key) const {
    const GradientFill* a = reinterpret_cast<const GradientFill*>(storedKey);
    const GradientFill* b = reinterpret_cast<const GradientFill*>(key);
    if (a->Interpolation() != b->Interpolation() || a->gradient.count != b->gradient.count) return false;
    int32_t n = std::min<int32_t>(a->gradient.count, GradientRecord::kMaxStops);
    for (int32_t i = 0; i < n; i++) {
        if (a->gradient.colours[i] != b->gradient.colours[i] || a->gradient.ratios[i] != b->gradient.ratios[i])
            return false;
    }
    return true;
}

void GradientRampCache::ReleaseEntry(Key, Value value) { delete reinterpret_cast<GradientRamp*>(value); }

// Keys are addresses of fills that Hash and Equals read through, so the caller's fill can serve
// for the lookup. Each successful call must be matched by one Release.
GradientRamp* GradientRampCache::Get(const GradientFill& fill) {
    Value v = 0;
    if (Lookup(reinterpret_cast<Key>(&fill), &v)) {
        GradientRamp* ramp = reinterpret_cast<GradientRamp*>(v);
        ramp->refCount++;
        return ramp;
    }
    std::unique_ptr<GradientRamp> ramp(new (std::nothrow) GradientRamp);
    if (!ramp) return nullptr;
    // The stored key has to outlive the caller's fill, so the ramp carries its own copy and the
    // table points into it. The copy must not change while the ramp is in the table.
    ramp->key = fill;
    ramp->key.ramp = nullptr;
    ramp->key.gradient.count = uint8_t(std::min<int32_t>(fill.gradient.count, GradientRecord::kMaxStops));
    ramp->refCount = 1;
    ramp->owner = this;
    BuildGradientRamp(ramp->entries, ramp->key.gradient, ramp->key.Interpolation());
    // Once inserted, the table owns the ramp and frees it in ReleaseEntry.
    if (!Insert(reinterpret_cast<Key>(&ramp->key), reinterpret_cast<Value>(ramp.get()))) return nullptr;
    return ramp.release();
}

// Null is ignored. When the count reaches 0 the ramp and the key inside it are gone, so the
// pointer must not be used afterwards.
void GradientRampCache::Release(GradientRamp* ramp) {
    if (!ramp || --ramp->refCount > 0) return;
    Remove(reinterpret_cast<Key>(&ramp->key));  // frees the ramp
}

// Created on the first call and not destroyed at exit, so a ramp given back late still finds its
// cache.
GradientRampCache* SharedGradientRampCache() {
    static GradientRampCache* cache = new GradientRampCache;
    return cache;
}

// ---- Positions and indices ----------------------------------------------------------------

namespace {

// Folds an index into the ramp. Reflect mirrors every second run of 256: 256 gives 255, 511 gives
// 0 and -1 gives 0. Repeat turns -1 into 255. Both stop at 255; clamping alone can reach entry
// 256.
inline int32_t Spread(int32_t index, int32_t spread) {
    if (spread == GradientFill::kReflect) {
        if (index & 0x100) index ^= 0xFF;
        return index & 0xFF;
    }
    if (spread == GradientFill::kRepeat) return index & 0xFF;
    return index < 0 ? 0 : index > 256 ? 256 : index;
}

// Every generator below reads each pixel's own position, never one stepped from the
// span's first pixel: a clipped redraw must give the bytes of the full render.

void LinearIndices(const int32_t* u, int32_t spread, int32_t n, int32_t* out) {
    // The gradient square spans -0x400000..0x400000, so the shift by 15 yields -128..128 and
    // adding 128 yields 0..256, with the centre at 128.
    for (int32_t i = 0; i < n; i++) out[i] = Spread((u[i] >> 15) + 128, spread);
}

// The processor form: four positions at a time, spread 3 repeats.
void LinearIndicesSse(const int32_t* u, int32_t spread, int32_t n, int32_t* out) {
    if (spread == 3) spread = GradientFill::kRepeat;
    const __m128i k128 = _mm_set1_epi32(128), k256 = _mm_set1_epi32(256), kFF = _mm_set1_epi32(0xFF),
                  k100 = _mm_set1_epi32(0x100), zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i pos = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        __m128i idx = _mm_add_epi32(_mm_srai_epi32(pos, 15), k128);
        if (spread == GradientFill::kReflect) {
            __m128i flip = _mm_cmpeq_epi32(_mm_and_si128(idx, k100), k100);
            idx = _mm_and_si128(_mm_xor_si128(idx, _mm_and_si128(flip, kFF)), kFF);
        } else if (spread == GradientFill::kRepeat) {
            idx = _mm_and_si128(idx, kFF);
        } else {
            // SSE2 has no signed 32-bit minimum or maximum, so the clamp is built from compare
            // masks: negative lanes are cleared, then lanes above 256 are replaced by 256.
            idx = _mm_andnot_si128(_mm_cmplt_epi32(idx, zero), idx);
            __m128i big = _mm_cmpgt_epi32(idx, k256);
            idx = _mm_or_si128(_mm_andnot_si128(big, idx), _mm_and_si128(big, k256));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), idx);
    }
    // The one to three pixels left over use the same integer arithmetic in the plain form, so
    // where the groups of four fall does not show.
    if (i < n) LinearIndices(u + i, spread, n - i, out + i);
}

// Padded radial: the search starts from the previous pixel's index plus its change and
// is corrected against the table of squares. A distance exactly on a square would end
// on either side depending on where the search came from, so it settles on the upper
// entry: the index is then a function of the position alone.
void RadialPadIndices(const int32_t* u, const int32_t* v, int32_t n, int32_t* out) {
    if (n <= 0) return;
    const uint16_t* squares = GetRenderTables().squares;
    // Just a starting guess for the first pixel, so the search below is short; the guess does not
    // affect the result. Lengths from 0x404000 up would shift to 257 or more, hence the limit.
    int32_t length = PointLength(Point{u[0], v[0]});
    int32_t index = length >= 0x404000 ? 256 : length >> 14;
    int32_t change = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t start = std::clamp(index + change, 0, 256);
        // The shift by 14 makes the gradient radius 256 units, one per ramp step. Positions of (3
        // << 14, 4 << 14) give h = 25 and index 5. Far positions need 64 bits for the sum of
        // squares.
        int64_t a = u[i] >> 14, b = v[i] >> 14;
        int64_t h = a * a + b * b;
        int32_t k = start;
        while (k > 0 && h < squares[k]) k--;
        while (k <= 255 && squares[k + 1] <= h) k++;
        // The first index came from the length estimate, so its difference from k says nothing
        // about the slope along the span and is dropped.
        change = i == 0 ? 0 : k - index;
        index = k;
        out[i] = k;
    }
}

// The focal formula in double precision with an exact root per pixel.
void FocalIndices(const int32_t* u, const int32_t* v, int32_t focal, int32_t spread, int32_t n, int32_t* out) {
    const double kUnit = 1.0 / 4194304.0;  // 2^-22
    // Keeping the focal point within 250/256 of the centre holds 1 - f * f above 0, so k stays
    // finite, at about 21.6 at most.
    double f = std::clamp<int32_t>(focal, -250, 250) / 256.0;
    double k = 1 / (1 - f * f);
    for (int32_t i = 0; i < n; i++) {
        // Positions are taken relative to the focal point, where t is 0; on the circle t is 256.
        // With focal 128 and u at 0x400000, X = 0.5, A = 1/3 and s = 2/3, so t = 256.
        double X = u[i] * kUnit - f, Y = v[i] * kUnit;
        double A = X * f * k;
        double R = A * A + (X * X + Y * Y) * k;
        double s = std::sqrt(R > 0 ? R : 0);
        // Steep matrices can give huge values; the limit of 2^30 keeps the conversion to int32_t
        // in range.
        double t = std::clamp(256 * (A + s), -1073741824.0, 1073741824.0);
        out[i] = Spread(int32_t(std::nearbyint(t)), spread);
    }
}

// Loads four positions; lanes past n repeat the last one.
inline void LoadLanes(const int32_t* u, const int32_t* v, int32_t i, int32_t n, __m128i* pu, __m128i* pv) {
    // Copying through small arrays lets the last group fill a whole vector without reading past n.
    // Callers drop the repeated lanes when storing, and n must be at least 1.
    int32_t lu[4], lv[4];
    for (int32_t k = 0; k < 4; k++) {
        int32_t j = std::min(i + k, n - 1);
        lu[k] = u[j];
        lv[k] = v[j];
    }
    *pu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lu));
    *pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lv));
}

// The processor form of padded radial gradients: the distance from the centre in
// single precision through the reciprocal square root, limited to 0..256.
void RadialPadIndicesSse(const int32_t* u, const int32_t* v, int32_t n, int32_t* out) {
    // Scales the gradient radius to 256, so the distance is the ramp index itself. The reciprocal
    // root is approximate, so an index can differ from that of RadialPadIndices.
    const __m128 unit = _mm_set1_ps(1.0f / 16384.0f);
    const __m128i k256 = _mm_set1_epi32(256), zero = _mm_setzero_si128();
    int32_t lanes[4];
    for (int32_t i = 0; i < n; i += 4) {
        __m128i pu, pv;
        LoadLanes(u, v, i, n, &pu, &pv);
        __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(pu), unit), y = _mm_mul_ps(_mm_cvtepi32_ps(pv), unit);
        __m128 h = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y));
        __m128 r = _mm_mul_ps(h, _mm_rsqrt_ps(h));  // 0 x inf is not a number: limited to 0 below
        r = _mm_min_ps(r, _mm_set1_ps(1024.0f));
        __m128i idx = _mm_cvttps_epi32(r);
        idx = _mm_andnot_si128(_mm_cmplt_epi32(idx, zero), idx);
        __m128i big = _mm_cmpgt_epi32(idx, k256);
        idx = _mm_or_si128(_mm_andnot_si128(big, idx), _mm_and_si128(big, k256));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), idx);
        for (int32_t k = 0; k < 4 && i + k < n; k++) out[i + k] = lanes[k];
    }
}

// The processor form of the focal formula: single precision per pixel, the root as the
// reciprocal of the reciprocal square root (exact when the stored focal value lies
// outside -127..127); a negative radicand counts as 0.
void FocalIndicesSse(const int32_t* u, const int32_t* v, int32_t focal, int32_t spread, int32_t n, int32_t* out) {
    float f = float(std::clamp<int32_t>(focal, -250, 250)) / 256.0f;
    float k = 1.0f / (1.0f - f * f);
    bool exact = focal < -127 || focal > 127;
    const float kUnit = 1.0f / 4194304.0f;
    const __m128 fv = _mm_set1_ps(f), kv = _mm_set1_ps(k), fk = _mm_set1_ps(f * k), unit = _mm_set1_ps(kUnit);
    const __m128 limit = _mm_set1_ps(1073741824.0f);
    int32_t lanes[4];
    for (int32_t i = 0; i < n; i += 4) {
        __m128i pu, pv;
        LoadLanes(u, v, i, n, &pu, &pv);
        __m128 X = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(pu), unit), fv);
        __m128 Y = _mm_mul_ps(_mm_cvtepi32_ps(pv), unit);
        __m128 A = _mm_mul_ps(X, fk);
        __m128 R = _mm_add_ps(_mm_mul_ps(A, A), _mm_mul_ps(_mm_add_ps(_mm_mul_ps(X, X), _mm_mul_ps(Y, Y)), kv));
        R = _mm_max_ps(R, _mm_setzero_ps());
        __m128 root = exact ? _mm_sqrt_ps(R) : _mm_rcp_ps(_mm_rsqrt_ps(R));
        root = _mm_and_ps(root, _mm_cmpgt_ps(R, _mm_setzero_ps()));  // the root of 0 is 0
        __m128 t = _mm_mul_ps(_mm_add_ps(A, root), _mm_set1_ps(256.0f));
        // Conversion of a float beyond the int32_t range yields the most negative integer, which
        // would fold to the wrong end of the ramp; both signs are limited first.
        t = _mm_max_ps(_mm_min_ps(t, limit), _mm_sub_ps(_mm_setzero_ps(), limit));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_cvtps_epi32(t));
        for (int32_t j = 0; j < 4 && i + j < n; j++) out[i + j] = Spread(lanes[j], spread);
    }
}

// Exact gradient positions of n pixels from pixel x of a row: the matrix applied to
// each pixel as TransformPointFixed would, carried in 64 bits so that no rounding
// builds up along the span.
void PixelPositions(const Matrix& m, int32_t x, int32_t row, int32_t n, int32_t* u, int32_t* v) {
    // The shift is done unsigned because x and row can be negative.
    int64_t px = int64_t(int32_t(uint32_t(x) << 8)), py = int64_t(int32_t(uint32_t(row) << 8));
    int64_t nu = int64_t(m.a) * px + int64_t(m.c) * py + 0x8000;
    int64_t nv = int64_t(m.b) * px + int64_t(m.d) * py + 0x8000;
    // One pixel is 256 units of x, so adding a * 256 equals multiplying afresh for the next pixel.
    // With a = 384 each pixel adds 1.5: at x = 3 the sum is 4.5, rounded to 5, whichever pixel the
    // span began at.
    int64_t su = int64_t(m.a) * 256, sv = int64_t(m.b) * 256;
    for (int32_t i = 0; i < n; i++, nu += su, nv += sv) {
        u[i] = int32_t(uint32_t((nu >> 16) + m.tx));
        v[i] = int32_t(uint32_t((nv >> 16) + m.ty));
    }
}

}  // namespace

// Reads fixedMatrix, so the fill must have been prepared. Work goes in blocks of 256 to bound the
// stack arrays; the split leaves the indices unchanged because each position follows from its own
// x.
void GradientIndices(const GradientFill& fill, int32_t x, int32_t row, int32_t n, int32_t* out, bool sse) {
    constexpr int32_t kBlock = 256;
    int32_t u[kBlock], v[kBlock];
    int32_t spread = fill.Spread();
    bool pad = spread == GradientFill::kPad || spread == 3;
    while (n > 0) {
        int32_t count = std::min(n, kBlock);
        PixelPositions(fill.fixedMatrix, x, row, count, u, v);
        // The padded forms stop at 256, which would lose the distance that reflect and repeat need
        // to fold. Those spreads use the focal formula with focal point 0, where it reduces to the
        // plain distance from the centre.
        if (fill.type == GradientFill::kRadial) {
            if (pad && sse) RadialPadIndicesSse(u, v, count, out);
            else if (pad) RadialPadIndices(u, v, count, out);
            else if (sse) FocalIndicesSse(u, v, 0, spread, count, out);
            else FocalIndices(u, v, 0, spread, count, out);
        } else if (fill.type == GradientFill::kFocal) {
            if (sse) FocalIndicesSse(u, v, fill.focalPoint, spread, count, out);
            else FocalIndices(u, v, fill.focalPoint, spread, count, out);
        } else if (sse) {
            LinearIndicesSse(u, spread, count, out);
        } else {
            LinearIndices(u, spread, count, out);
        }
        x += count;
        out += count;
        n -= count;
    }
}

// ---- Painters ------------------------------------------------------------------------

namespace {

GradientFill* FillOf(RasterPaint* p) { return static_cast<GradientFill*>(p->kindData); }

// Produces one chunk in the form the shared paint helpers take. It does not split the span, so n
// must not exceed Rasterizer::kChunk, and the ramp must be set.
void Generate(RasterPaint* p, int32_t x0, int32_t n, Color16* out) {
    GradientFill* fill = FillOf(p);
    int32_t idx[Rasterizer::kChunk];
    GradientIndices(*fill, x0, p->rasterizer->PixelRow(), n, idx, UseSse2());
    const uint32_t* ramp = fill->ramp->entries;
    for (int32_t i = 0; i < n; i++) out[i] = Color16FromArgb(ramp[idx[i]]);
}

}  // namespace

void GradientSpanPainter(RasterPaint* p, int32_t x0, int32_t x1) {
    Rasterizer* r = p->rasterizer;
    GradientFill* fill = FillOf(p);
    // 32-bit targets store the ramp entries as they are: the plain writer would write
    // the same bytes from the widened colours.
    if (r->TargetFormat() != DibSurface::kRgb32 && r->TargetFormat() != DibSurface::kArgb32) {
        GenerateThroughWriter(p, x0, x1, Generate);
        return;
    }
    int32_t idx[Rasterizer::kChunk];
    while (x0 < x1) {
        int32_t n = std::min(x1 - x0, Rasterizer::kChunk);
        GradientIndices(*fill, x0, r->PixelRow(), n, idx, UseSse2());
        // XOrigin shifts only the storage address; the gradient is evaluated at the unshifted x0.
        uint32_t* dst = reinterpret_cast<uint32_t*>(r->RowPointer()) + x0 + r->XOrigin();
        const uint32_t* ramp = fill->ramp->entries;
        for (int32_t i = 0; i < n; i++) dst[i] = ramp[idx[i]];
        x0 += n;
    }
}

void GradientCompositorOpaque(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer) {
    GenerateInto(p, x0, x1, buffer, Generate);
}

void GradientCompositor(RasterPaint* p, int32_t x0, int32_t x1, Color16* buffer) {
    GenerateAndComposite(p, x0, x1, buffer, Generate);
}

// Leaves the gradient's colour at pixel x in the paint's colour field.
void GradientPixelReader(RasterPaint* p, int32_t x) { Generate(p, x, 1, &p->colour); }

// On false the painters are left as they were. A ramp already held is kept, so preparing twice
// does not raise its count twice.
bool PrepareGradientPaint(RasterPaint* p) {
    GradientFill* fill = FillOf(p);
    if (!fill) return false;
    GradientRampCache* cache = p->rasterizer->Host()->RampCache();
    if (!fill->ramp) fill->ramp = cache ? cache->Get(*fill) : nullptr;
    if (!fill->ramp) return false;
    // Converting a copy leaves the fill's own matrix in the form it was given.
    fill->fixedMatrix = fill->matrix;
    fill->fixedMatrix.ToFixed();
    p->directPainter = GradientSpanPainter;
    // The opaque form is chosen only when the paint blends opaquely and layerCopy is unset; any
    // other case composites with what the buffer holds.
    p->compositor = p->blend != RasterPaint::kOpaque || p->layerCopy ? GradientCompositor : GradientCompositorOpaque;
    return true;
}

// The ramp returns to the cache that issued it, not to whichever cache the host has now. Clearing
// the pointer makes a second call harmless and lets the paint be prepared again.
void ReleaseGradientPaint(RasterPaint* p) {
    GradientFill* fill = FillOf(p);
    if (!fill || !fill->ramp) return;
    if (fill->ramp->owner) fill->ramp->owner->Release(fill->ramp);
    fill->ramp = nullptr;
}
