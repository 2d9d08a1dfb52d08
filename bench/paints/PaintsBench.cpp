// Paints over a 1920 x 1080 target: linear and radial gradients, a rotated smoothed
// bitmap, and 10,000 stroked curves of mixed widths with round joins and caps, each
// against cairo drawing the same.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Curve.h"
#include "platform/DibSurface.h"
#include "render/BitmapFill.h"
#include "render/EdgeBuilder.h"
#include "render/GradientFill.h"
#include "render/PixelBuffer.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "render/Stroker.h"

#ifdef QVX_BENCH_CAIRO
#include <cairo.h>
#endif

namespace {

// Times full-target paints and a large set of strokes through the rasterizer, and with
// QVX_BENCH_CAIRO defined runs the same scenes through cairo. Stops, ImagePixels and StrokePaths
// feed both sides, so a change there alters both figures of a pair, while positions, sizes and
// angles are written out separately on each side and must be changed together. The fills set up a
// paint once and time only FillTarget; the stroke runs also time the building of the outlines.
constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr double kPi = 3.14159265358979323846;

// Four stops: blue, white, green, black (bytes red, green, blue, alpha).
GradientRecord Stops() {
    GradientRecord g;
    const uint8_t ratios[4] = {0, 100, 190, 255};
    // Red is the low byte: 0xFFE02020 is red 0x20, green 0x20, blue 0xE0. AddStops unpacks the
    // colours in the same order for cairo.
    const uint32_t colours[4] = {0xFFE02020, 0xFFFFFFFF, 0xFF20C040, 0xFF000000};
    for (int i = 0; i < 4; i++) g.ratios[i] = ratios[i], g.colours[i] = colours[i];
    g.count = 4;
    return g;
}

// The gradient square onto a box centred at (cx, cy), w x h pixels, turned by angle:
// maps (pixel << 8) to the square.
Matrix GradientMatrix(double cx, double cy, double w, double h, double angle) {
    // The angle is negated because the matrix goes from the target back to the gradient.
    double co = std::cos(-angle * kPi / 180), si = std::sin(-angle * kPi / 180);
    // The square runs from -0x400000 to 0x400000, so the box's width and height each cover 2 *
    // 0x400000 units.
    double sx = 2 * 0x400000 / w, sy = 2 * 0x400000 / h;
    // Dividing by 256 cancels the 8 fraction bits of the pixel coordinates. For a 1600-wide box at
    // angle 0, sx is 5242.88 and a is 20.48.
    double a = sx * co / 256, c = -sx * si / 256, b = sy * si / 256, d = sy * co / 256;
    // The offset brings the box's centre to the square's origin. With the 1600 box at cx 960, tx
    // is about -5,033,165; pixel 1760, the right edge, gives 1760 * 256 * 20.48 + tx = 0x400000.
    double tx = -(sx * (co * cx - si * cy)), ty = -(sy * (si * cx + co * cy));
    auto fx = [](double v) { return int32_t(std::lround(v * 65536)); };
    return Matrix::Fixed(fx(a), fx(b), fx(c), fx(d), int32_t(std::lround(tx)), int32_t(std::lround(ty)));
}

// The image placed turned by angle and scaled by k about the origin: maps (pixel << 16)
// to image 16.16.
Matrix ImageMatrix(double k, double angle) {
    // This is the inverse of the placement: turn back by the angle, then divide by k. For k 1.3
    // and 30 degrees, co / k is 0.666, stored as 43658, so one pixel to the right moves about two
    // thirds of an image pixel in x.
    double co = std::cos(angle * kPi / 180), si = std::sin(angle * kPi / 180);
    auto fx = [](double v) { return int32_t(std::lround(v * 65536)); };
    return Matrix::Fixed(fx(co / k), fx(-si / k), fx(si / k), fx(co / k), 0, 0);
}

// Pixel (3, 5) is 0xFF030506. Full alpha makes straight and premultiplied colour the same, so both
// sides can take these words unchanged.
std::vector<uint32_t> ImagePixels() {
    std::vector<uint32_t> px(256 * 256);
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++) {
            uint32_t r = uint32_t(x), g = uint32_t(y), b = uint32_t((x ^ y) & 0xFF);
            px[size_t(y * 256 + x)] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    }
    return px;
}

// Owns the target and all that draws on it. Member order matters: the rasterizer is built with the
// host's address and uses the surface, so both are declared before it and outlive it. The edges
// are given back in the destructor body, while the pool still exists.
class Frame {
public:
    explicit Frame(int32_t scale) : surface(nullptr, kWidth, kHeight, DibSurface::kArgb32, nullptr, 0) {
        rasterizer.SetTarget(&surface, nullptr, scale);
        rasterizer.SetQualityFlags(1);
    }
    ~Frame() { FreeEdgeList(&pool, edges); }
    // The whole target as one rectangle of the paint.
    void FillTarget(RasterPaint* paint) {
        // The edges of the previous fill stay allocated until here, since the rasterizer was
        // handed the list itself; they go back to the pool before a new list is built.
        FreeEdgeList(&pool, edges);
        edges = nullptr;
        rasterizer.Reset();
        EdgeBuilder b(&host, &pool, &edges);
        b.leftPaint = paint;
        b.fillRule = EdgeRecord::kRuleOnePaint;
        int32_t s = rasterizer.Scale();
        // Two vertical sides are enough, as horizontal ones would cross no row. Coordinates are in
        // pixels times the scale: at 4 the sides stand at x 0 and 7680 and run between y 0 and
        // 4320, one downwards and one upwards.
        b.AddCurve(Curve::FromLine(Point{0, 0}, Point{0, kHeight * s}));
        b.AddCurve(Curve::FromLine(Point{kWidth * s, kHeight * s}, Point{kWidth * s, 0}));
        rasterizer.AddShape(edges, paint, nullptr, nullptr);
        rasterizer.PaintRows();
    }
    RasterHost host;
    DibSurface surface;
    Rasterizer rasterizer{&host};
    EdgePool pool;
    EdgeRecord* edges = nullptr;
};

void BM_LinearGradient(benchmark::State& state) {
    Frame f(4);
    RasterPaint paint(&f.rasterizer);
    paint.SetKind(RasterPaint::kGradient);
    // kindData is read as the type that belongs to the kind, so SetKind has to come before this
    // cast.
    GradientFill* g = static_cast<GradientFill*>(paint.kindData);
    g->gradient = Stops();
    // A 1400-pixel box turned by 30 degrees: the cairo run draws the same axis as 700 pixels
    // either side of the centre.
    g->matrix = GradientMatrix(960, 540, 1400, 1400, 30);
    for (auto _ : state) f.FillTarget(&paint);
}
BENCHMARK(BM_LinearGradient)->Unit(benchmark::kMillisecond);

void BM_RadialGradient(benchmark::State& state) {
    Frame f(4);
    RasterPaint paint(&f.rasterizer);
    paint.SetKind(RasterPaint::kGradient);
    GradientFill* g = static_cast<GradientFill*>(paint.kindData);
    g->type = GradientFill::kRadial;
    g->gradient = Stops();
    g->matrix = GradientMatrix(960, 540, 1600, 1600, 0);
    for (auto _ : state) f.FillTarget(&paint);
}
BENCHMARK(BM_RadialGradient)->Unit(benchmark::kMillisecond);

void BM_RotatedSmoothBitmap(benchmark::State& state) {
    Frame f(4);
    std::vector<uint32_t> pixels = ImagePixels();
    PixelBuffer image;
    image.Init(PixelBuffer::kArgb32, 256, 256, nullptr, 0, false);
    // One copy for the whole image relies on rows without padding, 256 * 4 = 1024 bytes each.
    std::memcpy(image.bits, pixels.data(), pixels.size() * 4);
    RasterPaint paint(&f.rasterizer);
    paint.SetKind(RasterPaint::kBitmap);
    BitmapFill* b = static_cast<BitmapFill*>(paint.kindData);
    // The fill gets a pointer to the local image, which is declared before the paint and so
    // outlives it.
    b->image = &image;
    b->matrix = ImageMatrix(1.3, 30);
    for (auto _ : state) f.FillTarget(&paint);
    paint.Release();
}
BENCHMARK(BM_RotatedSmoothBitmap)->Unit(benchmark::kMillisecond);

// Two quadratic curves in pixels that share the point (x1, y1), with the stroke's width and
// colour.
struct StrokePath {
    double x0, y0, cx1, cy1, x1, y1, cx2, cy2, x2, y2;
    double width;
    uint32_t argb;
};

// Made once from a fixed seed, so each run and both libraries stroke the same paths.
const std::vector<StrokePath>& StrokePaths() {
    static const std::vector<StrokePath> paths = [] {
        std::vector<StrokePath> v;
        uint32_t seed = 7;
        auto next = [&]() {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits give a value from 0 up to but not including 1. The first call yields
            // about 0.239, which puts the first x0 near 458.
            return (seed >> 8) / double(1 << 24);
        };
        for (int i = 0; i < 10000; i++) {
            StrokePath p;
            // The comma operator fixes the order of the calls to next, so the sequence doesn't
            // depend on the compiler.
            p.x0 = next() * kWidth, p.y0 = next() * kHeight;
            auto around = [&](double c, double spread) { return c + (next() - 0.5) * spread; };
            p.cx1 = around(p.x0, 120), p.cy1 = around(p.y0, 120);
            p.x1 = around(p.x0, 160), p.y1 = around(p.y0, 160);
            p.cx2 = around(p.x1, 120), p.cy2 = around(p.y1, 120);
            p.x2 = around(p.x1, 160), p.y2 = around(p.y1, 160);
            // The product of two random values favours thin lines: widths run from 1 to just under
            // 12, averaging about 3.75.
            p.width = 1 + next() * next() * 11;
            p.argb = 0xFF000000 | uint32_t(next() * 0xFFFFFF);
            v.push_back(p);
        }
        return v;
    }();
    return paths;
}

void BM_StrokeCurves(benchmark::State& state) {
    Frame f(4);
    const std::vector<StrokePath>& paths = StrokePaths();
    // Rows are painted only after all shapes are added, so each path needs a paint of its own that
    // lives until then. Holding them by pointer keeps their addresses fixed while the vector
    // grows.
    std::vector<std::unique_ptr<RasterPaint>> paints;
    for (const StrokePath& p : paths) {
        paints.push_back(std::make_unique<RasterPaint>(&f.rasterizer));
        paints.back()->SetSolidColor(p.argb);
    }
    std::vector<EdgeRecord*> lists(paths.size(), nullptr);
    int32_t s = f.rasterizer.Scale();
    auto pt = [s](double x, double y) { return Point{int32_t(std::lround(x * s)), int32_t(std::lround(y * s))}; };
    for (auto _ : state) {
        // The lists of the last iteration were needed until its PaintRows ended, so they are freed
        // at the start of the next one.
        for (EdgeRecord*& l : lists) {
            FreeEdgeList(&f.pool, l);
            l = nullptr;
        }
        f.rasterizer.Reset();
        f.rasterizer.PaintBackground(0xFFFFFF);
        for (size_t i = 0; i < paths.size(); i++) {
            const StrokePath& p = paths[i];
            Stroker stroker(&f.host, &f.pool, &lists[i], s, 0, 0x300);
            stroker.BeginLine(int32_t(std::lround(p.width * s)), paints[i].get());
            stroker.AddSegment(Curve(pt(p.x0, p.y0), pt(p.cx1, p.cy1), pt(p.x1, p.y1)));
            // The joint goes through the same rounding in both segments, so the second begins
            // exactly where the first ends.
            stroker.AddSegment(Curve(pt(p.x1, p.y1), pt(p.cx2, p.cy2), pt(p.x2, p.y2)));
            stroker.EndPath();
            f.rasterizer.AddShape(lists[i], paints[i].get(), nullptr, nullptr);
        }
        f.rasterizer.PaintRows();
    }
    // The lists of the final iteration are still held here; Frame's destructor frees only its own
    // edges.
    for (EdgeRecord* l : lists) FreeEdgeList(&f.pool, l);
}
BENCHMARK(BM_StrokeCurves)->Unit(benchmark::kMillisecond);

#ifdef QVX_BENCH_CAIRO
class CairoFrame {
public:
    CairoFrame() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr = cairo_create(surface);
    }
    ~CairoFrame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void FillTarget(cairo_pattern_t* pattern) {
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight);
        cairo_fill(cr);
        // Flushing inside the timed call makes any drawing that cairo has put off count in the
        // figure.
        cairo_surface_flush(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

void AddStops(cairo_pattern_t* p) {
    GradientRecord g = Stops();
    for (int i = 0; i < g.count; i++) {
        uint32_t c = g.colours[i];
        cairo_pattern_add_color_stop_rgba(p, g.ratios[i] / 255.0, (c & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0,
                                          (c >> 16 & 0xFF) / 255.0, (c >> 24) / 255.0);
    }
}

// The gradient anchor is weak on this target: the system's 32-bit pixel library computes
// gradients in x87 arithmetic with slow float-to-integer conversions (about 100 times
// our time; its 64-bit build takes 4-5 times). The output says so beside the figure.
constexpr const char* kGradientAnchorNote = "i386 pixman: gradients in x87 arithmetic; 64-bit pixman takes only 4-5x our time";

void BM_CairoLinearGradient(benchmark::State& state) {
    CairoFrame f;
    double co = std::cos(30 * kPi / 180), si = std::sin(30 * kPi / 180);
    cairo_pattern_t* p = cairo_pattern_create_linear(960 - 700 * co, 540 - 700 * si, 960 + 700 * co, 540 + 700 * si);
    AddStops(p);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    for (auto _ : state) f.FillTarget(p);
    cairo_pattern_destroy(p);
    state.SetLabel(kGradientAnchorNote);
}
BENCHMARK(BM_CairoLinearGradient)->Unit(benchmark::kMillisecond);

void BM_CairoRadialGradient(benchmark::State& state) {
    CairoFrame f;
    // Radius 800 is half the 1600 box of the other radial run. The target's corners lie about
    // 1,101 pixels from the centre, so padding with the last stop fills what is beyond the circle.
    cairo_pattern_t* p = cairo_pattern_create_radial(960, 540, 0, 960, 540, 800);
    AddStops(p);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    for (auto _ : state) f.FillTarget(p);
    cairo_pattern_destroy(p);
    state.SetLabel(kGradientAnchorNote);
}
BENCHMARK(BM_CairoRadialGradient)->Unit(benchmark::kMillisecond);

void BM_CairoRotatedSmoothBitmap(benchmark::State& state) {
    CairoFrame f;
    std::vector<uint32_t> pixels = ImagePixels();
    // Cairo uses the caller's memory without copying it, so the vector must outlive this surface.
    cairo_surface_t* image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, 256, 256, 256 * 4);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    cairo_matrix_t m;
    // Scale and rotation can go in either order here because the scale is the same on both axes.
    cairo_matrix_init_scale(&m, 1.3, 1.3);
    cairo_matrix_rotate(&m, 30 * kPi / 180);
    cairo_matrix_invert(&m);  // pattern space from user space
    cairo_pattern_set_matrix(p, &m);
    for (auto _ : state) f.FillTarget(p);
    cairo_pattern_destroy(p);
    cairo_surface_destroy(image);
}
BENCHMARK(BM_CairoRotatedSmoothBitmap)->Unit(benchmark::kMillisecond);

void BM_CairoStrokeCurves(benchmark::State& state) {
    CairoFrame f;
    const std::vector<StrokePath>& paths = StrokePaths();
    cairo_set_line_cap(f.cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(f.cr, CAIRO_LINE_JOIN_ROUND);
    // Cairo has only cubic curves. A quadratic becomes the same curve as a cubic when each control
    // point lies two thirds of the way from an end to the quadratic's control: for 0, 30, 60 they
    // are 20 and 40.
    auto quad = [&](double ax, double ay, double cx, double cy, double bx, double by) {
        cairo_curve_to(f.cr, ax + (cx - ax) * 2 / 3, ay + (cy - ay) * 2 / 3, bx + (cx - bx) * 2 / 3, by + (cy - by) * 2 / 3,
                       bx, by);
    };
    for (auto _ : state) {
        cairo_set_source_rgb(f.cr, 1, 1, 1);
        cairo_paint(f.cr);
        for (const StrokePath& p : paths) {
            cairo_new_path(f.cr);
            cairo_move_to(f.cr, p.x0, p.y0);
            quad(p.x0, p.y0, p.cx1, p.cy1, p.x1, p.y1);
            quad(p.x1, p.y1, p.cx2, p.cy2, p.x2, p.y2);
            cairo_set_line_width(f.cr, p.width);
            // In a path's colour red is bits 16 to 23, the reverse of the gradient stops, where it
            // is the low byte.
            cairo_set_source_rgb(f.cr, (p.argb >> 16 & 0xFF) / 255.0, (p.argb >> 8 & 0xFF) / 255.0, (p.argb & 0xFF) / 255.0);
            cairo_stroke(f.cr);
        }
        cairo_surface_flush(f.surface);
    }
}
BENCHMARK(BM_CairoStrokeCurves)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Written out instead of using BENCHMARK_MAIN so that the note on the gradient figures can be
// added to the report's context before the benchmarks run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
#ifdef QVX_BENCH_CAIRO
    benchmark::AddCustomContext("gradient anchor", kGradientAnchorNote);
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
