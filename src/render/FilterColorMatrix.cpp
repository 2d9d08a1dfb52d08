// The colour-matrix filter: each pixel's un-premultiplied channels through a 4 x 5 matrix.
// An alpha-only matrix scales the premultiplied pixel; a matrix of moderate factors runs
// in 2048ths (the integer form, also in SSE2: FilterColorMatrixSse.cpp), any other in
// double precision.
#include <cmath>
#include <cstring>
#include <new>

#include "platform/DibSurface.h"
#include "render/FilterColorMatrixSse.h"
#include "render/FilterKinds.h"
#include "render/FilterSurface.h"
#include "render/PixelArithmetic.h"
#include "render/RenderTables.h"

namespace {

// Factors are held in 2048ths, so 1.0 becomes 2048 and the 16-bit limit below allows factors just
// short of 16 either way.
constexpr double kFactorUnit = 2048.0;
constexpr double kMaxFactor16 = 32767.0;
// Offsets are stored as four times their value plus 2, and 8000 x 4 + 2 = 32002 still fits 16
// signed bits.
constexpr double kMaxOffset = 8000.0;
constexpr int32_t kRowLength = 5;
constexpr int32_t kRun = 256;

int32_t ClampChannel(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// Adding and taking away 2^52 rounds a double in 0..2^52 to the nearest whole number,
// ties to even, as nearbyint does under the default rounding mode.
constexpr double kRoundingBias = 4503599627370496.0;

// The first test is written negated so that a NaN gives 0 as well as a negative value; the bias
// trick then only sees values between 0 and 255.
int32_t RoundChannel(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return int32_t((v + kRoundingBias) - kRoundingBias);
}

// The channels come in matrix row order: red, green, blue, alpha. The colour is built opaque and
// then scaled by alpha, which sets the alpha byte and premultiplies the rest in one go. A
// destination without premultiplied alpha drops the computed alpha and gets 0xFF.
uint32_t StoreChannels(const int32_t c[4], bool premultiplied) {
    const uint32_t rgb = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
    if (!premultiplied) return rgb;
    return c[3] >= 255 ? rgb : ScaleArgb(rgb, uint32_t(c[3]));
}

}  // namespace

ColorMatrixFilter::ColorMatrixFilter() {
    SetIdentity();
    PrepareMatrix();
}

void ColorMatrixFilter::SetIdentity() {
    for (int32_t i = 0; i < kCoefficients; i++) matrix[i] = (i % 6 == 0 && i < 19) ? 1.0f : 0.0f;
}

// Derives the flags and 16-bit tables that Apply reads, so it has to run again whenever the matrix
// changes. At most one of the two flags ends up set; with neither, Apply uses the double-precision
// sums.
void ColorMatrixFilter::PrepareMatrix() {
    integerReady = 0;
    alphaOnly = 0;
    bool identityColour = true;
    for (int32_t i = 0; i < 15; i++) {
        // Within the three colour rows the diagonal falls on indices 0, 6 and 12; the offsets at
        // 4, 9 and 14 have to be 0 as well.
        const float expected = (i % 6 == 0) ? 1.0f : 0.0f;
        if (matrix[i] != expected) identityColour = false;
    }
    const float a = matrix[18];
    // An alpha factor within 0..1 keeps Apply's multiplier at 256 or less, so a scaled channel
    // cannot pass 255.
    if (identityColour && matrix[15] == 0 && matrix[16] == 0 && matrix[17] == 0 && matrix[19] == 0 && a >= 0 &&
        a <= 1) {
        alphaOnly = 1;
        return;
    }
    for (int32_t row = 0; row < 4; row++) {
        for (int32_t col = 0; col < 4; col++) {
            const double f = double(matrix[row * kRowLength + col]) * kFactorUnit;
            // Negated like this, the test also turns away NaN. Returning here leaves integerReady
            // at 0, so the tables are not used.
            if (!(f >= -kMaxFactor16 && f <= kMaxFactor16)) return;
        }
        const double o = matrix[row * kRowLength + 4];
        if (!(o >= -kMaxOffset && o <= kMaxOffset)) return;
    }
    for (int32_t row = 0; row < 4; row++) {
        for (int32_t col = 0; col < 4; col++)
            factors16[row][col] = int16_t(std::nearbyint(double(matrix[row * kRowLength + col]) * kFactorUnit));
        // Offsets are in quarters, and the extra 2 is the half that makes the final >> 2 round to
        // nearest: 10.5 gives 42 + 2 = 44, and 44 >> 2 = 11.
        offsets16[row] = int16_t(std::nearbyint(double(matrix[row * kRowLength + 4]) * 4.0) + 2);
    }
    integerReady = 1;
}

void ColorMatrixFilter::GetOutputRect(const Rect&, const Rect& in, Rect* out, int32_t, FilterScale) const {
    *out = in;
}

// An empty overlap counts as success with nothing written; false means a surface is not 32-bit or
// the source could not be read.
bool ColorMatrixFilter::Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point at,
                              const Rect&, FilterScale) {
    using namespace filterpixels;
    if (!Is32Bit(source) || !Is32Bit(destination)) return false;
    // The source rectangle clipped to the source, then its place clipped to the destination.
    const Rect from = Intersect(sourceRect, SurfaceRect(source));
    if (IsEmpty(from)) return true;
    const int32_t dx = at.x - sourceRect.xmin, dy = at.y - sourceRect.ymin;
    const Rect area = Intersect(Move(from, dx, dy), SurfaceRect(destination));
    if (IsEmpty(area)) return true;
    FilterImage image;
    // The clipped area is moved back into source coordinates, so the image matches the destination
    // area pixel for pixel.
    if (!ReadArea(source, Move(area, -dx, -dy), &image)) return false;
    const bool premultiplied = IsPremultiplied(destination);
    const bool premultipliedSource = IsPremultiplied(source);
    int32_t clear[4];
    // A pixel stored as 0 has four zero inputs, which leaves only the offset column. Its result is
    // therefore the same everywhere and is worked out once, for the plain and SSE2 loops alike.
    for (int32_t row = 0; row < 4; row++) clear[row] = RoundChannel(matrix[row * kRowLength + 4]);
    const uint32_t clearPixel = StoreChannels(clear, premultiplied);
    if (alphaOnly) {
        // The factor in 256ths, truncated: 0.5 gives 128 and takes a channel of 200 to 100, while
        // 1.0 gives 256 and leaves the pixel unchanged. All four channels scale alike, so a
        // premultiplied pixel needs no division.
        const uint32_t k = uint32_t(matrix[18] * 256.0f);
        const size_t done =
            UseSse2() ? size_t(AlphaScaleRunSse2(image.pixels.data(), int32_t(image.pixels.size()), k)) : 0;
        for (size_t i = done; i < image.pixels.size(); i++) {
            uint32_t& px = image.pixels[i];
            uint32_t out = 0;
            for (int32_t shift = 0; shift < 32; shift += 8) out |= ((px >> shift & 0xFF) * k >> 8) << shift;
            px = out;
        }
        WriteArea(destination, Point{area.xmin, area.ymin}, image);
        return true;
    }
    // In runs: the plain (un-premultiplied) values first, then the matrix.
    uint32_t plain[kRun];
    const size_t total = image.pixels.size();
    // The 16-bit lanes of the SSE2 form would wrap on larger sums; such a matrix stays with the
    // 32-bit sums below.
    const bool fast = integerReady && UseSse2() && IntegerSumsFitSixteenBits(*this);
    for (size_t start = 0; start < total; start += kRun) {
        uint32_t* run = image.pixels.data() + start;
        const int32_t count = int32_t(total - start < size_t(kRun) ? total - start : size_t(kRun));
        // The run keeps the pixels as read while the copy is un-premultiplied, because the test
        // for 0 needs the stored value.
        std::memcpy(plain, run, size_t(count) * 4);
        if (premultipliedSource) UnpremultiplyRun(plain, size_t(count));
        const int32_t done = fast ? ColorMatrixRunSse2(*this, plain, run, count, clearPixel, premultiplied) : 0;
        // Takes up where the SSE2 form stopped, or does the whole run when that was not used.
        for (int32_t i = done; i < count; i++) {
            if (run[i] == 0) {
                run[i] = clearPixel;
                continue;
            }
            const uint32_t p = plain[i];
            const int32_t in[4] = {int32_t(p >> 16 & 0xFF), int32_t(p >> 8 & 0xFF), int32_t(p & 0xFF),
                                   int32_t(p >> 24)};
            int32_t out[4];
            for (int32_t row = 0; row < 4; row++) {
                if (integerReady) {
                    int32_t sum = offsets16[row];
                    // Each term comes out in quarters: 255 x 128 x 2048 >> 16 = 1020, which is 255
                    // x 4. The shift is made per term, not on the total, because the SSE2 form
                    // takes the high half of each product and both have to round alike. The
                    // largest product, 255 x 128 x 32767, fits 32 bits.
                    for (int32_t col = 0; col < 4; col++) sum += (in[col] * 128 * factors16[row][col]) >> 16;
                    out[row] = ClampChannel(sum >> 2);
                } else {
                    const float* f = &matrix[row * kRowLength];
                    out[row] = RoundChannel(double(f[0]) * in[0] + double(f[1]) * in[1] + double(f[2]) * in[2] +
                                            double(f[3]) * in[3] + double(f[4]));
                }
            }
            run[i] = StoreChannels(out, premultiplied);
        }
    }
    WriteArea(destination, Point{area.xmin, area.ymin}, image);
    return true;
}

FilterEffect* ColorMatrixFilter::Clone() const {
    ColorMatrixFilter* f = new (std::nothrow) ColorMatrixFilter;
    if (!f) return nullptr;
    for (int32_t i = 0; i < kCoefficients; i++) f->matrix[i] = matrix[i];
    // The flags and tables are rebuilt from the copied coefficients, replacing those the
    // constructor made for the identity.
    f->PrepareMatrix();
    return f;
}

bool ColorMatrixFilter::Equals(const FilterEffect& other) const {
    // The type has to match before the cast below is valid. Only coefficients are compared after
    // that, since the rest of the prepared state follows from them.
    if (other.FilterType() != FilterType()) return false;
    const auto& o = static_cast<const ColorMatrixFilter&>(other);
    for (int32_t i = 0; i < kCoefficients; i++) {
        if (!(matrix[i] == o.matrix[i])) return false;
    }
    return true;
}
