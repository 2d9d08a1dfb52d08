// qvx-render FILE --frame N [--frame M ...] --out DIR [--quality low|medium|high] [--scale S]
//            [--dirty] [--trace] [--host-commands] [--menus] [--script-limit SECONDS]
//            [--input EVENTS] [--audio OUT.wav]
//
// FILE may also be an http: or https: URL: the movie is fetched, and its first frame
// waited for, before the frames are played.
//
// Plays a movie in a headless player on a clock of its own, its scripts running, to each
// frame asked for (1 is the first: the picture after N - 1 frame ticks) and writes
// DIR/frame-N.png: 32-bit RGBA, the stage size times S. DIR and its parents are made
// when missing. With --dirty each frame repaints only what changed since the frame
// written before it, and the rectangles it redrew are printed. With --trace every text
// the movie traces on the way is printed as "trace: TEXT" as it is traced, one line
// each (see PrintTrace for the escapes), each load event as "load: EVENT URL ..." (start,
// progress, complete, error, data, variables, init), and each context menu the player
// recorded as "menu: TEXT"; with --host-commands each host command it recorded (the quit of a
// stopped movie among them) as "host-command: TEXT"; with --menus each context menu as
// "menu: TEXT" followed by its visible items, one "menu-item: TEXT" line each. They follow
// the traces of the step (frame tick or input event) that recorded them.
//
// With --input the player receives the timed input events of the file EVENTS (the text
// form of input-lib/InputScript.h): those of frame N after the frame is in place and
// before it is drawn, or before the frame tick that follows it when it is not drawn. A
// bad line, or an event after the last frame asked for, is an error: nothing is drawn.
//
// A script that runs longer than the script time limit is stopped, and so is the movie:
// the limit is the movie's own (15 seconds unless its script-limits tag says otherwise),
// or SECONDS (at most 60) when given, measured on the real clock.
//
// Exits 0 when every frame was written; 1 for a usage error, an unreadable file or an
// output that cannot be written; 2 when the file is no movie, ends before its first
// frame, its drawing stopped at corrupt shape data or a script was stopped.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AudioCapture.h"
#include "PngWriter.h"
#include "foundation/FpuStateGuard.h"
#include "input-lib/InputDriver.h"
#include "input-lib/InputScript.h"
#include "movie/DisplayRender.h"
#include "movie/Movie.h"
#include "platform/DibSurface.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/StageDraw.h"
#include "player/UrlStream.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "render/StageUpdate.h"
#include "system/Clock.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qvx-render FILE --frame N [--frame M ...] --out DIR [--quality low|medium|high] "
                 "[--scale S] [--dirty] [--trace] [--host-commands] [--menus] [--script-limit SECONDS] "
                 "[--input EVENTS] [--audio OUT.wav]\n"
                 "  --out DIR               made, with its parents, when missing\n"
                 "  --trace                 prints each traced text as \"trace: TEXT\"; a line break shows as \\n,\n"
                 "                          a carriage return as \\r, and the backslashes right before an n, an r\n"
                 "                          or a line break are doubled; each context menu as \"menu: TEXT\";\n"
                 "                          and each load event as \"load: EVENT URL ...\"\n"
                 "  --host-commands         prints each host command the player records as \"host-command: TEXT\"\n"
                 "  --menus                 prints each context menu as \"menu: TEXT\" and its visible items as\n"
                 "                          \"menu-item: TEXT\" lines (\"custom: \" before the movie's own)\n"
                 "  --script-limit SECONDS  stops a script, and the movie, after that long (at most 60); without\n"
                 "                          it the movie's own limit, 15 unless its script-limits tag sets one\n"
                 "  --input EVENTS          input events, one a line: \"frame N move X Y\", \"frame N down [X Y]\",\n"
                 "                          \"frame N up [X Y]\", \"frame N double-click X Y\", \"frame N right-click X Y\",\n"
                 "                          \"frame N wheel DELTA\", \"frame N leave\", \"frame N key-down CODE [CHAR]\",\n"
                 "                          \"frame N key-up CODE\", \"frame N resize W H\", \"frame N focus-out\",\n"
                 "                          \"frame N focus-in\" (stage pixels, window key codes; # comments)\n"
                 "  --audio OUT.wav         writes the sound the movie played, mixed at the output device's\n"
                 "                          format on the frames' clock, from the start to the last frame drawn\n");
    return 1;
}

// The longest --script-limit: the longest limit a movie may set itself.
constexpr double kMaxScriptLimitSeconds = ScriptEngineState::kMaxScriptTimeoutMs / 1000.0;

struct Options {
    std::vector<long> frames;  // sorted
    std::string outDir;
    int32_t quality = 4;
    double scale = 1;
    bool dirty = false;
    bool trace = false;
    bool hostCommands = false;
    bool menus = false;
    int32_t scriptLimitMs = 0;  // 0: the movie's
    std::string inputPath;
    std::vector<InputEvent> input;  // in frame order
    std::string audioPath;  // the sound as the device would have played it
};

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

// A traced text as one line, flushed at once so that a script that then runs away has
// shown it. A line feed or carriage return becomes \n or \r; every other character
// stands as it is, a backslash too, except that the backslashes right before an "n", an
// "r" or a line break are doubled, so that the line reads back without doubt.
void PrintTrace(const std::string& text) {
    std::string line = "trace: ";
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\\') {
            size_t end = text.find_first_not_of('\\', at);
            if (end == std::string::npos) end = text.size();
            const char next = end < text.size() ? text[end] : 0;
            const bool beforeEscape = next == 'n' || next == 'r' || next == '\n' || next == '\r';
            line.append((end - at) * (beforeEscape ? 2 : 1), '\\');
            at = end;
            continue;
        }
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
        at++;
    }
    line += '\n';
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

// What the player recorded besides the traces, printed as it comes: the host commands
// with --host-commands, the context menus with --trace (their items too with --menus).
class RecordPrinter {
public:
    explicit RecordPrinter(const Options& options)
        : hostCommandsOn(options.hostCommands), menusOn(options.trace || options.menus), itemsOn(options.menus) {}
    void PrintNew(const HeadlessMoviePlayer& player) {
        if (hostCommandsOn) PrintFrom(player.hostCommands, "host-command: ", &hostCommands);
        if (!menusOn) return;
        for (; contextMenus < player.contextMenus.size(); contextMenus++) {
            std::printf("menu: %s\n", player.contextMenus[contextMenus].c_str());
            if (!itemsOn) continue;
            for (const std::string& item : player.contextMenuItems[contextMenus]) std::printf("menu-item: %s\n", item.c_str());
        }
        std::fflush(stdout);
    }

private:
    static void PrintFrom(const std::vector<std::string>& records, const char* prefix, size_t* printed) {
        for (; *printed < records.size(); ++*printed) std::printf("%s%s\n", prefix, records[*printed].c_str());
        std::fflush(stdout);
    }
    bool hostCommandsOn;
    bool menusOn;
    bool itemsOn;
    size_t hostCommands = 0;
    size_t contextMenus = 0;
};

// The input events of the file, in frame order; false, with a message naming the line
// at fault, when it cannot be read or a line is no event.
bool ReadInputEvents(const std::string& path, std::vector<InputEvent>* events) {
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    char chunk[4096];
    for (size_t got; file && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, got);
    if (!file || std::ferror(file)) {
        std::fprintf(stderr, "qvx-render: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        if (file) std::fclose(file);
        return false;
    }
    std::fclose(file);
    InputScriptError error;
    if (ParseInputScript(text, events, &error)) return true;
    std::fprintf(stderr, "qvx-render: %s:%d: %s\n", path.c_str(), error.line, error.message.c_str());
    return false;
}

// Makes the folder and its parents; false, with a message naming it, when it cannot be.
bool MakeOutputFolder(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (!error && std::filesystem::is_directory(dir, error)) return true;
    std::fprintf(stderr, "qvx-render: cannot make the folder %s: %s\n", dir.c_str(),
                 error ? error.message().c_str() : "a file of that name is in the way");
    return false;
}

// Why the opened file cannot be played to a frame; null when it can.
const char* OpenFault(const Movie* main) {
    if (!main) return "could not be opened";
    if (const char* fault = MovieHeaderFault(*main)) return fault;
    if (main->GetFramesLoaded() == 0) return "ends before its first frame";
    return nullptr;
}

// True, with a message, once the player stopped a script at the time limit (it stops
// the movie with it).
bool ScriptStopped(const HeadlessMoviePlayer& player, long frame) {
    if (player.slowScriptQuestions == 0) return false;
    std::fprintf(stderr, "qvx-render: frame %ld: a script ran longer than the script time limit and was stopped\n",
                 frame);
    return true;
}

// The network is serviced while loads are in flight and `more` holds, within what is
// left of the run's waiting budget (kNetworkWaitMs in all). A movie from an http(s) URL
// is waited for until its first frame is in; before each tick the loads the movie
// started are waited for until they end, so what a frame shows does not depend on how
// fast the server answers.
constexpr int kNetworkWaitMs = 30000;
template <typename More>
void ServiceNetworkWhile(HeadlessMoviePlayer& player, std::chrono::milliseconds* budget, More more) {
    while (player.loading.PendingNetworkLoadCount() > 0 && budget->count() > 0 && more()) {
        const auto start = std::chrono::steady_clock::now();
        player.loading.ServiceNetworkLoads();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *budget -= std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
}

// Plays the movie to each frame in `frames` (sorted) and writes their pictures.
int Render(TestPlayerClock& clock, const char* path, const Options& options) {
    const double scale = options.scale;
    const int32_t quality = options.quality;
    // Before the player: its movies reach the sound hooks until they are gone.
    std::unique_ptr<AudioCapture> audio;
    if (!options.audioPath.empty()) audio = std::make_unique<AudioCapture>();
    HeadlessMoviePlayer player;
    if (audio) player.levels.SetSoundHooks(&audio->Attach(player));
    if (options.trace) player.traceHook = PrintTrace;
    // The loads' events with --trace, one line each: "load: EVENT URL ...".
    if (options.trace)
        player.loadEventHook = [](const std::string& text) {
            std::printf("load: %s\n", text.c_str());
            std::fflush(stdout);
        };
    RecordPrinter records(options);
    // Scripts are timed on the real clock, which moves while they run.
    SystemPlayerClock scriptClock;
    player.SetScriptClock(&scriptClock);
    player.SetScriptStuckTimeout(options.scriptLimitMs);
    player.stopSlowScript = true;
    player.Open(path, true);
    std::chrono::milliseconds networkBudget(kNetworkWaitMs);
    if (UrlStream::IsNetworkUrl(path))
        ServiceNetworkWhile(player, &networkBudget, [&player] { return !player.timing.IsTimingActive(); });
    Movie* main = player.levels.MainMovie();
    if (const char* fault = OpenFault(main)) {
        std::fprintf(stderr, "qvx-render: %s %s\n", path, fault);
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
    // The player's view of the window it was given: input arrives in its pixels.
    player.view.UpdateViewScale(0);
    InputDriver input(player, options.input);
    // Each frame's input comes once it is in place; it may run scripts too.
    auto deliverInput = [&](long frame) {
        input.DeliverThrough(int32_t(frame));
        records.PrintNew(player);
        return !ScriptStopped(player, frame);
    };
    // The first frame is in place after the opening; its actions run before it shows.
    player.RunActions();
    records.PrintNew(player);
    if (ScriptStopped(player, 1) || !deliverInput(1)) return 2;
    const uint32_t interval = uint32_t(std::ceil(main->GetFrameInterval()));
    int status = 0;
    long shown = 1;
    std::vector<DisplayRecord> previous;
    for (long target : options.frames) {
        for (; shown < target; shown++) {
            ServiceNetworkWhile(player, &networkBudget, [] { return true; });
            clock.Advance(interval);
            if (audio) audio->Advance(interval);
            player.timing.Tick(true);
            records.PrintNew(player);
            if (ScriptStopped(player, shown + 1) || !deliverInput(shown + 1)) return 2;
        }
        const uint32_t rgb = StageBackgroundRgb(player.scene.GetBackgroundColor());
        bool drawn;
        if (options.dirty) {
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
        std::string out = options.outDir + "/frame-" + std::to_string(target) + ".png";
        if (!WritePngRgba(out, surface.width, surface.height, SurfaceRgba(surface))) {
            std::fprintf(stderr, "qvx-render: cannot write %s\n", out.c_str());
            status = 1;
            break;
        }
        std::printf("%s\n", out.c_str());
    }
    if (audio && status == 0) {
        if (!audio->Write(options.audioPath)) {
            std::fprintf(stderr, "qvx-render: cannot write %s\n", options.audioPath.c_str());
            status = 1;
        } else {
            std::printf("%s\n", options.audioPath.c_str());
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    Options options;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 1 || n > 1000000) return Usage();
            options.frames.push_back(n);
        } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            options.outDir = argv[++i];
        } else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) {
            std::string q = argv[++i];
            options.quality = q == "low" ? 1 : q == "medium" ? 2 : q == "high" ? 4 : 0;
            if (!options.quality) return Usage();
        } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.scale = std::strtod(argv[++i], &end);
            if (!end || *end || !(options.scale > 0) || options.scale > 16) return Usage();
        } else if (std::strcmp(argv[i], "--dirty") == 0) {
            options.dirty = true;
        } else if (std::strcmp(argv[i], "--trace") == 0) {
            options.trace = true;
        } else if (std::strcmp(argv[i], "--host-commands") == 0) {
            options.hostCommands = true;
        } else if (std::strcmp(argv[i], "--menus") == 0) {
            options.menus = true;
        } else if (std::strcmp(argv[i], "--script-limit") == 0 && i + 1 < argc) {
            char* end = nullptr;
            double seconds = std::strtod(argv[++i], &end);
            if (!end || *end || !(seconds > 0) || seconds > kMaxScriptLimitSeconds) return Usage();
            options.scriptLimitMs = std::max<int32_t>(1, int32_t(std::lround(seconds * 1000)));
        } else if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
            options.inputPath = argv[++i];
        } else if (std::strcmp(argv[i], "--audio") == 0 && i + 1 < argc) {
            options.audioPath = argv[++i];
        } else if (argv[i][0] == '-' || path) {
            return Usage();
        } else {
            path = argv[i];
        }
    }
    if (!path || options.frames.empty() || options.outDir.empty()) return Usage();
    std::sort(options.frames.begin(), options.frames.end());
    if (!options.inputPath.empty()) {
        if (!ReadInputEvents(options.inputPath, &options.input)) return 1;
        if (!options.input.empty() && options.input.back().frame > options.frames.back()) {
            std::fprintf(stderr, "qvx-render: %s: an event of frame %d comes after the last frame drawn, %ld\n",
                         options.inputPath.c_str(), options.input.back().frame, options.frames.back());
            return 1;
        }
    }

    // The player opens files by absolute path; a network URL as it is.
    char absolute[PATH_MAX];
    const bool network = UrlStream::IsNetworkUrl(path);
    if (network) {
        std::snprintf(absolute, sizeof absolute, "%s", path);
    } else {
        FILE* readable = ::realpath(path, absolute) ? std::fopen(absolute, "rb") : nullptr;
        if (!readable) {
            std::fprintf(stderr, "qvx-render: cannot read %s: %s\n", path, std::strerror(errno));
            return 1;
        }
        std::fclose(readable);
    }
    if (!MakeOutputFolder(options.outDir)) return 1;

    FpuStateGuard fpu;
    // The frames follow one another on this clock alone, so a run is repeatable.
    TestPlayerClock clock(0);
    PlayerClock* systemClock = PlayerClock::Install(&clock);
    int status = Render(clock, absolute, options);
    PlayerClock::Install(systemClock);
    return status;
}
