// Drop shadow, glow, bevel and the gradient forms: an 8-bit mask of the object's alpha,
// blurred, sampled at the offset with 1/256-pixel precision, turned into a colour and
// combined with the object by the inner, knockout, hide-object and on-top flags.
#include <cmath>
#include <new>
#include <vector>

#include "platform/DibSurface.h"
#include "render/FilterBlur.h"
#include "render/FilterKinds.h"
#include "render/FilterSurface.h"
#include "render/PixelArithmetic.h"

namespace {

// Added to the angle before sine and cosine in ComputeOffset, so the sine there acts as cos(angle)
// and the cosine as -sin(angle).
constexpr double kQuarterTurn = 1.57079632;
// Apply gives up with false when the mask would need a longer side than this.
constexpr int32_t kMaxMaskSide = 2880;
// Scaled blur amounts up to this on both axes skip the blur pass altogether.
constexpr double kNoBlur = 1.00001;
// Offsets beyond this many 1/256 pixels draw nothing visible on any surface.
constexpr double kMaxOffset256 = 256.0 * 1e6;

// s + d x (256 - s alpha) >> 8 per channel (premultiplied "over").
uint32_t OverArgb(uint32_t s, uint32_t d) {
    // Counting from 256 makes both ends exact: alpha 0 keeps d unchanged, and alpha 255 leaves a
    // factor of 1, which shifts every d channel down to 0.
    const uint32_t k = 256 - (s >> 24);
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        uint32_t c = (s >> shift & 0xFF) + ((d >> shift & 0xFF) * k >> 8);
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

// Alpha is forced to 255 before scaling, since scaling argb as it stands would apply the alpha
// twice to the top byte.
uint32_t Premultiplied(uint32_t argb) { return ScaleArgb(argb | 0xFF000000u, argb >> 24); }

// In the default rounding mode ties go to the even number, so 2.5 gives 2 and 3.5 gives 4. Zero,
// negative and NaN input gives 0, and the cap keeps the cast to int32_t in range.
int32_t RoundHalf(double v) {
    double r = std::nearbyint(v);
    if (!(r > 0)) return 0;
    return r > 1e6 ? 1000000 : int32_t(r);
}

// The blurred mask, with its place on the destination.
struct ShadowMask {
    Rect area;  // destination pixels the mask covers
    int32_t width = 0, height = 0;
    // What At returns outside the mask. It has to match the value the mask is filled with, or
    // blending at the mask's border would show an edge.
    uint8_t background = 0;
    std::vector<uint8_t> values;

    int32_t At(int32_t x, int32_t y) const {
        x -= area.xmin;
        y -= area.ymin;
        if (x < 0 || y < 0 || x >= width || y >= height) return background;
        return values[size_t(y) * size_t(width) + size_t(x)];
    }
    // Bilinear at a position in 1/256 pixels; the base neighbour takes what the others
    // leave of 256.
    int32_t Sample(int32_t x256, int32_t y256) const {
        // The shift floors and the mask keeps a matching positive fraction: position -1 is pixel
        // -1 with fraction 255.
        const int32_t x = x256 >> 8, y = y256 >> 8, fx = x256 & 0xFF, fy = y256 & 0xFF;
        const int32_t v00 = At(x, y);
        if (fx == 0 && fy == 0) return v00;
        const int32_t v10 = At(x + 1, y), v01 = At(x, y + 1), v11 = At(x + 1, y + 1);
        if (v00 == v10 && v00 == v01 && v00 == v11) return v00;
        // The three products round down, and giving the rest to w00 keeps the sum at 256. With fx
        // = fy = 128 each weight is 64; with fx = fy = 1 the three are 0 and w00 is 256.
        const int32_t w10 = ((256 - fy) * fx) >> 8, w01 = (fy * (256 - fx)) >> 8, w11 = (fy * fx) >> 8;
        const int32_t w00 = 256 - w10 - w01 - w11;
        return (v00 * w00 + v10 * w10 + v01 * w01 + v11 * w11) >> 8;
    }
};

}  // namespace

// Values are compared exactly, so parameters with a NaN angle or distance are unequal even to
// themselves.
bool ShadowFilterBase::operator==(const ShadowFilterBase& o) const {
    return color == o.color && secondColor == o.secondColor && blurX == o.blurX && blurY == o.blurY &&
           quality == o.quality && strength == o.strength && angle == o.angle && distance == o.distance &&
           inner == o.inner && knockout == o.knockout && compositeSource == o.compositeSource &&
           twoSided == o.twoSided && onTop == o.onTop;
}

// The two bevel kinds sample the mask on both sides of a pixel; this flag selects that path in
// GetOutputRect and Apply.
ShadowFilter::ShadowFilter(FilterKind k) : kind(k) {
    params.twoSided = (k == FilterKind::kBevel || k == FilterKind::kGradientBevel) ? 1 : 0;
}

// The ramp is derived from the gradient, so call this after every change to the stops; Apply would
// otherwise draw with the old colours.
void ShadowFilter::BuildColorRamp() { BuildGradientRamp(ramp, gradient, 0); }

// Copies the ramp entry by entry instead of rebuilding it. The caller owns the result, which is
// null when memory runs out.
FilterEffect* ShadowFilter::Clone() const {
    ShadowFilter* f = new (std::nothrow) ShadowFilter(kind);
    if (!f) return nullptr;
    f->params = params;
    f->gradient = gradient;
    for (int32_t i = 0; i < GradientRamp::kEntries; i++) f->ramp[i] = ramp[i];
    return f;
}

// The kind is checked before the cast, which relies on it. Stops are compared for gradient kinds
// alone and just up to the count; the ramp needs no test because it follows from them.
bool ShadowFilter::Equals(const FilterEffect& other) const {
    if (other.FilterType() != kind) return false;
    const auto& o = static_cast<const ShadowFilter&>(other);
    if (!(params == o.params)) return false;
    if (!IsGradient()) return true;
    if (gradient.count != o.gradient.count) return false;
    for (int32_t i = 0; i < gradient.count; i++) {
        if (gradient.colours[i] != o.gradient.colours[i] || gradient.ratios[i] != o.gradient.ratios[i]) return false;
    }
    return true;
}

// Splits the scaled offset into whole pixels and a fraction of 0..255. At scale 1, distance 4 and
// angle 45 degrees give 2.828 pixels per axis, that is 724/256: ox is 2 and fx is 212.
ShadowFilter::Offset ShadowFilter::ComputeOffset(FilterScale scale) const {
    const double d = params.distance == params.distance ? params.distance : 0.0;
    const double a = params.angle == params.angle ? params.angle : 0.0;
    const double u = std::sin(a + kQuarterTurn) * d * scale.sx;
    const double v = std::cos(a + kQuarterTurn) * d * scale.sy;
    const double length = std::sqrt(u * u + v * v);
    const double t = std::atan2(u, v);
    // 65536 is a bias of 256 whole pixels, taken off again in the return value. A NaN result falls
    // back to this bias, which means no offset.
    double x = std::nearbyint(std::sin(t) * length * 256.0 + 65536.0);
    double y = std::nearbyint(65536.0 - std::cos(t) * length * 256.0);
    x = ClampDouble(x == x ? x : 65536.0, -kMaxOffset256, kMaxOffset256);
    y = ClampDouble(y == y ? y : 65536.0, -kMaxOffset256, kMaxOffset256);
    // Floor division: offsets left of -256 pixels keep their fraction in 0..255.
    const int32_t X = int32_t(x), Y = int32_t(y);
    // Half a pixel to the left is 65408 here: the whole part is 255, so ox is -1 and the fraction
    // 128.
    const int32_t wholeX = X >> 8, wholeY = Y >> 8;
    return Offset{wholeX - 256, wholeY - 256, X - (wholeX << 8), Y - (wholeY << 8)};
}

void ShadowFilter::GetOutputRect(const Rect&, const Rect& in, Rect* out, int32_t unit, FilterScale scale) const {
    if (filterpixels::IsEmpty(in)) {
        *out = in;
        return;
    }
    const float f = BlurExtentFactor(params.quality);
    // Half the blur's extent, rounded, as a margin on each side. Apply derives rx and ry by the
    // same formula, so the two have to change together.
    const int32_t ex = RoundHalf((f * ScaledBlur(params.blurX, scale.sx) + 1) * 0.5) * unit;
    const int32_t ey = RoundHalf((f * ScaledBlur(params.blurY, scale.sy) + 1) * 0.5) * unit;
    const Offset o = ComputeOffset(scale);
    const int32_t ox = o.ox * unit, oy = o.oy * unit;
    Rect r = in;
    if (!params.twoSided) {
        // Edges move outwards only, so the object itself stays covered. With ox 2 and ex 3, xmin
        // drops by 1 and xmax rises by 5; with ox 5, xmin stays put.
        r.xmin += ox - ex < 0 ? ox - ex : 0;
        r.xmax += ox + ex > 0 ? ox + ex : 0;
        r.ymin += oy - ey < 0 ? oy - ey : 0;
        r.ymax += oy + ey > 0 ? oy + ey : 0;
    } else {
        // Two-sided sampling looks both ways along the offset, so the margin is symmetric.
        const int32_t gx = (ox < 0 ? -ox : ox) + ex, gy = (oy < 0 ? -oy : oy) + ey;
        r = filterpixels::Grow(r, gx, gy);
    }
    // Inner effects paint nothing outside the object.
    if (params.inner) r = filterpixels::Intersect(r, in);
    *out = r;
}

bool ShadowFilter::Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point at,
                         const Rect& bounds, FilterScale scale) {
    using namespace filterpixels;
    if (!IsPremultiplied(destination) || !destination->bits) return false;
    const Rect placed = Of(at.x, at.y, Width(sourceRect), Height(sourceRect));
    Rect reach;
    GetOutputRect(bounds, placed, &reach, 1, scale);
    const Rect area = Intersect(reach, SurfaceRect(destination));
    // Nothing visible to draw counts as success.
    if (IsEmpty(area)) return true;

    const ShadowFilterBase& p = params;
    // The two flags exclude each other. This one draws the object over the finished colour;
    // keepsObject puts it into the result beforehand, where an on-top colour is then laid over it.
    const bool drawsObjectOver = !p.knockout && !p.inner && p.compositeSource && !p.onTop;
    const bool keepsObject = (p.inner || p.onTop) && !p.knockout && p.compositeSource;
    // The object is read first: source and destination may be one surface.
    FilterImage object;
    if (!ReadArea(source, sourceRect, &object)) return false;
    if (!Is32Bit(source)) {
        // ReadArea leaves zeros for a surface that is not 32-bit, which would give an empty mask.
        // Opaque black lets the whole source rectangle cast the effect.
        for (uint32_t& px : object.pixels) px = 0xFF000000u;
    }
    auto objectAt = [&](int32_t x, int32_t y) -> uint32_t {
        x -= at.x;
        y -= at.y;
        return (x < 0 || y < 0 || x >= object.width || y >= object.height) ? 0u : object.At(x, y);
    };

    const double bx = ScaledBlur(p.blurX, scale.sx), by = ScaledBlur(p.blurY, scale.sy);
    const float f = BlurExtentFactor(p.quality);
    const int32_t rx = RoundHalf((f * bx + 1) * 0.5), ry = RoundHalf((f * by + 1) * 0.5);
    const Offset o = ComputeOffset(scale);
    ShadowMask mask;
    // The mask needs room for the blur, the offset and the neighbouring pixels of bilinear
    // sampling. The sums stay in 64 bits until the size test has passed.
    const int64_t growX = int64_t(rx) + (o.ox < 0 ? -int64_t(o.ox) : o.ox) + 2;
    const int64_t growY = int64_t(ry) + (o.oy < 0 ? -int64_t(o.oy) : o.oy) + 2;
    if (Width(area) + 2 * growX > kMaxMaskSide || Height(area) + 2 * growY > kMaxMaskSide) return false;
    mask.area = Grow(area, int32_t(growX), int32_t(growY));
    mask.width = Width(mask.area);
    mask.height = Height(mask.area);
    // Inner shadows and glows come from the space around the object, so the mask holds 255 - alpha
    // and everything beyond the object counts as 255.
    const bool invert = p.inner && (kind == FilterKind::kDropShadow || kind == FilterKind::kGlow);
    mask.background = invert ? 255 : 0;
    mask.values.assign(size_t(mask.width) * size_t(mask.height), mask.background);
    const Rect covered = Intersect(placed, mask.area);
    for (int32_t y = covered.ymin; y < covered.ymax; y++) {
        // Shifted back by xmin so that the row can be indexed with destination coordinates.
        uint8_t* row = &mask.values[size_t(y - mask.area.ymin) * size_t(mask.width)] - mask.area.xmin;
        for (int32_t x = covered.xmin; x < covered.xmax; x++) {
            const uint8_t alpha = uint8_t(objectAt(x, y) >> 24);
            row[x] = invert ? uint8_t(255 - alpha) : alpha;
        }
    }
    if (bx > kNoBlur || by > kNoBlur) {
        if (!BlurAlphaImage(mask.values.data(), mask.width, mask.height, bx, by, p.quality)) return false;
    }

    FilterImage result;
    // The on-top branch alone reads pixels already in the result; the other branches replace them.
    if (!ReadArea(destination, area, &result)) return false;
    if (keepsObject) {
        const Rect kept = Intersect(placed, area);
        for (int32_t y = kept.ymin; y < kept.ymax; y++) {
            for (int32_t x = kept.xmin; x < kept.xmax; x++) result.Row(y - area.ymin)[x - area.xmin] = objectAt(x, y);
        }
    }
    const uint32_t c1 = Premultiplied(p.color), c2 = Premultiplied(p.secondColor);
    // Joins whole part and fraction again: 2 and 212 give 724, -1 and 128 give -128.
    const int32_t offset256X = o.ox * 256 + o.fx, offset256Y = o.oy * 256 + o.fy;
    // Turns a mask sample into a premultiplied colour. Samples run from 0 to 255, or from -255 to
    // 255 when two-sided, and a strength of 256 leaves them unscaled: a sample of 100 at strength
    // 512 gives 200.
    auto colourOf = [&](int32_t s) -> uint32_t {
        switch (kind) {
        case FilterKind::kDropShadow:
        case FilterKind::kGlow: {
            const int32_t k = (s * p.strength) >> 8;
            return ScaleArgb(c1, uint32_t(k < 0 ? 0 : k > 255 ? 255 : k));
        }
        case FilterKind::kBevel: {
            // The sign picks highlight or shadow colour and the size sets its opacity.
            const int32_t k = ((s < 0 ? -s : s) * p.strength) >> 8;
            return ScaleArgb(s >= 0 ? c1 : c2, uint32_t(k > 255 ? 255 : k));
        }
        default: {
            int32_t index = (p.strength * s) >> 8;
            // Moves the signed range onto the ramp: -255 lands on entry 0, 0 on 128 and 255 on
            // 255, so flat areas take the middle entry.
            if (kind == FilterKind::kGradientBevel) index = (index + 256) / 2;
            return ramp[index < 0 ? 0 : index > 255 ? 255 : index];
        }
        }
    };
    for (int32_t y = area.ymin; y < area.ymax; y++) {
        uint32_t* out = result.Row(y - area.ymin) - area.xmin;
        // No sample can have this value, so the first pixel of each row computes its colour; runs
        // of equal samples then reuse it.
        int32_t lastS = INT32_MIN;
        uint32_t colour = 0;
        for (int32_t x = area.xmin; x < area.xmax; x++) {
            int32_t s;
            if (p.twoSided) {
                // Where the mask is flat the two samples cancel to 0; opposite edges of the object
                // give opposite signs.
                s = mask.Sample(x * 256 + offset256X, y * 256 + offset256Y) -
                    mask.Sample(x * 256 - offset256X, y * 256 - offset256Y);
            } else {
                // Reading at the position minus the offset moves the effect by plus the offset.
                s = mask.Sample(x * 256 - offset256X, y * 256 - offset256Y);
            }
            if (s != lastS) {
                colour = colourOf(s);
                lastS = s;
            }
            const bool inObject = x >= placed.xmin && x < placed.xmax && y >= placed.ymin && y < placed.ymax;
            const uint32_t op = inObject ? objectAt(x, y) : 0;
            const uint32_t oa = op >> 24;
            if (!p.inner) {
                if (!p.knockout) out[x] = (p.onTop && inObject) ? OverArgb(colour, out[x]) : colour;
                else out[x] = inObject ? ScaleArgb(colour, 255 - oa) : colour;
            } else if (!inObject) {
                out[x] = 0;
            } else if (p.knockout || !p.compositeSource) {
                // The object is not shown here, but its alpha still limits the colour.
                out[x] = ScaleArgb(colour, oa);
            } else if (oa == 255) {
                out[x] = OverArgb(colour, op);
            } else {
                // The colour is blended over the object's unpremultiplied, opaque colour and the
                // sum scaled back by oa, so translucent edges keep their own coverage.
                out[x] = ScaleArgb(OverArgb(colour, UnpremultiplyArgb(op) | 0xFF000000u), oa);
            }
            if (drawsObjectOver && inObject) out[x] = OverArgb(op, out[x]);
        }
    }
    // Written in one step at the end, so each earlier failure leaves the destination as it was.
    WriteArea(destination, Point{area.xmin, area.ymin}, result);
    return true;
}
