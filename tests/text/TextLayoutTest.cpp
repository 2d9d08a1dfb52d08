/*
 * Checks where a laid out field puts its characters, how tall and wide its lines are, how it sizes
 * itself, and when it lays its text out again. Tests build a FieldUnderTest from a version, a
 * width, flags, a text and sometimes a paragraph style, then question its engine. Two tables, one
 * for positions and one for automatic sizes, hold the cases that differ only in input and result,
 * with all lengths in twips. Several rules change at version 8, so such cases come in pairs, one
 * on each side of it. The caching tests take LayoutCount before a change and compare it after
 * UpdateLayout.
 */
#include <gtest/gtest.h>

#include "TextFieldFixture.h"

namespace {

using qvx::test::FieldUnderTest;

constexpr uint32_t kWrap = TextFieldEngine::kWordWrap | TextFieldEngine::kMultiline;
constexpr int32_t kLeft = TextFieldEngine::kTextAreaInset;  // the text area's left edge

ParagraphStyle Paragraph(int32_t alignment) {
    ParagraphStyle p;
    p.alignment = alignment;
    return p;
}

// One call of GetCharX and its answer. The offset counts from the start of the line, not of the
// text, and x is in the field's coordinates, so it includes the inset kLeft.
struct PositionCase {
    const char* what;
    int version;
    ParagraphStyle paragraph;
    uint32_t flags;
    const char* text;
    int32_t line;
    int32_t offset;
    int32_t x;
};

// Takes the style by value and returns the changed copy, so kPlain stays as it is and calls can be
// nested to set several members.
ParagraphStyle With(ParagraphStyle p, int32_t ParagraphStyle::*field, int32_t value) {
    p.*field = value;
    return p;
}

// Stops are given in pixels while positions are in twips: a stop of 30 puts the next character 600
// beyond the left edge.
ParagraphStyle TabStops(std::vector<int32_t> stops) {
    ParagraphStyle p;
    p.tabStops = std::move(stops);
    return p;
}

const ParagraphStyle kPlain;

// The text area is 1000 twips wide from x = 40; units are 100 twips ('i' 50, 'W' 200).
const PositionCase kPositionCases[] = {
    {"start of a plain line", 8, kPlain, 0, "abc", 0, 0, kLeft},
    {"after two characters", 8, kPlain, 0, "aic", 0, 2, kLeft + 150},
    {"past the end gives the end", 8, kPlain, 0, "abc", 0, 9, kLeft + 300},
    {"left margin", 8, With(kPlain, &ParagraphStyle::leftMargin, 200), 0, "abc", 0, 0, kLeft + 200},
    {"block indent", 8, With(kPlain, &ParagraphStyle::blockIndent, 300), 0, "abc", 0, 1, kLeft + 400},
    {"indent on the first line", 8, With(kPlain, &ParagraphStyle::indent, 100), kWrap, "aaaa bbbb cccc", 0, 0,
     kLeft + 100},
    {"no indent on a wrapped line", 8, With(kPlain, &ParagraphStyle::indent, 100), kWrap, "aaaa bbbb cccc", 1, 0,
     kLeft},
    {"negative indent counts as 0 from 8", 8, With(kPlain, &ParagraphStyle::indent, -100), 0, "abc", 0, 0, kLeft},
    {"negative indent below 8", 7, With(kPlain, &ParagraphStyle::indent, -100), 0, "abc", 0, 0, kLeft - 100},
    {"bullet", 8, With(kPlain, &ParagraphStyle::bullet, 1), 0, "abc", 0, 0, kLeft + 720},
    {"right alignment", 8, Paragraph(ParagraphStyle::kRight), 0, "abc", 0, 0, kLeft + 1000 - 300 - 1},
    {"centre alignment", 8, Paragraph(ParagraphStyle::kCenter), 0, "abc", 0, 0, kLeft + 350},
    {"right margin narrows the slack", 8,
     With(Paragraph(ParagraphStyle::kRight), &ParagraphStyle::rightMargin, 100), 0, "abc", 0, 0,
     kLeft + 1000 - 100 - 300 - 1},
    {"trailing spaces do not shift right text from 8", 8, Paragraph(ParagraphStyle::kRight), kWrap,
     "aaaa   bbbbbbbb", 0, 0, kLeft + 1000 - 400 - 1},
    {"trailing spaces shift right text below 8", 7, Paragraph(ParagraphStyle::kRight), kWrap,
     "aaaa  bbbbbbbb", 0, 0, kLeft + 1000 - 600 - 1},
    {"justify spreads the slack over the spaces", 8, Paragraph(ParagraphStyle::kJustify), kWrap,
     "aa bb cc ddddddddd", 0, 6, kLeft + 600 + 200},
    {"justify moves the first word not at all", 8, Paragraph(ParagraphStyle::kJustify), kWrap,
     "aa bb cc ddddddddd", 0, 1, kLeft + 100},
    {"a justified paragraph's last line is not justified", 8, Paragraph(ParagraphStyle::kJustify), kWrap,
     "aa bb cc ddddddddd", 1, 9, kLeft + 900},
    {"justify only from 8", 7, Paragraph(ParagraphStyle::kJustify), kWrap, "aa bb cc ddddddddd", 0, 6,
     kLeft + 600},
    {"tab without stops goes to four mid heights", 8, kPlain, 0, "a\tb", 0, 2, 480},
    {"tab to the first stop beyond x", 8, TabStops({5, 30}), 0, "a\tb", 0, 2, kLeft + 600},
    {"tab past every stop adds nothing", 8, TabStops({5}), 0, "aaaaaaa\tb", 0, 8, kLeft + 700},
    {"tab stops count from the left margin", 8, With(TabStops({30}), &ParagraphStyle::leftMargin, 100), 0,
     "a\tb", 0, 2, kLeft + 100 + 600},
    {"password measures stars", 8, kPlain, TextFieldEngine::kPassword, "WWi", 0, 3, kLeft + 300},
};

// Right aligned "abc" is 300 wide in 1000, which leaves 700, less one twip: x is 40 + 699.
// Centring takes half the slack, 350. Justifying "aa bb cc", 800 wide, shares 200 between two
// spaces, so the last word starts at 600 + 200. A password of "WWi" measures as three stars of 100
// each, not as 450.
TEST(TextLayout, PositionsByCase) {
    for (const PositionCase& c : kPositionCases) {
        FieldUnderTest f(c.version, 1000, c.flags, c.text, &c.paragraph);
        EXPECT_EQ(f.field->GetCharX(c.line, c.offset), c.x) << c.what;
    }
}

// The height is ascent, descent and leading together: 192 + 48 + 40 = 280. The whole text is then
// 520 high, as the leading under the last line does not count.
TEST(TextLayout, LineMetricsTakeTheLargestFormatAndTheLeading) {
    ParagraphStyle p;
    p.leading = 40;
    FieldUnderTest f(8, 1000, TextFieldEngine::kMultiline, "ab\ncd", &p);
    LineMetrics m = f.field->GetLineMetrics(0);
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.ascent, 192);
    EXPECT_EQ(m.descent, 48);
    EXPECT_EQ(m.leading, 40);
    EXPECT_EQ(m.height, 280);
    // Two lines, one format each way: the last line's leading is left out from 8.
    EXPECT_EQ(f.field->GetTextHeight(), 2 * 280 - 40);
    // A line number beyond the text yields metrics marked invalid.
    EXPECT_FALSE(f.field->GetLineMetrics(5).valid);
}

// 192 + 48 - 1000 is -760. Version 8 raises that to 0, while version 7 reports it as it is.
TEST(TextLayout, NegativeLeadingMakesNoNegativeHeightFrom8) {
    ParagraphStyle p;
    p.leading = -1000;
    FieldUnderTest eight(8, 1000, 0, "ab", &p);
    EXPECT_EQ(eight.field->GetLineMetrics(0).height, 0);
    FieldUnderTest seven(7, 1000, 0, "ab", &p);
    EXPECT_EQ(seven.field->GetLineMetrics(0).height, 240 - 1000);
}

TEST(TextLayout, TextWidthIsTheWidestLine) {
    FieldUnderTest f(8, 1000, TextFieldEngine::kMultiline, "ab\nWWWW\nc");
    EXPECT_EQ(f.field->GetTextWidth(), 800 + 100) << "the terminator is measured with its line";
}

TEST(TextLayout, UnchangedAreaCausesNoNewLayout) {
    FieldUnderTest f(8, 1000, kWrap, "aaaa bbbb cccc dddd");
    // Asked once before the counters are read, so that the metrics are already cached and any
    // later call to the font shows up as a difference.
    f.field->GetLineMetrics(0);
    const uint32_t layouts = f.field->LayoutCount();
    const int metrics = f.font.metricsCalls;
    EXPECT_FALSE(f.field->UpdateLayout());
    EXPECT_FALSE(f.field->UpdateLayout());
    f.field->GetLineMetrics(0);
    EXPECT_EQ(f.field->LayoutCount(), layouts);
    EXPECT_EQ(f.font.metricsCalls, metrics) << "metrics stay cached per format";
    // A move alone re-lays nothing out from 8; a new size does.
    Rect moved = f.field->Bounds();
    moved.Offset(200, 0);
    f.field->SetBounds(moved);
    EXPECT_FALSE(f.field->UpdateLayout());
    EXPECT_EQ(f.field->LayoutCount(), layouts);
    EXPECT_EQ(f.field->GetCharX(0, 0), kLeft + 200) << "positions follow the moved area";
    // Only the right edge moves, which makes the area wider and so calls for a new layout, unlike
    // the offset above.
    moved.xmax += 100;
    f.field->SetBounds(moved);
    EXPECT_TRUE(f.field->UpdateLayout());
    EXPECT_EQ(f.field->LayoutCount(), layouts + 1);
}

// The size stays the same, yet version 7 lays out again for a new position. A check on the size
// alone would be enough only from version 8.
TEST(TextLayout, MoveAloneRelaysOutBelow8) {
    FieldUnderTest f(7, 1000, kWrap, "aaaa bbbb");
    const uint32_t layouts = f.field->LayoutCount();
    Rect moved = f.field->Bounds();
    moved.Offset(0, 300);
    f.field->SetBounds(moved);
    EXPECT_TRUE(f.field->UpdateLayout());
    EXPECT_EQ(f.field->LayoutCount(), layouts + 1);
}

struct AutoSizeCase {
    const char* what;
    int32_t mode;
    uint32_t flags;
    Rect bounds;
};

// "abcd" is 400 wide; read-only fields get no caret room; 40 twips on every side.
const AutoSizeCase kAutoSizeCases[] = {
    {"left keeps the left edge", TextFieldEngine::kAutoSizeLeft, TextFieldEngine::kReadOnly,
     Rect::Of(0, 480, 0, 240 + 80)},
    {"centre keeps the centre", TextFieldEngine::kAutoSizeCenter, TextFieldEngine::kReadOnly,
     Rect::Of(540 - 240, 540 + 240, 0, 320)},
    {"right keeps the right edge", TextFieldEngine::kAutoSizeRight, TextFieldEngine::kReadOnly,
     Rect::Of(1080 - 480, 1080, 0, 320)},
    {"editable fields leave room for the caret", TextFieldEngine::kAutoSizeLeft, 0,
     Rect::Of(0, 480 + 60, 0, 320)},
    {"word wrap keeps the width", TextFieldEngine::kAutoSizeRight,
     TextFieldEngine::kReadOnly | TextFieldEngine::kWordWrap, Rect::Of(0, 1080, 0, 320)},
};

// Fields start at 0 to 1080, the width of 1000 with 40 on both sides. "abcd" needs 480, so the
// left mode ends at 480, the right mode starts at 600 and the centre mode keeps 540 in the middle.
// The second call must return false, or a caller that repeats until nothing changes would not
// stop.
TEST(TextLayout, AutoSizeByMode) {
    for (const AutoSizeCase& c : kAutoSizeCases) {
        FieldUnderTest f(8, 1000, c.flags, "abcd");
        f.field->SetAutoSize(c.mode);
        EXPECT_TRUE(f.field->ApplyAutoSize()) << c.what;
        const Rect& b = f.field->Bounds();
        EXPECT_EQ(b.xmin, c.bounds.xmin) << c.what;
        EXPECT_EQ(b.xmax, c.bounds.xmax) << c.what;
        EXPECT_EQ(b.ymin, c.bounds.ymin) << c.what;
        EXPECT_EQ(b.ymax, c.bounds.ymax) << c.what;
        EXPECT_FALSE(f.field->ApplyAutoSize()) << c.what << ": a current layout changes nothing";
    }
}

// The text needs 800 where 200 was given, so the field has to grow to the left.
TEST(TextLayout, AutoSizeRightFieldThatGrowsKeepsItsRightEdge) {
    FieldUnderTest f(8, 200, TextFieldEngine::kReadOnly, "abcdefgh");
    f.field->SetAutoSize(TextFieldEngine::kAutoSizeRight);
    const int32_t right = f.field->Bounds().xmax;
    f.field->ApplyAutoSize();
    EXPECT_EQ(f.field->Bounds().xmax, right);
    EXPECT_EQ(f.field->Bounds().xmax - f.field->Bounds().xmin, 800 + 80);
}

}  // namespace

TEST(TextLayout, WrappingOneLongParagraphKeepsEachLinesBlockSmall) {
    // Every break splits the rest of the paragraph off its line: the line left behind
    // must give back the room of the characters that moved on.
    std::string text;
    // Two words with their spaces fill a line of 1000, so this comes to about 2000 lines for 20000
    // characters.
    for (int i = 0; i < 4000; ++i) text += "word ";
    FieldUnderTest f(8, 1000, kWrap, text);
    // Enough lines are needed for the bound below to mean something; a text that did not wrap
    // would meet it trivially.
    ASSERT_GT(f.field->LineCount(), 1000);
    size_t blocks = 0;
    // Capacity counts the room reserved, not the characters held, which is where a line that kept
    // the rest of the paragraph would show.
    for (int32_t i = 0; i < f.field->LineCount(); ++i) blocks += f.field->Line(i).chars.capacity();
    // The bound grows with the text and the number of lines, about 168000 here. If each line kept
    // the room of everything after it, the sum would be near 20 million.
    EXPECT_LE(blocks, 2 * size_t(f.field->TextLength()) + 64 * size_t(f.field->LineCount()));
}
