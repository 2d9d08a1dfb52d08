// The box blur: running sums of weighted taps, two channels per 32-bit word, each finished
// line written as a column so that two calls blur both ways and leave the picture upright.
#include "render/FilterBlur.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "render/Filter.h"
#include "render/FilterBoxKernel.h"
#include "render/FilterKinds.h"
#include "render/FilterSurface.h"
#include "render/RenderTables.h"

namespace {

constexpr double kMaxBoxWidth = 254.0;
constexpr uint32_t kLanes = 0x00FF00FF;
constexpr double kNoBlur = 1.00001;

}  // namespace

// Builds a window of 2k + 1 taps of weight w with one tap of weight fw at each end. Width 4 in
// colour gives w 16, k 1 and fw 8: the taps 8, 16, 16, 16, 8 add up to 64, which is width times w.
BoxKernel MakeBoxKernel(double r, int32_t lineLength, bool mask) {
    BoxKernel kernel;
    // The limit keeps the sums in 16 bits: at width 254 the total is 254, and 255 x 254 = 64770
    // still fits.
    if (r > kMaxBoxWidth) r = kMaxBoxWidth;
    if (r > lineLength / 2.0) r = lineLength / 2.0;
    // Written as a negation so that NaN also becomes a copy. Lines of one or two pixels end here
    // too, since half their length is at most 1.
    if (!(r > 1.0)) {
        kernel.copy = true;
        return kernel;
    }
    const int32_t unitBits = mask ? 8 : 7;
    kernel.w = 1;
    // The weight shrinks as the width grows, to hold the total below 256. Widths of 128 and more
    // match no step and keep the weight 1 set above.
    for (int32_t n = 1; n <= 7; n++) {
        if (r < double(1 << n)) {
            kernel.w = 1u << (unitBits - n);
            break;
        }
    }
    const double h = r / 2.0 - 0.5;
    kernel.k = int32_t(h);
    kernel.fw = uint32_t(double(kernel.w) * (h - kernel.k));
    kernel.total = kernel.w + 2 * (uint32_t(kernel.k) * kernel.w + kernel.fw);
    // A total that is a power of two divides exactly by a shift; NormaliseLane chooses that way
    // when shift is 0 or more.
    if ((kernel.total & (kernel.total - 1)) == 0) {
        kernel.shift = 0;
        while ((1u << kernel.shift) < kernel.total) kernel.shift++;
    } else {
        // Colour adds 1 so that a solid line keeps its value: width 5 has total 80 and factor
        // 209716, and 255 x 80 comes back as 255, where 209715 would give 254. Masks use the
        // factor rounded down.
        kernel.m = mask ? uint32_t((1u << 24) / kernel.total) : uint32_t((1u << 24) / kernel.total) + 1;
    }
    return kernel;
}

namespace {

// A line with k + 2 copies of its end pixels on each side, so that every tap is a plain read.
template <typename Pixel>
struct PaddedLine {
    std::vector<Pixel> store;
    int32_t pad = 0;
    Pixel* Begin() { return store.data() + pad; }
    bool Init(int32_t length, int32_t padding) {
        pad = padding;
        store.resize(size_t(length) + 2 * size_t(padding));
        return true;
    }
    // Must run after each fill of the line, since the copies have to match its present end pixels.
    void PadEnds(int32_t length) {
        Pixel* p = Begin();
        for (int32_t i = 1; i <= pad; i++) {
            p[-i] = p[0];
            p[length - 1 + i] = p[length - 1];
        }
    }
};

inline uint32_t NormaliseLane(uint32_t lane, const BoxKernel& kn) {
    return kn.shift >= 0 ? lane >> kn.shift : uint32_t((uint64_t(lane) * kn.m) >> 24);
}

// One pass over a padded colour line into `out` (pixel j at out + j x step bytes).
void BlurLineArgb(const uint32_t* in, int32_t length, const BoxKernel& kn, uint8_t* out, int32_t step) {
    const int32_t k = kn.k;
    const uint32_t w = kn.w, fw = kn.fw, rise = w - fw;
    // Each word carries two sums of 16 bits: red above blue in one, alpha above green in the
    // other. They do not spill into each other because the kernel total times 255 stays below
    // 65536.
    uint32_t rb = 0, ag = 0;
    for (int32_t i = -k; i <= k; i++) {
        rb += (in[i] & kLanes) * w;
        ag += (in[i] >> 8 & kLanes) * w;
    }
    // These are the fractional taps just outside the full ones, completing the window centred on
    // pixel 0.
    rb += ((in[-k - 1] & kLanes) + (in[k + 1] & kLanes)) * fw;
    ag += ((in[-k - 1] >> 8 & kLanes) + (in[k + 1] >> 8 & kLanes)) * fw;
    for (int32_t c = 0; c < length; c++, out += step) {
        const uint32_t alphaSum = ag >> 16;
        uint32_t value = 0;
        // Colour is premultiplied, so a window without alpha is written as fully clear.
        if (alphaSum != 0) {
            value = NormaliseLane(alphaSum, kn) << 24 | NormaliseLane(rb >> 16, kn) << 16 |
                    NormaliseLane(ag & 0xFFFF, kn) << 8 | NormaliseLane(rb & 0xFFFF, kn);
        }
        // Copied as bytes because out advances by a byte step that need not keep it aligned for a
        // 32-bit store.
        std::memcpy(out, &value, 4);
        // The window moves right: additions first, so no lane goes below zero.
        const uint32_t enter = in[c + k + 2], raise = in[c + k + 1], lower = in[c - k], leave = in[c - k - 1];
        // For the next centre, one pixel enters at fw and the former right end rises from fw to w;
        // on the left one falls from w to fw and one leaves. The cost per pixel is therefore the
        // same for every width.
        rb += (enter & kLanes) * fw + (raise & kLanes) * rise;
        ag += (enter >> 8 & kLanes) * fw + (raise >> 8 & kLanes) * rise;
        rb -= (lower & kLanes) * rise + (leave & kLanes) * fw;
        ag -= (lower >> 8 & kLanes) * rise + (leave >> 8 & kLanes) * fw;
    }
}

// Slides the same window as BlurLineArgb, with a single sum in place of four lanes.
void BlurLineAlpha(const uint8_t* in, int32_t length, const BoxKernel& kn, uint8_t* out, int32_t step) {
    const int32_t k = kn.k;
    const uint32_t w = kn.w, fw = kn.fw, rise = w - fw;
    uint32_t sum = 0;
    for (int32_t i = -k; i <= k; i++) sum += in[i] * w;
    sum += (uint32_t(in[-k - 1]) + in[k + 1]) * fw;
    for (int32_t c = 0; c < length; c++, out += step) {
        *out = sum == 0 ? 0 : uint8_t(NormaliseLane(sum, kn));
        sum += in[c + k + 2] * fw + in[c + k + 1] * rise;
        sum -= in[c - k] * rise + in[c - k - 1] * fw;
    }
}

void StoreLine(const uint32_t* in, int32_t length, uint8_t* out, int32_t step) {
    for (int32_t j = 0; j < length; j++, out += step) std::memcpy(out, &in[j], 4);
}
void StoreLine(const uint8_t* in, int32_t length, uint8_t* out, int32_t step) {
    for (int32_t j = 0; j < length; j++, out += step) *out = in[j];
}

using Sse2Passes = bool (*)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, int32_t, const BoxKernel&, int32_t);

template <typename Pixel, typename BlurLine>
bool RunPasses(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
               int32_t lineLength, int32_t lineCount, double width, int32_t passes, bool mask, BlurLine blurLine,
               Sse2Passes sse2) {
    if (lineLength <= 0 || lineCount <= 0) return true;
    // The kernel depends on the line length but not on the line's contents, so one serves all
    // lines.
    const BoxKernel kn = MakeBoxKernel(width, lineLength, mask);
    const int32_t bytes = int32_t(sizeof(Pixel));
    // Even without blurring, rows must still become columns, or the caller's second call would not
    // turn the picture back.
    if (kn.copy || passes <= 0) {
        for (int32_t i = 0; i < lineCount; i++) {
            StoreLine(reinterpret_cast<const Pixel*>(source + ptrdiff_t(i) * sourceStride), lineLength,
                      destination + ptrdiff_t(i) * bytes, destinationStride);
        }
        return true;
    }
    // This has to follow the copy case: the SSE2 form asserts a real kernel and at least one pass.
    if (UseSse2())
        return sse2(source, sourceStride, destination, destinationStride, lineLength, lineCount, kn, passes);
    PaddedLine<Pixel> a, b;
    // At the last pixel the sliding step still reads k + 2 places to the right, which sets the
    // padding.
    a.Init(lineLength, kn.k + 2);
    b.Init(lineLength, kn.k + 2);
    for (int32_t i = 0; i < lineCount; i++) {
        std::memcpy(a.Begin(), source + ptrdiff_t(i) * sourceStride, size_t(lineLength) * sizeof(Pixel));
        a.PadEnds(lineLength);
        PaddedLine<Pixel>* from = &a;
        PaddedLine<Pixel>* to = &b;
        for (int32_t pass = 0; pass < passes; pass++) {
            // The two lines swap roles after each pass but the last, which writes straight into
            // the destination column. Three passes go a to b, b to a, then a to the destination.
            if (pass + 1 == passes) {
                blurLine(from->Begin(), lineLength, kn, destination + ptrdiff_t(i) * bytes, destinationStride);
            } else {
                blurLine(from->Begin(), lineLength, kn, reinterpret_cast<uint8_t*>(to->Begin()), bytes);
                to->PadEnds(lineLength);
                PaddedLine<Pixel>* t = from;
                from = to;
                to = t;
            }
        }
    }
    return true;
}

// The factors of 3 to 10 passes, as single-precision values.
const float kExtentFactors[] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};

}  // namespace

bool BoxBlurPass(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                 int32_t lineLength, int32_t lineCount, double width, int32_t passes) {
    return RunPasses<uint32_t>(source, sourceStride, destination, destinationStride, lineLength, lineCount, width,
                               passes, false, BlurLineArgb, BoxBlurPassSse2);
}

bool BoxBlurPassAlpha(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                      int32_t destinationStride, int32_t lineLength, int32_t lineCount, double width,
                      int32_t passes) {
    return RunPasses<uint8_t>(source, sourceStride, destination, destinationStride, lineLength, lineCount, width,
                              passes, true, BlurLineAlpha, BoxBlurPassAlphaSse2);
}

bool BlurArgbImage(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, double blurX, double blurY,
                   int32_t quality) {
    // The negated comparisons count NaN as no blur. If just one direction blurs, both passes still
    // run, and the other one merely turns the image.
    if (quality <= 0 || width <= 0 || height <= 0 || (!(blurX >= kNoBlur) && !(blurY >= kNoBlur))) return true;
    // Every pixel of the turned image is written by the first pass: no clearing.
    std::unique_ptr<uint32_t[]> turned(new (std::nothrow) uint32_t[size_t(width) * size_t(height)]);
    // Nothing has been written yet, so the caller's pixels are unchanged on this failure.
    if (!turned) return false;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(turned.get());
    // The turned image has rows of height pixels and width rows. The second call swaps length and
    // count to match, and its turn brings the picture upright in the original buffer.
    return BoxBlurPass(bytes, stride * 4, buffer, height * 4, width, height, MaxDouble(blurX, 1), quality) &&
           BoxBlurPass(buffer, height * 4, bytes, stride * 4, height, width, MaxDouble(blurY, 1), quality);
}

// Works as BlurArgbImage does, but the mask has no stride of its own: its rows must lie width
// bytes apart.
bool BlurAlphaImage(uint8_t* mask, int32_t width, int32_t height, double blurX, double blurY, int32_t quality) {
    if (quality <= 0 || width <= 0 || height <= 0 || (!(blurX >= kNoBlur) && !(blurY >= kNoBlur))) return true;
    std::unique_ptr<uint8_t[]> turned(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
    if (!turned) return false;
    return BoxBlurPassAlpha(mask, width, turned.get(), height, width, height, MaxDouble(blurX, 1), quality) &&
           BoxBlurPassAlpha(turned.get(), height, mask, width, height, width, MaxDouble(blurY, 1), quality);
}

float BlurExtentFactor(int32_t quality) {
    if (quality <= 0) return 0.0f;
    if (quality <= 10) return kExtentFactors[quality];
    // The halving is done in integers, so 11 passes give 5 and 12 give 6.
    return float(quality / 2);
}

double ScaledBlur(double blur, double scale) {
    // Width 1 means no blur, so only the part above it is scaled: 5 at scale 2 gives 9. Results
    // below 1, and NaN, come back as 1.
    double b = (blur - 1.0) * scale + 1.0;
    return b >= 1.0 ? b : 1.0;
}

int32_t SubtractRect(const Rect& a, const Rect& b, Rect out[4]) {
    using namespace filterpixels;
    if (IsEmpty(b)) return 0;
    const Rect shared = Intersect(a, b);
    if (IsEmpty(shared)) {
        out[0] = b;
        return 1;
    }
    int32_t n = 0;
    // The side strips take the full height of b, and the strips above and below only the shared
    // width, so no two overlap. With a at 2..8 and b at 0..10 on both axes, the four areas are 20,
    // 20, 12 and 12, which is 100 less 36.
    if (b.xmin < a.xmin) out[n++] = Rect::Of(b.xmin, a.xmin, b.ymin, b.ymax);
    if (b.xmax > a.xmax) out[n++] = Rect::Of(a.xmax, b.xmax, b.ymin, b.ymax);
    if (b.ymin < a.ymin) out[n++] = Rect::Of(shared.xmin, shared.xmax, b.ymin, a.ymin);
    if (b.ymax > a.ymax) out[n++] = Rect::Of(shared.xmin, shared.xmax, a.ymax, b.ymax);
    return n;
}

// ---- The blur filter ----

namespace {

// (round(f(q) x b + add) >> 1), rounding to nearest with ties to even.
int32_t BlurMargin(int32_t quality, double blur, double add) {
    double v = std::nearbyint(double(BlurExtentFactor(quality)) * blur + add);
    // The negation catches NaN, and the cap below keeps the conversion to an integer in range.
    // Quality 2, blur 4 and add 0.5 give 8.9, rounded to 9 and halved to 4.
    if (!(v >= 0)) return 0;
    if (v > 1e6) v = 1e6;
    return int32_t(v) >> 1;
}

}  // namespace

void BlurFilter::GetOutputRect(const Rect&, const Rect& in, Rect* out, int32_t unit, FilterScale scale) const {
    // The margin is counted in whole pixels first and then brought into the rectangle's units.
    const int32_t ex = BlurMargin(quality, ScaledBlur(blurX, scale.sx), 0.5) * unit;
    const int32_t ey = BlurMargin(quality, ScaledBlur(blurY, scale.sy), 0.5) * unit;
    *out = filterpixels::Grow(in, ex, ey);
}

bool BlurFilter::Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point at, const Rect&,
                       FilterScale scale) {
    using namespace filterpixels;
    if (!Is32Bit(destination) || !Is32Bit(source)) return false;
    const double bx = ScaledBlur(blurX, scale.sx), by = ScaledBlur(blurY, scale.sy);
    // Adding 1.0 here makes the margin at least that of GetOutputRect: quality 1 and blur 2.6 give
    // 2 here and 1 there.
    const int32_t px = BlurMargin(quality, bx, 1.0), py = BlurMargin(quality, by, 1.0);
    const Rect placed = Of(at.x, at.y, Width(sourceRect), Height(sourceRect));
    const Rect area = Intersect(Grow(placed, px, py), SurfaceRect(destination));
    if (IsEmpty(area)) return true;
    FilterImage image;
    // The area is in destination coordinates and is moved back to the source: with the source
    // starting at x 5 and placed at 20, destination x 17 reads source x 2.
    if (!ReadArea(source, Move(area, sourceRect.xmin - at.x, sourceRect.ymin - at.y), &image)) return false;
    // The blur works on the image, and the destination is written only after it succeeds. Quality
    // 0 has no margin and leaves the image unblurred.
    if (!BlurArgbImage(image.pixels.data(), image.width, image.height, image.width, bx, by, quality)) return false;
    WriteArea(destination, Point{area.xmin, area.ymin}, image);
    return true;
}

FilterEffect* BlurFilter::Clone() const {
    BlurFilter* f = new (std::nothrow) BlurFilter;
    // A parameter added to the filter must be copied here and compared in Equals.
    if (!f) return nullptr;
    f->blurX = blurX;
    f->blurY = blurY;
    f->quality = quality;
    return f;
}

bool BlurFilter::Equals(const FilterEffect& other) const {
    // The kind is checked before the cast, which would otherwise treat another filter as a blur.
    if (other.FilterType() != FilterType()) return false;
    const auto& o = static_cast<const BlurFilter&>(other);
    return blurX == o.blurX && blurY == o.blurY && quality == o.quality;
}
