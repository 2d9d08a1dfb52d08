// The convolution filter: each pixel the weighted sum of its neighbourhood (up to 15 x 15)
// over un-premultiplied channels, in single precision, written premultiplied. Kernels of
// whole numbers take the exact integer sums instead (FilterConvolutionInteger.cpp).
#include <cmath>
#include <new>
#include <vector>

#include "platform/DibSurface.h"
#include "render/FilterConvolutionPaths.h"
#include "render/FilterKinds.h"
#include "render/FilterSurface.h"
#include "render/PixelArithmetic.h"

using namespace convolution;

namespace convolution {

uint32_t StoreChannels(int32_t a, int32_t r, int32_t g, int32_t b, bool premultiplied) {
    const uint32_t rgb = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
    if (!premultiplied) return rgb;
    return a >= kMaxChannel ? rgb : ScaleArgb(rgb, uint32_t(a));
}

// With clamp the edge pixels repeat outwards, so x = -2 reads column 0 and x = width reads column
// width - 1. Otherwise a position outside gives the default colour just as it is set, with no
// un-premultiplying.
uint32_t Job::PixelAt(int32_t x, int32_t y) const {
    if (clamp) {
        x = x < 0 ? 0 : x >= input->width ? input->width - 1 : x;
        y = y < 0 ? 0 : y >= input->height ? input->height - 1 : y;
        return input->At(x, y);
    }
    if (x < 0 || y < 0 || x >= input->width || y >= input->height) return defaultColor;
    return input->At(x, y);
}

// The kernel starts half its size, rounded down, before the centre. Three columns reach from -1 to
// 1, four from -2 to 1.
bool Job::KernelInside(int32_t x0, int32_t y0) const {
    return y0 - rows / 2 >= 0 && y0 - rows / 2 + rows <= input->height && x0 - columns / 2 >= 0 &&
           x0 - columns / 2 + columns <= input->width;
}

Rect Job::InnerArea(const Rect& area) const {
    // KernelInside solved for destination positions, with exclusive upper bounds. For an input 10
    // wide, 3 columns and dx = 0 this gives x from 1 up to but not including 9.
    const Rect inside = Rect::Of(columns / 2 - dx, input->width - columns + columns / 2 - dx + 1, rows / 2 - dy,
                                 input->height - rows + rows / 2 - dy + 1);
    return filterpixels::Intersect(area, inside);
}

void ConvolveFloat(const Job& job, const Rect& area, FilterImage* out) { ConvolveRect(job, job.taps, area, area, out); }

}  // namespace convolution

// Sizes are forced into 0..kMaxSide. The coefficient store only grows, with new entries 0, and
// values already there keep their index, so a new column count places them differently in the
// kernel.
void ConvolutionFilter::SetMatrixSize(int32_t c, int32_t r) {
    columns = c < 0 ? 0 : c > kMaxSide ? kMaxSide : c;
    rows = r < 0 ? 0 : r > kMaxSide ? kMaxSide : r;
    const size_t product = size_t(columns) * size_t(rows);
    if (product > coefficients.size()) coefficients.resize(product, 0.0f);
}

// The result spreads by half the kernel on each side: 5 columns add 2 units left and right.
void ConvolutionFilter::GetOutputRect(const Rect&, const Rect& in, Rect* out, int32_t unit, FilterScale) const {
    *out = filterpixels::Grow(in, (columns >> 1) * unit, (rows >> 1) * unit);
}

bool ConvolutionFilter::Apply(DibSurface* source, const Rect& sourceRect, DibSurface* destination, Point at,
                              const Rect&, FilterScale) {
    using namespace filterpixels;
    if (!Is32Bit(source) || !Is32Bit(destination)) return false;
    // Clipped to the destination only. Positions that fall outside the source are left to PixelAt.
    const Rect area = Intersect(Of(at.x, at.y, Width(sourceRect), Height(sourceRect)), SurfaceRect(destination));
    if (IsEmpty(area)) return true;
    // The whole source is read first (it may be the destination), un-premultiplied.
    FilterImage input;
    if (!ReadArea(source, SurfaceRect(source), &input)) return false;
    const bool premultipliedSource = IsPremultiplied(source);
    if (premultipliedSource) {
        UnpremultiplyRun(input.pixels.data(), input.pixels.size());
    }
    FilterImage output;
    if (!output.Init(Width(area), Height(area))) return false;
    // These lead from destination to source, the direction the job expects.
    const int32_t dx = sourceRect.xmin - at.x, dy = sourceRect.ymin - at.y;
    // The size check also guards the tap loop below, which indexes columns x rows coefficients.
    if (columns == 0 || rows == 0 || coefficients.size() < size_t(columns) * size_t(rows)) {
        // No kernel: the input as it is.
        FilterImage copy;
        // Read afresh because the first copy may have been un-premultiplied by now.
        if (!ReadArea(source, Move(area, dx, dy), &copy)) return false;
        WriteArea(destination, Point{area.xmin, area.ymin}, copy);
        return true;
    }
    Job job;
    job.input = &input;
    job.dx = dx;
    job.dy = dy;
    job.columns = columns;
    job.rows = rows;
    job.coefficients = coefficients.data();
    // A divisor of 0 counts as 1, so the sums are then used undivided.
    job.m = divisor != 0.0f ? 1.0f / divisor : 1.0f;
    // Together with rounding to nearest, taking away 0.499 nearly amounts to dropping the
    // fraction: 100.9 becomes 100.401 and gives 100, while a whole 100 becomes 99.501 and still
    // gives 100.
    job.b = bias - 0.499f;
    job.premultiplied = IsPremultiplied(destination);
    job.preserveAlpha = preserveAlpha != 0;
    job.clamp = clamp != 0;
    job.defaultColor = defaultColor;
    // Zero taps are never read.
    for (int32_t j = 0; j < rows; j++) {
        for (int32_t i = 0; i < columns; i++) {
            const float c = coefficients[size_t(j * columns + i)];
            // Tap offsets are relative to the centre and use the same halving as KernelInside,
            // which must agree with them for its unchecked reads to stay within the input.
            if (c != 0.0f) job.taps.push_back(Tap{i - columns / 2, j - rows / 2, c});
        }
    }
    // A 3 x 3 kernel of ones qualifies, with sums of at most 9 x 255 = 2295; one fractional weight
    // sends the whole kernel to the single-precision way.
    if (HasIntegerTaps(job)) {
        ConvolveInteger(job, area, &output);
    } else {
        ConvolveFloat(job, area, &output);
    }
    WriteArea(destination, Point{area.xmin, area.ymin}, output);
    return true;
}

// The caller gets a new filter, or null when memory runs out. A setting added to the filter has to
// be added here and in Equals too.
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
