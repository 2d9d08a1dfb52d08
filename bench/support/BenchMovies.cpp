#include "support/BenchMovies.h"

#include <cmath>

#include "asm-lib/MovieWriter.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "support/ShapeWriter.h"

namespace {

uint32_t Next(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

Matrix At(double x, double y, double degrees = 0) {
    double r = degrees * 3.14159265358979323846 / 180;
    int32_t a = int32_t(std::lround(std::cos(r) * 65536)), b = int32_t(std::lround(std::sin(r) * 65536));
    return Matrix::Fixed(a, b, -b, a, int32_t(x), int32_t(y));
}

}  // namespace

std::vector<uint8_t> BenchShapesMovie() {
    MovieWriter w;
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.BackgroundColor(0xF0, 0xF0, 0xF0);
    uint32_t seed = 7;
    // Ten shape characters, each placed 20 times: 200 shapes.
    for (uint16_t id = 1; id <= 10; id++) {
        ShapeWriter s(kTagCodeShape3);
        uint32_t c = 0xFF000000u | Next(&seed);
        int fill = id % 3 == 0 ? s.AddFill(FillStyle::Gradient(0x12, FillStyle::GradientBox(-600, -600, 600, 600),
                                                               {{0, 0xFFFFFFFF}, {255, c}}))
                               : s.AddFill(FillStyle::Solid(id % 2 ? c : (c & 0x00FFFFFF) | 0xA0000000u));
        LineStyle l;
        l.width = 40;
        int line = s.AddLine(l);
        s.Fill1(fill).Line(id % 4 == 0 ? line : 0);
        if (id % 2) s.Ellipse(0, 0, 300 + id * 40, 200 + id * 30);
        else s.Rect(-400, -300, 400, 300);
        w.Tag(kTagCodeShape3, s.ShapeTagBody(id, Rect::FromPoints(-800, -800, 800, 800)));
    }
    // The sprite: two shapes turning.
    MovieWriter inner;
    for (int f = 0; f < 12; f++) {
        PlaceSpec a;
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
    w.DefineSprite(20, inner, 12);
    ShapeWriter mask(kTagCodeShape3);
    mask.Fill1(mask.AddFill(FillStyle::Solid(0xFF000000))).Ellipse(5500, 4000, 4000, 3000);
    w.Tag(kTagCodeShape3, mask.ShapeTagBody(21, Rect::FromPoints(1500, 1000, 9500, 7000)));

    PlaceSpec clip;
    clip.flags = 0x02 | 0x04 | 0x40;
    clip.id = 21;
    clip.depth = 1;
    clip.clipDepth = 100;
    w.Place(clip);
    for (int i = 0; i < 200; i++) {
        w.PlaceObject(uint16_t(1 + i % 10), uint16_t(2 + i), At(Next(&seed) % 11000, Next(&seed) % 8000, i * 7));
    }
    for (int f = 0; f < kBenchShapesFrames; f++) {
        for (int s = 0; s < 20; s++) {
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

// Tags of mixed content (noise and runs, as bitmaps and sounds give) with a show frame
// after each; about 20 MB once compressed.
const std::vector<uint8_t>& BenchCompressedMovie() {
    static const std::vector<uint8_t> file = [] {
        MovieWriter w(9);
        w.SetCompressed(true).SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
        w.Body().Reserve(32 << 20);
        uint32_t seed = 12345;
        std::vector<uint8_t> body(1000);
        for (int frame = 0; frame < 28000; frame++) {
            for (size_t i = 0; i < body.size(); i++) {
                seed = seed * 1103515245u + 12345u;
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

