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

// Returns the path for the tool's command line. The process id keeps test processes running side
// by side apart, and name does the same within one process, so each movie needs its own. A failed
// write is reported, but the path is still returned, since EXPECT_TRUE does not leave the
// function.
std::string WriteTextMovie(const std::string& name, const MovieWriter& w) {
    const char* dir = std::getenv("QVX_TEST_TMP");
    std::string base = dir && *dir ? dir : "/tmp";
    std::system(("mkdir -p '" + base + "'").c_str());
    std::string path = base + "/inspect-text-" + std::to_string(::getpid()) + "-" + name;
    EXPECT_TRUE(w.WriteFile(path));
    return path;
}

TEST(InspectTextTool, PrintsEachFieldsLinesMetricsAndPositions) {
    EditTextRecord record;
    record.flags = 0x0001 | 0x0080 | 0x0100 | 0x0040 | 0x0020;  // font, text, embedded, wrap, multiline
    record.fontId = 1;
    // At this height one font unit is one twip, so advances add up directly: from 40, B gives 640,
    // I 1040, the space 1340 and O 1940. The line break adds 0, which is why 1940 comes twice; a
    // line of n characters has n + 1 positions.
    record.fontHeight = 1024;
    record.text = "BI O\nI";
    MovieWriter w(8);
    w.DefineFont2(1, MakeTestFont("Blocks"));
    w.DefineEditText(5, Rect::Of(0, 4080, 0, 4080), record);
    w.ShowFrame().End();
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_INSPECT_PATH) + " --text '" + WriteTextMovie("embedded.qvx", w) + "'", &out), 0);
    // The fonts come first, then the fields.
    EXPECT_EQ(out,
              "font 1 tag 48 name \"Blocks\" style regular glyphs 6 codes 0x0020..0x006f layout yes ascent 900 "
              "descent 200 leading 40\n"
              "text-field 5 flags 0x01e1 fonts embedded lines 2 area 40 4040 40 4040\n"
              "  line 0 chars 5 ascent 900 descent 200 leading 0 height 1100 x 40 640 1040 1340 1940 1940 "
              "text \"BI O\\u000a\"\n"
              "  line 1 chars 1 ascent 900 descent 200 leading 0 height 1100 x 40 440 text \"I\"\n");
}

// Only the start of the output is compared, because the lines after it hold metrics of a device
// font, which differ between computers. The area is in whole pixels here: 4000 by 2000 twips is
// 200 by 100, less 2 on each side.
TEST(InspectTextTool, DeviceFieldsAreListedWithTheirLineCount) {
    EditTextRecord record;
    record.flags = 0x0080 | 0x0020;  // text, multiline
    record.text = "one\ntwo\nthree";
    MovieWriter w(8);
    w.DefineEditText(3, Rect::Of(0, 4000, 0, 2000), record);
    w.ShowFrame().End();
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_INSPECT_PATH) + " --text '" + WriteTextMovie("device.qvx", w) + "'", &out), 0);
    EXPECT_EQ(out.rfind("text-field 3 flags 0x00a0 fonts device lines 3 area 2 198 2 98\n", 0), 0u) << out;
}

TEST(InspectTextTool, HtmlFieldsShowTheLinesOfTheirMarkupAndItsExport) {
    EditTextRecord record;
    record.flags = 0x0080 | 0x0020 | 0x0200;  // text, multiline, HTML
    record.variable = "story";
    // The closing p ends the first line, so the text after it becomes a second paragraph although
    // the source has no p tag for it.
    record.text = "<p align='center'><b>Hi</b> &amp; bye</p><font size='20'>x</font>";
    MovieWriter w(8);
    w.DefineEditText(4, Rect::Of(0, 4000, 0, 2000), record);
    w.ShowFrame().End();
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_INSPECT_PATH) + " --text '" + WriteTextMovie("html.qvx", w) + "'", &out), 0);
    EXPECT_EQ(out.rfind("text-field 4 flags 0x02a0 fonts device lines 2 area 2 198 2 98\n", 0), 0u) << out;
    // The entity is decoded in the laid-out text, while the export below writes it as an entity
    // again.
    EXPECT_NE(out.find(" text \"Hi & bye\\u000a\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" text \"x\"\n"), std::string::npos) << out;
    // The export spells out what the source left open: both paragraphs get a face, colour and
    // spacing, the first also gets size 12 and the second the alignment LEFT.
    EXPECT_NE(out.find("  html \"<P ALIGN=\\\"CENTER\\\"><FONT FACE=\\\"Times New Roman\\\" SIZE=\\\"12\\\" "
                       "COLOR=\\\"#000000\\\" LETTERSPACING=\\\"0\\\" KERNING=\\\"0\\\"><B>Hi</B> &amp; bye</FONT></P>"
                       "<P ALIGN=\\\"LEFT\\\"><FONT FACE=\\\"Times New Roman\\\" SIZE=\\\"20\\\" COLOR=\\\"#000000\\\" "
                       "LETTERSPACING=\\\"0\\\" KERNING=\\\"0\\\">x</FONT></P>\"\n"),
              std::string::npos)
        << out;
}

// One field in the test font at 1024 twips (advances in font units: ' ' 300, 'B' 600,
// 'I' 400, 'O' 600) in a box 0..4080 (text area 40..4040); what --text prints for its
// lines after the "text-field" line.
struct LayoutCase {
    const char* name;
    uint16_t flags;  // besides font, text and outlines
    // 0 is left, 1 right and 2 centre, as the rows below show.
    uint8_t alignment;
    uint16_t leftMargin, rightMargin;
    int16_t indent, leading;
    const char* text;
    const char* lines;
};

constexpr uint16_t kLayout = 0x2000;
constexpr uint16_t kWrapLines = 0x0040 | 0x0020;

// BI is 1000 twips wide in an area of 4000. Centred, half the slack of 3000 puts it at 40 + 1500 =
// 1540; right-aligned it ends at 4039, one twip inside the edge, and a right margin of 500 moves
// that to 3539. With word wrap the fourth BI would end at 4940, past 4040, so the line breaks
// after the space that ends at 3940. The auto-sized height of 1180 is the line's 1100 with 40
// above and below.
const LayoutCase kLayoutCases[] = {
    {"LeftMargin", kLayout, 0, 200, 0, 0, 0, "BI",
     "  line 0 chars 2 ascent 900 descent 200 leading 0 height 1100 x 240 840 1240 text \"BI\"\n"},
    {"Indent", kLayout, 0, 0, 0, 300, 0, "BI",
     "  line 0 chars 2 ascent 900 descent 200 leading 0 height 1100 x 340 940 1340 text \"BI\"\n"},
    {"Right", kLayout, 1, 0, 0, 0, 0, "BI",
     "  line 0 chars 2 ascent 900 descent 200 leading 0 height 1100 x 3039 3639 4039 text \"BI\"\n"},
    {"RightMarginNarrowsTheSlack", kLayout, 1, 0, 500, 0, 0, "BI",
     "  line 0 chars 2 ascent 900 descent 200 leading 0 height 1100 x 2539 3139 3539 text \"BI\"\n"},
    {"Centre", kLayout, 2, 0, 0, 0, 0, "BI",
     "  line 0 chars 2 ascent 900 descent 200 leading 0 height 1100 x 1540 2140 2540 text \"BI\"\n"},
    {"Leading", kLayout | 0x0020, 0, 0, 0, 0, 100, "B\nI",
     "  line 0 chars 2 ascent 900 descent 200 leading 100 height 1200 x 40 640 640 text \"B\\u000a\"\n"
     "  line 1 chars 1 ascent 900 descent 200 leading 100 height 1200 x 40 440 text \"I\"\n"},
    {"WordWrapBreaksAfterTheLastSpaceThatFits", kWrapLines, 0, 0, 0, 0, 0, "BI BI BI BI",
     "  line 0 chars 9 ascent 900 descent 200 leading 0 height 1100 x 40 640 1040 1340 1940 2340 2640 3240 3640 "
     "3940 text \"BI BI BI \"\n"
     "  line 1 chars 2 ascent 900 descent 200 leading 0 height 1100 x 40 640 1040 text \"BI\"\n"},
    {"WithoutWordWrapOneLineRunsOn", 0x0020, 0, 0, 0, 0, 0, "BI BI BI BI",
     "  line 0 chars 11 ascent 900 descent 200 leading 0 height 1100 x 40 640 1040 1340 1940 2340 2640 3240 3640 "
     "3940 4540 4940 text \"BI BI BI BI\"\n"},
    {"PasswordMeasuresStarsTheFontLacks", 0x0010, 0, 0, 0, 0, 0, "BO",
     "  line 0 chars 2 ascent 900 descent 200 leading 0 height 1100 x 40 40 40 text \"BO\"\n"},
    {"AutoSizeLeftKeepsTheLeftEdge", 0x4000, 0, 0, 0, 0, 0, "BI",
     "  line 0 chars 2 ascent 900 descent 200 leading 0 height 1100 x 40 640 1040 text \"BI\"\n"
     "  auto-size 1 bounds 0 1355 0 1180\n"},
};
// Lets the test framework print a failing case by its name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.name; }

class InspectLayoutCase : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(InspectLayoutCase, PrintsTheLinesItsFormatGives) {
    const LayoutCase& c = GetParam();
    EditTextRecord record;
    record.flags = uint16_t(0x0001 | 0x0080 | 0x0100 | c.flags);
    record.fontId = 1;
    record.fontHeight = 1024;
    record.alignment = c.alignment;
    record.leftMargin = c.leftMargin;
    record.rightMargin = c.rightMargin;
    record.indent = c.indent;
    record.leading = c.leading;
    record.text = c.text;
    MovieWriter w(8);
    w.DefineFont2(1, MakeTestFont("Blocks"));
    w.DefineEditText(5, Rect::Of(0, 4080, 0, 4080), record);
    w.ShowFrame().End();
    std::string out;
    ASSERT_EQ(RunTool(std::string(QVX_INSPECT_PATH) + " --text '" +
                          WriteTextMovie(std::string("layout-") + c.name + ".qvx", w) + "'",
                      &out),
              0);
    // Skips the font line and then the text-field line itself. The rest is compared up to the end
    // of the output, so an extra line fails too, and an auto-size line has to be part of the row's
    // expected text.
    const size_t field = out.find("text-field 5 ");
    ASSERT_NE(field, std::string::npos) << out;
    const size_t lines = out.find('\n', field);
    ASSERT_NE(lines, std::string::npos);
    EXPECT_EQ(out.substr(lines + 1), c.lines);
}

// The row names become test names and file names, so they have to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(InspectTextTool, InspectLayoutCase, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#endif
