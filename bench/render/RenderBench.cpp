// Anti-aliased rendering of a fixed scene of filled shapes made of quadratic curves, in
// each quality level, against cairo filling the same paths; the shape count varies too,
// so that the cost of many overlapping shapes shows.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Curve.h"
#include "platform/DibSurface.h"
#include "render/EdgeBuilder.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/RenderTables.h"

#ifdef QVX_BENCH_CAIRO
#include <cairo.h>
#endif

namespace {

// Fills blobs made of quadratic arcs and times how long whole frames take. MakeScene builds the
// shapes from a fixed seed, the scene functions keep them in statics, and OurRenderer turns them
// into edge lists and paints them at a quality scale. CairoFrame fills the same outlines, so both
// sides draw equal geometry and colours. Scenes, renderers and surfaces are made before each timed
// loop, which then repeats only the frame. The renderer keeps a reference to its scene, so the
// scene must outlive it.
struct Quad {
    double ax, ay, cx, cy, bx, by;
};

// The outline must be a closed, non-empty chain: each arc starts where the one before it ends, and
// CairoFrame reads the first arc without checking. The colour has alpha in its top byte and is not
// premultiplied.
struct Shape {
    std::vector<Quad> outline;
    uint32_t argb;
};

// Closed blobs of 6 to 12 quadratic arcs around a centre, radius jittered per point;
// half the colours translucent.
std::vector<Shape> MakeScene(double width, double height, int count = 2000) {
    std::vector<Shape> shapes;
    // The seed restarts on every call, so the 200-shape scene is exactly the first 200 shapes of
    // the 20,000-shape one, and the stage scene is the full scene scaled down. Adding or
    // reordering next() calls changes every later shape and makes timings incomparable with
    // earlier ones.
    uint32_t seed = 20261221;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        // Uses the top 24 bits, since the low bits of such a generator repeat soon; the result is
        // at least 0 and below 1.
        return (seed >> 8) / double(1 << 24);
    };
    const double kPi = 3.14159265358979323846;
    for (int i = 0; i < count; i++) {
        Shape s;
        double cx = next() * width, cy = next() * height;
        // The product of two draws favours small shapes. At width 1920 the base radius runs from 4
        // to just under 154 pixels; at width 550 the same draws give about 1.1 to 44.
        double r = (4 + next() * next() * 150) * width / 1920;
        int n = 6 + int(next() * 7);
        std::vector<double> radius(static_cast<size_t>(n));
        for (double& v : radius) v = r * (0.7 + 0.6 * next());
        for (int k = 0; k < n; k++) {
            double a0 = 2 * kPi * k / n, a1 = 2 * kPi * (k + 1) / n, am = (a0 + a1) / 2;
            // The modulo gives the last arc the first point's radius, which closes the blob.
            double r0 = radius[size_t(k)], r1 = radius[size_t((k + 1) % n)];
            // Puts the control point near where the tangents at both ends meet, so that the arc
            // bulges like a circle. With equal radii of 100 and n = 6 it lies at 100 / cos(30
            // degrees), about 115.5.
            double rc = (r0 + r1) / 2 / std::cos(kPi / n);
            s.outline.push_back(Quad{cx + r0 * std::cos(a0), cy + r0 * std::sin(a0), cx + rc * std::cos(am),
                                     cy + rc * std::sin(am), cx + r1 * std::cos(a1), cy + r1 * std::sin(a1)});
        }
        // Translucent alphas run from 40 to 239. The colour draw below stays under 0xFFFFFF and so
        // cannot spill into the alpha byte.
        uint32_t alpha = next() < 0.5 ? 255 : 40 + uint32_t(next() * 200);
        s.argb = alpha << 24 | uint32_t(next() * 0xFFFFFF);
        shapes.push_back(std::move(s));
    }
    return shapes;
}

class OurRenderer {
public:
    OurRenderer(int32_t width, int32_t height, int32_t scale, const std::vector<Shape>& scene)
        : surface(nullptr, width, height, DibSurface::kArgb32, nullptr, 0), shapes(scene) {
        rasterizer.SetTarget(&surface, nullptr, scale);
        for (const Shape& s : shapes) {
            // One paint per shape, at the same index as the shape, made once here so that frames
            // don't pay for it.
            paints.push_back(std::make_unique<RasterPaint>(&rasterizer));
            paints.back()->SetSolidColor(s.argb);
        }
    }
    // The edges go back while the pool still exists, because the destructor body runs before any
    // member is destroyed.
    ~OurRenderer() { FreeEdges(); }
    DibSurface& Surface() { return surface; }

    // One frame: edges built from the curves, background, every shape, the scanline loop.
    void Frame() {
        // The last frame's edges are held until here, as the lists handed to AddShape have to last
        // through PaintRows. Returning them first lets the pool serve this frame's edges from
        // them.
        FreeEdges();
        rasterizer.Reset();
        rasterizer.PaintBackground(0xFFFFFF);
        int32_t s = rasterizer.Scale();
        for (size_t i = 0; i < shapes.size(); i++) {
            EdgeRecord* list = nullptr;
            EdgeBuilder builder(&host, &pool, &list);
            builder.leftPaint = paints[i].get();
            builder.fillRule = EdgeRecord::kRuleOnePaint;
            for (const Quad& q : shapes[i].outline) {
                // Scales pixels to the rasterizer's finer grid before rounding: x = 10.3 becomes
                // 41 at scale 4 but 10 at scale 1. Neighbouring arcs compute their shared point
                // with the same expression, so it rounds alike and leaves no gap.
                auto p = [s](double x, double y) { return Point{int32_t(std::lround(x * s)), int32_t(std::lround(y * s))}; };
                builder.AddCurve(Curve(p(q.ax, q.ay), p(q.cx, q.cy), p(q.bx, q.by)));
            }
            // Read only after the last curve, because the builder was given the address of this
            // pointer.
            lists.push_back(list);
            rasterizer.AddShape(list, paints[i].get(), nullptr, nullptr);
        }
        rasterizer.PaintRows();
    }

private:
    void FreeEdges() {
        for (EdgeRecord* l : lists) FreeEdgeList(&pool, l);
        // Emptying the vector keeps a second call, such as the destructor's, from freeing a list
        // twice.
        lists.clear();
    }
    RasterHost host;
    DibSurface surface;
    Rasterizer rasterizer{&host};
    EdgePool pool;
    const std::vector<Shape>& shapes;
    std::vector<std::unique_ptr<RasterPaint>> paints;
    std::vector<EdgeRecord*> lists;
};

const std::vector<Shape>& FullScene() {
    static const std::vector<Shape> scene = MakeScene(1920, 1080);
    return scene;
}

// 1920x1080 scenes of 200, 2,000 and 20,000 shapes.
const std::vector<Shape>& CountedScene(int64_t count) {
    // Both scenes are built on the first call, whichever count is asked for, and before any timed
    // loop starts.
    static const std::vector<Shape> small = MakeScene(1920, 1080, 200);
    static const std::vector<Shape> large = MakeScene(1920, 1080, 20000);
    if (count == 200) return small;
    if (count == 20000) return large;
    // Takes 2,000 and every other count. A new count in the benchmark arguments needs its own
    // scene here, since shapes_per_s multiplies by the argument and not by the scene's size.
    return FullScene();
}

const std::vector<Shape>& StageScene() {
    static const std::vector<Shape> scene = MakeScene(550, 400);
    return scene;
}

void BM_Render1080(benchmark::State& state) {
    OurRenderer r(1920, 1080, int32_t(state.range(0)), FullScene());
    for (auto _ : state) r.Frame();
    // A rate counter is divided by the measured time: 100 frames in 2 seconds report 50.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render1080)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_RenderStage(benchmark::State& state) {
    OurRenderer r(550, 400, int32_t(state.range(0)), StageScene());
    for (auto _ : state) r.Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderStage)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Shapes per second should stay flat as shapes overlap more: args are quality scale, shapes.
void BM_RenderShapes(benchmark::State& state) {
    OurRenderer r(1920, 1080, int32_t(state.range(0)), CountedScene(state.range(1)));
    for (auto _ : state) r.Frame();
    state.counters["shapes_per_s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(1)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderShapes)
    ->ArgsProduct({{1, 4}, {200, 2000, 20000}})
    ->Unit(benchmark::kMillisecond);

// The same frames with the processor forms switched off, to show what they gain.
void BM_Render1080Plain(benchmark::State& state) {
    ForcePlainForms(true);
    OurRenderer r(1920, 1080, int32_t(state.range(0)), FullScene());
    for (auto _ : state) r.Frame();
    // The switch outlives this function, so it is turned off again for the benchmarks that run
    // afterwards in the same process.
    ForcePlainForms(false);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Render1080Plain)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

#ifdef QVX_BENCH_CAIRO
void CairoFrame(cairo_t* cr, const std::vector<Shape>& shapes) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (const Shape& s : shapes) {
        cairo_new_path(cr);
        const Quad& first = s.outline.front();
        cairo_move_to(cr, first.ax, first.ay);
        // Each cubic control point lies two thirds of the way from an end to the quadratic's
        // control point: ends 0 and 90 with control 30 give 20 and 50.
        for (const Quad& q : s.outline) {
            // The same quadratic as a cubic.
            cairo_curve_to(cr, q.ax + (q.cx - q.ax) * 2 / 3, q.ay + (q.cy - q.ay) * 2 / 3, q.bx + (q.cx - q.bx) * 2 / 3,
                           q.by + (q.cy - q.by) * 2 / 3, q.bx, q.by);
        }
        cairo_close_path(cr);
        // Cairo takes unpremultiplied components from 0 to 1, so 0x80FF0000 becomes red 1 with
        // alpha of about 0.5.
        cairo_set_source_rgba(cr, (s.argb >> 16 & 0xFF) / 255.0, (s.argb >> 8 & 0xFF) / 255.0, (s.argb & 0xFF) / 255.0,
                              (s.argb >> 24) / 255.0);
        cairo_fill(cr);
    }
    // Completes any drawing cairo has pending, so that its cost falls inside the timed frame.
    cairo_surface_flush(cairo_get_target(cr));
}

void RunCairo(benchmark::State& state, int width, int height, const std::vector<Shape>& shapes,
              cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, antialias);
    for (auto _ : state) CairoFrame(cr, shapes);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_Cairo1080(benchmark::State& state) { RunCairo(state, 1920, 1080, FullScene()); }
BENCHMARK(BM_Cairo1080)->Unit(benchmark::kMillisecond);

void BM_CairoStage(benchmark::State& state) { RunCairo(state, 550, 400, StageScene()); }
BENCHMARK(BM_CairoStage)->Unit(benchmark::kMillisecond);

// Matched quality: cairo's FAST anti-aliasing beside our scale 4, NONE beside our scale 1
// (args: 1 for NONE, 4 for FAST, shapes).
void BM_CairoShapes(benchmark::State& state) {
    cairo_antialias_t antialias = state.range(0) == 1 ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_FAST;
    RunCairo(state, 1920, 1080, CountedScene(state.range(1)), antialias);
    state.counters["shapes_per_s"] =
        benchmark::Counter(double(state.iterations()) * double(state.range(1)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoShapes)
    ->ArgsProduct({{1, 4}, {200, 2000, 20000}})
    ->Unit(benchmark::kMillisecond);
#endif

#ifdef QVX_BENCH_CAIRO
// --write-frames FOLDER: one frame of each renderer as PNG, to compare by eye.
void WriteFrames(const char* folder) {
    for (int32_t scale : {1, 4}) {
        OurRenderer r(1920, 1080, scale, FullScene());
        r.Frame();
        DibSurface& s = r.Surface();
        // The view borrows the renderer's pixels without copying them, so it is destroyed before r
        // goes out of scope at the end of each pass.
        cairo_surface_t* view = cairo_image_surface_create_for_data(s.bits, CAIRO_FORMAT_ARGB32, s.width, s.height, s.rowBytes);
        cairo_surface_write_to_png(view, (std::string(folder) + "/ours-" + std::to_string(scale) + ".png").c_str());
        cairo_surface_destroy(view);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
    cairo_t* cr = cairo_create(surface);
    CairoFrame(cr, FullScene());
    cairo_surface_write_to_png(surface, (std::string(folder) + "/cairo.png").c_str());
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef QVX_BENCH_CAIRO
    // Checked before the benchmark library parses the arguments; this mode writes the pictures and
    // times nothing. Built without cairo, the option does not exist and the benchmarks run.
    if (argc == 3 && std::string(argv[1]) == "--write-frames") {
        WriteFrames(argv[2]);
        return 0;
    }
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
