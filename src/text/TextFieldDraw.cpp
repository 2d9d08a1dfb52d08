#include "text/TextFieldDraw.h"

#include <algorithm>
#include <vector>

#include "text/DeviceFontContext.h"
#include "text/TextField.h"

namespace {

constexpr uint16_t kBullet = 0x2022;
constexpr uint16_t kOldBullet = 0x95;
constexpr uint16_t kPasswordChar = '*';
constexpr uint16_t kSpace = 32;
constexpr int32_t kBulletOffset = 360;  // twips before the first run
constexpr uint32_t kOpaqueBlack = 0xFF000000;

struct Box {
    int32_t x0, y0, x1, y1;  // exclusive ends
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Box Intersect(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A format colour (red in the low byte) as an opaque pixel.
uint32_t PixelOf(uint32_t color) {
    const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return kOpaqueBlack | r << 16 | g << 8 | b;
}

void Fill(const TextDrawTarget& t, Box box, const Box& clip, uint32_t pixel) {
    box = Intersect(box, clip);
    for (int32_t y = box.y0; y < box.y1; ++y)
        std::fill(t.pixels + static_cast<ptrdiff_t>(y) * t.stride + box.x0,
                  t.pixels + static_cast<ptrdiff_t>(y) * t.stride + box.x1, pixel);
}

// One-pixel pen lines are horizontal or vertical here; the end point is left out.
void Line(const TextDrawTarget& t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Box& clip,
          uint32_t pixel) {
    if (y1 == y2) Fill(t, {std::min(x1, x2), y1, std::max(x1, x2), y1 + 1}, clip, pixel);
    else Fill(t, {x1, std::min(y1, y2), x1 + 1, std::max(y1, y2)}, clip, pixel);
}

class FieldPainter {
public:
    FieldPainter(TextFieldEngine& f, DeviceFontContext& c, const TextDrawTarget& t, const TextDrawState& s)
        : field(f), context(c), target(t), state(s), surface{0, 0, t.width, t.height} {}

    void Paint() {
        field.UpdateLayout();
        PaintBox();
        const Rect& area = field.TextArea();
        if (area.IsEmpty()) return;
        clip = Intersect(surface, {area.xmin, area.ymin, area.xmax, area.ymax});
        selLow = std::min(field.selectionAnchor, field.selectionCaret);
        selHigh = std::max(field.selectionAnchor, field.selectionCaret);
        const LinePosition caret = field.PositionToLine(field.selectionCaret);
        int32_t top = area.ymin;
        for (int32_t line = std::max(field.scroll, 0); line < field.LineCount(); ++line) {
            const LineMetrics m = field.GetLineMetrics(line);
            if (line != field.scroll && top + m.ascent + m.descent > area.ymax) break;
            PaintLine(line, top, m);
            if (line == caret.line && selLow == selHigh) PaintCaret(line, caret.offset, top, m);
            top += m.height;
            if (top > area.ymax) break;
        }
    }

private:
    void PaintBox() {
        if (!field.HasFlag(TextFieldEngine::kBorder) && !field.HasFlag(TextFieldEngine::kDrawBackground)) return;
        const Rect& b = field.Bounds();
        const Box box{field.ScaleToDevice(b.xmin, false), field.ScaleToDevice(b.ymin, true),
                      field.ScaleToDevice(b.xmax, false), field.ScaleToDevice(b.ymax, true)};
        if (field.HasFlag(TextFieldEngine::kDrawBackground)) Fill(target, box, surface, PixelOf(field.backgroundColor));
        if (field.HasFlag(TextFieldEngine::kBorder)) {
            const uint32_t pen = PixelOf(field.borderColor);
            Line(target, box.x0, box.y0, box.x1, box.y0, surface, pen);
            Line(target, box.x1, box.y0, box.x1, box.y1, surface, pen);
            Line(target, box.x1, box.y1, box.x0, box.y1, surface, pen);
            Line(target, box.x0, box.y1, box.x0, box.y0, surface, pen);
        }
    }

    // The run that starts at `from`: it ends at a format change, around a tab, at a
    // selection end, and before each space of a justified paragraph.
    int32_t RunEnd(const TextLine& l, int32_t lineStart, int32_t from, int32_t end, bool justify) const {
        const bool password = field.HasFlag(TextFieldEngine::kPassword);
        const TextChar& first = l.chars[size_t(from)];
        if (first.code == kTab && !password) return from + 1;
        int32_t i = from + 1;
        for (; i < end; ++i) {
            const TextChar& c = l.chars[size_t(i)];
            const int32_t position = lineStart + i;
            if (c.format != first.format || (c.code == kTab && !password)) break;
            if (selLow != selHigh && (position == selLow || position == selHigh)) break;
            if (justify && c.code == kSpace) break;
        }
        return i;
    }

    void PaintLine(int32_t line, int32_t top, const LineMetrics& m) {
        const TextLine& l = field.Line(line);
        int32_t end = l.Count();
        if (l.EndsParagraph()) --end;
        const int32_t lineStart = field.LineToPosition(line, 0);
        const bool justify = field.GetFileVersion() >= 8 &&
                             field.LineParagraph(line).alignment == ParagraphStyle::kJustify;
        const int32_t baseline = top + m.ascent;
        for (int32_t from = 0; from < end;) {
            const int32_t to = RunEnd(l, lineStart, from, end, justify);
            PaintRun(line, from, to, top, baseline, m);
            from = to;
        }
        PaintBullet(line, baseline, end);
    }

    void PaintRun(int32_t line, int32_t from, int32_t to, int32_t top, int32_t baseline, const LineMetrics& m) {
        const TextLine& l = field.Line(line);
        const TextChar& first = l.chars[size_t(from)];
        const TextStyle& format = field.CharFormat(first.format);
        const int32_t x = field.GetCharX(line, from) - field.hscroll;
        const int32_t endX = field.GetCharX(line, to) - field.hscroll;
        const int32_t lineStart = field.LineToPosition(line, 0);
        const bool selected = selLow != selHigh && lineStart + from >= selLow && lineStart + from < selHigh;
        uint32_t color = PixelOf(format.color);
        if (selected) {
            const bool beyond = selHigh > lineStart + l.Count() - (l.EndsParagraph() ? 1 : 0);
            const int32_t bottom = beyond ? top + m.height : top + m.ascent + m.descent;
            Fill(target, {x, top, endX, bottom}, clip, state.focused ? kSelectionFocused : kSelectionUnfocused);
            color = kSelectedText;
        }
        const bool password = field.HasFlag(TextFieldEngine::kPassword);
        if (first.code == kTab && !password) return;
        std::vector<uint16_t> units;
        for (int32_t i = from; i < to; ++i) units.push_back(password ? kPasswordChar : l.chars[size_t(i)].code);
        if (DeviceFace* face = context.FaceFor(format, field.GetFileVersion())) {
            const int32_t c[4] = {clip.x0, clip.y0, clip.x1, clip.y1};
            face->Draw(target.pixels, target.width, target.height, target.stride, x, baseline, units.data(),
                       static_cast<int32_t>(units.size()), color & 0xFFFFFF, c);
        }
        if (format.flags & TextStyle::kUnderline) {
            const int32_t y = baseline + m.descent / 2;
            Line(target, x, y, std::min(endX, field.TextArea().xmax), y, clip, color);
        }
    }

    void PaintBullet(int32_t line, int32_t baseline, int32_t end) {
        const TextLine& l = field.Line(line);
        if (end <= 0 || !field.StartsParagraph(line) || !field.LineParagraph(line).bullet) return;
        const TextStyle& format = field.CharFormat(l.chars[0].format);
        const int version = field.GetFileVersion();
        const int32_t x = field.GetCharX(line, 0) - field.hscroll - field.ScaleToDevice(kBulletOffset, false);
        const uint16_t bullet = version >= 6 ? kBullet : kOldBullet;
        uint32_t color = kOpaqueBlack;
        if (version >= 8) {
            // The colour of the first run, or of the format after it when it ends there.
            int32_t i = 1;
            while (i < end && l.chars[size_t(i)].format == l.chars[0].format) ++i;
            color = PixelOf(field.CharFormat(i < end ? l.chars[size_t(i)].format : l.chars[0].format).color);
        }
        if (DeviceFace* face = context.FaceFor(format, version)) {
            const int32_t c[4] = {surface.x0, clip.y0, surface.x1, clip.y1};
            face->Draw(target.pixels, target.width, target.height, target.stride, x, baseline, &bullet, 1,
                       color & 0xFFFFFF, c);
        }
    }

    void PaintCaret(int32_t line, int32_t offset, int32_t top, const LineMetrics& m) {
        if (field.HasFlag(TextFieldEngine::kReadOnly) || field.HasFlag(TextFieldEngine::kNoCaret) || !state.caretOn)
            return;
        const Rect& area = field.TextArea();
        const int32_t x = std::clamp(field.GetCharX(line, offset) - field.hscroll, area.xmin, area.xmax - 1);
        const TextLine& l = field.Line(line);
        uint32_t color = field.currentFormat.color;
        if (field.GetFileVersion() < 9) {
            int32_t last = l.Count() - (l.EndsParagraph() ? 1 : 0) - 1;
            if (last >= 0) color = field.CharFormat(l.chars[size_t(last)].format).color;
        }
        Line(target, x, top, x, top + m.ascent + m.descent, clip, PixelOf(color));
    }

    TextFieldEngine& field;
    DeviceFontContext& context;
    const TextDrawTarget& target;
    const TextDrawState& state;
    Box surface;
    Box clip{};
    int32_t selLow = 0;
    int32_t selHigh = 0;
};

}  // namespace

void DrawTextField(TextFieldEngine& field, DeviceFontContext& context, const TextDrawTarget& target,
                   const TextDrawState& state) {
    if (!target.pixels || target.width <= 0 || target.height <= 0) return;
    FieldPainter(field, context, target, state).Paint();
}
