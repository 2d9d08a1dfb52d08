/*
 * Drives an editable field through key sequences and direct calls, then compares its text,
 * selection and caret with the expected values. Most tests are tables: each row builds a new
 * EditedField, whose own host holds the clipboard and insertion mode, so no state passes from row
 * to row. Keys go through Press to HandleKey, while script changes call ReplaceSelection with its
 * last argument false, which skips the restrict text and the maximum length. The version given to
 * the field decides several of the results.
 */
#include <gtest/gtest.h>

#include "TextEditFixture.h"

namespace {

using qvx::test::EditedField;

constexpr uint32_t kMultiline = TextFieldEngine::kMultiline;
constexpr uint32_t kReadOnly = TextFieldEngine::kReadOnly;
constexpr uint32_t kPassword = TextFieldEngine::kPassword;
constexpr uint32_t kNotSelectable = TextFieldEngine::kNotSelectable;
constexpr int32_t kAtEnd = -1;  // the caret at the end of the starting text

// One row of the key table. The anchor is the fixed end of the selection and the caret the moving
// one, so the anchor may be the higher of the two; equal values mean that nothing is selected.
struct KeyCase {
    const char* what;
    int version;
    uint32_t flags;
    const char* start;
    int32_t anchor;  // the selection before the keys (kAtEnd: the text's end)
    int32_t caret;
    const char* keys;
    const char* text;
    int32_t wantAnchor;
    int32_t wantCaret;
};

// Positions count from 0 and a line terminator takes one. In "abc\ndef" the second line starts at
// 4, so up from 6 keeps the offset 2 and lands on 2. In "abcd\nef" the second line starts at 5 and
// holds two characters, so down from offset 3 is cut to 5 + 2 = 7. In "one two three" control-left
// goes from 13 to 8 and then to 4, the starts of the words, while control-right from 0 stops at 3,
// the end of the first word.
const KeyCase kKeyCases[] = {
    {"typing appends", 8, 0, "", 0, 0, "abc", "abc", 3, 3},
    {"typing at the caret", 8, 0, "abc", 1, 1, "x", "axbc", 2, 2},
    {"typing replaces the selection", 8, 0, "abcd", 1, 3, "x", "axd", 2, 2},
    {"left and right", 8, 0, "abc", kAtEnd, kAtEnd, "<left><left><right>", "abc", 2, 2},
    {"left stops at 0", 8, 0, "ab", 0, 0, "<left>", "ab", 0, 0},
    {"right stops at the end", 8, 0, "ab", kAtEnd, kAtEnd, "<right>", "ab", 2, 2},
    {"shift extends from the anchor", 8, 0, "abc", kAtEnd, kAtEnd, "<shift-left><shift-left>", "abc", 3, 1},
    {"left collapses to the lower end", 8, 0, "abcd", 1, 3, "<left>", "abcd", 1, 1},
    {"right collapses to the higher end", 8, 0, "abcd", 3, 1, "<right>", "abcd", 3, 3},
    {"home and end", 8, 0, "abc", 1, 1, "<end>", "abc", 3, 3},
    {"home", 8, 0, "abc", 2, 2, "<home>", "abc", 0, 0},
    {"shift-home selects to the start", 8, 0, "abc", 2, 2, "<shift-home>", "abc", 2, 0},
    {"home on the second line", 8, kMultiline, "ab\ncd", 4, 4, "<home>", "ab\ncd", 3, 3},
    {"end stops before the terminator", 8, kMultiline, "ab\ncd", 0, 0, "<end>", "ab\ncd", 2, 2},
    {"control-end goes to the text's end", 8, kMultiline, "ab\ncd", 0, 0, "<control-end>", "ab\ncd", 5, 5},
    {"control-home goes to 0", 8, kMultiline, "ab\ncd", 4, 4, "<control-home>", "ab\ncd", 0, 0},
    {"up keeps the offset", 8, kMultiline, "abc\ndef", 6, 6, "<up>", "abc\ndef", 2, 2},
    {"up from the first line goes to 0", 8, kMultiline, "abc\ndef", 2, 2, "<up>", "abc\ndef", 0, 0},
    {"down from the last line goes to the end", 8, kMultiline, "abc\ndef", 5, 5, "<down>", "abc\ndef", 7, 7},
    {"down is cut to the next line's length", 8, kMultiline, "abcd\nef", 3, 3, "<down>", "abcd\nef", 7, 7},
    {"control-left by words", 8, 0, "one two three", kAtEnd, kAtEnd, "<control-left>", "one two three", 8, 8},
    {"control-left twice", 8, 0, "one two three", kAtEnd, kAtEnd, "<control-left><control-left>", "one two three",
     4, 4},
    {"control-right stops before the space", 8, 0, "one two three", 0, 0, "<control-right>", "one two three", 3,
     3},
    {"backspace", 8, 0, "abc", kAtEnd, kAtEnd, "<backspace>", "ab", 2, 2},
    {"backspace at 0 does nothing", 8, 0, "abc", 0, 0, "<backspace>", "abc", 0, 0},
    {"delete at the end does nothing", 8, 0, "abc", kAtEnd, kAtEnd, "<delete>", "abc", 3, 3},
    {"delete takes the next character", 8, 0, "abc", 0, 0, "<delete>", "bc", 0, 0},
    {"delete takes the selection", 8, 0, "abcd", 3, 1, "<delete>", "ad", 1, 1},
    {"backspace joins two lines", 8, kMultiline, "ab\ncd", 3, 3, "<backspace>", "abcd", 2, 2},
    {"clear takes the selection only", 8, 0, "abcd", 1, 3, "<clear>", "ad", 1, 1},
    {"clear without a selection", 8, 0, "abcd", 1, 1, "<clear>", "abcd", 1, 1},
    {"overwrite replaces after the caret", 8, 0, "abc", 0, 0, "<insert>xy", "xyc", 2, 2},
    {"overwrite stops at the terminator", 8, kMultiline, "ab\ncd", 1, 1, "<insert>xyz", "axyz\ncd", 4, 4},
    {"insert toggles back", 8, 0, "abc", 0, 0, "<insert><insert>x", "xabc", 1, 1},
    {"enter in a multiline field", 8, kMultiline, "ab", kAtEnd, kAtEnd, "<enter>c", "ab\nc", 4, 4},
    {"enter in a single-line field", 8, 0, "ab", kAtEnd, kAtEnd, "<enter>c", "abc", 3, 3},
    {"space key", 8, 0, "ab", kAtEnd, kAtEnd, "<space>", "ab ", 3, 3},
    {"select all", 8, 0, "abc", 1, 1, "<all>", "abc", 0, 3},
    {"read-only takes no typing", 8, kReadOnly, "abc", 1, 1, "x<backspace><delete><enter><space>", "abc", 1, 1},
    {"read-only takes arrows", 8, kReadOnly, "abc", 1, 1, "<right><shift-right>", "abc", 2, 3},
    {"not selectable ignores arrows", 8, kNotSelectable, "abc", 1, 1, "<right><all>", "abc", 1, 1},
    {"cut and paste back", 8, 0, "abcd", 0, 2, "<cut><end><paste>", "cdab", 4, 4},
    {"copy and paste", 8, 0, "abc", 0, 1, "<copy><end><paste>", "abca", 4, 4},
    {"password fields copy nothing", 8, kPassword, "abc", 0, 3, "<copy><end><paste>", "abc", 3, 3},
    {"password fields cut nothing", 8, kPassword, "abc", 0, 3, "<cut>", "abc", 0, 3},
    {"read-only fields paste nothing", 8, kReadOnly, "abc", 0, 1, "<copy><end><paste>", "abc", 3, 3},
    {"version 5 types code-page units", 5, 0, "ab", kAtEnd, kAtEnd, "c", "abc", 3, 3},
};

TEST(TextFieldEdit, KeysGiveTextSelectionAndCaret) {
    for (const KeyCase& c : kKeyCases) {
        EditedField f(c.version, c.flags, c.start);
        // kAtEnd is replaced by the real length here, and just for the starting selection. The
        // wanted positions are compared as they stand, so they must be given as numbers.
        const int32_t end = f.field->TextLength();
        f.field->SetSelection(c.anchor == kAtEnd ? end : c.anchor, c.caret == kAtEnd ? end : c.caret);
        f.Press(c.keys);
        EXPECT_EQ(f.Text(), c.text) << c.what;
        EXPECT_EQ(f.field->selectionAnchor, c.wantAnchor) << c.what;
        EXPECT_EQ(f.field->selectionCaret, c.wantCaret) << c.what;
    }
}

struct ConsumedCase {
    uint32_t flags;
    const char* key;
    bool consumed;
};

// Being consumed isn't the same as having an effect. A read-only field consumes delete, backspace,
// cut and paste though its text stays as it is, and arrows, home, copy and select all report false
// though they may act. Paste counts as consumed here even though the test puts no text on the
// clipboard.
TEST(TextFieldEdit, HandleKeyReportsWhatItConsumed) {
    const ConsumedCase cases[] = {
        {0, "x", true},           {kReadOnly, "x", false},        {0, "<space>", true},
        {kReadOnly, "<space>", false}, {kMultiline, "<enter>", true}, {0, "<enter>", false},
        {kReadOnly | kMultiline, "<enter>", false}, {0, "<delete>", true}, {kReadOnly, "<delete>", true},
        {0, "<backspace>", true}, {kReadOnly, "<backspace>", true}, {0, "<clear>", true},
        {kReadOnly, "<clear>", false}, {0, "<cut>", true},         {kReadOnly, "<cut>", true},
        {kPassword, "<cut>", false}, {0, "<paste>", true},         {kReadOnly, "<paste>", true},
        {0, "<copy>", false},     {0, "<all>", false},            {0, "<left>", false},
        {0, "<home>", false},     {0, "<insert>", false},         {0, "<pagedown>", false},
    };
    for (const ConsumedCase& c : cases) {
        EditedField f(8, c.flags, "abc");
        // Selects the "a", so that cut, copy and clear have something to work on.
        f.field->SetSelection(0, 1);
        EXPECT_EQ(f.Press(c.key), c.consumed) << c.key << " flags " << c.flags;
    }
}

struct RestrictCase {
    const char* restrict;
    const char* typed;
    const char* text;
};

// A character passes if it is in the allowed set; failing that, its other case is tried. With
// "A-Z", typing "aB1" gives "AB": the a comes in as A, and 1 has no other case. With "-c" the set
// runs from 0 to 'c' (0x63), so 'd' fails but 'D' (0x44) is inside. The doubled backslashes are
// C++ escapes: the field receives a\-z, where the backslash makes the hyphen a plain character.
TEST(TextFieldEdit, RestrictTextFiltersTyping) {
    const RestrictCase cases[] = {
        {"A-Z", "a", "A"},             // the other case passes when allowed
        {"A-Z", "aB1", "AB"},
        {"^0-9", "a1b2", "ab"},        // everything but digits
        {"a\\-z", "ab-zy", "a-z"},     // only a, hyphen and z
        {"0-9^5", "1357", "137"},      // the caret flips to removing
        {"-c", "abcd", "abcD"},        // a range without a start begins at 0: 'd' is let in as 'D'
        {"z-a", "az", "z"},            // a backward range adds nothing beyond its first literal
        {"\\^", "^a", "^"},
    };
    for (const RestrictCase& c : cases) {
        EditedField f(8, 0, "");
        f.field->SetRestrict(c.restrict);
        f.Press(c.typed);
        EXPECT_EQ(f.Text(), c.text) << c.restrict << " typing " << c.typed;
    }
}

TEST(TextFieldEdit, RestrictLimitsUserInputOnly) {
    EditedField f(8, 0, "");
    f.field->SetRestrict("0-9");
    const uint16_t units[] = {'a', '1'};
    // The last argument marks the text as user input or not. With false the 'a' passes, though the
    // restrict text allows digits alone.
    EXPECT_TRUE(f.field->ReplaceSelection(units, 2, false));
    EXPECT_EQ(f.Text(), "a1") << "script text is not restricted";
}

TEST(TextFieldEdit, EmptyRestrictByVersion) {
    // Below 9 an empty restrict text lifts the restriction; from 9 it allows nothing.
    for (int version : {8, 9}) {
        EditedField f(version, 0, "");
        // A restriction is set first, so that the empty text has one to lift. The b in "ab" tells
        // the outcomes apart: "a" alone would have kept it out.
        f.field->SetRestrict("a");
        f.field->SetRestrict("");
        f.Press("ab");
        EXPECT_EQ(f.Text(), version < 9 ? "ab" : "") << version;
    }
}

TEST(TextFieldEdit, MaximumCharactersCutInsertions) {
    EditedField f(8, 0, "ab");
    f.field->maxChars = 3;
    f.field->SetSelection(2, 2);
    // Two characters are there and the limit is 3, so c fits and d and e are refused.
    f.Press("cde");
    EXPECT_EQ(f.Text(), "abc") << "a full field takes no more";
    f.host.SetClipboardText("12345", 8);
    // Selects the "b". Of the three characters one is about to go, which leaves room for 3 - 3 + 1
    // = 1, so just the "1" of the clipboard text is taken.
    f.field->SetSelection(1, 2);
    f.Press("<paste>");
    EXPECT_EQ(f.Text(), "a1c") << "a paste is cut to what fits, the selection counted as freed";
    f.field->SetSelection(0, 0);
    // Each typed character replaces one in a full field, so the length stays at 3 and none is
    // refused. The caret ends at 3, where the script text below is then added.
    f.Press("<insert>xyz");
    EXPECT_EQ(f.Text(), "xyz") << "overwritten characters count as freed";
    const uint16_t script[] = {'s', 't'};
    EXPECT_TRUE(f.field->ReplaceSelection(script, 2, false));
    EXPECT_EQ(f.Text(), "xyzst") << "the limit is the user's only";
}

TEST(TextFieldEdit, PasteIntoASingleLineFieldDropsTerminators) {
    for (uint32_t flags : {0u, kMultiline}) {
        EditedField f(8, flags, "");
        f.host.SetClipboardText("a\nb", 8);
        // The same clipboard text goes into both fields; the single-line one loses the terminator
        // and joins the two parts.
        f.Press("<paste>");
        EXPECT_EQ(f.Text(), flags ? "a\nb" : "ab") << flags;
    }
}

TEST(TextFieldEdit, CopyWritesCarriageReturnAndLineFeed) {
    EditedField f(8, kMultiline, "a\nb");
    f.Press("<all><copy>");
    // The field holds the line break as one character, and copying writes it as two.
    EXPECT_EQ(f.host.ClipboardText(8), "a\r\nb");
}

TEST(TextFieldEdit, EmptyInsertionByVersion) {
    for (int version : {7, 8}) {
        EditedField f(version, 0, "abc");
        f.field->SetSelection(0, 2);
        // No units at all, with "ab" selected. Before version 8 this leaves the text alone; from 8
        // on it deletes the selection, so "c" remains.
        f.field->ReplaceSelection(nullptr, 0, true);
        EXPECT_EQ(f.Text(), version < 8 ? "abc" : "c") << version;
    }
}

// A font without lower-case glyphs.
class UpperCaseFont : public qvx::test::FixedWidthFont {
public:
    // Just a to z lack glyphs, so 'B' and '1' pass in each case below and the result turns on the
    // 'a'.
    bool HasGlyph(const TextStyle&, uint16_t unit) override { return !(unit >= 'a' && unit <= 'z'); }
};

TEST(TextFieldEdit, EmbeddedFontWithoutAGlyph) {
    struct Case {
        int version;
        bool userInput;
        const char* text;
    } cases[] = {
        {8, true, "AB1"},   // typed letters take the case the font has
        {8, false, "aB1"},  // script text keeps them from version 6
        {5, false, "B1"},   // and drops them below 6
    };
    for (const Case& c : cases) {
        EditedField f(c.version, 0, "");
        UpperCaseFont font;
        // The font must be set before the insertion, as the units are checked against it on their
        // way in.
        f.field->SetFontContext(&font);
        const uint16_t units[] = {'a', 'B', '1'};
        f.field->ReplaceSelection(units, 3, c.userInput);
        EXPECT_EQ(f.Text(), c.text) << c.version << " " << c.userInput;
    }
}

// The full flag value is compared, so a row also proves which entries are missing. Copy, cut and
// clear need a selection, and paste needs text on the clipboard. A read-only field loses cut,
// clear and paste, a password field loses copy and cut, and a field that can't be selected offers
// nothing, not even select all.
TEST(TextFieldEdit, EditMenuFlags) {
    struct Case {
        uint32_t flags;
        int32_t anchor, caret;
        bool clipboard;
        uint32_t menu;
    } cases[] = {
        {0, 0, 0, false, EditMenuFlag::kSelectAll},
        {0, 0, 2, false, EditMenuFlag::kSelectAll | EditMenuFlag::kCopy | EditMenuFlag::kCut | EditMenuFlag::kClear},
        {0, 0, 0, true, EditMenuFlag::kSelectAll | EditMenuFlag::kPaste},
        {kReadOnly, 0, 2, true, EditMenuFlag::kSelectAll | EditMenuFlag::kCopy},
        {kPassword, 0, 2, false, EditMenuFlag::kSelectAll | EditMenuFlag::kClear},
        {kNotSelectable, 0, 2, true, 0},
    };
    for (const Case& c : cases) {
        EditedField f(8, c.flags, "abc");
        if (c.clipboard) f.host.SetClipboardText("x", 8);
        f.field->SetSelection(c.anchor, c.caret);
        EXPECT_EQ(f.field->GetEditMenuFlags(), c.menu) << c.flags << " " << c.caret << " " << c.clipboard;
    }
}

TEST(TextFieldEdit, SelectionPicksTheFormatBeforeTheCaretFromVersion9) {
    for (int version : {8, 9}) {
        EditedField f(version, 0, "");
        f.field->currentFormat.color = 0xFF0000FF;
        // The format colour in force while typing goes to the new characters, so "ab" is red and
        // "cd" green. Position 2 lies between them, which makes the chosen side visible.
        f.Press("ab");
        f.field->currentFormat.color = 0xFF00FF00;
        f.Press("cd");
        // The caret after "b": version 9 takes b's format, 8 takes c's.
        f.field->SetSelection(2, 2, false, false, true);
        EXPECT_EQ(f.field->currentFormat.color, version >= 9 ? 0xFF0000FFu : 0xFF00FF00u) << version;
        EXPECT_TRUE(f.field->caretFormat);
    }
}

TEST(TextFieldEdit, FocusLossRemembersTheSelection) {
    EditedField f(8, 0, "abcdef");
    f.field->SetSelection(1, 4);
    // Losing focus moves both ends to 0 and keeps the old pair 1 and 4 aside for RestoreSelection.
    f.field->OnFocusLost();
    EXPECT_EQ(f.field->selectionAnchor, 0);
    EXPECT_EQ(f.field->selectionCaret, 0);
    f.field->RestoreSelection();
    EXPECT_EQ(f.field->selectionAnchor, 1);
    EXPECT_EQ(f.field->selectionCaret, 4);
    // -1 in both stands for nothing remembered. The caret then goes to 6, the length of "abcdef".
    f.field->rememberedAnchor = f.field->rememberedCaret = -1;
    f.field->RestoreSelection();
    EXPECT_EQ(f.field->selectionCaret, 6) << "nothing remembered selects the whole text";
}

TEST(TextFieldEdit, TypingIntoAWrappedFieldFlowsLines) {
    // Ten units of 100 twips fill a line of 1000.
    EditedField f(8, kMultiline | TextFieldEngine::kWordWrap, "");
    f.Press("aaaa bbbb cccc dddd");
    // "aaaa bbbb " is ten units with its last space and fills the first line exactly, so the next
    // word starts a new one.
    EXPECT_EQ(f.Lines(), (std::vector<std::string>{"aaaa bbbb ", "cccc dddd"}));
    f.field->SetSelection(0, 0);
    // Five deletes at position 0 remove "aaaa ", as the caret stays put while the text moves up to
    // it. The 14 units left are wrapped again: "cccc " is drawn back from the second line to fill
    // the first, and "dddd" stays below.
    f.Press("<delete><delete><delete><delete><delete>");
    EXPECT_EQ(f.Lines(), (std::vector<std::string>{"bbbb cccc ", "dddd"}));
}

}  // namespace
