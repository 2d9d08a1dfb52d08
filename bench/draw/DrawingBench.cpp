// A script that draws 1,000 curved shapes with linear gradient fills into the root clip
// every frame (clearing it first), played in the headless player at 550 x 400 and high
// quality. Counters: frames per second and the share of a frame's time spent in the
// script (with the appends to the drawing list), in building the drawing list's edges
// and paints, and in the rasteriser. The anchor draws the same shapes through cairo's
// path API with linear gradient patterns into an image surface.
//
//   bench_draw [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#if QVX_BENCH_CAIRO
#include <cairo.h>
#endif

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/DisplayRender.h"
#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/ShapeParser.h"
#include "movie/Timeline.h"
#include "platform/DibSurface.h"
#include "player/HeadlessMoviePlayer.h"
#include "render/RasterHost.h"
#include "render/EdgeRecord.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"

namespace {

constexpr int32_t kWidth = 550, kHeight = 400;
constexpr int kShapes = 1000;
constexpr int kRasterScale = 4;  // high quality

// Shape i of frame f: a blob of three quadratic curves in a 40-pixel box at (x, y).
int ShapeX(int i, int f) { return (i * 37 + f * 3) % 510; }
int ShapeY(int i) { return (i * 53) % 360; }

// drawAll() clears the root and draws the shapes of frame `frame`; every frame counts
// `frame` up and calls it.
const char kDrawScript[] = R"(
PushValues "colours" 0x20C0F0 0xF04080 0x2040A0 3
MakeArray
SetVariable
PushValues "alphas" 60 100 100 3
MakeArray
SetVariable
PushValues "ratios" 255 128 0 3
MakeArray
SetVariable
DefineFunctionWithRegisters drawAll (r1=unused) {
    PushValues "_root"
    GetVariable
    StoreRegister r2
    Pop
    PushValues 0 r2 "clear"
    CallMethod
    Pop
    PushValues 0
    StoreRegister r1
    Pop
next:
    PushValues r1 1000
    Less
    LogicalNot
    IfTrue done
    PushValues r1 37
    Multiply
    PushValues "frame"
    GetVariable
    PushValues 3
    Multiply
    Add
    PushValues 510
    Modulo
    StoreRegister r3
    Pop
    PushValues r1 53
    Multiply
    PushValues 360
    Modulo
    StoreRegister r4
    Pop
    PushValues "matrixType" "box" "x" r3 "y" r4 "w" 40 "h" 40 "r" 0.5 6
    MakeObject
    PushValues "ratios"
    GetVariable
    PushValues "alphas"
    GetVariable
    PushValues "colours"
    GetVariable
    PushValues "linear" 5 r2 "beginGradientFill"
    CallMethod
    Pop
    PushValues r4 20
    Add
    PushValues r3 2 r2 "moveTo"
    CallMethod
    Pop
    PushValues r4 20
    Add
    PushValues r3 40
    Add
    PushValues r4 10
    Subtract
    PushValues r3 20
    Add
    PushValues 4 r2 "curveTo"
    CallMethod
    Pop
    PushValues r4 40
    Add
    PushValues r3 20
    Add
    PushValues r4 50
    Add
    PushValues r3 40
    Add
    PushValues 4 r2 "curveTo"
    CallMethod
    Pop
    PushValues r4 20
    Add
    PushValues r3 r4 45
    Add
    PushValues r3 4 r2 "curveTo"
    CallMethod
    Pop
    PushValues 0 r2 "endFill"
    CallMethod
    Pop
    PushValues r1
    Increment
    StoreRegister r1
    Pop
    Jump next
done:
}
PushValues "frame" 0
SetVariable
)";

const char kFrameScript[] = R"(
PushValues "frame" "frame"
GetVariable
Increment
SetVariable
PushValues 0 "drawAll"
CallFunction
Pop
)";

std::string WriteBenchMovie() {
    MovieWriter w(8);
    w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20).SetFrameRate(60).BackgroundColor(0xFF, 0xFF, 0xFF);
    w.DoAction(ActionAssembler::AssembleOrDie(std::string(kDrawScript) + kFrameScript)).ShowFrame();
    w.DoAction(ActionAssembler::AssembleOrDie(kFrameScript)).ShowFrame().End();
    char folder[] = "/tmp/bench-draw-XXXXXX";
    if (!mkdtemp(folder)) return std::string();
    std::string path = std::string(folder) + "/draw.qvx";
    return w.WriteFile(path) ? path : std::string();
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void ScriptedDrawing(benchmark::State& state) {
    const std::string path = WriteBenchMovie();
    HeadlessMoviePlayer player(kWidth, kHeight);
    if (path.empty()) {
        state.SkipWithError("the movie could not be written");
        return;
    }
    player.Open(path.c_str(), true);
    player.RunActions(0);
    Timeline* movie = player.levels.MainMovie();
    PlacedObject* root = movie ? movie->GetOwnObject() : nullptr;
    if (!root) {
        state.SkipWithError("the movie did not open");
        return;
    }
    DibSurface surface(nullptr, kWidth, kHeight, DibSurface::kArgb32, nullptr, 0);
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, kRasterScale);
    const int32_t k = int32_t(std::lround(kRasterScale / 20.0 * 65536));
    const Matrix view = Matrix::Fixed(k, 0, 0, k, 0, 0);
    double script = 0, list = 0, render = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        player.timing.Tick(false);
        script += Seconds(start);
        if (!root->drawing || root->drawing->count < kShapes * 5) {
            state.SkipWithError("the script drew less than it should");
            return;
        }
        // The drawing list's part: its edges and paints built once on their own.
        start = std::chrono::steady_clock::now();
        {
            EdgePool pool;
            ShapeTarget target;
            target.pool = &pool;
            root->drawing->BuildEdges(view, ColorTransform(), DefaultRasterHost(), &rasterizer, &target, false, false);
            FreeEdgeList(&pool, target.edges);
            FreeRasterPaintList(target.paints);
        }
        list += Seconds(start);
        start = std::chrono::steady_clock::now();
        RenderDisplayFrame(root, 0xFFFFFF, view, &rasterizer, DefaultRasterHost());
        render += Seconds(start);
        benchmark::DoNotOptimize(surface.bits[0]);
        frames++;
    }
    const double total = script + render;
    state.counters["fps"] = total > 0 ? double(frames) / total : 0;
    state.counters["script_share"] = total > 0 ? script / total : 0;
    state.counters["list_share"] = total > 0 ? list / total : 0;
    state.counters["raster_share"] = total > 0 ? (render - list) / total : 0;
}
BENCHMARK(ScriptedDrawing)->Unit(benchmark::kMillisecond);

#if QVX_BENCH_CAIRO
// The same shapes and gradients through cairo's path API.
void CairoDrawing(benchmark::State& state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    int frame = 0;
    const double pixels = 40.0 / 1638.4 * 1638.4;  // the box is 40 pixels wide
    for (auto _ : state) {
        frame++;
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int i = 0; i < kShapes; i++) {
            const double x = ShapeX(i, frame), y = ShapeY(i);
            // The box gradient: the square's x axis turned by 0.5 radians about its centre.
            const double cx = x + 20, cy = y + 20, dx = std::cos(0.5) * pixels / 2, dy = std::sin(0.5) * pixels / 2;
            cairo_pattern_t* p = cairo_pattern_create_linear(cx - dx, cy - dy, cx + dx, cy + dy);
            cairo_pattern_add_color_stop_rgba(p, 0, 0x20 / 255.0, 0x40 / 255.0, 0xA0 / 255.0, 1);
            cairo_pattern_add_color_stop_rgba(p, 128 / 255.0, 0xF0 / 255.0, 0x40 / 255.0, 0x80 / 255.0, 1);
            cairo_pattern_add_color_stop_rgba(p, 1, 0x20 / 255.0, 0xC0 / 255.0, 0xF0 / 255.0, 0.6);
            auto quad = [cr](double ax, double ay, double qx, double qy, double bx, double by) {
                cairo_curve_to(cr, ax + (qx - ax) * 2 / 3, ay + (qy - ay) * 2 / 3, bx + (qx - bx) * 2 / 3,
                               by + (qy - by) * 2 / 3, bx, by);
            };
            cairo_new_path(cr);
            cairo_move_to(cr, x, y + 20);
            quad(x, y + 20, x + 20, y - 10, x + 40, y + 20);
            quad(x + 40, y + 20, x + 40, y + 50, x + 20, y + 40);
            quad(x + 20, y + 40, x, y + 45, x, y + 20);
            cairo_close_path(cr);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(CairoDrawing)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
