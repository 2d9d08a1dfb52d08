// The character, line and paragraph queries of the script text field classes:
// positions are character indices, points are pixels relative to the field.
#include <algorithm>
#include <cmath>

#include "text/TextField.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr double kPixelsPerTwip = 0.05;
// Fields from definitions of this file version on shift points and boxes by the inset.
constexpr int kFirstVersionWithInsetQueries = 9;

}  // namespace

bool TextFieldEngine::QueryShiftsByInset() const {
    return fileVersion >= kFirstVersionWithInsetQueries && HasDefinitionData();
}

int32_t TextFieldEngine::GetLineLength(int32_t line) const {
    return line >= 0 && line < LineCount() ? Line(line).Count() : 0;
}

int32_t TextFieldEngine::GetLineOffset(int32_t line) const {
    if (line < 0 || line >= LineCount()) return -1;
    int32_t offset = 0;
    for (int32_t i = 0; i < line; ++i) offset += Line(i).Count();
    return offset;
}

// Trailing paragraph ends, however many the line holds, come out as a single carriage return, and
// a line without one gets none. The output is cleared even when the line is out of range.
bool TextFieldEngine::GetLineText(int32_t line, std::vector<uint16_t>* out) const {
    out->clear();
    if (line < 0 || line >= LineCount()) return false;
    const std::vector<TextChar>& chars = Line(line).chars;
    size_t end = chars.size();
    while (end > 0 && IsParagraphEnd(chars[end - 1].code)) --end;
    for (size_t i = 0; i < end; ++i) out->push_back(chars[i].code);
    if (end < chars.size()) out->push_back(kCarriageReturn);
    return true;
}

// A position equal to textLength is a valid caret place but names no character, so it gives -1
// too.
int32_t TextFieldEngine::GetLineIndexOfChar(int32_t position) const {
    if (position < 0 || position >= textLength) return -1;
    return PositionToLine(position).line;
}

// Walks back over wrapped lines until the line before ends a paragraph or the text's first line is
// reached.
int32_t TextFieldEngine::GetFirstCharInParagraph(int32_t position) const {
    const int32_t line = GetLineIndexOfChar(position);
    if (line < 0) return -1;
    int32_t first = line;
    while (first > 0 && !Line(first - 1).EndsParagraph()) --first;
    return GetLineOffset(first);
}

int32_t TextFieldEngine::GetParagraphLength(int32_t position) const {
    const int32_t first = GetFirstCharInParagraph(position);
    if (first < 0) return -1;
    int32_t line = PositionToLine(first).line, length = 0;
    for (; line < LineCount(); ++line) {
        length += Line(line).Count();
        if (Line(line).EndsParagraph()) break;
    }
    return length;
}

bool TextFieldEngine::QueryPointToLayout(double x, double y, Point* out) const {
    // The pixel point moves a little toward the text's own origin, as drawn.
    const bool inset = QueryShiftsByInset();
    // With the inset, the point (10, 10) becomes (11, 9), or 220 and 180 twips; without it (9, 8),
    // or 180 and 160.
    x += inset ? 1 : -1;
    y += inset ? -1 : -2;
    const double tx = std::trunc(x * kTwipsPerPixel), ty = std::trunc(y * kTwipsPerPixel);
    // NaN, infinite and huge values are turned away here because converting a double that does not
    // fit to int32_t is undefined. Halving the limit also leaves room for adding the area's
    // origin.
    if (!std::isfinite(tx) || !std::isfinite(ty) || std::fabs(tx) > INT32_MAX / 2 || std::fabs(ty) > INT32_MAX / 2)
        return false;
    out->x = ScaleToDevice(int32_t(tx), false) + textArea.xmin;
    out->y = ScaleToDevice(int32_t(ty), true) + textArea.ymin;
    return !textArea.IsEmpty() && out->x >= textArea.xmin && out->x <= textArea.xmax && out->y >= textArea.ymin &&
           out->y <= textArea.ymax;
}

// Without exact, a point in the area but below the last line still gives a line, unlike
// GetCharIndexAtPoint, which also wants a character under it.
int32_t TextFieldEngine::GetLineIndexAtPoint(double x, double y) {
    Point p;
    if (LineCount() == 0 || textLength == 0 || !QueryPointToLayout(x, y, &p)) return -1;
    return HitTestPoint(p.x, p.y, false, false).line;
}

int32_t TextFieldEngine::GetCharIndexAtPoint(double x, double y) {
    Point p;
    if (LineCount() == 0 || textLength == 0 || !QueryPointToLayout(x, y, &p)) return -1;
    const int32_t line = HitTestPoint(p.x, p.y, false, false).line;
    const int32_t count = Line(line).Count();
    // For an empty line both ends are equal, so this returns before the search could start with hi
    // at -1.
    if (p.x < GetCharX(line, 0) || p.x >= GetCharX(line, count)) return -1;
    // The last offset whose x is not beyond the point: the character whose span holds it.
    int32_t lo = 0, hi = count - 1;
    // Rounding mid up is needed because lo moves to mid itself: with lo 1 and hi 2, rounding down
    // would give 1 forever. For characters starting at 0, 100 and 200 and a point at 130, the
    // result is 1.
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (GetCharX(line, mid) <= p.x) lo = mid;
        else hi = mid - 1;
    }
    return LineToPosition(line, 0) + lo;
}

// The box spans from the character's x to the next one's and is as high as ascent plus descent,
// without leading. A character of no width has no box. The output is written on success only.
bool TextFieldEngine::GetCharBoundaries(int32_t position, Rect* out) {
    if (position < 0 || position >= textLength) return false;
    const LinePosition at = PositionToLine(position);
    if (at.line < scroll || at.line > scroll + CountVisibleLines()) return false;
    int32_t top = textArea.ymin;
    for (int32_t i = 0; i < at.line; ++i) top += GetLineMetrics(i).height;
    const LineMetrics m = GetLineMetrics(at.line);
    Rect r = Rect::Of(GetCharX(at.line, at.offset), GetCharX(at.line, at.offset + 1), top, top + m.ascent + m.descent);
    if (r.xmin == r.xmax) return false;
    if (!HasFlag(kEmbeddedFonts)) {
        // Layout space is the device's for device fonts: back to the field's twips.
        r = Rect::Of(LayoutToTwips(r.xmin, false), LayoutToTwips(r.xmax, false), LayoutToTwips(r.ymin, true),
                     LayoutToTwips(r.ymax, true));
    }
    if (QueryShiftsByInset()) r = Rect::Of(r.xmin + kTextAreaInset, r.xmax + kTextAreaInset,
                                           r.ymin + kTextAreaInset, r.ymax + kTextAreaInset);
    *out = r;
    return true;
}

// Lengths in fields with embedded fonts need no conversion, and a zero scale cannot be divided by,
// so both come back unchanged. A length of 30 at a scale of 0.05 gives 600.
int32_t TextFieldEngine::LayoutToTwips(int32_t length, bool vertical) const {
    const double scale = vertical ? scaleY : scaleX;
    if (HasFlag(kEmbeddedFonts) || scale == 0) return length;
    return int32_t(std::lround(length / scale));
}

bool TextFieldEngine::GetLinePixelMetrics(int32_t line, LinePixelMetrics* out) {
    if (line < 0 || line >= LineCount()) return false;
    const LineMetrics m = GetLineMetrics(line);
    const int32_t start = GetCharX(line, 0);
    const int32_t width = GetCharX(line, Line(line).Count()) - start;
    auto pixels = [this](int32_t v, bool vertical) { return LayoutToTwips(v, vertical) * kPixelsPerTwip; };
    *out = {pixels(m.ascent, true), pixels(m.descent, true), pixels(m.leading, true),
            pixels(m.height, true), pixels(start, false),    pixels(width, false)};
    return true;
}

// Carriage returns are left out yet still count as positions, so the result can be shorter than to
// - from: 0 to 4 over a, carriage return, b, c gives three units. Clamping to against from makes a
// reversed range empty. A null lineFeed keeps line feeds as they are.
std::vector<uint16_t> TextFieldEngine::GetTextRange(int32_t from, int32_t to, const uint16_t* lineFeed) const {
    std::vector<uint16_t> out;
    from = std::clamp(from, 0, textLength);
    to = std::clamp(to, from, textLength);
    int32_t position = 0;
    for (int32_t line = 0; line < LineCount() && position < to; ++line) {
        for (const TextChar& c : Line(line).chars) {
            if (position >= from && position < to && c.code != kCarriageReturn)
                out.push_back(c.code == kLineFeed && lineFeed ? *lineFeed : c.code);
            if (++position >= to) break;
        }
    }
    return out;
}

// Each run is a half-open pair of positions, split where the character format or the paragraph
// format changes: formats 1, 1, 2 under one paragraph format give (0, 2) and (2, 3). Runs continue
// across line breaks, since previous outlives the inner loop.
std::vector<std::pair<int32_t, int32_t>> TextFieldEngine::GetFormatRuns(int32_t from, int32_t to) const {
    std::vector<std::pair<int32_t, int32_t>> runs;
    from = std::clamp(from, 0, textLength);
    to = std::clamp(to, from, textLength);
    int32_t position = 0;
    const TextChar* previous = nullptr;
    for (int32_t line = 0; line < LineCount() && position < to; ++line) {
        for (const TextChar& c : Line(line).chars) {
            if (position >= to) break;
            if (position >= from) {
                if (previous && previous->format == c.format && previous->paragraph == c.paragraph)
                    runs.back().second = position + 1;
                else
                    runs.emplace_back(position, position + 1);
                previous = &c;
            }
            ++position;
        }
    }
    return runs;
}

// The pointer refers into the field's own list, so it must not be kept across a change to that
// list.
const TextStyle* TextFieldEngine::FindCharFormat(int32_t index) const {
    return index >= 0 && size_t(index) < charFormats.size() ? &charFormats[size_t(index)] : nullptr;
}

const ParagraphStyle* TextFieldEngine::FindParaFormat(int32_t index) const {
    return index >= 0 && size_t(index) < paraFormats.size() ? &paraFormats[size_t(index)] : nullptr;
}
