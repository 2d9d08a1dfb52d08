// qvx-render on a movie written by the tests: the frames asked for become PNG files of
// the stage size times the scale; bad arguments and files are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "support/RenderHarness.h"
#include "support/ShapeWriter.h"
#include "support/ToolRun.h"

#if defined(QVX_RENDER_PATH)

namespace {

// Width and height from a PNG's header; false when it is not one.
bool PngSize(const std::string& path, uint32_t* w, uint32_t* h) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t head[24];
    bool ok = std::fread(head, 1, 24, f) == 24;
    std::fclose(f);
    if (!ok || head[1] != 'P' || head[2] != 'N' || head[3] != 'G') return false;
    *w = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 | uint32_t(head[18]) << 8 | head[19];
    *h = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 | uint32_t(head[22]) << 8 | head[23];
    return true;
}

// A fresh folder under the test output folder.
std::string OutputFolder(const char* name) {
    std::string dir = TestOutputFolder() + "/" + name;
    mkdir(dir.c_str(), 0777);
    return dir;
}

// The shapes demo, 12 frames, written into the folder.
std::string WriteDemoInto(const std::string& dir) {
    MovieWriter w;
    WriteShapesDemo(w, 12);
    std::string movie = dir + "/demo.qvx";
    return w.WriteFile(movie) ? movie : std::string();
}

TEST(DisplayRenderTool, WritesTheFramesAskedFor) {
    std::string dir = OutputFolder("qvx-render-tool");
    std::string movie = WriteDemoInto(dir);
    ASSERT_FALSE(movie.empty());
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_RENDER_PATH) + " '" + movie + "' --frame 12 --frame 3 --out '" + dir +
                      "' --quality low --scale 0.5",
                  &out),
              0);
    EXPECT_EQ(out, dir + "/frame-3.png\n" + dir + "/frame-12.png\n");
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(PngSize(dir + "/frame-12.png", &width, &height));
    EXPECT_EQ(width, 275u);
    EXPECT_EQ(height, 200u);
}

TEST(DisplayRenderTool, DirtyPrintsTheRedrawnRectangles) {
    std::string dir = OutputFolder("qvx-render-dirty");
    std::string movie = WriteDemoInto(dir);
    ASSERT_FALSE(movie.empty());
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_RENDER_PATH) + " '" + movie + "' --frame 1 --frame 2 --out '" + dir +
                          "' --quality low --scale 0.5 --dirty",
                      &out),
              0);
    // The first frame redraws the stage; the next only what moved, in at most four parts.
    EXPECT_EQ(out.find("frame 1 dirty 0,0-275,200\n"), 0u) << out;
    size_t second = out.find("frame 2 dirty ");
    ASSERT_NE(second, std::string::npos) << out;
    std::string line = out.substr(second, out.find('\n', second) - second);
    int rects = 0;
    for (char c : line) rects += c == '-';
    EXPECT_GE(rects, 1);
    EXPECT_LE(rects, 4);
}

TEST(DisplayRenderTool, RefusesBadArgumentsAndFiles) {
    std::string dir = OutputFolder("qvx-render-tool");
    std::string tool = QVX_RENDER_PATH;
    EXPECT_EQ(RunTool(tool), 1);
    EXPECT_EQ(RunTool(tool + " x.qvx --frame 0 --out '" + dir + "'"), 1);
    EXPECT_EQ(RunTool(tool + " x.qvx --frame 1 --out '" + dir + "' --quality best"), 1);
    EXPECT_EQ(RunTool(tool + " '" + dir + "/missing.qvx' --frame 1 --out '" + dir + "'"), 1);
    std::string junk = dir + "/junk.qvx";
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a movie at all", f);
    std::fclose(f);
    EXPECT_EQ(RunTool(tool + " '" + junk + "' --frame 1 --out '" + dir + "'"), 2);
}

}  // namespace

#endif
