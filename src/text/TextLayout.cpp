// Layout of a text field: line metrics, character positions with margins, indents,
// tabs and alignment, the text area and auto-size.
#include <algorithm>
#include <cmath>

#include "foundation/Assert.h"
#include "text/FontContext.h"
#include "text/TextField.h"

namespace {

// Equal to 36 pixels at 20 twips each.
constexpr int32_t kBulletIndent = 720;  // twips
constexpr int32_t kPixel = 20;
constexpr uint16_t kSpace = 32;
constexpr uint16_t kNoBreakSpace = 160;
constexpr uint16_t kPasswordChar = '*';

// A no-break space counts as trailing when widths are trimmed, but justification stretches plain
// spaces only.
bool IsTrailingSpace(uint16_t c) { return c == kSpace || c == kNoBreakSpace; }

bool SameArea(const Rect& a, const Rect& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// An empty rectangle measures 0, whatever its coordinates hold.
int32_t Width(const Rect& r) { return r.IsEmpty() ? 0 : r.xmax - r.xmin; }
int32_t Height(const Rect& r) { return r.IsEmpty() ? 0 : r.ymax - r.ymin; }

}  // namespace

// Cached lengths were measured under the old scale, so a new one drops them. Lines are not broken
// anew here; that is left to the next layout.
void TextFieldEngine::SetLayoutScale(double x, double y) {
    if (x == scaleX && y == scaleY) return;
    scaleX = x;
    scaleY = y;
    ClearFontCaches();
}

// Embedded-font fields stay in twips and pass through unchanged. For device fonts the version sets
// the rounding: length 30 at scale 0.25 is 7.5, giving 8 from version 8 and 7 before it.
int32_t TextFieldEngine::ScaleToDevice(int32_t length, bool vertical) const {
    if (length == 0 || HasFlag(kEmbeddedFonts)) return length;
    const double scaled = length * (vertical ? scaleY : scaleX);
    if (fileVersion >= 8) return static_cast<int32_t>(std::lround(scaled));
    return static_cast<int32_t>(scaled);
}

// Drops everything measured with a font: format metrics, line caches, the widest line and the
// auto-size result. Line breaks stay as they are until a relayout.
void TextFieldEngine::ClearFontCaches() {
    for (TextStyle& format : charFormats) format.ForgetMetrics();
    currentFormat.ForgetMetrics();
    for (TextLine& line : lines) line.Invalidate();
    widestLine = largestHeight = -1;
    autoSizeCurrent = false;
}

// The first character decides for its whole line. A line without characters has none to ask and
// takes the format of new text.
const ParagraphStyle& TextFieldEngine::LineParagraph(int32_t line) const {
    const TextLine& l = Line(line);
    if (l.chars.empty()) return currentParagraph;
    return paraFormats[l.chars[0].paragraph];
}

namespace {

void EnsureMetrics(TextStyle& format, FontContext* context, int fileVersion) {
    if (format.flags & TextStyle::kMetricsResolved) return;
    int32_t ascent = 0, descent = 0;
    // Without a context the heights become 0 and still count as resolved, so they are measured
    // later only once the metrics bit has been cleared, for example by ClearFontCaches.
    if (context) context->GetMetrics(format, fileVersion, &ascent, &descent);
    format.ascent = ascent;
    format.descent = descent;
    format.midHeight = (ascent + descent) / 2;
    format.flags |= TextStyle::kMetricsResolved;
}

}  // namespace

LineMetrics TextFieldEngine::GetLineMetrics(int32_t line) {
    if (line < 0 || line >= LineCount()) return {false, 0, 0, 0, 0};
    TextLine& l = Line(line);
    // Computed once and kept until the line is invalidated. Ascent and descent are maximised
    // separately: formats of 12/3 and 10/5 give 12 and 5, and with a leading of 2 the height is
    // 19.
    if (!l.metricsValid) {
        l.leading = ScaleToDevice(LineParagraph(line).leading, true);
        int32_t ascent = 0, descent = 0;
        if (l.chars.empty()) {
            EnsureMetrics(currentFormat, fontContext, fileVersion);
            ascent = currentFormat.ascent;
            descent = currentFormat.descent;
        } else {
            int32_t lastFormat = -1;
            for (const TextChar& c : l.chars) {
                if (c.format == lastFormat) continue;
                lastFormat = c.format;
                TextStyle& format = charFormats[c.format];
                EnsureMetrics(format, fontContext, fileVersion);
                ascent = std::max(ascent, format.ascent);
                descent = std::max(descent, format.descent);
            }
        }
        l.ascent = ascent;
        l.descent = descent;
        l.height = ascent + l.leading + descent;
        // A strongly negative leading can push the sum below zero; from version 8 the height stops
        // at 0, while older fields keep the negative value.
        if (fileVersion >= 8 && l.height < 0) l.height = 0;
        l.metricsValid = true;
    }
    return {true, l.ascent, l.descent, l.leading, l.height};
}

int32_t TextFieldEngine::LeftMarginPart(int32_t line) {
    const ParagraphStyle& p = LineParagraph(line);
    // The larger of the two counts, not their sum: a margin of 100 beside an image indent of 150
    // gives 150. The image indent is used as stored, without scaling.
    return std::max<int32_t>(ScaleToDevice(p.leftMargin, false), p.LineLeftIndent(static_cast<size_t>(line)));
}

// Adds up the margin part, block indent, first-line indent and bullet indent, then offsets them by
// the area's left edge. With embedded fonts, a left edge of 40, a margin of 200 and a bullet give
// 960. A negative indent can reach left of the area before version 8, and the start never passes
// the right edge.
int32_t TextFieldEngine::LineStartX(int32_t line) {
    const ParagraphStyle& p = LineParagraph(line);
    int32_t indents = LeftMarginPart(line) + ScaleToDevice(p.blockIndent, false);
    if (StartsParagraph(line)) indents += ScaleToDevice(p.indent, false);
    if (p.bullet) indents += ScaleToDevice(kBulletIndent, false);
    if (fileVersion >= 8 && indents < 0) indents = 0;
    const int32_t left = textArea.IsEmpty() ? 0 : textArea.xmin;
    const int32_t right = textArea.IsEmpty() ? 0 : textArea.xmax;
    return std::min(left + indents, right);
}

int32_t TextFieldEngine::LineRightLimit(int32_t line) {
    const ParagraphStyle& p = LineParagraph(line);
    const int32_t rightPart =
        std::max<int32_t>(ScaleToDevice(p.rightMargin, false), p.LineRightIndent(static_cast<size_t>(line)));
    // May lie left of the line's start when margins are wide, so AlignmentOffset limits the
    // available width to 0 or more.
    return (textArea.IsEmpty() ? 0 : textArea.xmax) - rightPart;
}

int32_t TextFieldEngine::TabAdvance(int32_t line, const TextChar& tab, int32_t x) {
    const ParagraphStyle& p = paraFormats[tab.paragraph];
    if (!p.tabStops.empty()) {
        const int32_t base = (textArea.IsEmpty() ? 0 : textArea.xmin) + LeftMarginPart(line);
        // Takes the first stored stop beyond x, which is the nearest one if the stops ascend. A
        // stop of 36 becomes 720 twips, plus the base. Beyond the last stop the tab has no width.
        for (int32_t stop : p.tabStops) {
            const int32_t at = ScaleToDevice(stop * kPixel, false) + base;
            if (at > x) return at;
        }
        return x;
    }
    TextStyle& format = charFormats[tab.format];
    EnsureMetrics(format, fontContext, fileVersion);
    const int32_t w = 4 * format.midHeight;
    // Guards the division below, as midHeight is 0 when there is no font context.
    if (w <= 0) return x;
    // Moves to the next multiple of w, counted from 0 and not from the line's start: with w at
    // 400, an x of 500 goes to 800, and an x of 400 also goes to 800.
    return (x + w) / w * w;
}

// The end x of characters [from, to) of a line measured from startX, run by run.
int32_t TextFieldEngine::MeasureChars(int32_t line, int32_t from, int32_t to, int32_t startX) {
    const TextLine& l = Line(line);
    // In a password field every character is measured as an asterisk, tabs included, so the text
    // does not split at tabs.
    const bool password = HasFlag(kPassword);
    int32_t x = startX;
    std::vector<uint16_t> units;
    for (int32_t i = from; i < to;) {
        const TextChar& c = l.chars[static_cast<size_t>(i)];
        if (c.code == kTab && !password) {
            // A tab's width depends on where it stands, so callers must pass the true startX
            // whenever the range may hold tabs.
            x = TabAdvance(line, c, x);
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < to && l.chars[static_cast<size_t>(end)].format == c.format &&
               (password || l.chars[static_cast<size_t>(end)].code != kTab))
            ++end;
        const TextStyle& format = charFormats[c.format];
        const bool small = fontContext && fileVersion >= 7 && fontContext->IsSmallText(format);
        const int32_t spacing = fileVersion >= 8 ? ScaleToDevice(format.letterSpacing, false) : 0;
        units.clear();
        for (int32_t k = i; k < end; ++k) units.push_back(password ? kPasswordChar : l.chars[size_t(k)].code);
        if (!fontContext) {
            // Nothing to measure with.
        } else if (small || spacing) {
            // Small text and letter spacing are applied per character, so these runs cannot be
            // measured in one call.
            for (size_t k = 0; k < units.size(); ++k) {
                int32_t advance = fontContext->MeasureRun(format, &units[k], 1, fileVersion) + spacing;
                // Rounds up to whole pixels of 20 units after spacing is added: 33 becomes 40, and
                // 40 stays 40.
                if (small) advance = (advance + kPixel - 1) / kPixel * kPixel;
                x += advance;
            }
        } else {
            x += fontContext->MeasureRun(format, units.data(), static_cast<int32_t>(units.size()), fileVersion);
        }
        i = end;
    }
    return x;
}

// Measures the range as if its first character stood at the line's start; GetCharX gives true
// positions. A relative result still contains the alignment shift unless withoutAlignment is set.
int32_t TextFieldEngine::MeasureLineX(int32_t line, int32_t from, int32_t to, bool relative, bool withoutAlignment) {
    if (line < 0 || line >= LineCount()) return 0;
    const int32_t start = LineStartX(line);
    from = std::clamp(from, 0, Line(line).Count());
    to = std::clamp(to, from, Line(line).Count());
    int32_t end = MeasureChars(line, from, to, start);
    if (!withoutAlignment) end += AlignmentOffset(line, to);
    return relative ? end - start : end;
}

// Splits the line as MeasureChars does, with each tab as a run of its own outside password fields,
// and caches the widths. They exclude alignment, which lets AlignmentOffset build on them without
// a cycle.
void TextFieldEngine::BuildRuns(int32_t line) {
    TextLine& l = Line(line);
    if (l.runsValid) return;
    l.runs.clear();
    const int32_t start = LineStartX(line);
    int32_t x = start;
    const bool password = HasFlag(kPassword);
    for (int32_t i = 0; i < l.Count();) {
        int32_t end = i + 1;
        if (password || l.chars[size_t(i)].code != kTab) {
            while (end < l.Count() && l.chars[size_t(end)].format == l.chars[size_t(i)].format &&
                   (password || l.chars[size_t(end)].code != kTab))
                ++end;
        }
        // The running x is passed on because tab widths depend on it; that is also why moving the
        // area invalidates the runs.
        const int32_t next = MeasureChars(line, i, end, x);
        l.runs.push_back({end - i, next - x});
        x = next;
        i = end;
    }
    l.runsValid = true;
}

int32_t TextFieldEngine::TrailingSpaceWidth(int32_t line) {
    const TextLine& l = Line(line);
    int32_t end = l.Count();
    // The paragraph end is stepped over first, otherwise it would hide the spaces before it.
    if (end && IsParagraphEnd(l.chars[size_t(end - 1)].code)) --end;
    int32_t width = 0;
    // Spaces are measured from 0, which is fine because no tab can occur among them.
    for (int32_t i = end - 1; i >= 0 && IsTrailingSpace(l.chars[size_t(i)].code); --i)
        width += MeasureChars(line, i, i + 1, 0);
    return width;
}

// Returns how far the character at offset moves right. For right and centre the shift is the same
// along the line; for justify it grows with the spaces before offset.
int32_t TextFieldEngine::AlignmentOffset(int32_t line, int32_t offset) {
    const ParagraphStyle& p = LineParagraph(line);
    if (p.alignment == ParagraphStyle::kLeft) return 0;
    const TextLine& l = Line(line);
    BuildRuns(line);
    const int32_t start = LineStartX(line);
    int32_t endX = start;
    for (const LineRun& r : l.runs) endX += r.width;
    int32_t width = endX - start;
    // From version 8, spaces at the line's end do not count as text, nor does the letter spacing
    // after the last character of a justified line.
    if (fileVersion >= 8) {
        width -= TrailingSpaceWidth(line);
        if (p.alignment == ParagraphStyle::kJustify && l.Count())
            width -= ScaleToDevice(charFormats[l.chars.back().format].letterSpacing, false);
    }
    const int32_t available = std::max(LineRightLimit(line) - start, 0);
    const int32_t slack = available - width;
    int32_t shift = 0;
    switch (p.alignment) {
        // With 1000 available and a width of 600 the slack is 400: right alignment shifts by 399,
        // centre by 200.
        case ParagraphStyle::kRight: shift = slack - 1; break;
        case ParagraphStyle::kCenter: shift = slack >> 1; break;
        case ParagraphStyle::kJustify: {
            // The field's last line and lines ending a paragraph stay unstretched, as does
            // justified text before version 8.
            if (fileVersion < 8 || line == LineCount() - 1 || l.EndsParagraph()) break;
            if (!l.runs.empty() && l.chars.back().code == kTab) break;
            // Counts plain spaces only, matching the count below, so that n is the number of
            // stretchable spaces inside the line.
            int32_t trailing = 0;
            for (int32_t i = l.Count() - 1; i >= 0 && IsTrailingSpace(l.chars[size_t(i)].code); --i)
                if (l.chars[size_t(i)].code == kSpace) ++trailing;
            int32_t spaces = 0, before = 0;
            for (int32_t i = 0; i < l.Count(); ++i) {
                if (l.chars[size_t(i)].code != kSpace) continue;
                ++spaces;
                if (i < offset) ++before;
            }
            const int32_t n = spaces - trailing;
            // A line without inner spaces has nothing to stretch, and n divides below.
            if (n <= 0) break;
            // Each inner space takes an equal share: slack 90 over 3 spaces shifts by 30, 60 and
            // 90 after each. Offsets among trailing spaces can have before above n and are held at
            // the full slack. The 64-bit product avoids overflow.
            shift = before > n ? slack : static_cast<int32_t>(int64_t(slack) * before / n);
            break;
        }
        default: break;
    }
    // Text wider than the line has negative slack and stays at the line's start.
    return shift > 0 ? shift : 0;
}

// Adds cached run widths up to the run holding offset and measures only within that run. An offset
// past the last character gives the line's end.
int32_t TextFieldEngine::GetCharX(int32_t line, int32_t offset, bool withoutAlignment) {
    if (line < 0 || line >= LineCount()) return 0;
    BuildRuns(line);
    const TextLine& l = Line(line);
    int32_t x = LineStartX(line);
    int32_t first = 0;
    for (const LineRun& r : l.runs) {
        if (offset < first + r.count) {
            if (offset > first) x = MeasureChars(line, first, offset, x);
            return withoutAlignment ? x : x + AlignmentOffset(line, offset);
        }
        x += r.width;
        first += r.count;
    }
    return withoutAlignment ? x : x + AlignmentOffset(line, offset);
}

int32_t TextFieldEngine::GetTextWidth() {
    if (widestLine >= 0) return widestLine;
    int32_t widest = 0;
    const int32_t left = textArea.IsEmpty() ? 0 : textArea.xmin;
    for (int32_t i = 0; i < LineCount(); ++i) {
        // Alignment is left out, as it would add free space to the width of the text. From version
        // 7 the width starts at the line's own start; before that it starts at the area's left
        // edge and so includes indents.
        const int32_t end = GetCharX(i, Line(i).Count(), true);
        widest = std::max(widest, fileVersion >= 7 ? end - LineStartX(i) : end - left);
    }
    widestLine = widest;
    return widest;
}

int32_t TextFieldEngine::GetTextHeight() {
    int32_t count = LineCount();
    // In a read-only field an empty last line, as after a final line break, adds no height.
    if (count > 0 && Line(count - 1).chars.empty() && HasFlag(kReadOnly)) --count;
    int32_t height = 0;
    // With a single format of each kind, the first line's height stands for all of them.
    if (charFormats.size() == 1 && paraFormats.size() == 1 && count > 0) {
        height = GetLineMetrics(0).height * count;
    } else {
        for (int32_t i = 0; i < count; ++i) height += GetLineMetrics(i).height;
    }
    // The last line has nothing below it to keep apart: three lines of 17 with a leading of 2 give
    // 49, not 51.
    if (fileVersion >= 8 && count >= 2) height -= GetLineMetrics(count - 1).leading;
    return height;
}

// Returns whether the lines were laid out again. A layoutCount of 0 forces the first layout even
// if the area matches.
bool TextFieldEngine::SetTextArea(const Rect& area) {
    const bool wrap = HasFlag(kWordWrap);
    if (SameArea(area, textArea) && wrap == areaWordWrap && layoutCount > 0) return false;
    // Must be worked out before the old area and wrap state are overwritten below.
    const bool onlyMoved = Width(area) == Width(textArea) && Height(area) == Height(textArea) &&
                           wrap == areaWordWrap && layoutCount > 0;
    textArea = area;
    areaWordWrap = wrap;
    bool laidOut = false;
    if (!onlyMoved || fileVersion < 8) {
        // A pure move keeps the font caches, since sizes are unchanged; before version 8 the lines
        // are still laid out again.
        if (!onlyMoved) ClearFontCaches();
        RelayoutAll();
        laidOut = true;
    } else {
        // Positions move with the area; the lines stay as they are.
        for (TextLine& line : lines) line.runsValid = false;
    }
    scroll = std::max(scroll, 0);
    if (wrap || HasFlag(kNotSelectable)) {
        if (!HasFlag(kScriptHScroll)) hscroll = 0;
    }
    return laidOut;
}

void TextFieldEngine::RelayoutAll() {
    ++layoutCount;
    Relayout(0, 0);
}

// The inset is taken in twips before scaling, so the border scales along with the text.
bool TextFieldEngine::UpdateLayout() {
    Rect area = bounds;
    area.Inset(kTextAreaInset);
    if (!area.IsEmpty() && !HasFlag(kEmbeddedFonts)) {
        area = Rect::Of(ScaleToDevice(area.xmin, false), ScaleToDevice(area.xmax, false),
                        ScaleToDevice(area.ymin, true), ScaleToDevice(area.ymax, true));
    }
    return SetTextArea(area);
}

bool TextFieldEngine::ApplyAutoSize() {
    if (autoSize == kAutoSizeNone) return false;
    // Runs before the check below because a resized area clears autoSizeCurrent through
    // ClearFontCaches.
    UpdateLayout();
    if (autoSizeCurrent) return false;
    autoSizeCurrent = true;
    int32_t width = GetTextWidth();
    if (fileVersion >= 8) {
        // From version 8 GetTextWidth leaves out indents, so the widest margins of any line are
        // added, even if that line is not the widest.
        int32_t margins = 0;
        for (int32_t i = 0; i < LineCount(); ++i) {
            const ParagraphStyle& p = LineParagraph(i);
            int32_t left = LeftMarginPart(i) + ScaleToDevice(p.blockIndent, false);
            if (StartsParagraph(i)) left += ScaleToDevice(p.indent, false);
            const int32_t right = std::max<int32_t>(ScaleToDevice(p.rightMargin, false),
                                                    p.LineRightIndent(static_cast<size_t>(i)));
            margins = std::max(margins, std::max(left, 0) + right);
        }
        width += margins;
    }
    if (!HasFlag(kReadOnly)) {
        EnsureMetrics(currentFormat, fontContext, fileVersion);
        width += currentFormat.midHeight / 2;
    }
    int32_t height = GetTextHeight();
    if (!HasFlag(kEmbeddedFonts)) {
        // Brings device pixels back to twips, the unit of bounds: 300 at scale 0.05 gives 6000.
        // The inset is added afterwards, as it is already in twips.
        width = static_cast<int32_t>(std::lround(width / scaleX));
        height = static_cast<int32_t>(std::lround(height / scaleY));
    }
    width += 2 * kTextAreaInset;
    height += 2 * kTextAreaInset;
    Rect box = bounds;
    // A wrapping field keeps its width, since its lines were broken to fit it; only its height
    // follows the text.
    if (!HasFlag(kWordWrap)) {
        switch (autoSize) {
            case kAutoSizeLeft: box.xmax = box.xmin + width; break;
            case kAutoSizeCenter: {
                const int32_t centre = (box.xmin + box.xmax) / 2;
                // The right edge is derived from the left, so an odd width stays exact: a box of 0
                // to 1000 with width 601 becomes 200 to 801.
                box.xmin = centre - width / 2;
                box.xmax = box.xmin + width;
                break;
            }
            case kAutoSizeRight: box.xmin = box.xmax - width; break;
            default: break;
        }
    }
    box.ymax = box.ymin + height;
    const bool changed = !SameArea(box, bounds);
    bounds = box;
    scroll = hscroll = 0;
    if (changed) UpdateLayout();
    // Set again because the UpdateLayout above clears it when the area changes size; otherwise the
    // next call would measure everything once more.
    autoSizeCurrent = true;
    return changed;
}
