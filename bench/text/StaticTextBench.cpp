// Drawing 200 static texts of 500 glyphs each (ten lines of 50) in the test font, tiled
// over a 1920x1080 stage: with their edges built again every frame, and with the edges
// each text keeps while nothing changes. The anchor fills the same glyph outlines under
// the same matrices through cairo's path API (non-zero winding, its default
// anti-aliasing), which is what our quality 4 compares with.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/DisplayRender.h"
#include "movie/PlacedObject.h"
#include "movie/StaticText.h"
#include "platform/DeviceFont.h"
#include "platform/DibSurface.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "support/FontMovie.h"
#include "support/TestFont.h"
#include "text/GlyphOutline.h"

#if QVX_BENCH_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kTexts = 200;
constexpr int kLines = 10;
constexpr int kGlyphsPerLine = 50;
constexpr int32_t kStageW = 1920, kStageH = 1080;
constexpr int kColumns = 10;
// 200 texts in 10 columns make 20 rows, so a cell is 192 by 54 pixels.
constexpr int32_t kCellW = kStageW / kColumns, kCellH = kStageH / (kTexts / kColumns);
constexpr uint16_t kFontId = 1, kTextId = 2;
constexpr uint16_t kHeight = 100;       // twips: a 5-pixel em
// Ten steps make 1080 twips, exactly the 54 pixels of a cell.
constexpr int32_t kLineStep = 108;      // twips
// Fifty advances make 3100 twips or 155 pixels, so a line stays within its 192-pixel cell.
constexpr int32_t kAdvance = 62;        // twips, about the font's 600-unit advance
// The movie uses these glyph indexes and the cairo run the codes below; entry k of both arrays
// must name the same letter, or the two would draw different text.
constexpr uint32_t kGlyphs[] = {2, 3, 4, 5, 1, 0};  // B I O o - space
constexpr uint32_t kCodes[] = {'B', 'I', 'O', 'o', '-', ' '};

// A device text names a family this computer has, in a font of the first font tag.
struct TextStage {
    explicit TextStage(const std::string& deviceFamily = "") : loaded(Movie(deviceFamily)) {}
    static MovieWriter Movie(const std::string& deviceFamily) {
        MovieWriter w(9);
        w.SetFrameRect(0, kStageW * 20, 0, kStageH * 20);
        if (deviceFamily.empty()) {
            w.DefineFont2(kFontId, MakeTestFont());
        } else {
            FontEntry font = MakeTestFont(deviceFamily.c_str());
            font.flags = 0x10;  // single-byte
            w.DefineFont(kFontId, font);
        }
        std::vector<TextRecordEntry> records;
        for (int line = 0; line < kLines; line++) {
            TextRecordEntry r;
            r.fontId = kFontId;
            r.height = kHeight;
            r.hasColour = true;
            // The cairo run repeats these two colours, the blue one on odd lines; change them
            // together.
            r.argb = line % 2 ? 0xFF102080 : 0xFF801020;
            r.hasX = r.hasY = true;
            r.x = 0;
            r.y = int16_t(kLineStep * (line + 1));
            for (int i = 0; i < kGlyphsPerLine; i++) r.glyphs.push_back({kGlyphs[(line + i) % 6], kAdvance});
            records.push_back(r);
        }
        w.DefineText(kTextId, Rect::Of(0, kCellW * 20, 0, kCellH * 20), Matrix(), records);
        // One definition is placed 200 times, row by row, at a depth of its own each: text 13 goes
        // to column 3, row 1, at x 11520 and y 1080 twips.
        for (int i = 0; i < kTexts; i++) {
            int32_t x = (i % kColumns) * kCellW * 20, y = (i / kColumns) * kCellH * 20;
            w.PlaceObject(kTextId, uint16_t(i + 1), Matrix::Fixed(0x10000, 0, 0, 0x10000, x, y));
        }
        w.ShowFrame().End();
        return w;
    }
    LoadedFontMovie loaded;
};

void DrawTexts(benchmark::State& state, const std::string& deviceFamily) {
    const int32_t scale = int32_t(state.range(0));
    const bool rebuild = state.range(1) != 0;
    TextStage stage(deviceFamily);
    DibSurface surface(nullptr, kStageW, kStageH, DibSurface::kArgb32, nullptr, 0);
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, scale);
    // Turns twips into the rasterizer's samples, scale of them per pixel. Multiplying before
    // dividing keeps the fraction: scale 4 gives 13107, close to 0.2, where 0x10000 / 20 * 4 would
    // give 13104.
    const Matrix view = Matrix::Fixed(0x10000 * scale / 20, 0, 0, 0x10000 * scale / 20, 0, 0);
    PlacedObject* level = stage.loaded.movie.GetOwnObject();
    for (auto _ : state) {
        // Marking each placed text as changed makes it drop the edges it kept from the last frame.
        // Without this step the later frames reuse them, which is the other case measured.
        if (rebuild)
            for (PlacedObject* t = level->firstChild; t; t = t->nextSibling) t->Invalidate(PlacedObject::kChanged);
        RenderDisplayFrame(&stage.loaded.scene.root, 0xFFFFFF, view, &rasterizer, DefaultRasterHost());
        benchmark::DoNotOptimize(surface.TopDownRow(0));
    }
    // 200 texts of 10 lines of 50 make 100,000 glyphs per frame, spaces included. The counter
    // scales this by the iterations and divides by the time.
    state.counters["glyphs"] = benchmark::Counter(double(kTexts) * kLines * kGlyphsPerLine,
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void DrawStaticTexts(benchmark::State& state) { DrawTexts(state, ""); }

// The same texts drawn with this computer's glyphs: each text's surface every frame.
void DrawDeviceStaticTexts(benchmark::State& state) {
    // The first family listed is used, so results compare only between runs on the same set of
    // fonts.
    const std::vector<std::string> families = EnumerateDeviceFonts(false);
    if (families.empty()) {
        // SkipWithError only marks the run as failed; the return is what keeps front() from being
        // called on an empty list.
        state.SkipWithError("no device fonts");
        return;
    }
    DrawTexts(state, families.front());
}

// Gives four runs, each quality with and without rebuilding.
BENCHMARK(DrawStaticTexts)->ArgsProduct({{1, 4}, {1, 0}})->ArgNames({"quality", "rebuild"})->Unit(benchmark::kMillisecond);
BENCHMARK(DrawDeviceStaticTexts)->ArgsProduct({{1, 4}, {1}})->ArgNames({"quality", "rebuild"})->Unit(benchmark::kMillisecond);

#if QVX_BENCH_CAIRO
void CairoStaticTexts(benchmark::State& state) {
    TextStage stage;
    const Definition* font = stage.loaded.movie.FindDefinition(kFontId);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStageW, kStageH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // Each glyph's path in font units (y down, as the text draws it).
    std::vector<cairo_path_t*> paths;
    // Outlines are turned into cairo paths once, before timing starts. A path is pushed for each
    // code even if no outline could be built, so the positions still match kCodes.
    for (uint32_t code : kCodes) {
        GlyphOutline outline;
        cairo_new_path(cr);
        if (BuildGlyphOutline(font, code, &outline)) {
            // The current point, needed because cairo has only cubic curves. Each control point
            // lies two thirds of the way from an end point to the quadratic one: from 0 to 600
            // with control 300 they are 200 and 400.
            float x = 0, y = 0;
            for (const GlyphOutline::Command& c : outline.commands) {
                if (c.kind == GlyphOutline::kMove) cairo_move_to(cr, c.x, -c.y);
                else if (c.kind == GlyphOutline::kLine) cairo_line_to(cr, c.x, -c.y);
                else
                    cairo_curve_to(cr, x + (c.cx - x) * 2 / 3, -(y + (c.cy - y) * 2 / 3), c.x + (c.cx - c.x) * 2 / 3,
                                   -(c.y + (c.cy - c.y) * 2 / 3), c.x, -c.y);
                // Stored with y not yet negated, since the curve formula negates its whole result.
                x = c.x;
                y = c.y;
            }
        }
        paths.push_back(cairo_copy_path(cr));
    }
    // Copying a path leaves it current in the context; without this reset the last glyph would be
    // added to the first line filled.
    cairo_new_path(cr);
    // 1024 font units span the 100-twip height, or 5 pixels, so one unit is about 0.0049 pixels.
    const double em = kHeight / 1024.0 / 20.0;  // font units to pixels
    for (auto _ : state) {
        cairo_identity_matrix(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int t = 0; t < kTexts; t++) {
            double ox = (t % kColumns) * kCellW, oy = (t / kColumns) * kCellH;
            for (int line = 0; line < kLines; line++) {
                if (line % 2) cairo_set_source_rgb(cr, 0x10 / 255.0, 0x20 / 255.0, 0x80 / 255.0);
                else cairo_set_source_rgb(cr, 0x80 / 255.0, 0x10 / 255.0, 0x20 / 255.0);
                for (int i = 0; i < kGlyphsPerLine; i++) {
                    // Translate and scale add to the current matrix, so it is reset for each
                    // glyph. Points are transformed as they are appended, which lets one fill draw
                    // 50 glyphs placed differently.
                    cairo_identity_matrix(cr);
                    cairo_translate(cr, ox + i * kAdvance / 20.0, oy + kLineStep * (line + 1) / 20.0);
                    cairo_scale(cr, em, em);
                    cairo_append_path(cr, paths[size_t((line + i) % 6)]);
                }
                // Filling also clears the path, so the next line starts empty with its own colour.
                cairo_fill(cr);
            }
        }
        // Cairo requires a flush before the pixels are read directly, so that pending drawing is
        // finished and counted.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
    }
    // Copied paths belong to the caller and are not released with the context.
    for (cairo_path_t* p : paths) cairo_path_destroy(p);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["glyphs"] = benchmark::Counter(double(kTexts) * kLines * kGlyphsPerLine,
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(CairoStaticTexts)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
