// Rendering every frame of a generated movie: 200 shapes, 20 moving sprites and one clip
// layer over 300 frames, at the stage size and at 1920 x 1080 with the view scaled to fit.
// Counters: frames per second and the share of the time spent in the rasteriser. The
// stage update of the player (only the changed rectangles redrawn) runs over the same
// frames, with the share of the stage's pixels it redrew. The feature rows play movies of
// one drawing feature each (morphs, colour transforms, blend modes, clip layers) at 1920 x 1080.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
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

// The generated movie played frame by frame into a surface of the size at raster scale
// 4, the view fitting the stage; `draw` paints each frame and answers nothing.
class StagePlayback {
public:
    StagePlayback(int32_t width, int32_t height, std::vector<uint8_t> movie = BenchShapesMovie())
        : bytes(std::move(movie)), surface(nullptr, width, height, DibSurface::kArgb32, nullptr, 0),
          rasterizer(DefaultRasterHost()) {
        rasterizer.SetTarget(&surface, nullptr, 4);
        double fit = std::min(width / 550.0, height / 400.0);
        int32_t k = int32_t(std::lround(fit * 4 / 20 * 65536));
        view = Matrix::Fixed(k, 0, 0, k, int32_t(std::lround((width - 550 * fit) / 2 * 4)),
                             int32_t(std::lround((height - 400 * fit) / 2 * 4)));
    }

    // Every frame of the movie for each iteration; answers frames per second.
    template <typename Draw>
    double Run(benchmark::State& state, Draw draw) {
        double totalSeconds = 0;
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
                draw(scene, drawn);
                frames++;
            }
            totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(surface.bits[0]);
            movie.ReleaseContent();
            movie.AttachToScene(nullptr);
        }
        this->frames = frames;
        return totalSeconds > 0 ? double(frames) / totalSeconds : 0;
    }

    std::vector<uint8_t> bytes;
    DibSurface surface;
    Rasterizer rasterizer;
    Matrix view;
    int64_t frames = 0;
};

void RenderEveryFrame(benchmark::State& state, int32_t width, int32_t height,
                      std::vector<uint8_t> movie = BenchShapesMovie()) {
    StagePlayback p(width, height, std::move(movie));
    double rasterSeconds = 0;
    const double fps = p.Run(state, [&](SceneRoot& scene, std::vector<DisplayRecord>&) {
        p.rasterizer.Reset();
        p.rasterizer.PaintBackground(0xF0F0F0);
        DisplayFrame frame(DefaultRasterHost(), &p.rasterizer);
        frame.AddTree(&scene.root, p.view);
        auto paint = std::chrono::steady_clock::now();
        p.rasterizer.PaintRows();
        rasterSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - paint).count();
        p.rasterizer.Reset();
    });
    state.counters["fps"] = fps;
    // Of the whole time of the frames, stepping included.
    state.counters["raster_share"] = fps > 0 ? rasterSeconds / (double(p.frames) / fps) : 0;
}

void UpdateEveryFrame(benchmark::State& state, int32_t width, int32_t height,
                      std::vector<uint8_t> movie = BenchShapesMovie()) {
    StagePlayback p(width, height, std::move(movie));
    double redrawn = 0;
    const double fps = p.Run(state, [&](SceneRoot& scene, std::vector<DisplayRecord>& drawn) {
        DirtyRegion region;
        RenderChangedRects(&scene.root, 0xF0F0F0, p.view, &p.rasterizer, DefaultRasterHost(), &drawn, &region);
        redrawn += double(region.Area()) / (double(width) * height);
    });
    state.counters["fps"] = fps;
    state.counters["redrawn_share"] = p.frames > 0 ? redrawn / double(p.frames) : 0;
}

void BM_StageFrames550x400(benchmark::State& state) { RenderEveryFrame(state, 550, 400); }
void BM_StageUpdate550x400(benchmark::State& state) { UpdateEveryFrame(state, 550, 400); }
void BM_StageUpdate1920x1080(benchmark::State& state) { UpdateEveryFrame(state, 1920, 1080); }
void BM_StageFrames1920x1080(benchmark::State& state) { RenderEveryFrame(state, 1920, 1080); }

// One drawing feature at a time, every frame drawn whole and by the stage update:
// arg 0 morphs, 1 colour transforms, 2 blend modes, 3 clip layers.
void BM_StageFeatureFrames1920x1080(benchmark::State& state) {
    RenderEveryFrame(state, 1920, 1080, BenchFeatureMovie(BenchFeature(state.range(0))));
}
void BM_StageFeatureUpdate1920x1080(benchmark::State& state) {
    UpdateEveryFrame(state, 1920, 1080, BenchFeatureMovie(BenchFeature(state.range(0))));
}
BENCHMARK(BM_StageFeatureFrames1920x1080)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StageFeatureUpdate1920x1080)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_StageFrames550x400)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StageFrames1920x1080)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StageUpdate550x400)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StageUpdate1920x1080)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
