// The convolution of kernels of whole numbers: the channel sums in 32-bit integers, which
// equal the single-precision sums (every partial sum is a whole number below 2^24), and
// so the same rounding gives the same bytes. 3 x 3 kernels take the SSE2 form inside.
#include <cmath>

#include "render/FilterBlur.h"
#include "render/FilterConvolutionPaths.h"
#include "render/RenderTables.h"

namespace convolution {

bool HasIntegerTaps(const Job& job) {
    double total = 0;
    for (const Tap& t : job.taps) {
        if (!(std::trunc(t.c) == t.c)) return false;
        total += std::fabs(double(t.c));
    }
    return total * kMaxChannel < kExactSumLimit;
}

void ConvolveInteger(const Job& job, const Rect& area, FilterImage* out) {
    std::vector<IntegerTap> taps;
    taps.reserve(job.taps.size());
    for (const Tap& t : job.taps) taps.push_back(IntegerTap{t.dx, t.dy, int32_t(t.c)});
    const Rect inner = job.InnerArea(area);
    if (UseSse2() && ConvolveInteger3x3Sse2(job, area, inner, out)) {
        Rect strips[4];
        const int32_t n = SubtractRect(inner, area, strips);
        for (int32_t i = 0; i < n; i++) ConvolveRect(job, taps, area, strips[i], out);
        return;
    }
    ConvolveRect(job, taps, area, area, out);
}

}  // namespace convolution
