// Blur (box width 2r + 1 for r = 4, 16, 64; one and three passes each way; colour and
// mask), the colour matrix, the 3 x 3 and 5 x 5 convolutions and the displacement map on
// a 1024 x 1024 image, ours and (blur, matrix, 3 x 3) OpenCV's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchImage.h"
#include "platform/DibSurface.h"
#include "render/BitmapData.h"
#include "render/FilterBlur.h"
#include "render/FilterKinds.h"

namespace {

void BM_FilterBoxBlur(benchmark::State& state) {
    // Built before the loop, so making the image is not timed; the copy at the top of each
    // iteration is.
    const std::vector<uint32_t> source = MakeBenchImage();
    std::vector<uint32_t> work(source.size());
    // A radius of 4 gives a box 9 wide, 16 gives 33 and 64 gives 129, the same in both directions.
    const double width = 2.0 * double(state.range(0)) + 1.0;
    const int32_t passes = int32_t(state.range(1));
    for (auto _ : state) {
        // The blur gets just this one buffer and leaves its result there, so each iteration must
        // start from the untouched image; otherwise the second would blur the output of the first.
        std::memcpy(work.data(), source.data(), source.size() * 4);
        BlurArgbImage(work.data(), kBenchSide, kBenchSide, kBenchSide, width, width, passes);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.size()));
}
// The first list arrives as range(0), the radius, and the second as range(1), the passes: six runs
// in all.
BENCHMARK(BM_FilterBoxBlur)->ArgsProduct({{4, 16, 64}, {1, 3}})->Unit(benchmark::kMillisecond);

// The mask form under shadows, glows and bevels: the benchmark image's alpha.
void BM_FilterBoxBlurMask(benchmark::State& state) {
    const std::vector<uint32_t> source = MakeBenchImage();
    std::vector<uint8_t> mask(source.size()), work(source.size());
    // The shift leaves the top byte of the pixel: 0x80FF0000 becomes 0x80.
    for (size_t i = 0; i < source.size(); i++) mask[i] = uint8_t(source[i] >> 24);
    const double width = 2.0 * double(state.range(0)) + 1.0;
    const int32_t passes = int32_t(state.range(1));
    for (auto _ : state) {
        std::memcpy(work.data(), mask.data(), mask.size());
        BlurAlphaImage(work.data(), kBenchSide, kBenchSide, width, width, passes);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(BM_FilterBoxBlurMask)->ArgsProduct({{4, 16, 64}, {1, 3}})->Unit(benchmark::kMillisecond);

// The whole filter objects, surface to surface.
struct Surfaces {
    // The single copy treats the surface's rows as lying end to end, so it depends on each row
    // taking exactly kBenchSide * 4 bytes.
    Surfaces()
        : source(nullptr, kBenchSide, kBenchSide, DibSurface::kArgb32, nullptr, 0),
          destination(nullptr, kBenchSide, kBenchSide, DibSurface::kArgb32, nullptr, 0) {
        const std::vector<uint32_t> pixels = MakeBenchImage();
        std::memcpy(source.bits, pixels.data(), pixels.size() * 4);
    }
    Rect All() const { return Rect::Of(0, kBenchSide, 0, kBenchSide); }
    DibSurface source, destination;
};

void BM_FilterColorMatrix(benchmark::State& state) {
    Surfaces s;
    ColorMatrixFilter f;
    const float grey[20] = {0.3f, 0.59f, 0.11f, 0, 10, 0.3f, 0.59f, 0.11f, 0, 10,
                            0.3f, 0.59f, 0.11f, 0, 10, 0,     0,     0,     1, 0};
    std::memcpy(f.matrix, grey, sizeof grey);
    // Called once the matrix is filled and before the loop, so its cost stays out of the timing.
    f.PrepareMatrix();
    for (auto _ : state) {
        f.Apply(&s.source, s.All(), &s.destination, Point{0, 0}, s.All(), FilterScale{});
        benchmark::DoNotOptimize(s.destination.bits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_FilterColorMatrix)->Unit(benchmark::kMillisecond);

void BM_FilterConvolution3x3(benchmark::State& state) {
    Surfaces s;
    ConvolutionFilter f;
    f.SetMatrixSize(3, 3);
    // The weights add up to 1 (5 - 4), so the kernel itself does not brighten or darken a flat
    // area.
    const float sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    for (int i = 0; i < 9; i++) f.coefficients[size_t(i)] = sharpen[i];
    for (auto _ : state) {
        f.Apply(&s.source, s.All(), &s.destination, Point{0, 0}, s.All(), FilterScale{});
        benchmark::DoNotOptimize(s.destination.bits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_FilterConvolution3x3)->Unit(benchmark::kMillisecond);

// A 5 x 5 kernel of whole numbers: the integer sums without the 3 x 3 form.
void BM_FilterConvolution5x5(benchmark::State& state) {
    Surfaces s;
    ConvolutionFilter f;
    f.SetMatrixSize(5, 5);
    // The comparisons count as 0 or 1: the middle row and middle column get 2, their crossing 3,
    // the rest 1. So i = 0 gives 1, i = 2 gives 2 and i = 12 gives 3.
    for (int i = 0; i < 25; i++) f.coefficients[size_t(i)] = float(1 + (i % 5 == 2) + (i / 5 == 2));
    f.divisor = 45;
    for (auto _ : state) {
        f.Apply(&s.source, s.All(), &s.destination, Point{0, 0}, s.All(), FilterScale{});
        benchmark::DoNotOptimize(s.destination.bits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_FilterConvolution5x5)->Unit(benchmark::kMillisecond);

// A map of the image's own size moving pixels by up to 8 in each direction, in halves.
void BM_FilterDisplacementMap(benchmark::State& state) {
    Surfaces s;
    DisplacementMapFilter f;
    BitmapData* map = new BitmapData(nullptr, kBenchSide, kBenchSide, false, 0xFF808080u);
    // Red follows x and green follows y, each starting again every 256 pixels. At x = 300, y = 5
    // red is 300 & 0xFF = 44, or 0x2C, and the pixel is 0xFF2C0500.
    for (int32_t y = 0; y < kBenchSide; y++) {
        for (int32_t x = 0; x < kBenchSide; x++)
            map->SetPixel32(x, y, 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8);
    }
    f.SetMap(map);
    // Gives up this function's own reference. The filter still needs the map in the loop, so it
    // has to be handed over first, and map must not be used here afterwards.
    map->Release(nullptr);
    // These must match the channels written above: red holds the column ramp and green the row
    // ramp, so the shift across varies with x and the shift down with y.
    f.componentX = DisplacementMapFilter::kRed;
    f.componentY = DisplacementMapFilter::kGreen;
    f.scaleX = f.scaleY = 16.5f;
    f.mode = DisplacementMapFilter::kClamp;
    for (auto _ : state) {
        f.Apply(&s.source, s.All(), &s.destination, Point{0, 0}, s.All(), FilterScale{});
        benchmark::DoNotOptimize(s.destination.bits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_FilterDisplacementMap)->Unit(benchmark::kMillisecond);

void BM_FilterDropShadow(benchmark::State& state) {
    Surfaces s;
    ShadowFilter f(FilterKind::kDropShadow);
    f.params.blurX = f.params.blurY = 9;
    f.params.distance = 6;
    f.params.angle = 0.785398;
    f.params.quality = 2;
    // The mask is at most 2,880 pixels a side: a 1024 image fits.
    for (auto _ : state) {
        // The source rectangle stops at 1000 while the destination one covers the full side, which
        // leaves a strip of 24 pixels for the part of the shadow that falls outside the source.
        f.Apply(&s.source, Rect::Of(0, 1000, 0, 1000), &s.destination, Point{0, 0}, s.All(), FilterScale{});
        benchmark::DoNotOptimize(s.destination.bits);
    }
    // Counts the 1000 x 1000 source pixels passed to Apply, not the whole surface, so the rate
    // must change along with that rectangle.
    state.SetItemsProcessed(state.iterations() * int64_t(1000) * 1000);
}
BENCHMARK(BM_FilterDropShadow)->Unit(benchmark::kMillisecond);

}  // namespace

// The OpenCV benchmarks have no main of their own; linked into the same program, they register
// themselves and run from here.
BENCHMARK_MAIN();
