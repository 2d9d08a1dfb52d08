// qvx-render makes its output folder, parents and all; a folder it cannot make is
// named in its message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "asm-lib/MovieWriter.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

// The stage is 2000 by 2000 twips, which at 20 twips to a pixel is 100 by 100 pixels; the width
// check on the picture relies on this. A movie that cannot be written gives an empty string, so
// callers assert on the path before they run the tool.
std::string WriteOneFrameMovie(const std::string& dir) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.RectangleShape(1, Rect::Of(0, 1000, 0, 1000), 0, 0, 200).PlaceObject(1, 1, Matrix()).ShowFrame().End();
    const std::string movie = dir + "/movie.qvx";
    return w.WriteFile(movie) ? movie : std::string();
}

// The shell splits the command line, hence the single quotes round each path; neither path may
// hold a single quote itself.
ToolOutput RenderTo(const std::string& movie, const std::string& out) {
    return RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie + "' --frame 1 --quality low --out '" + out + "'");
}

TEST(RenderTool, MakesAMissingNestedOutputFolder) {
    const std::string dir = ToolTestFolder("qvx-render-new-folder");
    const std::string movie = WriteOneFrameMovie(dir);
    ASSERT_FALSE(movie.empty());
    const std::string out = dir + "/made/by/the/tool";
    std::error_code error;
    // A folder left by an earlier run would let the test pass without the tool making anything.
    // The error code keeps a failed removal from throwing, and the assertion below catches it.
    std::filesystem::remove_all(dir + "/made", error);
    ASSERT_FALSE(std::filesystem::exists(dir + "/made"));
    const ToolOutput r = RenderTo(movie, out);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.out, out + "/frame-1.png\n");
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadToolPng(out + "/frame-1.png", &pixels, &width, &height));
    EXPECT_EQ(width, 100u);
}

struct BlockedCase {
    const char* name;
    const char* out;  // under the test's folder, where "file" is a regular file
};
std::ostream& operator<<(std::ostream& out, const BlockedCase& c) { return out << c.name; }

class BlockedFolderTest : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(BlockedFolderTest, IsNamedInTheMessage) {
    const std::string dir = ToolTestFolder(std::string("qvx-render-blocked-") + GetParam().name);
    const std::string movie = WriteOneFrameMovie(dir);
    ASSERT_FALSE(movie.empty());
    // An empty regular file is enough: each case uses it as the output folder itself or as one of
    // its parents.
    FILE* f = std::fopen((dir + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::string out = dir + "/" + GetParam().out;
    const ToolOutput r = RenderTo(movie, out);
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The reason that follows the last colon is left open.
    EXPECT_EQ(r.errors.rfind("qvx-render: cannot make the folder " + out + ": ", 0), 0u) << r.errors;
    EXPECT_EQ(r.out, "");
}

// In the first two cases a parent is the regular file, directly or one level further up; in the
// last the path itself exists but is no folder.
const BlockedCase kBlockedCases[] = {
    {"UnderARegularFile", "file/frames"},
    {"DeepUnderARegularFile", "file/a/b"},
    {"IsARegularFile", "file"},
};
INSTANTIATE_TEST_SUITE_P(RenderTool, BlockedFolderTest, ::testing::ValuesIn(kBlockedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif
