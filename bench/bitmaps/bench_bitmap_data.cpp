// Script bitmaps at 1024 x 1024: the pixel operations scripts call most (fills, copies
// with alpha, colour transforms, thresholds, noise and Perlin noise of 8 octaves), a
// scaled bitmap and a vector clip drawn into a bitmap, and a script that sets 65,536
// pixels one call at a time. The anchor of the copy is cairo compositing the same
// premultiplied surface over another (cairo_set_source_surface + cairo_paint).
//
//   bench_bitmap_data [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#if QVX_BENCH_CAIRO
#include <cairo.h>
#endif

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "foundation/ColorTransform.h"
#include "movie/BitmapDrawing.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/HeadlessMoviePlayer.h"
#include "render/BitmapData.h"
#include "render/RasterHost.h"

namespace {

constexpr int32_t kSide = 1024;
// Must match the 256 written into SetupScript and kSetPixelsScript: those scripts do not read this
// constant, which only scales the pixel rate SetPixelsFromScript reports.
constexpr int32_t kScriptSide = 256;

// A bitmap released when the benchmark ends.
struct Bitmap {
    // Creates the bitmap that the destructor releases once. The implicit copy constructor would
    // share data and release it a second time, so instances stay local and functions are given the
    // raw pointer.
    Bitmap(int32_t side, bool transparent, uint32_t fill) : data(new BitmapData(nullptr, side, side, transparent, fill)) {}
    ~Bitmap() { data->Release(nullptr); }
    BitmapData* operator->() const { return data; }
    BitmapData* data;
};

// Half-transparent rings: every pixel's alpha differs from its neighbours'.
void PaintRings(BitmapData* b) {
    for (int32_t y = 0; y < b->Height(); y++)
        for (int32_t x = 0; x < b->Width(); x++) {
            // x * x + y * y reaches 2,093,058 at the far corner, well inside int32. At (300, 0) it
            // is 90,000, / 97 gives 927, and % 256 leaves alpha 159.
            const uint32_t alpha = uint32_t((x * x + y * y) / 97 % 256);
            b->Store(x, y, b->StoredForm(alpha << 24 | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40));
        }
}

void FillRect(benchmark::State& state) {
    Bitmap b(kSide, true, 0);
    uint32_t colour = 0x80FF4020;
    for (auto _ : state) {
        // The colour changes on every pass, so no two passes in a row ask for the same fill.
        // Counting up from 0x80FF4020 moves blue and green first; alpha stays 0x80 for the first
        // 49,120 passes.
        b->FillRect(b->Bounds(), colour++);
        benchmark::DoNotOptimize(b->StoredAt(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(FillRect)->Unit(benchmark::kMillisecond);

// copyPixels(source, rect, point, null, null, true): the source composed over the target.
void CopyPixelsWithAlpha(benchmark::State& state) {
    // The target is not reset between passes: each one composes over the result of the last. It
    // starts opaque, and source-over keeps an opaque target opaque, so the passes stay alike.
    Bitmap source(kSide, true, 0), target(kSide, true, 0xFF204060);
    PaintRings(source.data);
    for (auto _ : state) {
        target->CopyPixels(source.data, source->Bounds(), Point{0, 0}, nullptr, Point{0, 0}, true);
        benchmark::DoNotOptimize(target->StoredAt(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(CopyPixelsWithAlpha)->Unit(benchmark::kMillisecond);

#if QVX_BENCH_CAIRO
void CairoPaintWithAlpha(benchmark::State& state) {
    Bitmap rings(kSide, true, 0);
    PaintRings(rings.data);
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    // cairo needs a flush before its pixels are touched directly and cairo_surface_mark_dirty
    // afterwards, or it may work from stale contents.
    cairo_surface_flush(source);
    uint8_t* bits = cairo_image_surface_get_data(source);
    const int stride = cairo_image_surface_get_stride(source);
    // ARGB32 holds premultiplied native-endian words, so the stored pixels are copied over as they
    // are. Rows are addressed in bytes through the stride, which may exceed kSide * 4.
    for (int32_t y = 0; y < kSide; y++)
        for (int32_t x = 0; x < kSide; x++) reinterpret_cast<uint32_t*>(bits + y * stride)[x] = rings->StoredAt(x, y);
    cairo_surface_mark_dirty(source);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0x60 / 255.0);
    cairo_paint(cr);
    for (auto _ : state) {
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        cairo_surface_flush(target);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(target)[0]);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(CairoPaintWithAlpha)->Unit(benchmark::kMillisecond);
#endif

void ColourTransform(benchmark::State& state) {
    Bitmap b(kSide, true, 0);
    PaintRings(b.data);
    ColorTransform t;
    t.redMultiplier = 200;
    t.greenOffset = 30;
    t.alphaMultiplier = 255;
    t.UpdateFlags();
    for (auto _ : state) {
        // Works in place, so each pass transforms the output of the one before; the rings are
        // painted just once, outside the timing.
        b->ApplyColorTransform(b->Bounds(), t);
        benchmark::DoNotOptimize(b->StoredAt(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(ColourTransform)->Unit(benchmark::kMillisecond);

// threshold(source, rect, point, "<", 0x80000000, 0xFF00FF00, 0xFF000000, true).
void Threshold(benchmark::State& state) {
    Bitmap source(kSide, true, 0), target(kSide, true, 0);
    PaintRings(source.data);
    constexpr int kLess = 0;
    for (auto _ : state) {
        // The mask keeps alpha alone: a ring pixel with alpha 103 is below 0x80 and becomes opaque
        // green, one with 159 is copied from the source. Source and target are separate bitmaps,
        // so each pass tests the same input.
        benchmark::DoNotOptimize(source->Threshold(target.data, source->Bounds(), Point{0, 0}, 0x80000000u,
                                                   0xFF00FF00u, 0xFF000000u, kLess, true));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(Threshold)->Unit(benchmark::kMillisecond);

void Noise(benchmark::State& state) {
    Bitmap b(kSide, false, 0);
    int32_t seed = 1;
    for (auto _ : state) {
        // A new seed per pass gives fresh noise over the full 0 to 255 range in three colour
        // channels; the bitmap is made without transparency, so alpha is left out.
        b->Noise(seed++, 0, 255, BitmapData::kRed | BitmapData::kGreen | BitmapData::kBlue, false);
        benchmark::DoNotOptimize(b->StoredAt(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(Noise)->Unit(benchmark::kMillisecond);

void PerlinNoiseEightOctaves(benchmark::State& state) {
    Bitmap b(kSide, true, 0);
    constexpr int32_t kOctaves = 8;
    const std::vector<double> offsets(kOctaves + 1, 0.0);
    int32_t seed = 1;
    for (auto _ : state) {
        b->PerlinNoise(128, 128, kOctaves, seed++, false, true, BitmapData::kRed | BitmapData::kGreen |
                       BitmapData::kBlue | BitmapData::kAlpha, false, offsets, offsets);
        benchmark::DoNotOptimize(b->StoredAt(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(PerlinNoiseEightOctaves)->Unit(benchmark::kMillisecond);

// draw(source, new Matrix(2, 0, 0, 2, 0, 0), null, null, null, smoothing): a 512-pixel
// bitmap enlarged over the whole target, at high quality.
void DrawBitmapEnlarged(benchmark::State& state) {
    Bitmap source(kSide / 2, true, 0), target(kSide, true, 0xFF000000);
    PaintRings(source.data);
    BitmapDrawSettings settings;
    settings.scale = 4;
    settings.qualityFlags = 4;
    settings.smoothing = state.range(0) != 0;
    settings.matrix.ToFloat();
    // Twips to raster units: 4 units per pixel over 20 twips is 0.2, doubled by the script's
    // matrix to 0.4. The source's 512 pixels are 10,240 twips and land on 4,096 units, exactly
    // 1,024 pixels.
    settings.matrix.SetFromDoubles(2 * 4 / 20.0, 0, 0, 2 * 4 / 20.0, 0, 0);
    for (auto _ : state) {
        DrawBitmapIntoBitmap(target.data, source.data, settings, DefaultRasterHost());
        benchmark::DoNotOptimize(target->StoredAt(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(DrawBitmapEnlarged)->Arg(0)->Arg(1)->ArgName("smoothing")->Unit(benchmark::kMillisecond);

// The first frame's script: 200 filled circles of three curves drawn into the clip
// "art", and the 256 x 256 bitmap "bm".
std::string SetupScript() {
    // Emits one method call on the clip. CallMethod finds the name on top of the stack, then the
    // object, the argument count and the arguments, first one uppermost; Pop then drops the result
    // so the stack stays level.
    auto call = [](const std::string& arguments, int count, const char* method) {
        return "PushValues " + arguments + " " + std::to_string(count) + " \"art\"\nGetVariable\nPushValues \"" +
               method + "\"\nCallMethod\nPop\n";
    };
    // The first "art" is the variable name and waits under the call; createEmptyMovieClip("art",
    // 1) leaves its result above it for SetVariable.
    std::string s = "PushValues \"art\" 1 \"art\" 2 \"_root\"\nGetVariable\nPushValues \"createEmptyMovieClip\"\n"
                    "CallMethod\nSetVariable\n";
    for (int i = 0; i < 200; i++) {
        // Coordinates stop at 999, so a reach of 24 pixels ends at 1,023, inside the bitmap; a
        // circle with x below 24 runs over the left edge.
        const int x = i * 23 % 1000, y = i * 41 % 1000;
        auto p = [](int a, int b) { return std::to_string(b) + " " + std::to_string(a); };  // pushed last first
        s += call("100 " + std::to_string(0xC0FFEE + i * 0x30), 2, "beginFill");
        s += call(p(x, y), 2, "moveTo");
        // curveTo takes the control point, then the anchor, so the anchor is pushed first. For i =
        // 1, x = 23 and y = 41: "53 47 65 47" means curveTo(47, 65, 47, 53).
        s += call(p(x + 24, y + 12) + " " + p(x + 24, y + 24), 4, "curveTo");
        s += call(p(x - 24, y + 12) + " " + p(x, y + 24), 4, "curveTo");
        s += call(p(x, y) + " " + p(x - 24, y - 12), 4, "curveTo");
        s += call("", 0, "endFill");
    }
    return s + "PushValues \"bm\" 0 true 256 256 4 \"kibra\"\nGetVariable\nPushValues \"display\"\nGetMember\n"
               "PushValues \"BitmapData\"\nNewMethod\nSetVariable\n";
}

// Every later frame: bm.setPixel32(x, y, 0xFF000000 | x * y) for each pixel.
const char kSetPixelsScript[] = R"(
PushValues "bm"
GetVariable
StoreRegister r3
Pop
PushValues 0
StoreRegister r2
Pop
rows:
PushValues r2 256
Less
LogicalNot
IfTrue rowsDone
PushValues 0
StoreRegister r1
Pop
columns:
PushValues r1 256
Less
LogicalNot
IfTrue columnsDone
PushValues r1 r2
Multiply
PushValues -16777216
BitOr
PushValues r2 r1 3 r3 "setPixel32"
CallMethod
Pop
PushValues r1
Increment
StoreRegister r1
Pop
Jump columns
columnsDone:
PushValues r2
Increment
StoreRegister r2
Pop
Jump rows
rowsDone:
)";

// One run of the movie is 501 frames, so the setup frame, which sets no pixels, weighs little in
// the average.
constexpr int kPixelFrames = 500;

struct BenchMovie {
    HeadlessMoviePlayer player{kSide, kSide};
    bool opened = false;

    BenchMovie() {
        MovieWriter w(8);
        w.SetFrameRect(0, kSide * 20, 0, kSide * 20).SetFrameRate(60);
        w.DoAction(ActionAssembler::AssembleOrDie(SetupScript())).ShowFrame();
        const std::vector<uint8_t> pixels = ActionAssembler::AssembleOrDie(kSetPixelsScript);
        for (int f = 0; f < kPixelFrames; f++) w.DoAction(pixels).ShowFrame();
        w.End();
        char folder[] = "/tmp/bench-bitmap-data-XXXXXX";
        // Each early return leaves opened false, which the benchmarks turn into a skip. mkdtemp
        // rewrites the X's in place, so folder has to be a writable array.
        if (!mkdtemp(folder)) return;
        const std::string path = std::string(folder) + "/bitmaps.qvx";
        if (!w.WriteFile(path)) return;
        player.Open(path.c_str(), true);
        // Runs the first frame's script, so the clip and its circles exist before any Tick;
        // DrawVectorClip relies on that.
        player.RunActions(0);
        opened = player.levels.MainMovie() != nullptr;
    }
    PlacedObject* Art() {
        PlacedObject* root = player.levels.MainMovie() ? player.levels.MainMovie()->GetOwnObject() : nullptr;
        auto any = [](PlacedObject*, void*) { return true; };
        return root ? root->FindNamedChild("art", false, any, nullptr) : nullptr;
    }
};

// 65,536 setPixel32 calls a frame (the movie starts again after its last frame).
void SetPixelsFromScript(benchmark::State& state) {
    BenchMovie movie;
    if (!movie.opened) {
        state.SkipWithError("the movie did not open");
        return;
    }
    for (auto _ : state) movie.player.timing.Tick(false);
    state.SetItemsProcessed(state.iterations() * kScriptSide * kScriptSide);
}
BENCHMARK(SetPixelsFromScript)->Unit(benchmark::kMillisecond);

// draw(art): the 200 circles rendered into a 1024-pixel bitmap at high quality.
void DrawVectorClip(benchmark::State& state) {
    BenchMovie movie;
    PlacedObject* art = movie.opened ? movie.Art() : nullptr;
    // A clip without a drawing list would time an empty draw, so it counts as a failure.
    if (!art || !art->drawing) {
        state.SkipWithError("the clip was not drawn");
        return;
    }
    Bitmap target(kSide, true, 0);
    BitmapDrawSettings settings;
    settings.scale = 4;
    settings.qualityFlags = 4;
    settings.matrix.ToFloat();
    // 0.2 raster units per twip with no extra scaling: a reach of 24 pixels is 480 twips, then 96
    // units, which is 24 pixels again at scale 4.
    settings.matrix.SetFromDoubles(4 / 20.0, 0, 0, 4 / 20.0, 0, 0);
    for (auto _ : state) {
        DrawObjectIntoBitmap(target.data, art, settings, DefaultRasterHost());
        benchmark::DoNotOptimize(target->StoredAt(5, 5));
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(DrawVectorClip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
