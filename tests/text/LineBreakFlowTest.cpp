/*
 * Lays out text in fields of a given width and file version and compares the resulting lines. Most
 * tests use FieldUnderTest, which takes version, width, flags and text; the last one builds its
 * own definition in order to choose the font's language code. Narrow glyphs are 100 twips wide, so
 * a width of 1000 holds ten of them, and the expected lines follow from that and the break rule of
 * the version.
 */
#include <gtest/gtest.h>

#include "TextFieldFixture.h"
#include "text/LineBreak.h"

namespace {

using qvx::test::FieldUnderTest;
using Lines = std::vector<std::string>;
using qvx::test::EditTextDefinition;

constexpr uint32_t kWrap = TextFieldEngine::kWordWrap | TextFieldEngine::kMultiline;

// In the expected lines "|" stands for a line feed, which belongs to the line it ends.
struct FlowCase {
    const char* what;
    int version;
    int32_t width;  // of the text area, twips
    uint32_t flags;
    const char* text;
    Lines lines;
};

// Trailing spaces may hang over the edge: "aaaa   " measures 700 in a width of 500. At 750 seven
// characters fit, so version 7 ends a line with "xx aaaa" before the hyphen, while version 8 goes
// back to the space. At 400 four ideographs would fit, but the full stop may not begin a line, so
// the fourth moves down with it.
const FlowCase kFlowCases[] = {
    {"words wrap after their spaces", 9, 1000, kWrap, "aaaa bbbb cccc dddd", {"aaaa bbbb ", "cccc dddd"}},
    {"every trailing space stays on the line", 8, 500, kWrap, "aaaa   bbbb", {"aaaa   ", "bbbb"}},
    {"a line feed splits without word wrap", 8, 500, TextFieldEngine::kMultiline, "aaaaaaaa\nbb",
     {"aaaaaaaa|", "bb"}},
    {"a final line feed adds an empty line", 8, 2000, kWrap, "ab\n", {"ab|", ""}},
    {"a line feed stays with the wrapped line", 8, 500, kWrap, "aaaa \nbb", {"aaaa |", "bb"}},
    {"a long word breaks inside itself", 9, 1000, kWrap, "abcdefghijklmno", {"abcdefghij", "klmno"}},
    {"version 9 fills the line with a long word", 9, 2000, kWrap, "aaaaaaaaaaaaaaaWWWWWWWWWW",
     {"aaaaaaaaaaaaaaaWW", "WWWWWWWW"}},
    {"version 8 keeps the estimate inside a long word", 8, 2000, kWrap, "aaaaaaaaaaaaaaaWWWWWWWWWW",
     {"aaaaaaaaaaaaaa", "aWWWWWWWWW", "W"}},
    {"version 8 breaks after a hyphen, never before", 8, 750, kWrap, "xx aaaa-bbbb", {"xx ", "aaaa-", "bbbb"}},
    {"version 7 may break before a hyphen", 7, 750, kWrap, "xx aaaa-bbbb", {"xx aaaa", "-bbbb"}},
    {"an ideographic full stop never begins a line", 8, 400, kWrap, "一一一一。一", {"一一一", "一。一"}},
    {"a dollar sign keeps its digit beside ideographs", 8, 300, kWrap, "一一$5一一", {"一一", "$5一", "一"}},
    {"a digit breaks from a following ideograph", 8, 400, kWrap, "一一$5一一", {"一一$5", "一一"}},
    {"version 7 leaves a line that fits alone", 7, 750, kWrap, "ab cd", {"ab cd"}},
    {"no word wrap keeps one long line", 8, 500, 0, "aaaa bbbb cccc", {"aaaa bbbb cccc"}},
};

TEST(LineBreakFlow, LinesByCase) {
    for (const FlowCase& c : kFlowCases) {
        FieldUnderTest f(c.version, c.width, c.flags, c.text);
        EXPECT_EQ(f.Lines(), c.lines) << c.what;
    }
}

TEST(LineBreakFlow, EveryWrappedLineFitsItsArea) {
    FieldUnderTest f(8, 1000, kWrap, "one two three four five six seven eight nine ten eleven twelve");
    ASSERT_GT(f.field->LineCount(), 3);
    for (int32_t i = 0; i < f.field->LineCount(); ++i) {
        const TextLine& line = f.field->Line(i);
        int32_t end = line.Count();
        while (end > 0 && line.chars[size_t(end - 1)].code == ' ') --end;
        // Trailing spaces are left out of the measurement because they may pass the edge.
        EXPECT_LE(f.field->MeasureLineX(i, 0, end, true, true), 1000) << "line " << i;
    }
    // The words have 51 letters and 11 spaces between them, so wrapping neither adds nor drops a
    // character.
    EXPECT_EQ(f.field->TextLength(), 62);
}

TEST(LineBreakFlow, NarrowingTheAreaReflowsAndWideningJoinsAgain) {
    FieldUnderTest f(8, 2000, kWrap, "aaaa bbbb cccc dddd");
    // Nineteen characters need 1900 twips, which fits in 2000.
    EXPECT_EQ(f.Lines(), (Lines{"aaaa bbbb cccc dddd"}));
    f.field->SetBounds(Rect::Of(0, 1080, 0, 4080));
    EXPECT_TRUE(f.field->UpdateLayout());
    EXPECT_EQ(f.Lines(), (Lines{"aaaa bbbb ", "cccc dddd"}));
    f.field->SetBounds(Rect::Of(0, 2080, 0, 4080));
    EXPECT_TRUE(f.field->UpdateLayout());
    EXPECT_EQ(f.Lines(), (Lines{"aaaa bbbb cccc dddd"}));
}

TEST(LineBreakFlow, LanguageCodeZeroBreaksOnlyAfterSpacesAndHyphens) {
    EditTextDefinition d;
    d.flags = TextFieldEngine::kHasFont | TextFieldEngine::kWordWrap | TextFieldEngine::kEmbeddedFonts;
    d.fontId = 3;
    std::vector<uint8_t> bytes = d.Bytes();
    // The lambda captures nothing, so it converts to a plain function pointer. It answers for the
    // definition's font id alone and supplies the language code under test.
    auto lookup = [](void*, uint16_t id, TextFieldEngine::FontInfo* out) {
        if (id != 3) return false;
        out->name = "Test";
        out->languageCode = kLanguageCodeNone;
        return true;
    };
    qvx::test::FixedWidthFont font;
    TextFieldEngine field(8, Rect::Of(0, 480, 0, 2080), bytes.data(), bytes.size(), lookup, nullptr);
    field.SetFontContext(&font);
    EXPECT_EQ(field.GetLanguageCode(), kLanguageCodeNone);
    field.UpdateLayout();
    field.SetTextUtf8("一一一一一一 一");
    // No break between the ideographs: the long run is cut where it no longer fits.
    ASSERT_EQ(field.LineCount(), 3);
    EXPECT_EQ(field.Line(0).Count(), 4);
    EXPECT_EQ(field.Line(1).Count(), 3);
}

}  // namespace
