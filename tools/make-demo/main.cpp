// make-demo [--frames N] [--compressed] [--version V] OUT.qvx
// Writes the demo movie: gradient and stroked shapes moving and turning, a morph, a
// masked sprite and a bitmap-filled card; from version 5 on (functions came with it) also
// a marker along the top edge that a script moves one step a frame, tracing its count,
// and a button in the bottom-left corner that lights up under the pointer, darkens while
// pressed, plays a short tune and traces "button released"; an invisible sprite streams
// a soft chord that loops every second; a static text in an embedded font in the
// bottom-right corner.
// From version 5 on, too: a picture decoded from a PNG with soft alpha edges, upper left,
// and a text field in the system's sans-serif font at the right that shows the counter.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DemoCounterField.h"
#include "DemoSounds.h"
#include "asm-lib/MovieWriter.h"
#include "support/ShapeWriter.h"
#include "support/TestFont.h"

namespace {

// The shapes demo's frame rate, which the streaming sprite's blocks are cut for.
constexpr double kDemoFrameRate = 24;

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
    w.SetCompressed(compressed);
    WriteDemoStaticText(w);
    if (version >= 5) WriteDemoCounterField(w);
    // The button (scripted demos only) plays a tune when pressed; a chord streams along.
    WriteShapesDemo(w, int(frames), version >= 5, DemoSounds(kDemoFrameRate, version >= 5));
    w.End();
    if (!w.WriteFile(out)) {
        std::fprintf(stderr, "make-demo: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
