// The character, line and paragraph queries over fields of fixed advances: every unit
// 100 twips wide, lines 240 twips high (ascent 192, descent 48), the text area 40
// twips in from the bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextFieldFixture.h"

namespace {

using qvx::test::FieldUnderTest;
using Engine = TextFieldEngine;

constexpr uint32_t kMultiline = Engine::kMultiline;
constexpr uint32_t kWrapped = Engine::kMultiline | Engine::kWordWrap;

// Narrows 16-bit units to chars so a failed comparison prints readable text. Works because the
// texts here are plain ASCII; a unit above 0xFF would lose its high byte.
std::string Narrow(const std::vector<uint16_t>& units) { return std::string(units.begin(), units.end()); }

// "ab|", "cde|", "|", "f": positions a0 b1 |2 c3 d4 e5 |6 |7 f8.
constexpr const char* kFourLines = "ab\ncde\n\nf";

// Lengths count the terminator, so the offsets are running sums: 0, then 0 + 3 = 3, 3 + 4 = 7 and
// 7 + 1 = 8. The last line has no terminator and gives just its one unit. The text is set with
// line feeds but comes back with carriage returns. Index 4 is one past the last line and fails in
// the same way as -1.
TEST(TextFieldQuery, LinesByIndex) {
    FieldUnderTest t(8, 2000, kMultiline, kFourLines);
    ASSERT_EQ(t.Lines(), (std::vector<std::string>{"ab|", "cde|", "|", "f"}));
    const struct {
        int32_t line;
        int32_t length, offset;
        bool hasText;
        const char* text;
    } cases[] = {
        {0, 3, 0, true, "ab\r"}, {1, 4, 3, true, "cde\r"}, {2, 1, 7, true, "\r"},
        {3, 1, 8, true, "f"},    {4, 0, -1, false, ""},    {-1, 0, -1, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.field->GetLineLength(c.line), c.length) << c.line;
        EXPECT_EQ(t.field->GetLineOffset(c.line), c.offset) << c.line;
        // The vector starts with a stray 'x' so that the failing cases prove that GetLineText
        // empties its output instead of leaving it as it was.
        std::vector<uint16_t> text{'x'};
        EXPECT_EQ(t.field->GetLineText(c.line, &text), c.hasText) << c.line;
        EXPECT_EQ(Narrow(text), c.text) << c.line;
    }
}

TEST(TextFieldQuery, TrailingTerminatorsOfALineBecomeOneCarriageReturn) {
    FieldUnderTest t(8, 2000, kMultiline, "");
    const std::vector<uint16_t> units{'a', kCarriageReturn, 'b'};
    ASSERT_TRUE(t.field->SetText(units));
    std::vector<uint16_t> text;
    ASSERT_TRUE(t.field->GetLineText(0, &text));
    EXPECT_EQ(Narrow(text), "a\r");
}

TEST(TextFieldQuery, CharactersToLinesAndParagraphs) {
    FieldUnderTest t(8, 2000, kMultiline, kFourLines);
    const struct {
        int32_t position;
        int32_t line, first, length;
    } cases[] = {
        {0, 0, 0, 3},  {2, 0, 0, 3},   {3, 1, 3, 4},   {5, 1, 3, 4},  {6, 1, 3, 4},
        {7, 2, 7, 1},  {8, 3, 8, 1},   {9, -1, -1, -1}, {-1, -1, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.field->GetLineIndexOfChar(c.position), c.line) << c.position;
        EXPECT_EQ(t.field->GetFirstCharInParagraph(c.position), c.first) << c.position;
        EXPECT_EQ(t.field->GetParagraphLength(c.position), c.length) << c.position;
    }
}

TEST(TextFieldQuery, AWrappedParagraphSpansItsLines) {
    FieldUnderTest t(8, 500, kWrapped, "aaa bbb ccc\nz");
    ASSERT_EQ(t.Lines(), (std::vector<std::string>{"aaa ", "bbb ", "ccc|", "z"}));
    const struct {
        int32_t position;
        int32_t line, first, length;
    } cases[] = {{0, 0, 0, 12}, {5, 1, 0, 12}, {11, 2, 0, 12}, {12, 3, 12, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(t.field->GetLineIndexOfChar(c.position), c.line) << c.position;
        EXPECT_EQ(t.field->GetFirstCharInParagraph(c.position), c.first) << c.position;
        EXPECT_EQ(t.field->GetParagraphLength(c.position), c.length) << c.position;
    }
}

TEST(TextFieldQuery, PointsToCharactersAndLines) {
    // Before version 9 a point moves by (-1, -2) pixels, from 9 by (1, -1); pixel (1, 2)
    // is the text area's corner before 9, (-1, 1) from 9.
    const struct {
        int version;
        double x, y;
        int32_t character, line;
    } cases[] = {
        {8, 1, 2, 0, 0},     {8, 5.9, 2, 0, 0},  {8, 6, 2, 1, 0},     {8, 10.9, 2, 1, 0},
        {8, 11, 2, 2, 0},    // the line feed has its own span here
        {8, 16, 2, -1, 0},   // beyond the end of the line
        {8, 1, 14, 3, 1},    {8, 13, 14, 5, 1},  {8, 0, 2, -1, -1},   // left of the text area
        {8, 1, 1, -1, -1},   // above it
        {8, 1, 500, -1, -1}, // below it
        {8, 1, 32, 7, 2},    // the empty line's terminator
        {8, 6, 32, -1, 2},
        {9, -1, 1, 0, 0},    {9, 4, 1, 1, 0},    {9, 3.9, 1, 0, 0},   {9, -1, 13, 3, 1},
    };
    for (const auto& c : cases) {
        FieldUnderTest t(c.version, 2000, kMultiline, kFourLines);
        EXPECT_EQ(t.field->GetCharIndexAtPoint(c.x, c.y), c.character) << c.version << " " << c.x << "," << c.y;
        EXPECT_EQ(t.field->GetLineIndexAtPoint(c.x, c.y), c.line) << c.version << " " << c.x << "," << c.y;
    }
}

// The point is the text area's corner, which finds character 0 in a field with text. An empty
// field still has one line, but neither query reports it.
TEST(TextFieldQuery, PointsInAnEmptyFieldFindNothing) {
    FieldUnderTest t(8, 2000, kMultiline, "");
    EXPECT_EQ(t.field->GetCharIndexAtPoint(1, 2), -1);
    EXPECT_EQ(t.field->GetLineIndexAtPoint(1, 2), -1);
}

TEST(TextFieldQuery, CharacterBoundaries) {
    const struct {
        int version;
        int32_t position;
        bool found;
        Rect box;
    } cases[] = {
        {8, 0, true, Rect::Of(40, 140, 40, 280)},
        {8, 1, true, Rect::Of(140, 240, 40, 280)},
        {8, 4, true, Rect::Of(140, 240, 280, 520)},
        {9, 1, true, Rect::Of(180, 280, 80, 320)},  // 40 twips further in from 9
        {8, 9, false, {}},
        {8, -1, false, {}},
    };
    for (const auto& c : cases) {
        FieldUnderTest t(c.version, 2000, kMultiline, kFourLines);
        Rect box;
        EXPECT_EQ(t.field->GetCharBoundaries(c.position, &box), c.found) << c.version << " " << c.position;
        if (c.found) {
            EXPECT_EQ(box, c.box) << c.version << " " << c.position;
        }
    }
}

TEST(TextFieldQuery, BoundariesOfCharactersScrolledOutOfViewAreNone) {
    // Two lines of 240 show in a box of 480; the scroll is 2.
    FieldUnderTest t(8, 2000, kMultiline, "a\nb\nc\nd\ne\nf", nullptr, 480);
    t.field->SetScroll(2);
    ASSERT_EQ(t.field->scroll, 2);
    const struct {
        int32_t position;
        bool found;
    } cases[] = {{0, false}, {2, false}, {4, true}, {6, true}};
    for (const auto& c : cases) {
        Rect box;
        EXPECT_EQ(t.field->GetCharBoundaries(c.position, &box), c.found) << c.position;
    }
    Rect box;
    ASSERT_TRUE(t.field->GetCharBoundaries(4, &box));
    EXPECT_EQ(box.ymin, 40 + 2 * 240) << "the scroll is not subtracted";
}

TEST(TextFieldQuery, LineMetricsInPixels) {
    FieldUnderTest t(8, 2000, kMultiline, kFourLines);
    Engine::LinePixelMetrics m{};
    ASSERT_TRUE(t.field->GetLinePixelMetrics(1, &m));
    EXPECT_DOUBLE_EQ(m.ascent, 9.6);
    EXPECT_DOUBLE_EQ(m.descent, 2.4);
    EXPECT_DOUBLE_EQ(m.leading, 0);
    EXPECT_DOUBLE_EQ(m.height, 12);
    EXPECT_DOUBLE_EQ(m.x, 2);
    EXPECT_DOUBLE_EQ(m.width, 20) << "c, d, e and the terminator, 100 twips each";
    EXPECT_FALSE(t.field->GetLinePixelMetrics(4, &m));
}

// The range is half open and is clamped to the text, so -5..99 reads all six units; a reversed
// range is empty. Carriage returns are dropped, which is why 3..5 gives just "c". Line feeds are
// kept, or replaced by the given unit when the pointer is not null.
TEST(TextFieldQuery, TextOfARange) {
    FieldUnderTest t(8, 2000, kMultiline, "");
    const std::vector<uint16_t> units{'a', 'b', kLineFeed, 'c', kCarriageReturn, 'd'};
    ASSERT_TRUE(t.field->SetText(units));
    const uint16_t space = ' ';
    const struct {
        int32_t from, to;
        const uint16_t* lineFeed;
        const char* text;
    } cases[] = {
        {0, 6, nullptr, "ab\ncd"}, {0, 6, &space, "ab cd"}, {1, 4, nullptr, "b\nc"},
        {3, 5, nullptr, "c"},      {4, 2, nullptr, ""},     {-5, 99, &space, "ab cd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(t.field->GetTextRange(c.from, c.to, c.lineFeed)), c.text) << c.from << ".." << c.to;
}

// Runs are half-open pairs cut to the asked range: 1..3 crosses the change of format at 2 and
// splits there, and the empty range 4..4 has no runs.
TEST(TextFieldQuery, FormatRunsAndTableEntries) {
    FieldUnderTest t(8, 2000, kMultiline, "ab");
    t.field->SetSelection(2, 2);
    // Inserted text takes the field's current format, so setting bold here, before
    // ReplaceSelection, makes "cd" a run of its own.
    t.field->currentFormat.flags |= TextStyle::kBold;
    const std::u16string bold = u"cd";
    ASSERT_TRUE(t.field->ReplaceSelection(reinterpret_cast<const uint16_t*>(bold.data()), 2, false));
    using Runs = std::vector<std::pair<int32_t, int32_t>>;
    const struct {
        int32_t from, to;
        Runs runs;
    } cases[] = {
        {0, 4, {{0, 2}, {2, 4}}}, {1, 3, {{1, 2}, {2, 3}}}, {2, 4, {{2, 4}}}, {4, 4, {}}, {0, 1, {{0, 1}}},
    };
    for (const auto& c : cases) EXPECT_EQ(t.field->GetFormatRuns(c.from, c.to), c.runs) << c.from << ".." << c.to;
    // A character stores its format as an index into the field's table. Valid indexes run from 0
    // to the count less one, and the lookups return null outside that range.
    TextChar c;
    ASSERT_TRUE(t.field->GetCharAt(3, &c));
    ASSERT_NE(t.field->FindCharFormat(c.format), nullptr);
    EXPECT_TRUE(t.field->FindCharFormat(c.format)->flags & TextStyle::kBold);
    EXPECT_EQ(t.field->FindCharFormat(int32_t(t.field->CharFormatCount())), nullptr);
    EXPECT_EQ(t.field->FindCharFormat(-1), nullptr);
    EXPECT_NE(t.field->FindParaFormat(0), nullptr);
    EXPECT_EQ(t.field->FindParaFormat(int32_t(t.field->ParaFormatCount())), nullptr);
}

}  // namespace
