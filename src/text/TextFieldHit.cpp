// Points to characters, the mouse selecting text (press, drag with auto-scroll, double
// click) and links followed on a release near their press.
#include <algorithm>
#include <cstdlib>

#include "text/TextField.h"

namespace {

constexpr uint32_t kClockMask = 0x7FFFFFFF;
constexpr int32_t kMinimumScrollStep = 16;
constexpr int kFirstVersionWithoutReleasePickup = 9;
constexpr uint16_t kSpace = 32;
constexpr uint16_t kHyphen = '-';

bool Inside(const Rect& r, Point p) { return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax; }

}  // namespace

// Clamps the point into the text area, so one outside it maps to the nearest edge, then walks down
// from the scrolled line, adding heights until a line's span holds y. When no line up to the last
// one or the area's bottom holds it, exact gives {-1, -1}; otherwise the line reached is used. An
// empty field gives {0, 0} even with exact.
LinePosition TextFieldEngine::HitTestPoint(int32_t x, int32_t y, bool round, bool exact) {
    if (textLength == 0 || LineCount() == 0) return {0, 0};
    x = std::clamp(x, textArea.xmin, std::max(textArea.xmin, textArea.xmax));
    y = std::clamp(y, textArea.ymin, std::max(textArea.ymin, textArea.ymax));
    int32_t top = textArea.ymin;
    int32_t line = std::clamp(scroll, 0, LineCount() - 1);
    for (; line < LineCount(); ++line) {
        const int32_t height = GetLineMetrics(line).height;
        if (y >= top && y < top + height) break;
        if (line == LineCount() - 1 || top + height >= textArea.ymax) {
            if (exact) return {-1, -1};
            break;
        }
        top += height;
    }
    line = std::min(line, LineCount() - 1);
    return {line, FindOffsetAtX(line, x, round)};
}

// Binary search that relies on GetCharX not decreasing along the line. With hscroll 0, offsets at
// x 0, 100 and 200 and an x of 130, the search ends at 2. Without round the result is 1, the
// character under the point; with round it is 1 as well, since 130 is short of the middle, 150,
// while 160 would give 2.
int32_t TextFieldEngine::FindOffsetAtX(int32_t line, int32_t x, bool round) {
    if (line < 0 || line >= LineCount()) return 0;
    const int32_t target = x + hscroll;
    const int32_t count = Line(line).Count();
    // The first offset whose x lies beyond the target; count + 1 when none does.
    int32_t lo = 0, hi = count + 1;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const int32_t at = GetCharX(line, mid);
        if (at == target) return mid;
        if (at > target) hi = mid;
        else lo = mid + 1;
    }
    const int32_t offset = lo;
    if (offset == 0 || offset > count) return offset;
    if (!round) return offset - 1;
    const int32_t middle = (GetCharX(line, offset - 1) + GetCharX(line, offset)) / 2 - hscroll;
    return x >= middle ? offset : offset - 1;
}

// Inside is tested first because HitTestPoint clamps, and a point outside the field could
// otherwise find a link at its edge. The outputs are written on success only, and either may be
// null.
bool TextFieldEngine::HitTestText(Point point, std::string* url, std::string* target) {
    if (!HasFlag(kHtml) || !Inside(textArea, point)) return false;
    const LinePosition at = HitTestPoint(point.x, point.y, false, true);
    // An offset at or past the count means that the point lies right of the last character, where
    // there is no link.
    if (at.line < 0 || at.offset >= Line(at.line).Count()) return false;
    TextChar c;
    if (!GetCharAt(LineToPosition(at.line, at.offset), &c)) return false;
    const TextStyle& format = charFormats[c.format];
    if (format.url.empty()) return false;
    if (url) *url = format.url;
    if (target) *target = format.target;
    return true;
}

void TextFieldEngine::FollowLink(const std::string& url, const std::string& target) {
    EditHost().FollowLink(*this, url, target.empty() ? "_self" : target);
}

void TextFieldEngine::HandleMouse(Point device, Point layout, int event, bool shift) {
    if (event == kMouseIgnored) return;
    // Links are followed ahead of the IsSelectable test, so they work in fields that take no
    // selection.
    if (event == kMouseRelease) {
        std::string url, target;
        const bool near = std::abs(device.x - pressPoint.x) <= kLinkSlop && std::abs(device.y - pressPoint.y) <= kLinkSlop;
        if (near && HitTestText(layout, &url, &target)) FollowLink(url, target);
    }
    if (event == kMousePress) pressPoint = device;
    if (!IsSelectable()) return;
    if (event != kMouseRelease && event != kMouseReplay) {
        const uint32_t now = EditHost().Now() & kClockMask;
        // The mask keeps the difference right across the clock's wrap: a last time of 0x7FFFFFFE
        // and a now of 5 give 7.
        const bool again = hasClickPoint && device.x == lastClickPoint.x && device.y == lastClickPoint.y &&
                           ((now - lastClickTime) & kClockMask) < EditHost().DoubleClickTime();
        if (again && event == kMousePress) event = kMouseDoubleClick;
        lastClickTime = now;
        lastClickPoint = device;
        hasClickPoint = true;
    }
    if (event == kMouseDoubleClick) {
        // The word around the caret: its end separator too, unless a space or hyphen.
        const int32_t caret = selectionCaret;
        int32_t end = caret;
        while (end < textLength && !IsWordSeparator(end)) ++end;
        TextChar c;
        if (GetCharAt(end, &c) && c.code != kSpace && c.code != kHyphen) ++end;
        int32_t start = caret;
        while (start > 0 && !IsWordSeparator(start - 1)) --start;
        dragging = false;
        // With the point forgotten, a press that follows with no move between is a single click
        // again; with dragging off, the release of this one leaves the word selected.
        hasClickPoint = false;
        SetSelection(start, end, false, false, true);
        return;
    }
    if (event == kMouseMove && !dragging) return;
    // A release with no drag under way has nothing to end.
    if (event == kMouseRelease && !dragging) return;
    lastMouse = layout;
    lastMouseDevice = device;
    buttonHeld = event != kMouseRelease;
    const LinePosition at = HitTestPoint(layout.x, layout.y, true, false);
    const int32_t position = LineToPosition(at.line, at.offset);
    int32_t anchor = selectionAnchor;
    // The first event of a drag sets the anchor, while shift keeps the old one so that the
    // selection extends from there. Later events move just the caret end.
    if (!dragging) {
        dragging = true;
        if (!shift) anchor = position;
    } else if (event == kMouseRelease) {
        dragging = false;
    }
    const bool pick = !(event == kMouseRelease && fileVersion >= kFirstVersionWithoutReleasePickup);
    SetSelection(anchor, position, false, false, pick);
}

// Scrolls at most one step each way per kAutoScrollInterval while a drag is held outside the text
// area, then replays the last mouse position so that the selection follows. The caret that the
// replay moves is what the next call tests before scrolling further.
void TextFieldEngine::AutoScrollDrag() {
    if (!IsSelectable() || !dragging || Inside(textArea, lastMouse)) return;
    const uint32_t now = EditHost().Now();
    if (autoScrolled && now - lastAutoScrollTime < kAutoScrollInterval) return;
    autoScrolled = true;
    lastAutoScrollTime = now;
    bool moved = false;
    if (lastMouse.y < textArea.ymin) {
        if (selectionCaret > 0 && scroll > 0) {
            --scroll;
            moved = true;
        }
    } else if (lastMouse.y > textArea.ymax) {
        if (selectionCaret < textLength && scroll < GetMaxScroll()) {
            ++scroll;
            moved = true;
        }
    }
    if (!HasFlag(kWordWrap)) {
        const LinePosition at = PositionToLine(selectionCaret);
        const int32_t width = textArea.IsEmpty() ? 0 : textArea.xmax - textArea.xmin;
        const int32_t step = std::max(width / 4, kMinimumScrollStep);
        if (at.line < LineCount()) {
            const TextLine& line = Line(at.line);
            const int32_t end = line.Count() - (line.EndsParagraph() ? 1 : 0);
            if (lastMouse.x > textArea.xmax && at.offset < end) {
                const int32_t lineWidth = GetCharX(at.line, line.Count()) - GetCharX(at.line, 0);
                hscroll = std::min(hscroll + step, std::max(lineWidth - step, 0));
                moved = true;
            } else if (lastMouse.x < textArea.xmin && at.offset > 0) {
                SetHScroll(hscroll - step);
                moved = true;
            }
        }
    }
    // A replay skips the click bookkeeping in HandleMouse, so it can neither count as a click nor
    // refresh the time of one.
    if (moved) HandleMouse(lastMouseDevice, lastMouse, kMouseReplay);
}
