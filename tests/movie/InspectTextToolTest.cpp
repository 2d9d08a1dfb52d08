// qvx-inspect --text: each edit text laid out, with its lines' metrics and x positions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "asm-lib/MovieWriter.h"
#include "support/TestFont.h"
#include "support/ToolRun.h"

#if defined(QVX_INSPECT_PATH)

namespace {

std::string WriteTextMovie(const std::string& name, const MovieWriter& w) {
    const char* dir = std::getenv("QVX_TEST_TMP");
    std::string base = dir && *dir ? dir : "/tmp";
    std::system(("mkdir -p '" + base + "'").c_str());
    std::string path = base + "/inspect-text-" + std::to_string(::getpid()) + "-" + name;
    EXPECT_TRUE(w.WriteFile(path));
    return path;
}

TEST(InspectTextTool, PrintsEachFieldsLinesMetricsAndPositions) {
    EditTextSpec spec;
    spec.flags = 0x0001 | 0x0080 | 0x0100 | 0x0040 | 0x0020;  // font, text, embedded, wrap, multiline
    spec.fontId = 1;
    spec.fontHeight = 1024;
    spec.text = "BI O\nI";
    MovieWriter w(8);
    w.DefineFont2(1, MakeTestFont("Blocks"));
    w.DefineEditText(5, Rect::Of(0, 4080, 0, 4080), spec);
    w.ShowFrame().End();
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_INSPECT_PATH) + " --text '" + WriteTextMovie("embedded.qvx", w) + "'", &out), 0);
    EXPECT_EQ(out,
              "text-field 5 flags 0x01e1 fonts embedded lines 2 area 40 4040 40 4040\n"
              "  line 0 chars 5 ascent 900 descent 200 leading 0 height 1100 x 40 640 1040 1340 1940 1940 "
              "text \"BI O\\u000a\"\n"
              "  line 1 chars 1 ascent 900 descent 200 leading 0 height 1100 x 40 440 text \"I\"\n");
}

TEST(InspectTextTool, DeviceFieldsAreListedWithTheirLineCount) {
    EditTextSpec spec;
    spec.flags = 0x0080 | 0x0020;  // text, multiline
    spec.text = "one\ntwo\nthree";
    MovieWriter w(8);
    w.DefineEditText(3, Rect::Of(0, 4000, 0, 2000), spec);
    w.ShowFrame().End();
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_INSPECT_PATH) + " --text '" + WriteTextMovie("device.qvx", w) + "'", &out), 0);
    EXPECT_EQ(out.rfind("text-field 3 flags 0x00a0 fonts device lines 3 area 2 198 2 98\n", 0), 0u) << out;
}

}  // namespace

#endif
