/*
 * Checks how a field is set up and how its text and formats are indexed. Definition tests build
 * bytes from a spec, let the constructor parse them and read the resulting members; most others
 * pass null data and size 0 to get a plain field with defaults. Format tests follow a style
 * through FindOrAddCharFormat, whose index then serves CharFormat. The position test uses the
 * laid-out fixture, since lines depend on layout.
 */
#include "text/TextField.h"

#include <gtest/gtest.h>

#include "TextFieldFixture.h"

namespace {

using qvx::test::EditTextDefinition;

// The bytes are local and gone once this returns, so the constructor must take what it needs from
// them while it runs; a pointer kept into them would dangle.
TextFieldEngine FieldOf(const EditTextDefinition& d, int version = 8,
                        TextFieldEngine::FontLookup lookup = nullptr) {
    std::vector<uint8_t> bytes = d.Bytes();
    return TextFieldEngine(version, Rect::Of(0, 2000, 0, 400), bytes.data(), bytes.size(), lookup, nullptr);
}

// Knows font id 7 alone. For another id it returns false and leaves the output untouched.
bool LookupBoldJapanese(void*, uint16_t id, TextFieldEngine::FontInfo* out) {
    if (id != 7) return false;
    out->name = "Gothic";
    out->formatFlags = TextStyle::kBold | TextStyle::kItalic | TextStyle::kDoubleByte;
    out->languageCode = 2;
    return true;
}

TEST(TextField, WithoutDefinitionDataHasOneEmptyLineAndTheDefaultFormat) {
    TextFieldEngine field(8, Rect::Of(0, 100, 0, 100), nullptr, 0);
    EXPECT_EQ(field.Flags(), 0u);
    EXPECT_EQ(field.LineCount(), 1);
    EXPECT_EQ(field.TextLength(), 0);
    EXPECT_EQ(field.currentFormat.fontName, "Times New Roman");
    EXPECT_EQ(field.currentFormat.size, -240);
    EXPECT_EQ(field.currentFormat.color, TextStyle::kDefaultColor);
    EXPECT_EQ(field.borderColor, 0xFF000000u);
    EXPECT_EQ(field.backgroundColor, 0xFFFFFFFFu);
}

TEST(TextField, ReadsEveryPartOfTheDefinition) {
    EditTextDefinition d;
    // The kHas flags tell which optional parts are present. Background drawing is left out on
    // purpose, so finding it set later proves that the border flag brings it in.
    d.flags = TextFieldEngine::kHasFont | TextFieldEngine::kHasTextColor | TextFieldEngine::kHasMaxLength |
              TextFieldEngine::kHasLayout | TextFieldEngine::kHasText | TextFieldEngine::kBorder |
              TextFieldEngine::kAutoSize;
    d.fontId = 7;
    d.fontHeight = 360;
    d.rgba = 0x11223344;
    d.maxLength = 12;
    d.alignment = ParagraphStyle::kCenter;
    d.leftMargin = 20;
    d.rightMargin = 40;
    d.indent = -60;
    d.leading = 80;
    d.variable = "score";
    d.text = "hello";
    TextFieldEngine field = FieldOf(d, 8, LookupBoldJapanese);
    EXPECT_FALSE(field.definitionCorrupt());
    EXPECT_TRUE(field.HasFlag(TextFieldEngine::kDrawBackground)) << "a border draws the background too";
    EXPECT_EQ(field.AutoSizeMode(), TextFieldEngine::kAutoSizeLeft);
    EXPECT_EQ(field.maxChars, 12);
    EXPECT_EQ(field.variableName, "score");
    EXPECT_EQ(field.initialText, "hello");
    EXPECT_EQ(field.currentFormat.fontName, "Gothic");
    EXPECT_EQ(field.currentFormat.size, -360);
    // The definition's colour 0x11223344 has red first; the stored value has the four bytes in
    // reverse order, 0x44332211.
    EXPECT_EQ(field.currentFormat.color, 0x44332211u) << "red in the low byte, alpha high";
    EXPECT_EQ(field.currentFormat.flags, TextStyle::kBold | TextStyle::kItalic | TextStyle::kDoubleByte);
    EXPECT_EQ(field.GetLanguageCode(), 2);
    EXPECT_EQ(field.currentParagraph.alignment, ParagraphStyle::kCenter);
    EXPECT_EQ(field.currentParagraph.leftMargin, 20);
    EXPECT_EQ(field.currentParagraph.rightMargin, 40);
    EXPECT_EQ(field.currentParagraph.indent, -60);
    EXPECT_EQ(field.currentParagraph.leading, 80);
}

// Uses the same font lookup as the test above, which kept bold and italic. With the HTML flag
// those two bits are dropped and double-byte survives, and the alignment stays left although the
// definition says right.
TEST(TextField, HtmlDefinitionIgnoresAlignmentAndTheFontsStyle) {
    EditTextDefinition d;
    d.flags = TextFieldEngine::kHasFont | TextFieldEngine::kHasLayout | TextFieldEngine::kHtml;
    d.fontId = 7;
    d.alignment = ParagraphStyle::kRight;
    TextFieldEngine field = FieldOf(d, 8, LookupBoldJapanese);
    EXPECT_EQ(field.currentParagraph.alignment, ParagraphStyle::kLeft);
    EXPECT_EQ(field.currentFormat.flags, TextStyle::kDoubleByte);
}

// Reading past the end gives zeros and sets the corrupt mark instead of failing, so the field
// still comes out usable, with one empty line and no initial text.
TEST(TextField, ShortDefinitionIsMarkedAndReadsZeros) {
    const uint8_t bytes[] = {0x81, 0x00, 0x05};  // has font and text, then nothing
    TextFieldEngine field(8, Rect::Of(0, 100, 0, 100), bytes, sizeof bytes);
    EXPECT_TRUE(field.definitionCorrupt());
    EXPECT_EQ(field.LineCount(), 1);
    EXPECT_TRUE(field.initialText.empty());
}

// A style equal to a known one returns the known index; the metrics bit and the case of the target
// do not make it different.
TEST(TextField, FormatsDifferingOnlyInTheMetricsBitShareAnEntry) {
    TextFieldEngine field(8, Rect::Of(0, 100, 0, 100), nullptr, 0);
    TextStyle a = field.currentFormat;
    TextStyle b = a;
    b.flags |= TextStyle::kMetricsResolved;
    b.target = "_BLANK";
    a.target = "_blank";
    EXPECT_EQ(field.FindOrAddCharFormat(a), 0);
    EXPECT_EQ(field.FindOrAddCharFormat(b), 0) << "targets compare without case";
    b.color = 0xFF0000FF;
    EXPECT_EQ(field.FindOrAddCharFormat(b), 1);
    // SetTextColor recolours the entries in place. Entries 0 and 1, which differed by colour
    // alone, are now equal but are not merged, so indexes held by characters stay valid and a
    // search stops at 0.
    field.SetTextColor(0xFF00FF00);
    EXPECT_EQ(field.CharFormat(1).color, 0xFF00FF00u);
    EXPECT_EQ(field.FindOrAddCharFormat(field.CharFormat(1)), 0) << "the first equal entry wins";
}

// Letter spacing makes each style distinct, so the loop fills indexes 0 to 65534. The next new
// style gets -1 and the count stays at 65535.
TEST(TextField, RefusesTheFormatPastSixteenBits) {
    TextFieldEngine field(8, Rect::Of(0, 100, 0, 100), nullptr, 0);
    TextStyle format = field.currentFormat;
    for (int32_t i = 0; i < 65535; ++i) {
        format.letterSpacing = i;
        ASSERT_EQ(field.FindOrAddCharFormat(format), i);
    }
    format.letterSpacing = 65535;
    EXPECT_EQ(field.FindOrAddCharFormat(format), -1);
    EXPECT_EQ(field.CharFormatCount(), 65535u);
    format.letterSpacing = 17;
    EXPECT_EQ(field.FindOrAddCharFormat(format), 17) << "known formats are still found";
    // A spacing of 70000 is not in the full table, so setting text has to add it and fails. The
    // field must then still be empty with its one line.
    field.currentFormat.letterSpacing = 70000;
    EXPECT_FALSE(field.SetTextUtf8("x")) << "text in a format the table cannot hold is refused";
    EXPECT_EQ(field.TextLength(), 0);
    EXPECT_EQ(field.LineCount(), 1);
}

// Font names are cut at 128, targets at 31, and URLs at 128 unless the second argument is true. A
// font name goes to one of two members by version, and setting one clears the other: the 128-unit
// name is gone after "Old" is set for version 5.
TEST(TextField, CutsNamesAndTargets) {
    TextStyle format;
    format.SetFontName(std::string(200, 'n'), 8);
    EXPECT_EQ(format.fontName.size(), 128u);
    EXPECT_TRUE(format.legacyFontName.empty());
    format.SetFontName("Old", 5);
    EXPECT_EQ(format.legacyFontName, "Old");
    EXPECT_TRUE(format.fontName.empty());
    format.SetTarget(std::string(40, 't'));
    EXPECT_EQ(format.target.size(), 31u);
    format.SetUrl(std::string(300, 'u'), false);
    EXPECT_EQ(format.url.size(), 128u);
    format.SetUrl(std::string(300, 'u'), true);
    EXPECT_EQ(format.url.size(), 300u);
}

TEST(TextField, PositionsMapToLinesAndBack) {
    qvx::test::FieldUnderTest f(8, 2000, TextFieldEngine::kMultiline, "ab\ncd\n");
    TextFieldEngine& field = *f.field;
    ASSERT_EQ(field.LineCount(), 3);
    const struct {
        int32_t position;
        LinePosition at;
    } cases[] = {{0, {0, 0}}, {2, {0, 2}}, {3, {1, 0}}, {5, {1, 2}}, {6, {2, 0}}, {99, {2, 0}}};
    for (const auto& c : cases) {
        LinePosition at = field.PositionToLine(c.position);
        EXPECT_EQ(at.line, c.at.line) << c.position;
        EXPECT_EQ(at.offset, c.at.offset) << c.position;
    }
    EXPECT_EQ(field.LineToPosition(1, 9), 5) << "the offset stops before the terminator";
    EXPECT_EQ(field.LineToPosition(-1, 3), 0);
    // The text length is the base for a line past the last: 6 + 4 = 10, which lies beyond the
    // text, so a caller has to check the line first.
    EXPECT_EQ(field.LineToPosition(3, 4), 10) << "past the lines the offset is not limited";
    TextChar c;
    EXPECT_TRUE(field.GetCharAt(3, &c));
    EXPECT_EQ(c.code, 'c');
    EXPECT_FALSE(field.GetCharAt(6, &c));
}

// A leading '^' starts from all characters and removes; a later one switches from adding to
// removing, so "A-Z^M" lacks M. A backslash makes the next character literal. A range without a
// start begins at the lowest codes, and a reversed range keeps its first character alone. The
// "\x01" literal is split from "abc" because the hex escape would otherwise swallow those letters.
TEST(TextField, RestrictSets) {
    const struct {
        const char* restrict;
        const char* allowed;
        const char* refused;
    } cases[] = {
        {"^0-9", "aZ-", "059"},
        {"a\\-z", "a-z", "bmy"},
        {"a-c", "abc", "dA"},
        {"-c", "\x01" "abc", "d"},
        {"z-a", "z", "am"},
        {"A-Z^M", "AZL", "Ma"},
        {"\\^x", "^x", "y"},
    };
    for (const auto& c : cases) {
        TextFieldEngine field(8, Rect::Of(0, 100, 0, 100), nullptr, 0);
        field.SetRestrict(c.restrict);
        // The cast keeps a char above 0x7F from turning into a negative code.
        for (const char* p = c.allowed; *p; ++p) EXPECT_TRUE(field.IsCharAllowed(uint8_t(*p))) << c.restrict << " " << *p;
        for (const char* p = c.refused; *p; ++p) EXPECT_FALSE(field.IsCharAllowed(uint8_t(*p))) << c.restrict << " " << *p;
    }
}

// Below version 9 the result of an empty text depends on history: after "abc" it refuses 'a', on a
// field never restricted it changes nothing. From 9 it refuses 'a' even on a new field.
TEST(TextField, EmptyRestrictByVersion) {
    TextFieldEngine old(8, Rect::Of(0, 100, 0, 100), nullptr, 0);
    EXPECT_TRUE(old.IsCharAllowed('a'));
    old.SetRestrict("abc");
    old.SetRestrict("");
    EXPECT_FALSE(old.IsCharAllowed('a')) << "below 9 the flag stays set with no map";
    TextFieldEngine fresh(8, Rect::Of(0, 100, 0, 100), nullptr, 0);
    fresh.SetRestrict("");
    EXPECT_TRUE(fresh.IsCharAllowed('a'));
    TextFieldEngine nine(9, Rect::Of(0, 100, 0, 100), nullptr, 0);
    nine.SetRestrict("");
    EXPECT_FALSE(nine.IsCharAllowed('a')) << "from 9 an empty restrict text refuses everything";
}

}  // namespace
