// qvx-render of script bitmaps on the stage: bitmaps attached to clips (enlarged and
// smoothed, turned and unsmoothed), a repeated bitmap fill, and a bitmap drawn from a
// clip, in a second frame after the shared bitmap changed. Compared with pictures checked
// once by eye (a different hash names the picture to look at), and at a few pixels.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

constexpr int32_t kWidth = 120, kHeight = 80;

struct Golden {
    const char* quality;
    int frame;
    uint64_t hash;
};

const Golden kGoldens[] = {
#include "RenderBitmapGoldens.inc"
};

std::string Var(const std::string& name) { return "PushValues \"" + name + "\"\nGetVariable\n"; }
// Pushes each argument, last first: a bare name is that variable's value, anything else
// an assembler item.
std::string PushEach(const std::vector<std::string>& arguments) {
    std::string push;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        const bool name = !it->empty() && std::isalpha(static_cast<unsigned char>((*it)[0])) && *it != "true" &&
                          *it != "false";
        push += name ? Var(*it) : "PushValues " + *it + "\n";
    }
    return push + "PushValues " + std::to_string(arguments.size()) + "\n";
}
// target.method(arguments) with its result dropped; `arguments` in source order.
std::string Do(const std::string& target, const std::string& method, const std::vector<std::string>& arguments) {
    return PushEach(arguments) + Var(target) + "PushValues \"" + method + "\"\nCallMethod\nPop\n";
}
// name = new kibra.<package>.<className>(arguments).
std::string New(const std::string& name, const std::string& package, const std::string& className,
                const std::vector<std::string>& arguments) {
    return "PushValues \"" + name + "\"\n" + PushEach(arguments) + Var("kibra") + "PushValues \"" + package +
           "\"\nGetMember\nPushValues \"" + className + "\"\nNewMethod\nSetVariable\n";
}
std::string Clip(const std::string& name, int depth) {
    return "PushValues \"" + name + "\" " + std::to_string(depth) + " \"" + name + "\" 2 \"_root\"\nGetVariable\n" +
           "PushValues \"createEmptyMovieClip\"\nCallMethod\nSetVariable\n";
}
std::string Set(const std::string& clip, const std::string& property, const std::string& value) {
    return Var(clip) + "PushValues \"" + property + "\" " + value + "\nSetMember\n";
}
std::string Rect(const std::string& name, int x, int y, int w, int h) {
    return New(name, "geom", "Rectangle", {std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h)});
}

// bm: 16 x 16 pixels in four quarters, two of them translucent.
std::string FirstFrame() {
    std::string s = New("bm", "display", "BitmapData", {"16", "16", "true", "0"});
    const int quarters[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
    const char* colours[4] = {"-2084832", "-2145345312", "-13582272", "1073741824"};  // E03020, 8020A0E0, 30C040, 40000000
    for (int q = 0; q < 4; q++) {
        s += Rect("r", quarters[q][0], quarters[q][1], 8, 8);
        s += Do("bm", "fillRect", {"r", colours[q]});
    }
    // Tripled and smoothed at (5, 5); turned a little and point-sampled at (70, 5).
    s += Clip("c1", 1) + Do("c1", "attachBitmap", {"bm", "1", "\"auto\"", "true"}) + Set("c1", "_x", "5") +
         Set("c1", "_y", "5") + Set("c1", "_xscale", "300") + Set("c1", "_yscale", "300");
    s += Clip("c2", 2) + Do("c2", "attachBitmap", {"bm", "1", "\"never\"", "false"}) + Set("c2", "_x", "75") +
         Set("c2", "_y", "5") + Set("c2", "_rotation", "20");
    // The bitmap repeated at half size over a 40 x 20 rectangle at (60, 50).
    s += Clip("c3", 3) + New("m", "geom", "Matrix", {"0.5", "0", "0", "0.5", "0", "0"}) +
         Do("c3", "beginBitmapFill", {"bm", "m", "true", "false"}) + Do("c3", "moveTo", {"0", "0"}) +
         Do("c3", "lineTo", {"40", "0"}) + Do("c3", "lineTo", {"40", "20"}) + Do("c3", "lineTo", {"0", "20"}) +
         Do("c3", "lineTo", {"0", "0"}) + Do("c3", "endFill", {}) + Set("c3", "_x", "60") + Set("c3", "_y", "50");
    // A snapshot of c3 (its own place left out) in an opaque bitmap, shown at (10, 55).
    s += New("shot", "display", "BitmapData", {"30", "20", "false", "16777164"}) +
         New("at", "geom", "Matrix", {"1", "0", "0", "1", "-5", "0"}) + Do("shot", "draw", {"c3", "at"}) +
         Clip("c4", 4) + Do("c4", "attachBitmap", {"shot", "1"}) + Set("c4", "_x", "10") + Set("c4", "_y", "55");
    return s;
}

// Every user of bm follows its change; the snapshot does not.
std::string SecondFrame() { return Rect("r", 4, 4, 8, 8) + Do("bm", "fillRect", {"r", "-16776961"}); }

uint64_t PixelHash(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels) h = (h ^ p) * 1099511628211ull;
    return h;
}

TEST(RenderBitmaps, ScriptBitmapsOnTheStageMatchTheCheckedPictures) {
    const std::string dir = ToolTestFolder("qvx-render-bitmaps");
    const std::string movie = dir + "/bitmaps.qvx";
    MovieWriter w(8);
    w.SetFrameRect(0, kWidth * 20, 0, kHeight * 20).SetFrameRate(12).BackgroundColor(0xFF, 0xFF, 0xFF);
    w.DoAction(ActionAssembler::AssembleOrDie(FirstFrame())).ShowFrame();
    w.DoAction(ActionAssembler::AssembleOrDie(SecondFrame() + "Stop\n")).ShowFrame().End();
    ASSERT_TRUE(w.WriteFile(movie));
    for (const char* quality : {"low", "medium", "high"}) {
        SCOPED_TRACE(quality);
        const std::string out = dir + "/" + quality;
        mkdir(out.c_str(), 0777);
        const ToolOutput r = RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie + "' --out '" + out +
                                             "' --quality " + quality + " --frame 1 --frame 2");
        ASSERT_EQ(r.status, 0) << r.errors;
        for (int frame : {1, 2}) {
            const std::string png = out + "/frame-" + std::to_string(frame) + ".png";
            std::vector<uint32_t> pixels;
            uint32_t width = 0, height = 0;
            ASSERT_TRUE(ReadToolPng(png, &pixels, &width, &height));
            ASSERT_EQ(width, uint32_t(kWidth));
            auto at = [&](int32_t x, int32_t y) { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; };
            // Inside the tripled bitmap's opaque red quarter, away from its borders; frame 2
            // fills the middle blue, in the bitmap and in the fill that shows it.
            EXPECT_EQ(at(5 + 3 * 1 + 1, 5 + 3 * 1 + 1), 0xE03020u);
            EXPECT_EQ(at(5 + 3 * 6 + 1, 5 + 3 * 6 + 1), frame == 1 ? 0xE03020u : 0x0000FFu);
            EXPECT_EQ(at(60 + 3, 50 + 3), frame == 1 ? 0xE03020u : 0x0000FFu) << "the fill at half size";
            EXPECT_EQ(at(10 + 3, 55 + 3), 0xE03020u) << "the snapshot keeps frame 1";
            uint64_t golden = 0;
            for (const Golden& g : kGoldens)
                if (std::string(g.quality) == quality && g.frame == frame) golden = g.hash;
            const uint64_t actual = PixelHash(pixels);
            EXPECT_EQ(actual, golden) << "look at " << png << " (hash 0x" << std::hex << actual << ")";
        }
    }
}

}  // namespace

#endif
