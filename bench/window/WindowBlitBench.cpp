// The copy of finished frames to the window: a whole frame drawn into the window's
// backing image, the area invalidated and GTK's drawing run until the window has it, at
// the stage size and at 1920 x 1080. The anchor is a plain memcpy of the same frame, the
// least any copy costs. Needs a display (run under xvfb-run); without one it skips.
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" bench_window

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/DibSurface.h"
#include "platform/gtk/GtkPlatformWindow.h"

namespace {

// A frame whose pixels change every time, so that nothing is copied from a cache.
void Paint(DibSurface& s, uint32_t frame) {
    for (int32_t y = 0; y < s.height; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(s.bits + size_t(y) * size_t(s.rowBytes));
        for (int32_t x = 0; x < s.width; x++) row[x] = 0xFF000000u | ((uint32_t(x) + frame) & 0xFF) << 16 | uint32_t(y & 0xFF);
    }
}

void Drain() {
    while (gtk_events_pending()) gtk_main_iteration_do(false);
}

void BlitToWindow(benchmark::State& state) {
    if (!GtkPlatformWindow::InitDisplay()) {
        state.SkipWithError("no display");
        return;
    }
    const int32_t width = int32_t(state.range(0)), height = int32_t(state.range(1));
    GtkPlatformWindow window;
    if (!window.Create("Blit", width, height)) {
        state.SkipWithError("no window");
        return;
    }
    window.Show();
    Drain();
    DibSurface frame(nullptr, width, height, DibSurface::kRgb32, nullptr, 0);
    uint32_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Paint(frame, n++);
        state.ResumeTiming();
        window.DrawSurface(frame, 0, 0, width, height);
        window.Invalidate(0, 0, width, height);
        Drain();
        gdk_display_sync(gdk_display_get_default());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    window.Destroy();
    Drain();
}
// Real time: the display server's share of the work is outside this process.
BENCHMARK(BlitToWindow)->Args({550, 400})->Args({1920, 1080})->UseRealTime()->Unit(benchmark::kMillisecond);

void CopyAnchor(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CopyAnchor)->Args({550, 400})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
