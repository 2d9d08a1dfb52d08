// make-demo [--frames N] [--compressed] [--version V] OUT.qvx
// Writes the demo movie: three rectangles that move across the stage.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/MovieWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: make-demo [--frames N] [--compressed] [--version V] OUT.qvx\n");
    return 1;
}

bool ParseInt(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < low || v > high) return false;
    *out = v;
    return true;
}

Matrix Translation(int32_t x, int32_t y) {
    Matrix m;
    m.tx = x;
    m.ty = y;
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    long frames = 24, version = 9;
    bool compressed = false;
    const char* out = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            if (!ParseInt(argv[++i], 1, 65535, &frames)) return Usage();
        } else if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc) {
            if (!ParseInt(argv[++i], 1, 255, &version)) return Usage();
        } else if (std::strcmp(argv[i], "--compressed") == 0) {
            compressed = true;
        } else if (argv[i][0] == '-' || out) {
            return Usage();
        } else {
            out = argv[i];
        }
    }
    if (!out) return Usage();

    MovieWriter w{int(version)};
    w.SetCompressed(compressed).SetFrameRect(0, 11000, 0, 8000).SetFrameRate(24);
    w.BackgroundColor(0x20, 0x24, 0x40);
    w.RectangleShape(1, Rect::FromPoints(0, 0, 2000, 2000), 0xe0, 0x40, 0x30);
    w.RectangleShape(2, Rect::FromPoints(0, 0, 1200, 3000), 0x30, 0xc0, 0x50);
    w.RectangleShape(3, Rect::FromPoints(-500, -500, 500, 500), 0xf0, 0xd0, 0x20);
    w.PlaceObject(1, 1, Translation(500, 1000));
    w.PlaceObject(2, 2, Translation(9000, 4000));
    w.PlaceObject(3, 3, Translation(5500, 4000));
    w.ShowFrame();
    for (long f = 1; f < frames; f++) {
        int32_t step = int32_t(f % 48);
        int32_t swing = step < 24 ? step : 48 - step;  // back and forth over two seconds
        w.MoveObject(1, Translation(500 + swing * 300, 1000));
        w.MoveObject(2, Translation(9000, 4000 - swing * 120));
        w.MoveObject(3, Translation(5500 + swing * 20, 4000 + swing * 60));
        w.ShowFrame();
    }
    w.End();
    if (!w.WriteFile(out)) {
        std::fprintf(stderr, "make-demo: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
