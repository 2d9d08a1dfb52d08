// Rendering every frame of a generated movie: 200 shapes, 20 moving sprites and one clip
// layer over 300 frames, at the stage size and at 1920 x 1080 with the view scaled to fit.
// Counters: frames per second and the share of the time spent in the rasteriser. The
// stage update of the player (only the changed rectangles redrawn) runs over the same
// frames, with the share of the stage's pixels it redrew.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/DisplayRender.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "platform/DibSurface.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "render/StageUpdate.h"
#include "support/BenchMovies.h"

namespace {

void RenderEveryFrame(benchmark::State& state, int32_t width, int32_t height) {
    std::vector<uint8_t> bytes = BenchShapesMovie();
    DibSurface surface(nullptr, width, height, DibSurface::kArgb32, nullptr, 0);
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, 4);
    double fit = std::min(width / 550.0, height / 400.0);
    int32_t k = int32_t(std::lround(fit * 4 / 20 * 65536));
    Matrix view = Matrix::Fixed(k, 0, 0, k, int32_t(std::lround((width - 550 * fit) / 2 * 4)),
                                int32_t(std::lround((height - 400 * fit) / 2 * 4)));
    double rasterSeconds = 0, totalSeconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        Movie movie;
        movie.ReceiveData(bytes.data(), int32_t(bytes.size()));
        SceneRoot scene;
        movie.AttachToScene(&scene);
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kBenchShapesFrames; f++) {
            if (f == 0) movie.GotoFrame(0, false);
            else scene.StepFrames();
            scene.frameQueue.Clear();
            rasterizer.Reset();
            rasterizer.PaintBackground(0xF0F0F0);
            DisplayFrame frame(DefaultRasterHost(), &rasterizer);
            frame.AddTree(&scene.root, view);
            auto paint = std::chrono::steady_clock::now();
            rasterizer.PaintRows();
            rasterSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - paint).count();
            rasterizer.Reset();
            frames++;
        }
        totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(surface.bits[0]);
        movie.ReleaseContent();
        movie.AttachToScene(nullptr);
    }
    state.counters["fps"] = totalSeconds > 0 ? double(frames) / totalSeconds : 0;
    state.counters["raster_share"] = totalSeconds > 0 ? rasterSeconds / totalSeconds : 0;
}

void UpdateEveryFrame(benchmark::State& state, int32_t width, int32_t height) {
    std::vector<uint8_t> bytes = BenchShapesMovie();
    DibSurface surface(nullptr, width, height, DibSurface::kArgb32, nullptr, 0);
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, 4);
    double fit = std::min(width / 550.0, height / 400.0);
    int32_t k = int32_t(std::lround(fit * 4 / 20 * 65536));
    Matrix view = Matrix::Fixed(k, 0, 0, k, int32_t(std::lround((width - 550 * fit) / 2 * 4)),
                                int32_t(std::lround((height - 400 * fit) / 2 * 4)));
    double totalSeconds = 0, redrawn = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        Movie movie;
        movie.ReceiveData(bytes.data(), int32_t(bytes.size()));
        SceneRoot scene;
        movie.AttachToScene(&scene);
        std::vector<DisplayRecord> drawn;
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kBenchShapesFrames; f++) {
            if (f == 0) movie.GotoFrame(0, false);
            else scene.StepFrames();
            scene.frameQueue.Clear();
            DirtyRegion region;
            RenderChangedRects(&scene.root, 0xF0F0F0, view, &rasterizer, DefaultRasterHost(), &drawn, &region);
            redrawn += double(region.Area()) / (double(width) * height);
            frames++;
        }
        totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(surface.bits[0]);
        movie.ReleaseContent();
        movie.AttachToScene(nullptr);
    }
    state.counters["fps"] = totalSeconds > 0 ? double(frames) / totalSeconds : 0;
    state.counters["redrawn_share"] = frames > 0 ? redrawn / double(frames) : 0;
}

void BM_StageFrames550x400(benchmark::State& state) { RenderEveryFrame(state, 550, 400); }
void BM_StageUpdate550x400(benchmark::State& state) { UpdateEveryFrame(state, 550, 400); }
void BM_StageUpdate1920x1080(benchmark::State& state) { UpdateEveryFrame(state, 1920, 1080); }
void BM_StageFrames1920x1080(benchmark::State& state) { RenderEveryFrame(state, 1920, 1080); }

BENCHMARK(BM_StageFrames550x400)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StageFrames1920x1080)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StageUpdate550x400)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StageUpdate1920x1080)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
