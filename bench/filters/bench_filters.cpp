// Blur (box width 2r + 1 for r = 4, 16, 64; one and three passes each way), the colour
// matrix and the 3 x 3 convolution on a 1024 x 1024 image, ours and OpenCV's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchImage.h"
#include "platform/DibSurface.h"
#include "render/FilterBlur.h"
#include "render/FilterKinds.h"

namespace {

void BM_FilterBoxBlur(benchmark::State& state) {
    const std::vector<uint32_t> source = MakeBenchImage();
    std::vector<uint32_t> work(source.size());
    const double width = 2.0 * double(state.range(0)) + 1.0;
    const int32_t passes = int32_t(state.range(1));
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), source.size() * 4);
        BlurArgbImage(work.data(), kBenchSide, kBenchSide, kBenchSide, width, width, passes);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.size()));
}
BENCHMARK(BM_FilterBoxBlur)->ArgsProduct({{4, 16, 64}, {1, 3}})->Unit(benchmark::kMillisecond);

// The whole filter objects, surface to surface.
struct Surfaces {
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
    const float sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    for (int i = 0; i < 9; i++) f.coefficients[size_t(i)] = sharpen[i];
    for (auto _ : state) {
        f.Apply(&s.source, s.All(), &s.destination, Point{0, 0}, s.All(), FilterScale{});
        benchmark::DoNotOptimize(s.destination.bits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_FilterConvolution3x3)->Unit(benchmark::kMillisecond);

void BM_FilterDropShadow(benchmark::State& state) {
    Surfaces s;
    ShadowFilter f(FilterKind::kDropShadow);
    f.params.blurX = f.params.blurY = 9;
    f.params.distance = 6;
    f.params.angle = 0.785398;
    f.params.quality = 2;
    // The mask is at most 2,880 pixels a side: a 1024 image fits.
    for (auto _ : state) {
        f.Apply(&s.source, Rect::Of(0, 1000, 0, 1000), &s.destination, Point{0, 0}, s.All(), FilterScale{});
        benchmark::DoNotOptimize(s.destination.bits);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(1000) * 1000);
}
BENCHMARK(BM_FilterDropShadow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
