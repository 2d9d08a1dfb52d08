// A 1920 x 1080 stage with 50 clips cached as bitmaps, each with a drop shadow and a
// blur, all moving by whole pixels every frame, drawn through the stage update at raster
// scale 4. With caching the clips' bitmaps are kept and only composited; without it
// every clip is drawn and filtered again in every frame (its cache forced to redraw).
// Counters: frames per second, and the content pixels redrawn per frame.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/DisplayRender.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "platform/DibSurface.h"
#include "render/BitmapCache.h"
#include "render/FilterKinds.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "render/StageUpdate.h"
#include "support/ShapeWriter.h"

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kClips = 50;
constexpr int32_t kFrames = 60;
constexpr int32_t kScale = 4;
constexpr uint16_t kClip = 20;

// Translation by x, y in twips (20 to a pixel) at scale 1, which is 0x10000 in 16.16 fixed point.
Matrix At(int32_t x, int32_t y) { return Matrix::Fixed(0x10000, 0, 0, 0x10000, x, y); }

// A clip of a gradient disc and two squares, 120 pixels across.
std::vector<uint8_t> CachedClipsMovie() {
    MovieWriter w;
    w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20).SetFrameRate(60);
    w.BackgroundColor(0xF0, 0xF0, 0xF0);
    ShapeWriter disc(kTagCodeShape3);
    disc.Fill1(disc.AddFill(FillStyle::Gradient(0x12, FillStyle::GradientBox(-1200, -1200, 1200, 1200),
                                                {{0, 0xFFFFFFFF}, {255, 0xFF2060C0}})))
        .Ellipse(0, 0, 1200, 1200);
    w.Tag(kTagCodeShape3, disc.ShapeTagBody(1, Rect::FromPoints(-1200, -1200, 1200, 1200)));
    ShapeWriter square(kTagCodeShape3);
    square.Fill1(square.AddFill(FillStyle::Solid(0xC0E08020))).Rect(-400, -400, 400, 400);
    w.Tag(kTagCodeShape3, square.ShapeTagBody(2, Rect::FromPoints(-400, -400, 400, 400)));
    MovieWriter inner;
    // The squares sit 30 pixels off the centre on both axes and reach 50 from it, inside the
    // disc's 60, so the clip's bounds stay 120 pixels across. Separate depths let all three shapes
    // coexist.
    inner.PlaceObject(1, 1, At(0, 0));
    inner.PlaceObject(2, 2, At(-600, -600));
    inner.PlaceObject(2, 3, At(600, 600));
    inner.ShowFrame().End();
    w.DefineSprite(kClip, inner, 1);
    FilterList filters;
    ShadowFilter* shadow = new ShadowFilter(FilterKind::kDropShadow);
    shadow->params.distance = 6;
    shadow->params.blurX = shadow->params.blurY = 8;
    shadow->params.quality = 2;
    // List order is the order of application: the blur also softens the shadow.
    filters.Append(shadow);
    BlurFilter* blur = new BlurFilter;
    blur->blurX = blur->blurY = 2;
    blur->quality = 1;
    filters.Append(blur);
    const std::vector<uint8_t> bytes = MovieWriter::FilterListBytes(filters);
    auto place = [&](int32_t i, int32_t frame) {
        PlaceRecord p;
        p.third = true;
        // Frame 0 puts the clip at its depth; later frames use other flags for the same depth, so
        // the clip and its cache live on and only move.
        p.flags = frame == 0 ? (0x02 | 0x04 | 0x100 | 0x400) : (0x01 | 0x04);
        p.depth = uint16_t(i + 1);
        p.id = kClip;
        // Ten clips a row, moving right by 3 pixels a frame and down by 2, with y starting again
        // every 20 frames. Clip 12 in frame 21: x = 100 + 360 + 63 = 523, y = 120 + 200 + 2 = 322.
        // Whole pixels keep a cached bitmap usable without resampling.
        const int32_t x = 100 + (i % 10) * 180 + frame * 3, y = 120 + (i / 10) * 200 + (frame % 20) * 2;
        p.matrix = At(x * 20, y * 20);
        p.filters = bytes;
        p.cacheAsBitmap = 1;
        w.Place(p);
    };
    for (int32_t f = 0; f < kFrames; f++) {
        for (int32_t i = 0; i < kClips; i++) place(i, f);
        w.ShowFrame();
    }
    w.End();
    return w.FinishPlain();
}

void PlayCachedClips(benchmark::State& state, bool caching) {
    const std::vector<uint8_t> bytes = CachedClipsMovie();
    DibSurface surface(nullptr, kWidth, kHeight, DibSurface::kArgb32, nullptr, 0);
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, kScale);
    // 4 raster units per 20 twips is 0.2, or 13107 after rounding in 16.16.
    const int32_t k = int32_t(std::lround(65536.0 * kScale / 20));
    const Matrix view = Matrix::Fixed(k, 0, 0, k, 0, 0);
    // Covers playing and drawing alone; the time the benchmark library reports also includes
    // loading the movie and taking it down.
    double seconds = 0;
    int64_t frames = 0, redrawn = 0;
    for (auto _ : state) {
        Movie movie;
        movie.ReceiveData(bytes.data(), int32_t(bytes.size()));
        SceneRoot scene;
        movie.AttachToScene(&scene);
        // Kept across the frames of one playthrough, so each draw is handed the same list as the
        // draw before it.
        std::vector<DisplayRecord> drawn;
        const auto start = std::chrono::steady_clock::now();
        for (int32_t f = 0; f < kFrames; f++) {
            if (f == 0) movie.GotoFrame(0, false);
            else scene.StepFrames();
            scene.frameQueue.Clear();
            PlacedObject* top = movie.GetOwnObject();
            for (PlacedObject* c = top ? top->firstChild : nullptr; c; c = c->nextSibling) {
                if (c->bitmapCache) {
                    // Set before each draw, so no frame can reuse the bitmap of the one before.
                    if (!caching) c->bitmapCache->flags |= BitmapCache::kForceRedraw;
                    // redrawnPixels is a running count, so the value before the draw is taken off
                    // and the value after it added: 1,000 then 1,500 leaves 500. A cache made
                    // during the draw has nothing taken off and counts in full.
                    redrawn -= c->bitmapCache->redrawnPixels;
                }
            }
            DirtyRegion region;
            RenderChangedRects(&scene.root, 0xF0F0F0, view, &rasterizer, DefaultRasterHost(), &drawn, &region);
            for (PlacedObject* c = top ? top->firstChild : nullptr; c; c = c->nextSibling) {
                if (c->bitmapCache) redrawn += c->bitmapCache->redrawnPixels;
            }
            frames++;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(surface.bits[0]);
        // Locals are destroyed in reverse order, scene before movie, so the movie must let go of
        // the scene while it still exists.
        movie.ReleaseContent();
        movie.AttachToScene(nullptr);
    }
    state.counters["fps"] = seconds > 0 ? double(frames) / seconds : 0;
    state.counters["redrawn_px_per_frame"] = frames > 0 ? double(redrawn) / double(frames) : 0;
}

void BM_FiftyCachedClipsMoving1920x1080(benchmark::State& state) { PlayCachedClips(state, true); }
void BM_FiftyClipsRedrawnEachFrame1920x1080(benchmark::State& state) { PlayCachedClips(state, false); }
// One iteration is a full playthrough, so the counters already average 60 frames.
BENCHMARK(BM_FiftyCachedClipsMoving1920x1080)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FiftyClipsRedrawnEachFrame1920x1080)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
