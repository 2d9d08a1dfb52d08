// OpenCV's box filter, transform and filter2D on the benchmark image: the anchors of the
// filter timings.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchImage.h"

namespace {

cv::Mat BenchMat() {
    // Generated on the first call and kept; each caller still gets a matrix with its own memory. A
    // matrix allocated this way has no gaps between rows, so one copy fills it.
    static const std::vector<uint32_t> pixels = MakeBenchImage();
    cv::Mat m(kBenchSide, kBenchSide, CV_8UC4);
    std::memcpy(m.data, pixels.data(), pixels.size() * 4);
    return m;
}

void BM_OpenCvBoxBlur(benchmark::State& state) {
    // Zero turns OpenCV's threading off, so its functions run sequentially on the calling thread.
    cv::setNumThreads(0);
    const cv::Mat source = BenchMat();
    cv::Mat a = source.clone(), b;
    const int size = 2 * int(state.range(0)) + 1;
    const int passes = int(state.range(1));
    for (auto _ : state) {
        // Restores the input inside the timed part, as the memcpy does in our blur benchmark.
        source.copyTo(a);
        for (int i = 0; i < passes; i++) {
            cv::blur(a, b, cv::Size(size, size), cv::Point(-1, -1), cv::BORDER_REPLICATE);
            // Puts the result back in a, as input for the next pass, so the final image is in a
            // whatever the number of passes.
            cv::swap(a, b);
        }
        benchmark::DoNotOptimize(a.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_OpenCvBoxBlur)->ArgsProduct({{4, 16, 64}, {1, 3}})->Unit(benchmark::kMillisecond);

void BM_OpenCvTransform(benchmark::State& state) {
    cv::setNumThreads(0);
    const cv::Mat source = BenchMat();
    cv::Mat out;
    // The weights run blue, green, red, the order of the bytes in memory, and the fifth column is
    // added. Blue 10, green 20, red 30 give 1.1 + 11.8 + 9 + 10 = 31.9, stored as 32.
    const float grey[20] = {0.11f, 0.59f, 0.3f, 0, 10, 0.11f, 0.59f, 0.3f, 0, 10,
                            0.11f, 0.59f, 0.3f, 0, 10, 0,     0,     0,    1, 0};
    const cv::Mat matrix(4, 5, CV_32F, const_cast<float*>(grey));
    for (auto _ : state) {
        cv::transform(source, out, matrix);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_OpenCvTransform)->Unit(benchmark::kMillisecond);

void BM_OpenCvFilter2D3x3(benchmark::State& state) {
    cv::setNumThreads(0);
    const cv::Mat source = BenchMat();
    cv::Mat out;
    const float sharpen[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
    // The matrix header points at the array without copying it, so the array must outlive it; the
    // cast is needed because the constructor takes a non-const pointer.
    const cv::Mat kernel(3, 3, CV_32F, const_cast<float*>(sharpen));
    for (auto _ : state) {
        cv::filter2D(source, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kBenchSide) * kBenchSide);
}
BENCHMARK(BM_OpenCvFilter2D3x3)->Unit(benchmark::kMillisecond);

}  // namespace
