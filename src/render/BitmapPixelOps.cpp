// The pixel operations of the scripts' bitmap object: threshold, palette map, merge,
// channel copy, comparison, flood fill, colour bounds, hit tests and pixel dissolve.
#include <algorithm>
#include <cassert>
#include <new>

#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/PixelArithmetic.h"
#include "render/SurfaceBlit.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
// A multiplier of 256 rather than 255 stands for the whole source, so that Blend can divide by
// shifting right 8 and still return either end exactly.
constexpr uint32_t kMaxMultiplier = 256;
constexpr int32_t kFloodStackSegments = 16000;

// Callers pass the operation as a plain int, so these numbers are part of Threshold's interface
// and the order must stay as it is.
enum ThresholdOperation { kLess = 0, kGreater, kEqual, kNotEqual, kLessOrEqual, kGreaterOrEqual };

// The source rectangle and the destination rectangle at `at`, clipped together to both
// bitmaps; false when nothing is left.
bool ClipPair(const BitmapData& source, const BitmapData& destination, Rect* sourceRect, Point at, Rect* out) {
    // The destination takes its size from the source rectangle before clipping. Callers pass their
    // own by-value copy of that rectangle, because it is clipped in place; they then walk both
    // rectangles with one pair of offsets counted from zero.
    if (!source.IsValid() || !destination.IsValid() || sourceRect->IsEmpty()) return false;
    *out = Rect::Of(at.x, at.x + (sourceRect->xmax - sourceRect->xmin), at.y, at.y + (sourceRect->ymax - sourceRect->ymin));
    return ClipRectPair(source.Surface(), destination.Surface(), sourceRect, out);
}

// The comparison is unsigned over the whole masked word, so the highest byte left by the mask
// weighs most. An unknown operation passes no pixel.
bool Passes(uint32_t v, uint32_t threshold, int operation) {
    switch (operation) {
    case kLess: return v < threshold;
    case kGreater: return v > threshold;
    case kEqual: return v == threshold;
    case kNotEqual: return v != threshold;
    case kLessOrEqual: return v <= threshold;
    case kGreaterOrEqual: return v >= threshold;
    default: return false;
    }
}

// Accepts exactly one channel flag. A combination of flags, or none, gives -1, which CopyChannel
// treats differently for its source and its destination.
int32_t ChannelShift(uint32_t channel) {
    switch (channel) {
    case BitmapData::kRed: return 16;
    case BitmapData::kGreen: return 8;
    case BitmapData::kBlue: return 0;
    case BitmapData::kAlpha: return 24;
    default: return -1;
    }
}

// Mixes one channel, with m from 0 to 256: 0 returns d and 256 returns s. With d = 200, s = 100
// and m = 64 it gives (200 * 192 + 100 * 64) >> 8 = 175. A larger m would wrap the unsigned
// subtraction, so Merge limits its multipliers first.
uint32_t Blend(uint32_t d, uint32_t s, uint32_t m) { return (d * (kMaxMultiplier - m) + s * m) >> 8; }

// The number of right shifts that bring v to 0.
int32_t BitsFor(uint32_t v) {
    int32_t n = 0;
    for (; v; v >>= 1) n++;
    return n;
}

// Maximal-length feedback masks by register width.
constexpr uint32_t kDissolveTaps[25] = {0,       0,       0x3,     0x6,     0xC,      0x14,     0x30,
                                        0x60,    0xB8,    0x110,   0x240,   0x500,    0xCA0,    0x1B00,
                                        0x3500,  0x6000,  0xB400,  0x12000, 0x20400,  0x72000,  0x90000,
                                        0x140000, 0x300000, 0x420000, 0xD80000};

}  // namespace

// Tests pixels in their stored form and writes color as given where the test passes. The others
// are left alone, or copied from the source when copySource is set. Returns how many passed, and 0
// when clipping leaves nothing.
int32_t BitmapData::Threshold(BitmapData* destination, Rect sourceRect, Point at, uint32_t threshold, uint32_t color,
                              uint32_t mask, int operation, bool copySource) const {
    Rect d;
    if (!destination || !ClipPair(*this, *destination, &sourceRect, at, &d)) return 0;
    // The pixel is masked before the test, so the threshold must be too: a threshold bit outside
    // the mask could never be matched and would make kEqual fail everywhere.
    threshold &= mask;
    int32_t count = 0;
    for (int32_t y = 0; y < d.ymax - d.ymin; y++) {
        for (int32_t x = 0; x < d.xmax - d.xmin; x++) {
            const uint32_t stored = StoredAt(sourceRect.xmin + x, sourceRect.ymin + y);
            if (Passes(stored & mask, threshold, operation)) {
                destination->Store(d.xmin + x, d.ymin + y, color);
                count++;
            } else if (copySource) {
                destination->Store(d.xmin + x, d.ymin + y, stored);
            }
        }
    }
    destination->NotifyChanged(d);
    return count;
}

// Each table is indexed by a channel's byte, but its entries are whole words already shifted into
// place: to keep red 0x12, red[0x12] must be 0x00120000. A null table passes its channel through
// unchanged.
void BitmapData::PaletteMap(BitmapData* destination, Rect sourceRect, Point at, const uint32_t* red,
                            const uint32_t* green, const uint32_t* blue, const uint32_t* alpha) const {
    Rect d;
    if (!destination || !ClipPair(*this, *destination, &sourceRect, at, &d)) return;
    for (int32_t y = 0; y < d.ymax - d.ymin; y++) {
        for (int32_t x = 0; x < d.xmax - d.xmin; x++) {
            const uint32_t v = PlainForm(StoredAt(sourceRect.xmin + x, sourceRect.ymin + y));
            const uint32_t r = red ? red[v >> 16 & 0xFF] : v & 0x00FF0000;
            const uint32_t g = green ? green[v >> 8 & 0xFF] : v & 0x0000FF00;
            const uint32_t b = blue ? blue[v & 0xFF] : v & 0x000000FF;
            const uint32_t a = alpha ? alpha[v >> 24] : v & 0xFF000000;
            // Not masked: large table values spill into the next channel.
            destination->Store(d.xmin + x, d.ymin + y, a + b + g + r);
        }
    }
    destination->NotifyChanged(d);
}

// Blends the source into this bitmap channel by channel, each with its own multiplier. Both pixels
// are taken to plain form first, so that colours are mixed independently of their alpha, and the
// result is put back into stored form.
void BitmapData::Merge(const BitmapData* source, Rect sourceRect, Point at, uint32_t redMultiplier,
                       uint32_t greenMultiplier, uint32_t blueMultiplier, uint32_t alphaMultiplier) {
    Rect d;
    if (!source || !ClipPair(*source, *this, &sourceRect, at, &d)) return;
    const uint32_t mr = std::min(redMultiplier, kMaxMultiplier), mg = std::min(greenMultiplier, kMaxMultiplier),
                   mb = std::min(blueMultiplier, kMaxMultiplier), ma = std::min(alphaMultiplier, kMaxMultiplier);
    for (int32_t y = 0; y < d.ymax - d.ymin; y++) {
        for (int32_t x = 0; x < d.xmax - d.xmin; x++) {
            const uint32_t s = source->PlainForm(source->StoredAt(sourceRect.xmin + x, sourceRect.ymin + y));
            const uint32_t t = PlainForm(StoredAt(d.xmin + x, d.ymin + y));
            const uint32_t colour = Blend(t >> 16 & 0xFF, s >> 16 & 0xFF, mr) << 16 |
                                    Blend(t >> 8 & 0xFF, s >> 8 & 0xFF, mg) << 8 | Blend(t & 0xFF, s & 0xFF, mb);
            // An opaque bitmap has no alpha to blend, so alphaMultiplier has no effect on it.
            const uint32_t a = Transparent() ? Blend(t >> 24, s >> 24, ma) : 255;
            Store(d.xmin + x, d.ymin + y, Transparent() ? ScaleArgb(colour | kOpaque, a) : colour | kOpaque);
        }
    }
    NotifyChanged(d);
}

void BitmapData::CopyChannel(const BitmapData* source, Rect sourceRect, Point at, uint32_t sourceChannel,
                             uint32_t destinationChannel) {
    Rect d;
    if (!source || !ClipPair(*source, *this, &sourceRect, at, &d)) return;
    const int32_t from = ChannelShift(sourceChannel), to = ChannelShift(destinationChannel);
    // Without a single valid destination channel nothing is written. An invalid source channel
    // does not stop the copy: it reads as 0 and so clears the destination channel.
    if (to < 0) return;
    for (int32_t y = 0; y < d.ymax - d.ymin; y++) {
        for (int32_t x = 0; x < d.xmax - d.xmin; x++) {
            const uint32_t v = source->PlainForm(source->StoredAt(sourceRect.xmin + x, sourceRect.ymin + y));
            const uint32_t byte = from < 0 ? 0 : v >> from & 0xFF;
            // Only the destination byte is replaced. Working in plain form keeps the other
            // channels' values when the alpha is the byte that changes; the word is converted back
            // using its new alpha.
            const uint32_t t = (PlainForm(StoredAt(d.xmin + x, d.ymin + y)) & ~(0xFFu << to)) | byte << to;
            Store(d.xmin + x, d.ymin + y, Transparent() ? ScaleArgb(t | kOpaque, t >> 24) : t | kOpaque);
        }
    }
    NotifyChanged(d);
}

// Returns null when the bitmaps cannot be compared, when they are identical and when the result
// cannot be allocated, so null alone does not tell these apart. Otherwise the new bitmap passes to
// the caller.
BitmapData* BitmapData::Compare(const BitmapData* other) const {
    if (!other || !IsValid() || !other->IsValid() || other->Width() != Width() || other->Height() != Height())
        return nullptr;
    BitmapData* result = nullptr;
    for (int32_t y = 0; y < Height(); y++) {
        for (int32_t x = 0; x < Width(); x++) {
            // An opaque bitmap's alpha byte is forced to 255, so that it can equal a transparent
            // bitmap's fully opaque pixel and whatever the byte holds makes no difference.
            const uint32_t a = Transparent() ? StoredAt(x, y) : StoredAt(x, y) | kOpaque;
            const uint32_t b = other->Transparent() ? other->StoredAt(x, y) : other->StoredAt(x, y) | kOpaque;
            if (a == b) continue;
            if (!result) {
                // Made only at the first difference, transparent and filled with 0, so that equal
                // pixels can be skipped and stay 0.
                result = new (std::nothrow) BitmapData(owner, Width(), Height(), true, 0);
                if (!result) return nullptr;
            }
            const uint32_t pa = PlainForm(a), pb = other->PlainForm(b);
            // Differences wrap modulo 256 instead of going negative: 0x10 - 0x20 gives 0xF0.
            auto diff = [](uint32_t p, uint32_t q, int shift) { return ((p >> shift) - (q >> shift)) & 0xFF; };
            // A colour difference takes precedence and is shown opaque, ignoring alpha. Only when
            // the colours agree is the alpha difference stored, over white: alphas 0x80 and 0xFF
            // give 0x81FFFFFF.
            const uint32_t value = (pa & 0xFFFFFF) == (pb & 0xFFFFFF)
                                       ? diff(pa, pb, 24) << 24 | 0x00FFFFFF
                                       : kOpaque | diff(pa, pb, 16) << 16 | diff(pa, pb, 8) << 8 | diff(pa, pb, 0);
            result->SetPixel32(x, y, value);
        }
    }
    return result;
}

// Scanline fill with an explicit stack. A segment asks for the row next to its parent, in its
// direction, to be searched under the span left to right; each run found there is painted and
// pushes segments for the rows beyond it.
bool BitmapData::FloodFill(const Rect& bounds, int32_t x, int32_t y, uint32_t color, Rect* changed) {
    if (!IsValid()) return false;
    Rect unused;
    if (!changed) changed = &unused;
    if (!Transparent()) color |= kOpaque;
    if (x < bounds.xmin || x >= bounds.xmax || y < bounds.ymin || y > bounds.ymax) return false;
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
    const uint32_t seed = StoredAt(x, y);
    // Painted pixels are recognised only by no longer matching the seed. If the colours were equal
    // they would go on matching and rows would be scanned again and again.
    if (seed == color) return false;
    const int32_t left = std::max(bounds.xmin, 0), right = std::min(bounds.xmax, Width()) - 1;
    struct Segment {
        int32_t parent, left, right, direction;
    };
    Segment* stack = new (std::nothrow) Segment[kFloodStackSegments];
    if (!stack) return false;
    int32_t used = 0;
    bool stopping = false;
    auto push = [&](int32_t parent, int32_t l, int32_t r, int32_t direction) {
        const int32_t row = parent + direction;
        if (row < 0 || row >= Height()) return;
        // A full stack ends the whole fill after the current segment. What has been painted stays,
        // and is still reported as changed.
        if (used >= kFloodStackSegments - 1) {
            stopping = true;
            return;
        }
        stack[used++] = Segment{parent, l, r, direction};
    };
    auto matches = [&](int32_t px, int32_t py) { return StoredAt(px, py) == seed; };
    auto set = [&](int32_t px, int32_t py) {
        Store(px, py, color);
        if (changed->IsEmpty()) *changed = Rect::Of(px, px, py, py);
        else changed->IncludePoint(Point{px, py});
    };
    // The seed's own row is scanned in both directions, so that the rows above and below
    // are both reached from it.
    push(y, x, x, 1);
    // Pushed last and so popped first: parent y + 1 with direction -1 is the seed's own row. The
    // segment below it waits on the stack until the rows reached from here are done.
    push(y + 1, x, x, -1);
    bool any = false;
    while (used > 0) {
        const Segment s = stack[--used];
        const int32_t row = s.parent + s.direction;
        int32_t px = s.left;
        // Walks left from the span's left end, possibly past it. If not even the first pixel
        // matches, px stays at s.left and no run has begun.
        for (; px >= left && matches(px, row); px--) set(px, row), any = true;
        bool inRun = px < s.left;
        int32_t start = px + 1;
        if (inRun) {
            // A run that reaches left of the parent's span leaks back into the parent row.
            if (start < s.left) push(row, start, s.left - 1, -s.direction);
            px = s.left + 1;
        }
        for (;;) {
            if (inRun) {
                for (; px <= right && matches(px, row); px++) set(px, row), any = true;
                push(row, start, px - 1, s.direction);
                // A run reaching beyond the parent's right end may open onto unpainted pixels in
                // the parent row, so that part is searched backwards. Pixel s.right + 1 of the
                // parent row already ended its run, hence the comparison with s.right + 1.
                if (px > s.right + 1) push(row, s.right + 1, px - 1, -s.direction);
            }
            // The next matching pixel under the parent's span starts the next run.
            for (px++; px <= s.right && !matches(px, row); px++) {
            }
            if (px > s.right) break;
            start = px;
            inRun = true;
        }
        if (stopping) break;
    }
    // The changed rectangle holds inclusive pixel coordinates, while notification takes exclusive
    // far edges, hence the added ones.
    if (any) NotifyChanged(Rect::Of(changed->xmin, changed->xmax + 1, changed->ymin, changed->ymax + 1));
    delete[] stack;
    return any;
}

// Finds the smallest rectangle around the pixels that equal color under the mask or, with
// findColor false, around those that do not. It closes in from the top, bottom, left and right;
// out stays all zero when no pixel qualifies.
void BitmapData::GetColorBoundsRect(const Rect& rect, uint32_t mask, uint32_t color, bool findColor, Rect* out) const {
    *out = Rect::Of(0, 0, 0, 0);
    if (!IsValid()) return;
    if (!Transparent()) {
        mask |= kOpaque;
        color |= kOpaque;
    }
    const int32_t x0 = std::max(rect.IsEmpty() ? 0 : rect.xmin, 0), x1 = std::min(rect.IsEmpty() ? 0 : rect.xmax, Width());
    const int32_t y0 = std::max(rect.IsEmpty() ? 0 : rect.ymin, 0), y1 = std::min(rect.IsEmpty() ? 0 : rect.ymax, Height());
    if (x0 >= x1 || y0 >= y1) return;
    // color itself is not masked, so a bit set in color but clear in mask makes the equality false
    // for every pixel.
    auto match = [&](int32_t x, int32_t y) { return ((StoredAt(x, y) & mask) == color) == findColor; };
    auto rowHas = [&](int32_t y) {
        for (int32_t x = x0; x < x1; x++)
            if (match(x, y)) return true;
        return false;
    };
    int32_t top = y0;
    while (top < y1 && !rowHas(top)) top++;
    if (top == y1) return;
    // No lower limit is needed from here on: row top is known to hold a match, which stops this
    // search and both column searches.
    int32_t bottom = y1 - 1;
    while (!rowHas(bottom)) bottom--;
    auto columnHas = [&](int32_t x) {
        for (int32_t y = top; y <= bottom; y++)
            if (match(x, y)) return true;
        return false;
    };
    int32_t leftColumn = x0;
    while (!columnHas(leftColumn)) leftColumn++;
    int32_t rightColumn = x1 - 1;
    while (!columnHas(rightColumn)) rightColumn--;
    *out = Rect::Of(leftColumn, rightColumn + 1, top, bottom + 1);
}

bool BitmapData::HitTestPoint(uint32_t alphaThreshold, Point position, Point point) const {
    if (!IsValid()) return false;
    const Rect placed = Rect::Of(position.x, position.x + Width(), position.y, position.y + Height());
    if (!placed.ContainsPoint(point)) return false;
    if (!Transparent()) return true;
    // The whole pixel word is compared, strictly. With threshold 0x80 the limit is 0x80000000, so
    // alpha 0x80 passes only if some colour bit is set.
    return GetPixel32(point.x - position.x, point.y - position.y) > alphaThreshold << 24;
}

bool BitmapData::HitTestRect(uint32_t alphaThreshold, Point position, const Rect& rect) const {
    if (!IsValid()) return false;
    Rect hit;
    Rect::Intersect(Rect::Of(position.x, position.x + Width(), position.y, position.y + Height()), rect, &hit);
    if (hit.IsEmpty()) return false;
    if (!Transparent()) return true;
    // Pixels of the bitmap under the intersection.
    const int32_t x0 = std::max(hit.xmin - position.x, 0), x1 = std::min(hit.xmax - position.x + 1, Width());
    const int32_t y0 = std::max(hit.ymin - position.y, 0), y1 = std::min(hit.ymax - position.y + 1, Height());
    // For thresholds from 0 to 255, comparing whole words with >= is the same as comparing alphas,
    // since the low 24 bits of the limit are zero. Threshold 0 accepts any pixel, even a clear
    // one.
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++)
            if (StoredAt(x, y) >= alphaThreshold << 24) return true;
    return false;
}

bool BitmapData::HitTestBitmap(uint32_t alphaThreshold, Point position, const BitmapData* other,
                               uint32_t otherThreshold, Point otherPosition) const {
    if (!IsValid() || !other || !other->IsValid()) return false;
    const Rect mine = Rect::Of(position.x, position.x + Width(), position.y, position.y + Height());
    const Rect theirs = Rect::Of(otherPosition.x, otherPosition.x + other->Width(), otherPosition.y,
                                 otherPosition.y + other->Height());
    // An opaque bitmap counts as a solid rectangle and its threshold is ignored. Pixels of both
    // are examined only when both are transparent, and then one shared position must reach both
    // thresholds.
    if (!Transparent() && !other->Transparent()) return Rect::Overlaps(mine, theirs);
    if (!other->Transparent()) return HitTestRect(alphaThreshold, position, theirs);
    if (!Transparent()) return other->HitTestRect(otherThreshold, otherPosition, mine);
    Rect both;
    Rect::Intersect(mine, theirs, &both);
    if (both.IsEmpty()) return false;
    for (int32_t y = both.ymin; y < both.ymax; y++) {
        for (int32_t x = both.xmin; x < both.xmax; x++) {
            if (StoredAt(x - position.x, y - position.y) >= alphaThreshold << 24 &&
                other->StoredAt(x - otherPosition.x, y - otherPosition.y) >= otherThreshold << 24)
                return true;
        }
    }
    return false;
}

// Writes up to count pixels in a scattered, repeatable order, taken from a feedback shift register
// whose state encodes a position. Pixels come from the source, or are set to color when the source
// is this bitmap. Early exits return the seed unchanged.
int32_t BitmapData::PixelDissolve(const BitmapData* source, Rect sourceRect, Point at, int32_t seed, int32_t count,
                                  uint32_t color) {
    Rect d;
    if (!source || !ClipPair(*source, *this, &sourceRect, at, &d)) return seed;
    if (!Transparent()) color |= kOpaque;
    const int32_t w = d.xmax - d.xmin, h = d.ymax - d.ymin;
    // Bits needed for the largest coordinate: a width of 100 needs 7 bits for 99. A side of one
    // pixel needs none, and such an area is left untouched.
    const int32_t bw = BitsFor(uint32_t(w - 1)), bh = BitsFor(uint32_t(h - 1));
    if (bw == 0 || bh == 0) return seed;
    assert(bw + bh <= 24);
    // The mask must fit the combined width for the register to visit every nonzero state. For 2 by
    // 2 pixels it is 0x3, and the states run 3, 2, 1: positions (1, 1), (0, 1), (1, 0).
    const uint32_t taps = kDissolveTaps[bw + bh];
    const bool same = source == this;
    // A source of the other format is read through a copy in this one's.
    DibSurface* converted = nullptr;
    if (!same && source->Surface()->format != Surface()->format) {
        converted = new (std::nothrow) DibSurface(nullptr, w, h, Surface()->format, nullptr, 0);
        if (!converted || !converted->bits) {
            delete converted;
            return seed;
        }
        DibSurface::Blit(source->Surface(), converted, sourceRect, Point{0, 0}, nullptr, nullptr, true, nullptr);
    }
    auto sourcePixel = [&](int32_t x, int32_t y) {
        // The copy holds only the clipped area, starting at its own origin, so the source offset
        // is not added.
        if (converted) return reinterpret_cast<const uint32_t*>(converted->TopDownRow(y))[x];
        return source->StoredAt(sourceRect.xmin + x, sourceRect.ymin + y);
    };
    auto write = [&](int32_t x, int32_t y) { Store(d.xmin + x, d.ymin + y, same ? color : sourcePixel(x, y)); };
    // Written on every call, even with a count of 0, and not counted.
    write(0, 0);
    // State 0 would shift to 0 for ever, so a zero seed starts from the mask, which is nonzero
    // here.
    uint32_t state = seed == 0 ? taps : uint32_t(seed);
    // The register never visits state 0, position (0, 0): one period visits every other
    // position once, and a larger count stops there.
    const uint64_t period = (uint64_t(1) << (bw + bh)) - 1;
    int64_t written = 0;
    for (uint64_t step = 0; written < count && step < period; step++) {
        const uint32_t x = state & ((1u << bw) - 1), y = state >> bw;
        // Sides are rounded up to powers of two, so some states fall outside the area. They use up
        // a step but not the count: 100 by 60 pixels take 13 bits, giving 8191 states for 5999
        // positions.
        if (x < uint32_t(w) && y < uint32_t(h)) {
            write(int32_t(x), int32_t(y));
            written++;
        }
        state = (state >> 1) ^ ((state & 1) ? taps : 0);
    }
    delete converted;
    NotifyChanged(d);
    // This is the next state, not yet drawn. Passing it as the seed of the next call, with the
    // same area, continues the dissolve where this one stopped.
    return int32_t(state);
}
