/*
 * Drives a laid-out field by keys, scroll calls and mouse events, then reads its scroll, selection
 * and drag state directly. The fixture's host supplies the clock and records followed links, so
 * time moves just when a test sets it. A mouse event carries two points: the first is in device
 * space and decides whether a release is near its press, the second is in the field's twips and
 * picks the character. Drag tests depend on order: a press fixes the anchor, moves extend the
 * caret, and the release ends the drag.
 */
#include <gtest/gtest.h>

#include <string>

#include "TextEditFixture.h"

namespace {

using qvx::test::EditedField;

constexpr uint32_t kMultiline = TextFieldEngine::kMultiline;
constexpr uint32_t kWrap = TextFieldEngine::kWordWrap | TextFieldEngine::kMultiline;
constexpr int32_t kLineHeight = 240;  // the fixture's default size
constexpr int32_t kLeft = TextFieldEngine::kTextAreaInset;

// Builds lines of one letter joined by line feeds with none at the end: Lines(3) is "a\nb\nc".
// Line n therefore starts at position 2n, which the caret checks below rely on.
std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "\n" : "") + std::string(1, char('a' + i));
    return text;
}

// The scroll is the index of the top line, and its limit is the line count less the whole lines
// that fit: 10 - 3 = 7. A height of 820 still holds three lines of 240. The visible count never
// exceeds the lines that exist, so four lines in room for ten give 4, and it is 1 even when the
// single line is taller than the box.
TEST(TextFieldScroll, ScrollLimitsByLinesAndHeight) {
    struct Case {
        const char* what;
        int lines;
        int32_t height;
        int32_t set;
        int32_t maxScroll;
        int32_t scroll;
        int32_t visible;
    } cases[] = {
        {"ten lines, three visible, scroll set to 1000", 10, 3 * kLineHeight, 1000, 7, 7, 3},
        {"a part line does not count as visible", 10, 3 * kLineHeight + 100, 2, 7, 2, 3},
        {"one line never scrolls", 1, 10, 5, 0, 0, 1},
        {"everything fits", 4, 10 * kLineHeight, 3, 0, 0, 4},
        {"a negative scroll is 0", 10, 3 * kLineHeight, -4, 7, 0, 3},
    };
    for (const auto& c : cases) {
        EditedField f(8, kMultiline, Lines(c.lines), 1000, c.height);
        EXPECT_EQ(f.field->GetMaxScroll(), c.maxScroll) << c.what;
        f.field->SetScroll(c.set);
        EXPECT_EQ(f.field->scroll, c.scroll) << c.what;
        EXPECT_EQ(f.field->CountVisibleLines(), c.visible) << c.what;
    }
}

// An editable field must be able to show the caret on the empty last line, so its limit is 5 - 3 =
// 2. A read-only field drops that line and gets 4 - 3 = 1.
TEST(TextFieldScroll, ReadOnlyFieldsLeaveOutAnEmptyLastLine) {
    for (uint32_t flags : {kMultiline, kMultiline | TextFieldEngine::kReadOnly}) {
        EditedField f(8, flags, Lines(4) + "\n", 1000, 3 * kLineHeight);
        // Five lines, the last one empty.
        EXPECT_EQ(f.field->GetMaxScroll(), flags & TextFieldEngine::kReadOnly ? 1 : 2) << flags;
    }
}

// From 3, adding 100 stops at the limit 7. The large negative step then checks that the sum is
// clamped to 0.
TEST(TextFieldScroll, ScrollByIsClamped) {
    EditedField f(8, kMultiline, Lines(10), 1000, 3 * kLineHeight);
    f.field->ScrollBy(3);
    EXPECT_EQ(f.field->scroll, 3);
    f.field->ScrollBy(100);
    EXPECT_EQ(f.field->scroll, 7);
    f.field->ScrollBy(-2000000000);
    EXPECT_EQ(f.field->scroll, 0);
}

TEST(TextFieldScroll, TheCaretStaysInView) {
    EditedField f(8, kMultiline, "", 1000, 3 * kLineHeight);
    f.Press("a<enter>b<enter>c<enter>d<enter>e");
    EXPECT_EQ(f.field->scroll, 2) << "the caret's line is the last visible one";
    f.Press("<control-home>");
    EXPECT_EQ(f.field->scroll, 0);
    f.Press("<pagedown>");
    EXPECT_EQ(f.field->scroll, 2) << "page down moves by the visible lines, limited";
    EXPECT_EQ(f.field->selectionCaret, 6) << "three lines down at the same offset";
}

// The limit is the text width less the box width of 1000. An editable field adds a quarter of the
// box, 250, so its limit is 2250, against 2000 for a read-only one. The huge SetHScroll value must
// end exactly at that limit.
TEST(TextFieldScroll, HorizontalLimits) {
    const std::string wide(30, 'a');  // 3000 twips
    struct Case {
        const char* what;
        uint32_t flags;
        int32_t maxH;
    } cases[] = {
        {"editable fields keep a quarter of the box free", 0, 3000 + 250 - 1000},
        {"read-only fields end at the text", TextFieldEngine::kReadOnly, 3000 - 1000},
        {"word wrap never scrolls sideways", kWrap, 0},
    };
    for (const auto& c : cases) {
        EditedField f(8, c.flags, wide);
        EXPECT_EQ(f.field->GetMaxHScroll(), c.maxH) << c.what;
        f.field->SetHScroll(100000);
        EXPECT_EQ(f.field->hscroll, c.maxH) << c.what;
    }
    EditedField f(8, TextFieldEngine::kNotSelectable, wide);
    f.field->SetHScroll(500);
    EXPECT_EQ(f.field->hscroll, 0) << "a field that cannot be selected does not scroll";
}

// The first typed unit puts the caret at 1040, past the limit of 1036. One quarter step of 250
// brings it back to 790, and the second unit leaves it at 890, so no further step follows.
TEST(TextFieldScroll, TypingPastTheRightEdgeScrollsByQuarters) {
    EditedField f(8, 0, std::string(9, 'a'));
    f.field->SetSelection(9, 9);
    f.Press("aa");  // the caret at x = 40 + 1100, the right limit 40 + 1000 - 4
    EXPECT_EQ(f.field->hscroll, 250);
    f.Press("<home>");
    EXPECT_EQ(f.field->hscroll, 0);
}

// Without rounding the offset is that of the character under the point; with rounding it goes to
// the nearer edge. 'W' covers 100 to 300 from the left inset, so 199 gives offset 1 and its
// middle, 200, gives 2. An offset right of the line can pass the line's last character, so limit
// it before using it as an index.
TEST(TextFieldHit, PointsToCharacters) {
    EditedField f(8, kMultiline, "aWc\nde");
    // Offsets of line 0 ("aWc" and its terminator) lie at 40, 140, 340, 440 and 540.
    struct Case {
        int32_t x, y;
        bool round, exact;
        int32_t line, offset;
    } cases[] = {
        {kLeft + 50, 10, false, false, 0, 0},     // inside 'a'
        {kLeft + 100, 10, false, false, 0, 1},    // exactly at offset 1
        {kLeft + 199, 10, true, false, 0, 1},     // before W's middle
        {kLeft + 200, 10, true, false, 0, 2},     // at its middle
        {kLeft + 250, 10, false, false, 0, 1},    // the character under the point
        {kLeft + 900, 10, false, false, 0, 5},    // right of the line's end: beyond it
        {kLeft + 10, kLeft + kLineHeight + 5, false, false, 1, 0},
        {kLeft + 10, 3000, false, false, 1, 0},   // below the text: the last line
        {kLeft + 10, 3000, false, true, -1, -1},  // ... but not for an exact test
        {-500, 10, false, false, 0, 0},           // x clamped to the box
    };
    for (const auto& c : cases) {
        const LinePosition at = f.field->HitTestPoint(c.x, c.y, c.round, c.exact);
        EXPECT_EQ(at.line, c.line) << c.x << "," << c.y;
        EXPECT_EQ(at.offset, c.offset) << c.x << "," << c.y;
    }
}

// An HTML field whose whole text links to "http://a/" in window "w".
struct LinkedField : EditedField {
    // The link and its window go into the current format before the text is set, because new text
    // takes the format in force at that moment.
    LinkedField() : EditedField(8, TextFieldEngine::kHtml, "") {
        field->currentFormat.SetUrl("http://a/", false);
        field->currentFormat.SetTarget("w");
        field->SetTextUtf8("abcdef");
    }
    // A point 10 twips inside the character at the offset, well left of its middle, so rounding
    // and plain hits agree.
    Point At(int32_t offset) const { return Point{kLeft + offset * 100 + 10, kLeft + 10}; }
};

// The text point stays the same, so just the device distance decides. It is checked per axis with
// a limit of 4: (4, 4) follows although its diagonal is longer than 5, while 5 on one axis alone
// does not.
TEST(TextFieldHit, LinksFollowAReleaseNearThePress) {
    struct Case {
        int32_t dx, dy;
        bool followed;
    } cases[] = {{0, 0, true}, {4, 4, true}, {-4, 3, true}, {5, 0, false}, {0, -5, false}, {10, 10, false}};
    for (const auto& c : cases) {
        LinkedField f;
        f.field->HandleMouse(Point{20, 20}, f.At(1), TextFieldEngine::kMousePress);
        f.field->HandleMouse(Point{20 + c.dx, 20 + c.dy}, f.At(1), TextFieldEngine::kMouseRelease);
        EXPECT_EQ(f.host.links.size(), c.followed ? 1u : 0u) << c.dx << "," << c.dy;
        if (c.followed) {
            EXPECT_EQ(f.host.links[0], "http://a/ w");
        }
    }
}

// The release is 10 device units from the press, beyond the distance allowed for a link, so the
// gesture counts as a selection from 1 to 4.
TEST(TextFieldHit, ADragSelectsAndFollowsNoLink) {
    LinkedField f;
    f.field->HandleMouse(Point{10, 10}, f.At(1), TextFieldEngine::kMousePress);
    f.field->HandleMouse(Point{20, 10}, f.At(4), TextFieldEngine::kMouseMove);
    f.field->HandleMouse(Point{20, 10}, f.At(4), TextFieldEngine::kMouseRelease);
    EXPECT_TRUE(f.host.links.empty());
    EXPECT_EQ(f.field->selectionAnchor, 1);
    EXPECT_EQ(f.field->selectionCaret, 4);
    EXPECT_FALSE(f.field->dragging);
}

// The last argument is the shift state. The anchor stays at 1 and the caret moves to offset 4,
// whose left edge is exactly the pressed point.
TEST(TextFieldHit, ShiftPressExtendsTheSelection) {
    EditedField f(8, 0, "abcdef");
    f.field->SetSelection(1, 1);
    f.field->HandleMouse(Point{5, 5}, Point{kLeft + 400, kLeft}, TextFieldEngine::kMousePress, true);
    EXPECT_EQ(f.field->selectionAnchor, 1);
    EXPECT_EQ(f.field->selectionCaret, 4);
}

// A second press less than 500 ms after the first selects the word: 499 gives 3..5, without the
// spaces around it, and 500 just puts the caret at 4.
TEST(TextFieldHit, DoubleClickSelectsTheWord) {
    EditedField f(8, 0, "ab cd ef");
    const Point device{30, 5};
    const Point inCd{kLeft + 410, kLeft};  // the left half of 'd'
    struct Case {
        uint32_t secondAt;
        int32_t anchor, caret;
    } cases[] = {{100, 3, 5}, {499, 3, 5}, {500, 4, 4}};
    for (const auto& c : cases) {
        // A fresh field for each case, so the press times of one case cannot pair with those of
        // the next.
        EditedField g(8, 0, "ab cd ef");
        g.host.now = 1000;
        g.field->HandleMouse(device, inCd, TextFieldEngine::kMousePress);
        g.field->HandleMouse(device, inCd, TextFieldEngine::kMouseRelease);
        g.host.now = 1000 + c.secondAt;
        g.field->HandleMouse(device, inCd, TextFieldEngine::kMousePress);
        EXPECT_EQ(g.field->selectionAnchor, c.anchor) << c.secondAt;
        EXPECT_EQ(g.field->selectionCaret, c.caret) << c.secondAt;
    }
}

TEST(TextFieldHit, DraggingBelowScrollsOneLinePerHundredMilliseconds) {
    EditedField f(8, kMultiline, Lines(10), 1000, 3 * kLineHeight);
    f.field->HandleMouse(Point{1, 1}, Point{kLeft + 10, kLeft + 10}, TextFieldEngine::kMousePress);
    f.field->HandleMouse(Point{1, 90}, Point{kLeft + 10, 5000}, TextFieldEngine::kMouseMove);
    const struct {
        uint32_t now;
        int32_t scroll;
    } steps[] = {{0, 1}, {50, 1}, {99, 1}, {100, 2}, {150, 2}, {200, 3}, {400, 4}};
    for (const auto& s : steps) {
        f.host.now = s.now;
        f.field->AutoScrollDrag();
        EXPECT_EQ(f.field->scroll, s.scroll) << s.now;
    }
    EXPECT_EQ(f.field->selectionAnchor, 0);
    EXPECT_EQ(f.field->selectionCaret, f.field->LineToPosition(6, 0)) << "the drag is replayed on the last visible line";
    // After the release the clock jumps far past the interval, so a drag left active would scroll
    // again here.
    f.field->HandleMouse(Point{1, 90}, Point{kLeft + 10, 5000}, TextFieldEngine::kMouseRelease);
    f.host.now = 1000;
    f.field->AutoScrollDrag();
    EXPECT_EQ(f.field->scroll, 4) << "no drag, no scroll";
}

}  // namespace
