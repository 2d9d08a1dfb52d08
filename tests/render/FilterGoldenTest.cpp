// Golden images of every filter kind and flag combination, at filter scales 1 and 2: an
// anti-aliased disc and a translucent square, filtered into a larger surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FilterTestSurface.h"
#include "render/BitmapData.h"
#include "render/FilterKinds.h"
#include "render/FilterParameters.h"
#include "render/PixelArithmetic.h"
#include "support/RenderHarness.h"

namespace {

// One row of the table. The name is "filter-", the case name and "-s1" or "-s2", so renaming a
// case means renaming its rows; the hash is that of the filtered destination surface.
struct FilterGolden {
    const char* name;
    uint64_t hash;
};

const FilterGolden kGoldens[] = {
#include "FilterGoldenHashes.inc"
};

uint64_t GoldenOf(const std::string& name) {
    for (const FilterGolden& g : kGoldens) {
        if (name == g.name) return g.hash;
    }
    // A name that is not listed gives 0, so a new case fails and the test prints its hash in the
    // form of a table row.
    return 0;
}

constexpr int32_t kSource = 48;
// Free space on each side for effects that reach outward: the destination is 48 + 2 * 24 = 96
// pixels each way.
constexpr int32_t kMargin = 24;

// A disc of radius 14 with a soft edge, blue, and a translucent orange square over a corner.
void DrawSource(FilterTestSurface* s) {
    for (int32_t y = 0; y < kSource; y++) {
        for (int32_t x = 0; x < kSource; x++) {
            const double d = std::sqrt((x - 22.5) * (x - 22.5) + (y - 22.5) * (y - 22.5));
            // Full cover below 13.5 and none beyond 14.5, falling in a straight line between: a
            // pixel at distance 14 gets 0.5, which becomes a factor of 127 below.
            const double cover = d < 13.5 ? 1.0 : d > 14.5 ? 0.0 : 14.5 - d;
            uint32_t px = ScaleArgb(0xFF2060E0, uint32_t(cover * 255));
            if (x >= 26 && x < 42 && y >= 26 && y < 42) {
                const uint32_t square = ScaleArgb(0xFFFF9020, 0x90);
                // Premultiplied blend: the square's channels are added whole, and the pixel below
                // is scaled by k / 256. The sum cannot carry into the next channel: with a square
                // alpha of 144, k is 112, a 255 below adds 255 * 112 >> 8 = 111, and 144 + 111 =
                // 255.
                const uint32_t k = 256 - (square >> 24);
                uint32_t out = 0;
                for (int32_t shift = 0; shift < 32; shift += 8)
                    out |= ((square >> shift & 0xFF) + ((px >> shift & 0xFF) * k >> 8)) << shift;
                px = out;
            }
            s->At(x, y) = px;
        }
    }
}

using Make = std::function<FilterEffect*()>;

// Starts from the filter's script defaults and lets set change only what a case is about, so an
// empty set tests the defaults themselves. The cast limits kind to those built as ShadowFilter:
// drop shadow, glow, bevel and the two gradient forms. The caller owns the result.
ShadowFilter* Shadow(FilterKind kind, const std::function<void(ShadowFilter*)>& set) {
    ShadowFilter* f = static_cast<ShadowFilter*>(filterparams::NewScriptFilter(kind));
    set(f);
    return f;
}

// Passes three parallel lists through the script setters, with one entry per stop in each. Colours
// are 0xRRGGBB without alpha, which comes separately as 0 to 1; ratios run from 0 to 255.
void Stops(ShadowFilter* f, std::vector<uint32_t> colours, std::vector<double> alphas, std::vector<int32_t> ratios) {
    filterparams::SetGradientColors(f, colours.data(), int32_t(colours.size()));
    filterparams::SetGradientAlphas(f, alphas.data(), int32_t(alphas.size()));
    filterparams::SetGradientRatios(f, ratios.data(), int32_t(ratios.size()));
}

ConvolutionFilter* Kernel(int32_t columns, int32_t rows, std::vector<float> taps, float divisor, float bias,
                          bool preserveAlpha, bool clamp, uint32_t colour) {
    ConvolutionFilter* f = new ConvolutionFilter;
    // Must come before the loop, which writes into the entries this makes. There may be no more
    // taps than columns * rows.
    f->SetMatrixSize(columns, rows);
    for (size_t i = 0; i < taps.size(); i++) f->coefficients[i] = taps[i];
    f->divisor = divisor;
    f->bias = bias;
    f->preserveAlpha = preserveAlpha;
    f->clamp = clamp;
    f->defaultColor = colour;
    return f;
}

ColorMatrixFilter* Matrix(std::vector<float> m) {
    ColorMatrixFilter* f = new ColorMatrixFilter;
    for (size_t i = 0; i < m.size(); i++) f->matrix[i] = m[i];
    // Follows the loop so that it works from the finished entries.
    f->PrepareMatrix();
    return f;
}

// Red grows along x, green along y.
BitmapData* RampMap() {
    // Red runs from 64 to 64 + 47 * 3 = 205 and green from 200 down to 200 - 47 * 3 = 59, so
    // neither spills out of its byte.
    BitmapData* map = new BitmapData(nullptr, kSource, kSource, false, 0);
    for (int32_t y = 0; y < kSource; y++)
        for (int32_t x = 0; x < kSource; x++)
            map->SetPixel32(x, y, 0xFF000000u | uint32_t(64 + x * 3) << 16 | uint32_t(200 - y * 3) << 8);
    return map;
}

DisplacementMapFilter* Displace(int32_t mode) {
    DisplacementMapFilter* f = new DisplacementMapFilter;
    BitmapData* map = RampMap();
    f->SetMap(map);
    // Gives up the creator's reference. The filter still needs the map when it is applied, so
    // SetMap has to take hold of it first.
    map->Release(nullptr);
    f->componentX = DisplacementMapFilter::kRed;
    f->componentY = DisplacementMapFilter::kGreen;
    f->scaleX = 90;
    f->scaleY = -60;
    f->mode = mode;
    f->color = 0x8000FF00;
    return f;
}

struct GoldenCase {
    const char* name;
    // Called once for each scale, so every run gets a fresh filter with no state left from the one
    // before. std::function converts the returned pointer, so the lambdas can return a BlurFilter*
    // without a cast.
    Make make;
};

std::vector<GoldenCase> Cases() {
    using K = FilterKind;
    return {
        {"blur-q1", [] {
             auto* f = new BlurFilter;
             f->blurX = f->blurY = 5;
             return f;
         }},
        {"blur-q3", [] {
             auto* f = new BlurFilter;
             f->blurX = f->blurY = 5;
             f->quality = 3;
             return f;
         }},
        {"blur-wide-x", [] {
             auto* f = new BlurFilter;
             // At scale 1 only the horizontal direction blurs, since a blur of 1 is a plain copy.
             // The half pixel in 10.5 brings in fractional weights at the ends of the box.
             f->blurX = 10.5;
             f->blurY = 1;
             f->quality = 2;
             return f;
         }},
        {"shadow", [] { return Shadow(K::kDropShadow, [](ShadowFilter*) {}); }},
        {"shadow-inner", [] { return Shadow(K::kDropShadow, [](ShadowFilter* f) { f->params.inner = 1; }); }},
        {"shadow-knockout", [] { return Shadow(K::kDropShadow, [](ShadowFilter* f) { f->params.knockout = 1; }); }},
        {"shadow-hidden", [] { return Shadow(K::kDropShadow, [](ShadowFilter* f) { f->params.compositeSource = 0; }); }},
        {"shadow-inner-knockout", [] {
             return Shadow(K::kDropShadow, [](ShadowFilter* f) { f->params.inner = f->params.knockout = 1; });
         }},
        {"shadow-strong-red", [] {
             return Shadow(K::kDropShadow, [](ShadowFilter* f) {
                 f->params.color = 0x80FF0000;
                 // The field is fixed-point, with 0x100 for a strength of 1, so the script's 3 has
                 // to be converted.
                 f->params.strength = filterparams::StrengthOf(3);
                 f->params.quality = 3;
                 f->params.distance = 7.5;
                 f->params.angle = 2.0;
             });
         }},
        {"glow", [] { return Shadow(K::kGlow, [](ShadowFilter*) {}); }},
        {"glow-inner", [] { return Shadow(K::kGlow, [](ShadowFilter* f) { f->params.inner = 1; }); }},
        {"glow-knockout", [] { return Shadow(K::kGlow, [](ShadowFilter* f) { f->params.knockout = 1; }); }},
        {"glow-inner-knockout", [] {
             return Shadow(K::kGlow, [](ShadowFilter* f) { f->params.inner = f->params.knockout = 1; });
         }},
        {"bevel-inner", [] { return Shadow(K::kBevel, [](ShadowFilter*) {}); }},
        {"bevel-outer", [] {
             return Shadow(K::kBevel, [](ShadowFilter* f) { filterparams::SetBevelType(&f->params, "outer"); });
         }},
        {"bevel-full", [] {
             return Shadow(K::kBevel, [](ShadowFilter* f) { filterparams::SetBevelType(&f->params, "full"); });
         }},
        {"bevel-outer-knockout", [] {
             return Shadow(K::kBevel, [](ShadowFilter* f) {
                 filterparams::SetBevelType(&f->params, "outer");
                 f->params.knockout = 1;
             });
         }},
        {"gradient-glow-outer", [] {
             return Shadow(K::kGradientGlow, [](ShadowFilter* f) {
                 filterparams::SetBevelType(&f->params, "outer");
                 Stops(f, {0xFFFFFF, 0xFF0000, 0xFFFF00}, {0, 1, 1}, {0, 128, 255});
                 f->params.distance = 0;
                 f->params.blurX = f->params.blurY = 8;
             });
         }},
        {"gradient-glow-sixteen", [] {
             return Shadow(K::kGradientGlow, [](ShadowFilter* f) {
                 filterparams::SetBevelType(&f->params, "full");
                 std::vector<uint32_t> colours;
                 std::vector<double> alphas;
                 std::vector<int32_t> ratios;
                 // Sixteen is also the most stops a gradient keeps when read from bytes. Red
                 // climbs from 0 to 240 while blue falls from 255 to 15, alpha goes from 0 to 1,
                 // and the ratio steps by 17 to end at exactly 15 * 17 = 255.
                 for (int32_t i = 0; i < 16; i++) {
                     colours.push_back(uint32_t(i * 16) << 16 | uint32_t(255 - i * 16));
                     alphas.push_back(i / 15.0);
                     ratios.push_back(i * 17);
                 }
                 Stops(f, colours, alphas, ratios);
             });
         }},
        {"gradient-glow-inner", [] {
             return Shadow(K::kGradientGlow, [](ShadowFilter* f) {
                 Stops(f, {0x000000, 0x00FF00}, {0, 1}, {0, 255});
             });
         }},
        {"gradient-bevel", [] {
             return Shadow(K::kGradientBevel, [](ShadowFilter* f) {
                 // The middle stop is fully transparent, so colour shows only toward the two ends
                 // of the ramp.
                 Stops(f, {0x000000, 0x808080, 0xFFFFFF}, {1, 0, 1}, {0, 128, 255});
             });
         }},
        {"gradient-bevel-outer-knockout", [] {
             return Shadow(K::kGradientBevel, [](ShadowFilter* f) {
                 filterparams::SetBevelType(&f->params, "outer");
                 f->params.knockout = 1;
                 Stops(f, {0xFF0000, 0x808080, 0x0000FF}, {1, 0, 1}, {0, 128, 255});
             });
         }},
        {"convolution-sharpen", [] { return Kernel(3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0, true, true, 0); }},
        {"convolution-edges-bias", [] {
             // The taps add up to 0, so an even area contributes nothing and leaves just the bias
             // of 128.
             return Kernel(3, 3, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 128, false, true, 0);
         }},
        {"convolution-box-divisor", [] { return Kernel(5, 5, std::vector<float>(25, 1.0f), 25, 0, false, true, 0); }},
        {"convolution-unclamped-colour", [] {
             // Averages the pixels two to the left and two to the right. Clamp is off, so near the
             // left and right edges, where one of them lies outside the image, the opaque magenta
             // default colour is used for it.
             return Kernel(5, 1, {1, 0, 0, 0, 1}, 2, 0, false, false, 0xFFFF00FF);
         }},
        {"matrix-alpha-only", [] { return Matrix({1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.4f, 0}); }},
        {"matrix-grey-integer", [] {
             // Each colour row has the weights 0.3 + 0.59 + 0.11 = 1, so white stays white and the
             // three channels come out equal.
             return Matrix({0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0});
         }},
        {"matrix-strong-double", [] {
             // Red becomes 20 * blue - 100, which can run from -100 to 5000, so the result has to
             // be limited at both ends.
             return Matrix({0, 0, 20, 0, -100, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0});
         }},
        {"matrix-offsets", [] { return Matrix({0.5f, 0, 0, 0, 40, 0, 0.5f, 0, 0, 40, 0, 0, 0.5f, 0, 40, 0, 0, 0, 0.5f, 64}); }},
        {"displace-wrap", [] { return Displace(DisplacementMapFilter::kWrap); }},
        {"displace-clamp", [] { return Displace(DisplacementMapFilter::kClamp); }},
        {"displace-ignore", [] { return Displace(DisplacementMapFilter::kIgnore); }},
        {"displace-color", [] { return Displace(DisplacementMapFilter::kColor); }},
    };
}

TEST(FilterGolden, EveryKindAndFlagCombinationAtScalesOneAndTwo) {
    FilterTestSurface source(kSource, kSource);
    DrawSource(&source);
    for (const GoldenCase& c : Cases()) {
        for (int32_t scale : {1, 2}) {
            const std::string name = std::string("filter-") + c.name + "-s" + std::to_string(scale);
            SCOPED_TRACE(name);
            std::unique_ptr<FilterEffect> filter(c.make());
            FilterTestSurface destination(kSource + 2 * kMargin, kSource + 2 * kMargin);
            const FilterScale at{double(scale), double(scale)};
            // A refused Apply ends the whole test, while the checks further down only record a
            // failure, so one run can report many differing images.
            ASSERT_TRUE(filter->Apply(&source.surface, source.Bounds(), &destination.surface,
                                      Point{kMargin, kMargin}, destination.Bounds(), at));
            // Nothing is drawn outside what the filter says its output reaches.
            Rect reach;
            // Takes the area the source occupies in the destination, not the source's own bounds,
            // so that reach is in destination coordinates like x and y below.
            filter->GetOutputRect(destination.Bounds(), Rect::Of(kMargin, kMargin + kSource, kMargin, kMargin + kSource),
                                  &reach, 1, at);
            for (int32_t y = 0; y < destination.surface.height; y++)
                for (int32_t x = 0; x < destination.surface.width; x++) {
                    const bool inside = x >= reach.xmin && x < reach.xmax && y >= reach.ymin && y < reach.ymax;
                    if (!inside && destination.At(x, y) != 0) {
                        ADD_FAILURE() << "drawn outside the output rectangle at " << x << "," << y;
                        // break leaves only the inner loop. Moving y to the height ends the outer
                        // one as well, so a case reports its first stray pixel and not thousands.
                        y = destination.surface.height;
                        break;
                    }
                }
            const uint64_t hash = SurfaceHash(destination.surface);
            if (hash != GoldenOf(name)) {
                const std::string path = TestOutputFolder() + "/" + name + ".actual.png";
                // Saves the drawn picture, so that it can be looked at before a new hash is
                // accepted.
                WriteRgbaPng(path, destination.surface.width, destination.surface.height,
                             SurfaceToRgba(destination.surface));
                ADD_FAILURE() << "{\"" << name << "\", 0x" << std::hex << hash << "}, " << std::dec << path;
            }
        }
    }
}

}  // namespace
