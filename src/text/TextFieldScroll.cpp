// The vertical scroll (a line index) and horizontal scroll of a field, their limits,
// and keeping the caret in view.
#include <algorithm>

#include "text/TextField.h"

namespace {

constexpr int32_t kMinimumScrollStep = 16;
constexpr int32_t kRightEdgeGap = 4;
constexpr int kFirstVersionWithLeadingInFit = 8;
constexpr int kFirstVersionWithEmptyAreaAtZero = 9;
constexpr int kFirstVersionWithScrollEvents = 6;

int32_t AreaWidth(const Rect& r) { return r.IsEmpty() ? 0 : r.xmax - r.xmin; }
int32_t AreaHeight(const Rect& r) { return r.IsEmpty() ? 0 : r.ymax - r.ymin; }

// Rounds a positive distance up to whole steps.
int32_t WholeSteps(int32_t distance, int32_t step) { return (distance + step - 1) / step * step; }

}  // namespace

// Climbs from the last line while the lines from there down still fit, giving the smallest scroll
// that shows the end of the text. In an area 100 high, four lines of 30 without leading need 30,
// 60, 90 and 120, so the result is 1. If not even the last line fits, it is still reachable.
int32_t TextFieldEngine::GetMaxScroll() {
    int32_t count = LineCount();
    if (count < 2) return 0;
    if ((HasFlag(kReadOnly) || hasStyleSheet) && Line(count - 1).chars.empty()) --count;
    const int32_t height = AreaHeight(textArea);
    int32_t top = count - 1;
    int32_t below = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
        const LineMetrics m = GetLineMetrics(i);
        int32_t need = below + m.ascent + m.descent;
        if (fileVersion >= kFirstVersionWithLeadingInFit && m.leading > 0) need += m.leading;
        if (need > height) break;
        top = i;
        below += m.height;
    }
    return std::min(top, count - 1);
}

int32_t TextFieldEngine::CountVisibleLines() {
    const int32_t bottom = textArea.IsEmpty() ? 0 : textArea.ymax;
    int32_t top = textArea.IsEmpty() ? 0 : textArea.ymin;
    int32_t count = 0;
    for (int32_t line = std::max(scroll, 0); line < LineCount(); ++line) {
        const LineMetrics m = GetLineMetrics(line);
        if (top + m.ascent + m.descent > bottom) break;
        top += m.height;
        ++count;
    }
    // At least one line is reported, since with 0 ScrollCaretIntoView would scroll one line past
    // the caret.
    return std::max(count, 1);
}

void TextFieldEngine::SetScroll(int32_t line) { scroll = line == 0 ? 0 : std::clamp(line, 0, GetMaxScroll()); }

void TextFieldEngine::ScrollBy(int32_t delta) {
    // The 64-bit sum cannot overflow, so even an extreme delta just ends at a limit.
    const int64_t wanted = int64_t(scroll) + delta;
    scroll = int32_t(std::clamp<int64_t>(wanted, 0, GetMaxScroll()));
}

int32_t TextFieldEngine::GetMaxHScroll() {
    if (HasFlag(kWordWrap)) return 0;
    const bool emptyAtZero = fileVersion >= kFirstVersionWithEmptyAreaAtZero && textArea.IsEmpty();
    const int32_t left = emptyAtZero ? 0 : textArea.xmin;
    const int32_t width = AreaWidth(textArea);
    int32_t widest = 0;
    for (int32_t i = 0; i < LineCount(); ++i) widest = std::max(widest, GetCharX(i, Line(i).Count()) - left);
    // Editable fields get extra room to the right of the widest line. With an area 2000 wide and a
    // line of 2600 the limit is 600, or 1100 when editable.
    if (IsEditable()) widest += std::max(width / 4, kMinimumScrollStep);
    return std::max(widest - width, 0);
}

void TextFieldEngine::SetHScroll(int32_t twips) {
    if ((HasFlag(kWordWrap) || !IsSelectable()) && !HasFlag(kScriptHScroll)) {
        hscroll = 0;
        return;
    }
    hscroll = std::clamp(twips, 0, GetMaxHScroll());
}

void TextFieldEngine::ScrollCaretIntoView() {
    const LinePosition at = PositionToLine(selectionCaret);
    if (at.line < scroll) {
        scroll = at.line;
    } else {
        const int32_t visible = CountVisibleLines();
        if (at.line >= scroll + visible) scroll = at.line - visible + 1;
    }
    if (HasFlag(kWordWrap) || at.line >= LineCount()) return;
    const int32_t x = GetCharX(at.line, at.offset) - hscroll;
    const int32_t step = std::max(AreaWidth(textArea) / 4, kMinimumScrollStep);
    const bool autoSizeEdge = autoSize != kAutoSizeNone && fileVersion >= 9;
    const int32_t rightLimit = textArea.xmax - (autoSizeEdge ? 0 : kRightEdgeGap);
    const bool rightAligned = currentParagraph.alignment == ParagraphStyle::kRight;
    if (rightAligned || x < rightLimit) {
        if (x < textArea.xmin) hscroll -= WholeSteps(textArea.xmin - x, step);
    } else {
        hscroll += WholeSteps(x - rightLimit, step);
    }
    // Rounding up to whole steps can carry the scroll below 0.
    hscroll = std::max(hscroll, 0);
}

// Reports a change once: the values are stored before returning true, so the next call gives false
// until the scroll or a limit differs again.
bool TextFieldEngine::TakeScrollChange() {
    if (fileVersion < kFirstVersionWithScrollEvents) return false;
    const int32_t maxScroll = GetMaxScroll(), maxHScroll = GetMaxHScroll();
    if (scroll == notifiedScroll && maxScroll == notifiedMaxScroll && hscroll == notifiedHScroll &&
        maxHScroll == notifiedMaxHScroll)
        return false;
    notifiedScroll = scroll;
    notifiedMaxScroll = maxScroll;
    notifiedHScroll = hscroll;
    notifiedMaxHScroll = maxHScroll;
    return true;
}
