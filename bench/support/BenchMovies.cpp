/*
 * Builds movies in memory tag by tag and returns their bytes for the benchmarks to play or load.
 * The drawing builders define their characters first, then write the placements of each frame and
 * close it with a show frame, since a placement can only name a character already defined. Colours
 * and scattered positions come from one small generator whose seed starts at a constant in each
 * builder and is passed along by pointer, so the order of the calls shapes the result. A last
 * helper puts such bytes in a temporary file for code that opens movies by path.
 */
#include "support/BenchMovies.h"

#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "asm-lib/MovieWriter.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "support/ShapeWriter.h"

namespace {

// One step of a linear congruential generator; unsigned overflow supplies the modulus of 2^32. The
// low bits of such a generator repeat quickly, so they are shifted out and 24 bits remain. Seed 7
// becomes 3429651764 and the result is 13397077.
uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

// Rotation in 16.16 fixed point, with x and y cut to whole units. Rounding matters: the sine of 30
// degrees may come out just under 0.5, and truncation would then give 32767 instead of 32768.
Matrix At(double x, double y, double degrees = 0) {
    double r = degrees * 3.14159265358979323846 / 180;
    int32_t a = int32_t(std::lround(std::cos(r) * 65536)), b = int32_t(std::lround(std::sin(r) * 65536));
    return Matrix::Fixed(a, b, -b, a, int32_t(x), int32_t(y));
}

}  // namespace

std::vector<uint8_t> BenchShapesMovie() {
    MovieWriter w;
    // The order here is left, right, top, bottom, while Rect::FromPoints below takes two corners.
    // Scattered positions are taken modulo 11000 and 8000 to fall inside this frame.
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.BackgroundColor(0xF0, 0xF0, 0xF0);
    uint32_t seed = 7;
    // Ten shape characters, each placed 20 times: 200 shapes.
    for (uint16_t id = 1; id <= 10; id++) {
        ShapeWriter s(kTagCodeShape3);
        uint32_t c = 0xFF000000u | Next(&seed);
        // Ids 3, 6 and 9 get a gradient from white to c, ids 1, 5 and 7 an opaque colour, and ids
        // 2, 4, 8 and 10 the same kind of colour with alpha 0xA0.
        int fill = id % 3 == 0 ? s.AddFill(FillStyle::Gradient(0x12, FillStyle::GradientBox(-600, -600, 600, 600),
                                                               {{0, 0xFFFFFFFF}, {255, c}}))
                               : s.AddFill(FillStyle::Solid(id % 2 ? c : (c & 0x00FFFFFF) | 0xA0000000u));
        LineStyle l;
        l.width = 40;
        int line = s.AddLine(l);
        // Style 0 means no line, so only ids 4 and 8 are stroked, although each shape carries the
        // line style.
        s.Fill1(fill).Line(id % 4 == 0 ? line : 0);
        if (id % 2) s.Ellipse(0, 0, 300 + id * 40, 200 + id * 30);
        else s.Rect(-400, -300, 400, 300);
        // The bounds have to enclose the outline: the largest ellipse, id 9, has radii of 660 and
        // 470.
        w.Tag(kTagCodeShape3, s.ShapeTagBody(id, Rect::FromPoints(-800, -800, 800, 800)));
    }
    // The sprite: two shapes turning.
    MovieWriter inner;
    // Twelve steps of 30 degrees make a full turn, so the sprite loops without a jump; the second
    // shape turns the other way.
    for (int f = 0; f < 12; f++) {
        PlaceRecord a;
        // 0x02 puts a new character at the depth, 0x01 changes the one already there, and 0x04
        // announces a matrix.
        a.flags = (f == 0 ? 0x02 : 0x01) | 0x04;
        a.id = 3;
        a.depth = 1;
        a.matrix = At(0, 0, f * 30);
        inner.Place(a);
        a.id = 4;
        a.depth = 2;
        a.matrix = At(300, 0, -f * 30);
        inner.Place(a);
        inner.ShowFrame();
    }
    inner.End();
    // The sprite's own tag list must be ended before it is embedded, and 12 has to match its
    // number of show frames.
    w.DefineSprite(20, inner, 12);
    ShapeWriter mask(kTagCodeShape3);
    mask.Fill1(mask.AddFill(FillStyle::Solid(0xFF000000))).Ellipse(5500, 4000, 4000, 3000);
    w.Tag(kTagCodeShape3, mask.ShapeTagBody(21, Rect::FromPoints(1500, 1000, 9500, 7000)));

    PlaceRecord clip;
    clip.flags = 0x02 | 0x04 | 0x40;
    clip.id = 21;
    clip.depth = 1;
    // The clip covers depths 2 to 100, which is the first 99 of the 200 shapes below; the others
    // and the sprites at 300 and up are drawn unclipped.
    clip.clipDepth = 100;
    w.Place(clip);
    for (int i = 0; i < 200; i++) {
        w.PlaceObject(uint16_t(1 + i % 10), uint16_t(2 + i), At(Next(&seed) % 11000, Next(&seed) % 8000, i * 7));
    }
    for (int f = 0; f < kBenchShapesFrames; f++) {
        for (int s = 0; s < 20; s++) {
            // t grows by 1 over the movie, one orbit per sprite, and 20 offsets of 0.05 spread the
            // sprites round it. The widest orbit, 4420 by 3080 about the centre, keeps their
            // origins on the stage.
            double t = double(f) / kBenchShapesFrames + s * 0.05;
            Matrix m = At(5500 + std::cos(t * 6.283) * (1000 + s * 180), 4000 + std::sin(t * 6.283) * (800 + s * 120));
            if (f == 0) w.PlaceObject(20, uint16_t(300 + s), m);
            else w.MoveObject(uint16_t(300 + s), m);
        }
        w.ShowFrame();
    }
    w.End();
    return w.FinishPlain();
}

namespace {

// Ten shape characters of mixed outlines and colours, ids 1-10.
void WriteBenchShapes(MovieWriter& w, uint32_t* seed) {
    for (uint16_t id = 1; id <= 10; id++) {
        ShapeWriter s(kTagCodeShape3);
        uint32_t c = 0xFF000000u | Next(seed);
        s.Fill1(s.AddFill(FillStyle::Solid(c)));
        if (id % 2) s.Ellipse(0, 0, 300 + id * 40, 200 + id * 30);
        else s.Rect(-400, -300, 400, 300);
        w.Tag(kTagCodeShape3, s.ShapeTagBody(id, Rect::FromPoints(-800, -800, 800, 800)));
    }
}

// A morph from a square to a wider rounded outline and from one colour to another, id 30.
void WriteBenchMorph(MovieWriter& w) {
    ShapeWriter start(kTagCodeMorphShape), end(kTagCodeMorphShape);
    // Fill 1 is named directly because the fill list goes to MorphTagBody. A morph pairs the edges
    // of both outlines in order, so each needs the same number, four here: the straight top edge
    // becomes the curve through (0, -900).
    start.Fill1(1).Move(-500, -500).LineTo(500, -500).LineTo(500, 500).LineTo(-500, 500).LineTo(-500, -500);
    end.Move(-900, -300).CurveTo(0, -900, 900, -300).LineTo(600, 600).CurveTo(0, 900, -600, 600).LineTo(-900, -300);
    MorphFillStyle fill;
    fill.start = FillStyle::Solid(0xFF2060E0);
    fill.end = FillStyle::Solid(0xC0E06020);
    w.Tag(kTagCodeMorphShape, ShapeWriter::MorphTagBody(kTagCodeMorphShape, 30, Rect::FromPoints(-500, -500, 500, 500),
                                                        Rect::FromPoints(-900, -900, 900, 900), {fill}, {}, start, end));
}

// Called once per frame before its show frame. Frame 0 places the characters and is the only one
// to draw from the seed; later frames modify the same depths, so the depth formulas must not
// depend on the frame.
void PlaceFeature(MovieWriter& w, BenchFeature feature, int frame, uint32_t* seed) {
    const bool first = frame == 0;
    switch (feature) {
    case BenchFeature::kMorphs:
        for (int i = 0; i < 40; i++) {
            PlaceRecord p;
            p.flags = (first ? 0x02 | 0x04 : 0x01) | 0x10;
            p.id = 30;
            p.depth = uint16_t(1 + i);
            if (first) p.matrix = At(600 + (i % 8) * 1300, 800 + (i / 8) * 1500, i * 9);
            // The ratio is 16 bits wide and wraps: the first morph reaches 65200 in frame 163 and
            // restarts at 64 in frame 164. Each morph runs four frames ahead of the one before.
            p.ratio = uint16_t((frame * 400 + i * 1600) % 65536);
            w.Place(p);
        }
        break;
    case BenchFeature::kColorTransforms:
    case BenchFeature::kBlendModes:
        for (int i = 0; i < 200; i++) {
            PlaceRecord p;
            p.depth = uint16_t(1 + i);
            if (first) {
                p.flags = 0x02 | 0x04;
                p.id = uint16_t(1 + i % 10);
                p.matrix = At(Next(seed) % 11000, Next(seed) % 8000, i * 7);
            } else {
                p.flags = 0x01;
            }
            if (feature == BenchFeature::kColorTransforms) {
                p.flags |= 0x08;
                double t = (frame + i) * 0.05;
                // Multipliers count 256 as one, so red and blue swing between 8 and 248 and never
                // brighten.
                p.colorTransform.redMultiplier = int16_t(128 + 120 * std::sin(t));
                p.colorTransform.blueMultiplier = int16_t(128 + 120 * std::cos(t));
                p.colorTransform.alphaMultiplier = 200;
                p.colorTransform.greenOffset = int16_t(40 * std::sin(t * 0.7));
                p.colorTransform.UpdateFlags();
            } else if (first) {
                // The blend flag lies above the low eight bits, so it needs the later form of the
                // place tag. It is sent once; the moves of later frames leave the mode as it is.
                p.third = true;
                p.flags |= 0x0200;  // blend mode
                p.blendMode = uint8_t(3 + i % 12);  // multiply .. hard light
            } else {
                p.flags |= 0x04;
                p.matrix = At(5500 + std::cos((frame + i) * 0.03) * 4000, 4000 + std::sin((frame + i) * 0.05) * 3000);
            }
            w.Place(p);
        }
        break;
    case BenchFeature::kClipLayers:
        if (!first) break;
        for (int layer = 0; layer < 10; layer++) {
            PlaceRecord clip;
            clip.flags = 0x02 | 0x04 | 0x40;
            clip.id = uint16_t(1 + layer);
            // Each layer takes 21 depths, one for the clip and 20 for its shapes: layer 0 uses 1
            // to 21, layer 1 starts at 22. A smaller step would let layers overwrite each other.
            clip.depth = uint16_t(1 + layer * 21);
            clip.clipDepth = uint16_t(clip.depth + 20);
            clip.matrix = Matrix::Fixed(6 << 16, 0, 0, 5 << 16, int32_t(1000 + layer * 1000), int32_t(4000));
            w.Place(clip);
            for (int i = 0; i < 20; i++) {
                w.PlaceObject(uint16_t(1 + (layer + i) % 10), uint16_t(clip.depth + 1 + i),
                              At(Next(seed) % 11000, Next(seed) % 8000, i * 11));
            }
        }
        break;
    }
}

}  // namespace

std::vector<uint8_t> BenchFeatureMovie(BenchFeature feature) {
    MovieWriter w(8);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.BackgroundColor(0xF0, 0xF0, 0xF0);
    uint32_t seed = 11;
    WriteBenchShapes(w, &seed);
    WriteBenchMorph(w);
    for (int f = 0; f < kBenchShapesFrames; f++) {
        PlaceFeature(w, feature, f, &seed);
        // Clip layers stand still: the clip's content moves instead.
        if (feature == BenchFeature::kClipLayers && f > 0) {
            for (int layer = 0; layer < 10; layer++) {
                Matrix m = At(5500 + std::cos((f + layer * 30) * 0.04) * 4500, 4000 + std::sin((f + layer) * 0.06) * 3000);
                // This depth is the first shape above each clip, so one shape in twenty moves.
                w.MoveObject(uint16_t(layer * 21 + 2), m);
            }
        }
        w.ShowFrame();
    }
    w.End();
    return w.FinishPlain();
}

// Tags of mixed content (noise and runs, as bitmaps and sounds give) with a show frame
// after each; about 20 MB once compressed.
const std::vector<uint8_t>& BenchCompressedMovie() {
    // Built on the first call and kept until the program ends, so later calls cost nothing and the
    // reference stays valid.
    static const std::vector<uint8_t> file = [] {
        MovieWriter w(9);
        w.SetCompressed(true).SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
        // The 28,000 bodies of 1,000 bytes fit in this reserve with their tag headers, which
        // avoids regrowing the buffer.
        w.Body().Reserve(32 << 20);
        uint32_t seed = 12345;
        std::vector<uint8_t> body(1000);
        for (int frame = 0; frame < 28000; frame++) {
            for (size_t i = 0; i < body.size(); i++) {
                seed = seed * 1103515245u + 12345u;
                // Seven bytes in ten are noise that hardly compresses, about 19.6 MB in all; the
                // other three repeat the frame number.
                body[i] = i % 10 < 7 ? uint8_t(seed >> 24) : uint8_t(frame);
            }
            w.Tag(kTagCodeLosslessBitmap, body, true);
            w.ShowFrame();
        }
        w.End();
        return w.Finish();
    }();
    return file;
}


// The process id keeps parallel runs apart, but reusing a name within one process overwrites the
// earlier file.
std::string WriteBenchFile(const std::vector<uint8_t>& bytes, const std::string& name) {
    std::string path = "/tmp/qvx-bench-" + std::to_string(getpid()) + "-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return std::string();
    // The count is kept so that the stream is closed even after a short write. Closing flushes
    // buffered bytes and can fail too, so both results decide.
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !written) return std::string();
    return path;
}
