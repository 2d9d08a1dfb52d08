// Rendering every frame of a generated movie: 200 shapes, 20 moving sprites and one clip
// layer over 300 frames, at the stage size and at 1920 x 1080 with the view scaled to fit.
// Counters: frames per second and the share of the time spent in the rasteriser.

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
#include "support/MovieWriter.h"
#include "support/ShapeWriter.h"

namespace {

constexpr int kFrames = 300;

uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

Matrix At(double x, double y, double degrees = 0) {
    double r = degrees * 3.14159265358979323846 / 180;
    int32_t a = int32_t(std::lround(std::cos(r) * 65536)), b = int32_t(std::lround(std::sin(r) * 65536));
    return Matrix::Fixed(a, b, -b, a, int32_t(x), int32_t(y));
}

std::vector<uint8_t> MakeMovie() {
    MovieWriter w;
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.BackgroundColor(0xF0, 0xF0, 0xF0);
    uint32_t seed = 7;
    // Ten shape characters, each placed 20 times: 200 shapes.
    for (uint16_t id = 1; id <= 10; id++) {
        ShapeWriter s(32);
        uint32_t c = 0xFF000000u | Next(&seed);
        int fill = id % 3 == 0 ? s.AddFill(FillStyle::Gradient(0x12, FillStyle::GradientBox(-600, -600, 600, 600),
                                                               {{0, 0xFFFFFFFF}, {255, c}}))
                               : s.AddFill(FillStyle::Solid(id % 2 ? c : (c & 0x00FFFFFF) | 0xA0000000u));
        LineStyle l;
        l.width = 40;
        int line = s.AddLine(l);
        s.Fill1(fill).Line(id % 4 == 0 ? line : 0);
        if (id % 2) s.Ellipse(0, 0, 300 + id * 40, 200 + id * 30);
        else s.Rect(-400, -300, 400, 300);
        w.Tag(32, s.ShapeTagBody(id, Rect::FromPoints(-800, -800, 800, 800)));
    }
    // The sprite: two shapes turning.
    MovieWriter inner;
    for (int f = 0; f < 12; f++) {
        PlaceSpec a;
        a.flags = (f == 0 ? 0x02 : 0x01) | 0x04;
        a.id = 3;
        a.depth = 1;
        a.matrix = At(0, 0, f * 30);
        inner.Place(a);
        a.id = 4;
        a.depth = 2;
        a.matrix = At(300, 0, -f * 30);
        inner.Place(a);
        inner.ShowFrame();
    }
    inner.End();
    w.DefineSprite(20, inner, 12);
    ShapeWriter mask(32);
    mask.Fill1(mask.AddFill(FillStyle::Solid(0xFF000000))).Ellipse(5500, 4000, 4000, 3000);
    w.Tag(32, mask.ShapeTagBody(21, Rect::FromPoints(1500, 1000, 9500, 7000)));

    PlaceSpec clip;
    clip.flags = 0x02 | 0x04 | 0x40;
    clip.id = 21;
    clip.depth = 1;
    clip.clipDepth = 100;
    w.Place(clip);
    for (int i = 0; i < 200; i++) {
        w.PlaceObject(uint16_t(1 + i % 10), uint16_t(2 + i), At(Next(&seed) % 11000, Next(&seed) % 8000, i * 7));
    }
    for (int f = 0; f < kFrames; f++) {
        for (int s = 0; s < 20; s++) {
            double t = double(f) / kFrames + s * 0.05;
            Matrix m = At(5500 + std::cos(t * 6.283) * (1000 + s * 180), 4000 + std::sin(t * 6.283) * (800 + s * 120));
            if (f == 0) w.PlaceObject(20, uint16_t(300 + s), m);
            else w.MoveObject(uint16_t(300 + s), m);
        }
        w.ShowFrame();
    }
    w.End();
    return w.FinishPlain();
}

void RenderEveryFrame(benchmark::State& state, int32_t width, int32_t height) {
    std::vector<uint8_t> bytes = MakeMovie();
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
        for (int f = 0; f < kFrames; f++) {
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

void BM_StageFrames550x400(benchmark::State& state) { RenderEveryFrame(state, 550, 400); }
void BM_StageFrames1920x1080(benchmark::State& state) { RenderEveryFrame(state, 1920, 1080); }

BENCHMARK(BM_StageFrames550x400)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StageFrames1920x1080)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
