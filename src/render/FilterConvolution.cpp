// The convolution filter: each pixel the weighted sum of its neighbourhood (up to 15 x 15)
// over un-premultiplied channels, in single precision, written premultiplied.
#include <cmath>
#include <new>
#include <vector>

#include "platform/DibSurface.h"
#include "render/FilterKinds.h"
#include "render/FilterSurface.h"
#include "render/PixelArithmetic.h"

namespace {

// Adding and taking away 2^23 leaves a float in 0..2^23 rounded to the nearest whole
// number, ties to even, as nearbyintf does under the default rounding mode.
constexpr float kRoundingBias = 8388608.0f;

// The rounding of the sums: nearest in single precision, within 0..255.
int32_t ChannelOf(float sum, float m, float b) {
    const float v = sum * m + b;
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return int32_t((v + kRoundingBias) - kRoundingBias);  // not folded: IEEE arithmetic
}

// One kernel tap that is not 0: its offset from the centre and its weight.
struct Tap {
    int32_t dx, dy;
    float c;
};

// A pixel from channels: premultiplied for a surface with alpha, else opaque.
uint32_t StoreChannels(int32_t a, int32_t r, int32_t g, int32_t b, bool premultiplied) {
    const uint32_t rgb = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    if (!premultiplied) return rgb;
    return a >= 255 ? rgb : ScaleArgb(rgb, uint32_t(a));
}

}  // namespace

void ConvolutionFilter::SetMatrixSize(int32_t c, int32_t r) {
    columns = c < 0 ? 0 : c > kMaxSide ? kMaxSide : c;
    rows = r < 0 ? 0 : r > kMaxSide ? kMaxSide : r;
    const size_t product = size_t(columns) * size_t(rows);
    if (product > coefficients.size()) coefficients.resize(product, 0.0f);
}

void ConvolutionFilter::GetOutputRect(const Rect&, const Rect& in, Rect* out, int32_t unit, FilterScale) const {
    *out = filterpixels::Grow(in, (columns >> 1) * unit, (rows >> 1) * unit);
}

bool ConvolutionFilter::Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point at,
                              const Rect&, FilterScale) {
    using namespace filterpixels;
    if (!Is32Bit(source) || !Is32Bit(destination)) return false;
    const Rect area = Intersect(Of(at.x, at.y, Width(sourceRect), Height(sourceRect)), SurfaceRect(destination));
    if (IsEmpty(area)) return true;
    // The whole source is read first (it may be the destination), un-premultiplied.
    FilterImage input;
    if (!ReadArea(source, SurfaceRect(source), &input)) return false;
    const bool premultipliedSource = IsPremultiplied(source);
    if (premultipliedSource) {
        for (uint32_t& px : input.pixels) px = UnpremultiplyArgb(px);
    }
    FilterImage output;
    if (!output.Init(Width(area), Height(area))) return false;
    const int32_t dx = sourceRect.xmin - at.x, dy = sourceRect.ymin - at.y;
    if (columns == 0 || rows == 0 || coefficients.size() < size_t(columns) * size_t(rows)) {
        // No kernel: the input as it is.
        FilterImage copy;
        if (!ReadArea(source, Move(area, dx, dy), &copy)) return false;
        WriteArea(destination, Point{area.xmin, area.ymin}, copy);
        return true;
    }
    const float m = divisor != 0.0f ? 1.0f / divisor : 1.0f;
    const float b = bias - 0.499f;
    const bool premultiplied = IsPremultiplied(destination);
    auto pixelAt = [&](int32_t x, int32_t y) -> uint32_t {
        if (clamp) {
            x = x < 0 ? 0 : x >= input.width ? input.width - 1 : x;
            y = y < 0 ? 0 : y >= input.height ? input.height - 1 : y;
            return input.At(x, y);
        }
        if (x < 0 || y < 0 || x >= input.width || y >= input.height) return defaultColor;
        return input.At(x, y);
    };
    // Zero taps are never read.
    std::vector<Tap> taps;
    for (int32_t j = 0; j < rows; j++) {
        for (int32_t i = 0; i < columns; i++) {
            const float c = coefficients[size_t(j * columns + i)];
            if (c != 0.0f) taps.push_back(Tap{i - columns / 2, j - rows / 2, c});
        }
    }
    for (int32_t y = area.ymin; y < area.ymax; y++) {
        uint32_t* out = output.Row(y - area.ymin);
        const int32_t y0 = y + dy;
        const bool rowsInside = y0 - rows / 2 >= 0 && y0 - rows / 2 + rows <= input.height;
        for (int32_t x = area.xmin; x < area.xmax; x++) {
            const int32_t x0 = x + dx;
            float sa = 0, sr = 0, sg = 0, sb = 0;
            // Inside the source every tap is a plain read, in the same order as at the edges.
            const bool inside = rowsInside && x0 - columns / 2 >= 0 && x0 - columns / 2 + columns <= input.width;
            for (const Tap& t : taps) {
                const uint32_t p = inside ? input.At(x0 + t.dx, y0 + t.dy) : pixelAt(x0 + t.dx, y0 + t.dy);
                sa += t.c * float(p >> 24);
                sr += t.c * float(p >> 16 & 0xFF);
                sg += t.c * float(p >> 8 & 0xFF);
                sb += t.c * float(p & 0xFF);
            }
            const int32_t alpha = preserveAlpha ? int32_t(pixelAt(x0, y0) >> 24) : ChannelOf(sa, m, b);
            out[x - area.xmin] =
                StoreChannels(alpha, ChannelOf(sr, m, b), ChannelOf(sg, m, b), ChannelOf(sb, m, b), premultiplied);
        }
    }
    WriteArea(destination, Point{area.xmin, area.ymin}, output);
    return true;
}

FilterEffect* ConvolutionFilter::Clone() const {
    ConvolutionFilter* f = new (std::nothrow) ConvolutionFilter;
    if (!f) return nullptr;
    f->columns = columns;
    f->rows = rows;
    f->coefficients = coefficients;
    f->divisor = divisor;
    f->bias = bias;
    f->preserveAlpha = preserveAlpha;
    f->clamp = clamp;
    f->defaultColor = defaultColor;
    return f;
}

bool ConvolutionFilter::Equals(const FilterEffect& other) const {
    if (other.FilterType() != FilterType()) return false;
    const auto& o = static_cast<const ConvolutionFilter&>(other);
    return columns == o.columns && rows == o.rows && coefficients == o.coefficients && divisor == o.divisor &&
           bias == o.bias && preserveAlpha == o.preserveAlpha && clamp == o.clamp && defaultColor == o.defaultColor;
}
