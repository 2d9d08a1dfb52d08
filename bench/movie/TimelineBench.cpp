// Frame stepping over a busy display list: 200 sprites of 10 frames, each moved every
// frame of a 60-frame main timeline; and the backward jump that rebuilds it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"

namespace {

// Builds one movie in memory and times two ways of moving through it. Each run loads the shared
// bytes into its own Movie, attached to its own SceneRoot, and goes to frame 0 before the timing
// starts. The timed loops clear the scene's frameQueue on each pass, so entries don't pile up
// across iterations.
constexpr int kSprites = 200;
constexpr int kFrames = 60;

const std::vector<uint8_t>& BusyMovie() {
    static const std::vector<uint8_t> file = [] {
        MovieWriter inner(9);
        inner.RectangleShape(1, Rect::Of(0, 200, 0, 200), 1, 2, 3);
        inner.PlaceObject(1, 1, Matrix());
        for (int i = 0; i < 10; i++) {
            // The first frame keeps the plain placement; the other nine shift the shape by 20 more
            // each, up to 180.
            if (i) inner.MoveObject(1, Matrix::Fixed(0x10000, 0, 0, 0x10000, i * 20, 0));
            inner.ShowFrame();
        }
        inner.End();
        MovieWriter w(9);
        w.RectangleShape(1, Rect::Of(0, 200, 0, 200), 1, 2, 3);
        w.DefineSprite(2, inner);
        for (int d = 1; d <= kSprites; d++) w.PlaceObject(2, uint16_t(d), Matrix());
        for (int f = 0; f < kFrames; f++) {
            if (f)
                for (int d = 1; d <= kSprites; d++)
                    w.MoveObject(uint16_t(d), Matrix::Fixed(0x10000, 0, 0, 0x10000, f * 10, d * 10));
            w.ShowFrame();
        }
        w.End();
        return w.Finish();
    }();
    return file;
}

void BM_StepBusyTimeline(benchmark::State& state) {
    const std::vector<uint8_t>& file = BusyMovie();
    Movie movie;
    SceneRoot scene;
    movie.AttachToScene(&scene);
    movie.ReceiveData(file.data(), int32_t(file.size()));
    movie.GotoFrame(0, false);
    for (auto _ : state) {
        scene.StepFrames();
        scene.frameQueue.Clear();
    }
    // One step counts as 201 items: the 200 sprites and the main timeline.
    state.SetItemsProcessed(int64_t(state.iterations()) * (kSprites + 1));
    movie.ReleaseContent();
    // The scene is declared after the movie and so destroyed first; detaching keeps the movie from
    // staying attached to it.
    movie.AttachToScene(nullptr);
}
BENCHMARK(BM_StepBusyTimeline);

void BM_BackwardJumpRebuild(benchmark::State& state) {
    const std::vector<uint8_t>& file = BusyMovie();
    Movie movie;
    SceneRoot scene;
    movie.AttachToScene(&scene);
    movie.ReceiveData(file.data(), int32_t(file.size()));
    movie.GotoFrame(0, false);
    for (auto _ : state) {
        // The run forward is needed to have something to jump back from, so the time covers both
        // moves.
        movie.GotoAndStop(kFrames - 1);
        movie.GotoAndStop(1);
        scene.frameQueue.Clear();
    }
    movie.ReleaseContent();
    movie.AttachToScene(nullptr);
}
BENCHMARK(BM_BackwardJumpRebuild);

}  // namespace
