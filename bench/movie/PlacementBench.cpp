// Placing 65,535 shapes at distinct depths in one frame, in ascending, descending and
// random depth order, and then removing them all in random order: each placement and
// removal finds its place in the child list without walking it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"

namespace {

constexpr int kDepths = 65535;

std::vector<uint16_t> Depths(int order, uint32_t seed) {
    std::vector<uint16_t> depths(kDepths);
    std::iota(depths.begin(), depths.end(), uint16_t(1));
    if (order == 1) std::reverse(depths.begin(), depths.end());
    if (order == 2) std::shuffle(depths.begin(), depths.end(), std::mt19937(seed));
    return depths;
}

// Frame 1 places every depth in the order given; frame 2 removes them all.
std::vector<uint8_t> PlacementMovie(int order) {
    MovieWriter w(6);
    w.RectangleShape(1, Rect::Of(0, 200, 0, 200), 1, 2, 3);
    for (uint16_t d : Depths(order, 1)) w.PlaceObject(1, d, Matrix());
    w.ShowFrame();
    for (uint16_t d : Depths(2, 2)) w.RemoveObject2(d);
    w.ShowFrame().End();
    return w.Finish();
}

void BM_PlaceAndRemoveEveryDepth(benchmark::State& state) {
    const std::vector<uint8_t> file = PlacementMovie(int(state.range(0)));
    for (auto _ : state) {
        Movie movie;
        SceneRoot scene;
        movie.AttachToScene(&scene);
        movie.ReceiveData(file.data(), int32_t(file.size()));
        movie.GotoFrame(0, false);
        scene.StepFrames();
        if (movie.GetOwnObject()->firstChild) state.SkipWithError("objects left");
        movie.ReleaseContent();
        movie.AttachToScene(nullptr);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDepths * 2);
}
// 0 ascending, 1 descending, 2 random.
BENCHMARK(BM_PlaceAndRemoveEveryDepth)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
