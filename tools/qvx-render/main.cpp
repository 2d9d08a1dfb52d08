// qvx-render FILE --frame N [--frame M ...] --out DIR [--quality low|medium|high] [--scale S]
//            [--dirty] [--trace]
//
// Plays a movie in a headless player on a clock of its own, its scripts running, to each
// frame asked for (1 is the first: the picture after N - 1 frame ticks) and writes
// DIR/frame-N.png: 32-bit RGBA, the stage size times S. With --dirty each frame repaints
// only what changed since the frame written before it, and the rectangles it redrew are
// printed. With --trace every text the movie traces on the way is printed as
// "trace: TEXT", in the order traced, one line each (\n, \r and \\ within it escaped).

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PngWriter.h"
#include "foundation/FpuStateGuard.h"
#include "movie/DisplayRender.h"
#include "movie/Movie.h"
#include "platform/Clock.h"
#include "platform/DibSurface.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/StageDraw.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "render/StageUpdate.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qvx-render FILE --frame N [--frame M ...] --out DIR [--quality low|medium|high] "
                 "[--scale S] [--dirty] [--trace]\n");
    return 1;
}

// Straight RGBA from premultiplied 0xAARRGGBB pixels.
std::vector<uint8_t> SurfaceRgba(const DibSurface& s) {
    std::vector<uint8_t> out(size_t(s.width) * size_t(s.height) * 4);
    for (int32_t y = 0; y < s.height; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(s.bits + size_t(y) * size_t(s.rowBytes));
        for (int32_t x = 0; x < s.width; x++) {
            uint32_t p = row[x], a = p >> 24;
            uint8_t* o = &out[(size_t(y) * size_t(s.width) + size_t(x)) * 4];
            auto straight = [a](uint32_t c) { return uint8_t(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
            o[0] = straight(p >> 16 & 0xFF);
            o[1] = straight(p >> 8 & 0xFF);
            o[2] = straight(p & 0xFF);
            o[3] = uint8_t(a);
        }
    }
    return out;
}

// One line a traced text: line breaks in it and the backslash are written as escapes.
void PrintTrace(const std::string& text) {
    std::string line = "trace: ";
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\\')
            line += "\\\\";
        else
            line += c;
    }
    std::printf("%s\n", line.c_str());
}

// Plays the movie to each frame in `frames` (sorted) and writes their pictures.
int Render(TestPlayerClock& clock, const char* path, const std::vector<long>& frames, const std::string& outDir,
           int32_t quality, double scale, bool dirty, bool trace) {
    HeadlessMoviePlayer player;
    if (trace) player.traceHook = PrintTrace;
    player.Open(path, true);
    Movie* main = player.MainMovie();
    if (!main || !main->IsMovieHeaderParsed() || main->GetStatus() != 0) {
        std::fprintf(stderr, "qvx-render: %s is not a movie\n", path);
        return 2;
    }
    const Rect& stage = main->GetFrameRect();
    int64_t width = std::llround((int64_t(stage.xmax) - stage.xmin) / 20.0 * scale);
    int64_t height = std::llround((int64_t(stage.ymax) - stage.ymin) / 20.0 * scale);
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "qvx-render: stage of %lld x %lld pixels refused\n", (long long)width, (long long)height);
        return 2;
    }
    DibSurface surface(nullptr, int32_t(width), int32_t(height), DibSurface::kArgb32, nullptr, 0);
    if (!surface.bits) {
        std::fprintf(stderr, "qvx-render: no memory for the stage\n");
        return 2;
    }
    Rasterizer rasterizer(DefaultRasterHost());
    rasterizer.SetTarget(&surface, nullptr, quality);
    // Twips to raster units, the stage's top-left corner at the origin.
    double k = scale * quality / 20;
    int32_t fixedK = int32_t(std::lround(k * 65536));
    Matrix view = Matrix::Fixed(fixedK, 0, 0, fixedK, int32_t(std::lround(-stage.xmin * k)),
                                int32_t(std::lround(-stage.ymin * k)));

    player.SetClientSize(int32_t(width), int32_t(height));
    // The first frame is in place after the opening; its actions run before it shows.
    player.RunActions();
    const uint32_t interval = uint32_t(std::ceil(main->GetFrameInterval()));
    int status = 0;
    long shown = 1;
    std::vector<DisplayRecord> previous;
    for (long target : frames) {
        for (; shown < target; shown++) {
            clock.Advance(interval);
            player.Tick(true);
        }
        const uint32_t rgb = StageBackgroundRgb(player.scene.GetBackgroundColor());
        bool drawn;
        if (dirty) {
            DirtyRegion region;
            drawn = RenderChangedRects(&player.scene.root, rgb, view, &rasterizer, DefaultRasterHost(), &previous,
                                       &region);
            std::printf("frame %ld dirty", target);
            for (int32_t r = 0; r < region.count; r++) {
                const Rect& d = region.rects[r];
                std::printf(" %d,%d-%d,%d", d.xmin, d.ymin, d.xmax, d.ymax);
            }
            std::printf("\n");
        } else {
            drawn = RenderDisplayFrame(&player.scene.root, rgb, view, &rasterizer, DefaultRasterHost());
        }
        if (!drawn) {
            std::fprintf(stderr, "qvx-render: frame %ld: corrupt shape data stopped the drawing\n", target);
            status = 2;
        }
        std::string out = outDir + "/frame-" + std::to_string(target) + ".png";
        if (!WritePngRgba(out, surface.width, surface.height, SurfaceRgba(surface))) {
            std::fprintf(stderr, "qvx-render: cannot write %s\n", out.c_str());
            status = 1;
            break;
        }
        std::printf("%s\n", out.c_str());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    std::string outDir;
    std::vector<long> frames;
    int32_t quality = 4;
    double scale = 1;
    bool dirty = false, trace = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 1000000) return Usage();
            frames.push_back(n);
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            outDir = argv[++i];
        } else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) {
            std::string q = argv[++i];
            quality = q == "low" ? 1 : q == "medium" ? 2 : q == "high" ? 4 : 0;
            if (!quality) return Usage();
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtod(argv[++i], &end);
            if (!end || *end || !(scale > 0) || scale > 16) return Usage();
        } else if (std::strcmp(argv[i], "--dirty") == 0) {
            dirty = true;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (argv[i][0] == '-' || path) {
            return Usage();
        } else {
            path = argv[i];
        }
    }
    if (!path || frames.empty() || outDir.empty()) return Usage();
    std::sort(frames.begin(), frames.end());

    // The player opens files by absolute path.
    char absolute[PATH_MAX];
    FILE* readable = ::realpath(path, absolute) ? std::fopen(absolute, "rb") : nullptr;
    if (!readable) {
        std::fprintf(stderr, "qvx-render: cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::fclose(readable);

    FpuStateGuard fpu;
    // The frames follow one another on this clock alone, so a run is repeatable.
    TestPlayerClock clock(0);
    PlayerClock* systemClock = PlayerClock::Install(&clock);
    int status = Render(clock, absolute, frames, outDir, quality, scale, dirty, trace);
    PlayerClock::Install(systemClock);
    return status;
}
