// The displacement-map filter: each pixel taken from the input at an offset read from two
// channels of a map bitmap (128 is no movement), with 1/256-pixel bilinear sampling and
// a mode for positions outside the input.
#include <cmath>
#include <new>

#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/FilterKinds.h"
#include "render/FilterSurface.h"
#include "render/PixelArithmetic.h"

namespace {

// Map channels run 0..255, so the difference from 128 runs -128..127: the largest step is one unit
// longer towards the negative side.
constexpr int32_t kNoDisplacement = 128;

// The channel of a plain map pixel for a component; -1 for no single channel.
int32_t ChannelOf(uint32_t plain, int32_t component) {
    switch (component) {
    case DisplacementMapFilter::kRed: return int32_t(plain >> 16 & 0xFF);
    case DisplacementMapFilter::kGreen: return int32_t(plain >> 8 & 0xFF);
    case DisplacementMapFilter::kBlue: return int32_t(plain & 0xFF);
    case DisplacementMapFilter::kAlpha: return int32_t(plain >> 24);
    default: return -1;
    }
}

// Scale times filter scale in 1/256, within what the products below can hold.
int32_t FixedScale(float scale, double filterScale) {
    // The limits come before the cast because converting NaN or an out-of-range double to an
    // integer is undefined. Scale 10 at filter scale 1 gives 2560. At the limit, 128 x 16777215
    // still stays below 2^31.
    double v = double(scale) * filterScale * 256.0;
    if (!(v == v)) return 0;
    v = v < -16777215.0 ? -16777215.0 : v > 16777215.0 ? 16777215.0 : v;
    return int32_t(v);
}

// trunc(point x scale), within what a surface position can be.
int32_t TruncatedPosition(int32_t point, double scale) {
    // Rounds towards zero, so point -3 at scale 0.5 gives -1. The limit of 1e8 keeps the later
    // subtraction from an input position within 32 bits.
    const double v = std::trunc(point * scale);
    if (!(v == v)) return 0;
    return v < -1e8 ? -100000000 : v > 1e8 ? 100000000 : int32_t(v);
}

// The C++ remainder takes the sign of v, so a negative one is lifted by one size: -1 in a size of
// 10 gives 9. The size must be above zero.
int32_t Wrap(int32_t v, int32_t size) {
    int32_t r = v % size;
    return r < 0 ? r + size : r;
}

// Bilinear mix by the fractions fx and fy (0..255), each byte of the pixel on its own. The four
// weights are cut down separately and sum to at most 256: fx = fy = 128 gives 64 each, fx = fy = 1
// gives 254, 0, 0, 0.
uint32_t BlendFour(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, int32_t fx, int32_t fy) {
    const uint32_t w00 = uint32_t(((256 - fy) * (256 - fx)) >> 8), w10 = uint32_t(((256 - fy) * fx) >> 8);
    const uint32_t w01 = uint32_t((fy * (256 - fx)) >> 8), w11 = uint32_t((fy * fx) >> 8);
    uint32_t out = 0;
    for (int32_t shift = 0; shift < 32; shift += 8) {
        const uint32_t c = ((p00 >> shift & 0xFF) * w00 + (p10 >> shift & 0xFF) * w10 +
                            (p01 >> shift & 0xFF) * w01 + (p11 >> shift & 0xFF) * w11) >> 8;
        out |= (c > 255 ? 255 : c) << shift;
    }
    return out;
}

}  // namespace

DisplacementMapFilter::~DisplacementMapFilter() { SetMap(nullptr); }

// The new bitmap gains its user before the old one loses its own, and setting the same bitmap
// again changes nothing. The cached maxima belong to the old map, so they are dropped here.
void DisplacementMapFilter::SetMap(BitmapData* bitmap) {
    if (bitmap == map) return;
    if (bitmap) bitmap->AddUser(nullptr);
    if (map) map->Release(nullptr);
    map = bitmap;
    maximaKnown = false;
}

// Scans the whole map once and keeps the result in mutable fields, so that the const GetOutputRect
// can call it. An axis without a single channel, or a missing or invalid map, leaves 0 and thus no
// growth.
void DisplacementMapFilter::ComputeMaxima() const {
    if (maximaKnown) return;
    maxX = maxY = 0;
    if (map && map->IsValid()) {
        for (int32_t y = 0; y < map->Height(); y++) {
            for (int32_t x = 0; x < map->Width(); x++) {
                const uint32_t plain = map->GetPixel32(x, y);
                const int32_t cx = ChannelOf(plain, componentX), cy = ChannelOf(plain, componentY);
                if (cx >= 0 && std::abs(cx - kNoDisplacement) > maxX) maxX = std::abs(cx - kNoDisplacement);
                if (cy >= 0 && std::abs(cy - kNoDisplacement) > maxY) maxY = std::abs(cy - kNoDisplacement);
            }
        }
    }
    maximaKnown = true;
}

void DisplacementMapFilter::GetOutputRect(const Rect& bounds, const Rect& in, Rect* out, int32_t unit,
                                          FilterScale scale) const {
    *out = in;
    // With the input filling the bounds, any growth would be cut back to the same rectangle, so
    // the map scan is spared.
    if (mode != kColor && bounds == in) return;
    ComputeMaxima();
    // Growth in whole pixels: a maximum of 128 at scale 10 gives 128 x 10 / 256 = 5. The absolute
    // value serves negative scales, and the cap of 1e6 comes before the integer cast.
    const double gx = std::fabs(std::trunc(maxX * double(scaleX) * scale.sx / 256.0));
    const double gy = std::fabs(std::trunc(maxY * double(scaleY) * scale.sy / 256.0));
    const int32_t growX = int32_t(gx > 1e6 ? 1e6 : gx) * unit, growY = int32_t(gy > 1e6 ? 1e6 : gy) * unit;
    *out = filterpixels::Grow(in, growX, growY);
    // Only the colour mode may reach beyond the bounds.
    if (mode != kColor) *out = filterpixels::Intersect(*out, bounds);
}

bool DisplacementMapFilter::Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point at,
                                  const Rect& bounds, FilterScale scale) {
    using namespace filterpixels;
    if (!Is32Bit(source) || !Is32Bit(destination)) return false;
    // The colour is not premultiplied: it is made opaque and then scaled by its own alpha, so
    // 0x80FF0000 becomes 0x80800000.
    const uint32_t fill = ScaleArgb(color | 0xFF000000u, color >> 24);
    const Rect placed = Of(at.x, at.y, Width(sourceRect), Height(sourceRect));
    Rect reach;
    GetOutputRect(bounds, placed, &reach, 1, scale);
    // The reach may have been cut to the bounds, so the input's own place is joined back in before
    // clipping to the destination. Nothing left to draw counts as success.
    const Rect area = Intersect(Union(reach, placed), SurfaceRect(destination));
    if (IsEmpty(area)) return true;
    // The input is read first: it may be the destination.
    FilterImage input;
    if (!ReadArea(source, sourceRect, &input)) return false;
    FilterImage output;
    if (!output.Init(Width(area), Height(area))) return false;
    const int32_t sw = input.width, sh = input.height;
    const bool hasMap = map && map->IsValid() && sw > 0 && sh > 0;
    const int32_t mapX = TruncatedPosition(mapPointX, scale.sx), mapY = TruncatedPosition(mapPointY, scale.sy);
    const int32_t kx = FixedScale(scaleX, scale.sx), ky = FixedScale(scaleY, scale.sy);
    // Fetches an input pixel by the mode's rule for outside positions. The default serves clamping
    // and also kIgnore, where the right or lower neighbour of an edge pixel can still lie one step
    // outside.
    auto inputAt = [&](int32_t x, int32_t y) -> uint32_t {
        switch (mode) {
        case kWrap: return input.At(Wrap(x, sw), Wrap(y, sh));
        case kColor:
            if (x < 0 || y < 0 || x >= sw || y >= sh) return fill;
            return input.At(x, y);
        default:
            return input.At(x < 0 ? 0 : x >= sw ? sw - 1 : x, y < 0 ? 0 : y >= sh ? sh - 1 : y);
        }
    };
    for (int32_t y = area.ymin; y < area.ymax; y++) {
        uint32_t* out = output.Row(y - area.ymin);
        for (int32_t x = area.xmin; x < area.xmax; x++) {
            const int32_t ix = x - at.x, iy = y - at.y;  // input position
            uint32_t& px = out[x - area.xmin];
            // The grown margin is not displaced: it takes the fill colour in every mode.
            if (ix < 0 || iy < 0 || ix >= sw || iy >= sh) {
                px = fill;
                continue;
            }
            const int32_t mx = ix - mapX, my = iy - mapY;
            // Where the map does not cover the input, the pixel is copied unmoved.
            if (!hasMap || mx < 0 || my < 0 || mx >= map->Width() || my >= map->Height()) {
                px = input.At(ix, iy);
                continue;
            }
            const uint32_t m = map->GetPixel32(mx, my);
            const int32_t cx = ChannelOf(m, componentX), cy = ChannelOf(m, componentY);
            // The offset is in 1/256 pixel: channel 192 at scale 10 gives 64 x 2560 >> 8 = 640,
            // which is 2 pixels and 128/256.
            const int32_t dx = cx < 0 ? 0 : int32_t((int64_t(cx - kNoDisplacement) * kx) >> 8);
            const int32_t dy = cy < 0 ? 0 : int32_t((int64_t(cy - kNoDisplacement) * ky) >> 8);
            // The shift rounds down and the mask keeps the matching fraction at 0 or above. An
            // offset of -128 thus becomes pixel -1 plus 128/256, halfway between the left
            // neighbour and the pixel itself.
            int32_t sx = ix + (dx >> 8), sy = iy + (dy >> 8);
            int32_t fx = dx & 0xFF, fy = dy & 0xFF;
            // Each axis falls back to its undisplaced position alone, so a pixel pushed out
            // sideways keeps its vertical movement.
            if (mode == kIgnore) {
                if (sx < 0 || sx >= sw) {
                    sx = ix;
                    fx = 0;
                }
                if (sy < 0 || sy >= sh) {
                    sy = iy;
                    fy = 0;
                }
            }
            if (fx == 0 && fy == 0) {
                px = inputAt(sx, sy);
            } else {
                px = BlendFour(inputAt(sx, sy), inputAt(sx + 1, sy), inputAt(sx, sy + 1), inputAt(sx + 1, sy + 1),
                               fx, fy);
            }
        }
    }
    // The destination is written only once the whole output is computed, so a failed allocation
    // above leaves it untouched.
    WriteArea(destination, Point{area.xmin, area.ymin}, output);
    return true;
}

// The copy goes through SetMap to become a user of the bitmap in its own right. The maxima are not
// copied: the clone finds them when first needed.
FilterEffect* DisplacementMapFilter::Clone() const {
    DisplacementMapFilter* f = new (std::nothrow) DisplacementMapFilter;
    if (!f) return nullptr;
    f->SetMap(map);
    f->mapPointX = mapPointX;
    f->mapPointY = mapPointY;
    f->componentX = componentX;
    f->componentY = componentY;
    f->scaleX = scaleX;
    f->scaleY = scaleY;
    f->mode = mode;
    f->color = color;
    return f;
}

// The type is checked before the cast. Maps are compared by pointer, not by pixels, and the cached
// maxima play no part.
bool DisplacementMapFilter::Equals(const FilterEffect& other) const {
    if (other.FilterType() != FilterType()) return false;
    const auto& o = static_cast<const DisplacementMapFilter&>(other);
    return map == o.map && mapPointX == o.mapPointX && mapPointY == o.mapPointY && componentX == o.componentX &&
           componentY == o.componentY && scaleX == o.scaleX && scaleY == o.scaleY && mode == o.mode &&
           color == o.color;
}
