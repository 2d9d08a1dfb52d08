/*
 * Paints a text field onto a canvas: background and border first, then the visible lines from the
 * scroll line down, and the caret when nothing is selected. Painting works in layout space; the
 * pixel canvas shifts boxes and text to its surface and clips them there. Each line is cut into
 * runs that share one format and one selection state, and each run is filled if selected, then
 * drawn and underlined. Paint sets the clip and the sorted selection ends before the first line,
 * since the later steps read them.
 */
#include "text/TextFieldDraw.h"

#include <algorithm>
#include <vector>

#include "text/DeviceFontContext.h"
#include "text/TextField.h"

// Boxes that do not meet give an inverted box: x 0 to 10 with x 20 to 30 gives x0 20 and x1 10.
// The callers here that fill or draw pixels test Empty() first.
TextBox TextBox::Intersect(const TextBox& a, const TextBox& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

namespace {

constexpr uint16_t kBullet = 0x2022;
constexpr uint16_t kOldBullet = 0x95;
constexpr uint16_t kPasswordChar = '*';
constexpr uint16_t kSpace = 32;
constexpr int32_t kBulletOffset = 360;  // twips before the first run
constexpr uint32_t kOpaqueBlack = 0xFF000000;

using Box = TextBox;

// A format colour (red in the low byte) as an opaque pixel.
uint32_t PixelOf(uint32_t color) {
    // Red and blue change places and alpha is dropped: 0xFF0080FF becomes 0xFFFF8000.
    const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    return kOpaqueBlack | r << 16 | g << 8 | b;
}

// The pixels of a device-font surface.
class PixelCanvas : public TextCanvas {
public:
    // Context and target are held by reference and must outlive the canvas.
    PixelCanvas(DeviceFontContext& c, const TextDrawTarget& t, int fileVersion)
        : context(c), target(t), version(fileVersion) {}

    void Fill(const Box& area, const Box& clip, uint32_t rgba, bool) override {
        // Local also cuts the box to the surface, so the rows below stay inside its width and
        // height. The right and bottom edges are left out.
        const Box box = Local(Box::Intersect(area, clip));
        if (box.Empty()) return;
        const uint32_t pixel = PixelOf(rgba);
        for (int32_t y = box.y0; y < box.y1; ++y)
            std::fill(target.pixels + static_cast<ptrdiff_t>(y) * target.stride + box.x0,
                      target.pixels + static_cast<ptrdiff_t>(y) * target.stride + box.x1, pixel);
    }

    void DrawRun(const TextStyle& format, int32_t x, int32_t baseline, const uint16_t* units, int32_t count,
                 uint32_t rgba, const Box& clip) override {
        DeviceFace* face = context.FaceFor(format, version);
        const Box local = Local(clip);
        if (!face || local.Empty()) return;
        const int32_t c[4] = {local.x0, local.y0, local.x1, local.y1};
        face->Draw(target.pixels, target.width, target.height, target.stride, x - target.originX,
                   baseline - target.originY, units, count, PixelOf(rgba) & 0xFFFFFF, c);
    }

    int32_t PenWidth() const override { return 1; }
    Box Extent() const override {
        return {target.originX, target.originY, target.originX + target.width, target.originY + target.height};
    }

private:
    // Layout space to surface pixels, inside the surface.
    Box Local(const Box& b) const {
        return Box::Intersect({b.x0 - target.originX, b.y0 - target.originY, b.x1 - target.originX,
                               b.y1 - target.originY},
                              {0, 0, target.width, target.height});
    }

    DeviceFontContext& context;
    const TextDrawTarget& target;
    int version;
};

class FieldPainter {
public:
    FieldPainter(TextFieldEngine& f, TextCanvas& c, const TextDrawState& s)
        : field(f), canvas(c), state(s), surface(c.Extent()) {}

    void Paint() {
        // Layout must be current before anything is measured: the text area, lines and metrics
        // below come from it.
        field.UpdateLayout();
        // The box is drawn before the area test, so a field with an empty text area still shows
        // it.
        PaintBox();
        const Rect& area = field.TextArea();
        if (area.IsEmpty()) return;
        clip = canvas.ClipsText() ? Box::Intersect(surface, {area.xmin, area.ymin, area.xmax, area.ymax}) : surface;
        selLow = std::min(field.selectionAnchor, field.selectionCaret);
        selHigh = std::max(field.selectionAnchor, field.selectionCaret);
        const LinePosition caret = field.PositionToLine(field.selectionCaret);
        int32_t top = area.ymin;
        for (int32_t line = std::max(field.scroll, 0); line < field.LineCount(); ++line) {
            const LineMetrics m = field.GetLineMetrics(line);
            // A line that does not fit whole is not drawn, except the first, so a field lower than
            // one line still shows text. Leading is not counted: with ymin 0, ymax 100, ascent 30,
            // descent 10 and height 45, the lines at 0 and 45 are drawn and the one at 90 is not.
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
        // The fill leaves out column x1 and row y1. The border is drawn on them, and comes second
        // so that it covers the fill's left and top edges.
        if (field.HasFlag(TextFieldEngine::kDrawBackground)) canvas.Fill(box, surface, field.backgroundColor, true);
        if (field.HasFlag(TextFieldEngine::kBorder)) {
            const uint32_t pen = field.borderColor;
            // Going round in one direction lets each side supply the corner that the side before
            // it leaves out.
            Line(box.x0, box.y0, box.x1, box.y0, surface, pen, true);
            Line(box.x1, box.y0, box.x1, box.y1, surface, pen, true);
            Line(box.x1, box.y1, box.x0, box.y1, surface, pen, true);
            Line(box.x0, box.y1, box.x0, box.y0, surface, pen, true);
        }
    }

    // Pen lines are horizontal or vertical here; as the platform's pen draws them, the
    // start point is drawn and the end point left out, in either direction.
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Box& within, uint32_t rgba, bool own) {
        const int32_t pen = canvas.PenWidth();
        if (y1 == y2) {
            // With a pen of 1, from 0 to 10 covers 0 to 9 and from 10 to 0 covers 10 down to 1,
            // hence the shift by the pen.
            const Box box = x1 <= x2 ? Box{x1, y1, x2, y1 + pen} : Box{x2 + pen, y1, x1 + pen, y1 + pen};
            canvas.Fill(box, within, rgba, own);
        } else {
            const Box box = y1 <= y2 ? Box{x1, y1, x1 + pen, y2} : Box{x1, y2 + pen, x1 + pen, y1 + pen};
            canvas.Fill(box, within, rgba, own);
        }
    }

    // The run that starts at `from`: it ends at a format change, around a tab, at a
    // selection end, and before each space of a justified paragraph.
    int32_t RunEnd(const TextLine& l, int32_t lineStart, int32_t from, int32_t end, bool justify) const {
        const bool password = field.HasFlag(TextFieldEngine::kPassword);
        const TextChar& first = l.chars[size_t(from)];
        // A tab is a run of its own, since it only takes up width; in a password field it is drawn
        // as a character like the others.
        if (first.code == kTab && !password) return from + 1;
        int32_t i = from + 1;
        for (; i < end; ++i) {
            const TextChar& c = l.chars[size_t(i)];
            const int32_t position = lineStart + i;
            if (c.format != first.format || (c.code == kTab && !password)) break;
            if (selLow != selHigh && (position == selLow || position == selHigh)) break;
            // Breaking here makes PaintRun ask GetCharX for a new start at each space, so words
            // follow the justified positions.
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
        // Testing the first character is enough, because RunEnd does not let a run cross a
        // selection end.
        const bool selected = selLow != selHigh && lineStart + from >= selLow && lineStart + from < selHigh;
        uint32_t color = format.color;
        if (selected) {
            // A selection that goes on past the line's last drawn character fills the full height,
            // not just ascent and descent. For a line starting at 10 with 5 characters and a
            // terminator the limit is 15: selHigh 16 goes beyond it, 15 does not.
            const bool beyond = selHigh > lineStart + l.Count() - (l.EndsParagraph() ? 1 : 0);
            const int32_t bottom = beyond ? top + m.height : top + m.ascent + m.descent;
            canvas.Fill({x, top, endX, bottom}, clip, state.focused ? kSelectionFocused : kSelectionUnfocused, true);
            color = kSelectedText;
        }
        const bool password = field.HasFlag(TextFieldEngine::kPassword);
        if (first.code == kTab && !password) return;
        std::vector<uint16_t> units;
        for (int32_t i = from; i < to; ++i) units.push_back(password ? kPasswordChar : l.chars[size_t(i)].code);
        canvas.DrawRun(format, x, baseline, units.data(), static_cast<int32_t>(units.size()), color, clip);
        if (format.flags & TextStyle::kUnderline) {
            const int32_t y = baseline + m.descent / 2;
            Line(x, y, std::min(endX, field.TextArea().xmax), y, clip, color, false);
        }
    }

    void PaintBullet(int32_t line, int32_t baseline, int32_t end) {
        const TextLine& l = field.Line(line);
        // An empty paragraph shows no bullet, and the test also guards chars[0] below.
        if (end <= 0 || !field.StartsParagraph(line) || !field.LineParagraph(line).bullet) return;
        const TextStyle& format = field.CharFormat(l.chars[0].format);
        const int version = field.GetFileVersion();
        const int32_t x = field.GetCharX(line, 0) - field.hscroll - field.ScaleToDevice(kBulletOffset, false);
        const uint16_t bullet = version >= 6 ? kBullet : kOldBullet;
        uint32_t color = kOpaqueBlack;
        // With formats 3, 3, 5 the bullet takes the colour of 5; with 3 throughout, that of 3.
        // Below version 8 it is black.
        if (version >= 8) {
            // The colour of the first run, or of the format after it when it ends there.
            int32_t i = 1;
            while (i < end && l.chars[size_t(i)].format == l.chars[0].format) ++i;
            color = field.CharFormat(i < end ? l.chars[size_t(i)].format : l.chars[0].format).color;
        }
        // The bullet may hang left of the text area, so it is clipped to the surface's width but
        // to the text's vertical range.
        canvas.DrawRun(format, x, baseline, &bullet, 1, color, {surface.x0, clip.y0, surface.x1, clip.y1});
    }

    void PaintCaret(int32_t line, int32_t offset, int32_t top, const LineMetrics& m) {
        if (field.HasFlag(TextFieldEngine::kReadOnly) || field.HasFlag(TextFieldEngine::kNoCaret) || !state.caretOn)
            return;
        const Rect& area = field.TextArea();
        // Held inside the area so that a caret at the right edge keeps a visible column; xmax
        // itself is outside.
        const int32_t x = std::clamp(field.GetCharX(line, offset) - field.hscroll, area.xmin, area.xmax - 1);
        const TextLine& l = field.Line(line);
        uint32_t color = field.currentFormat.color;
        // Before version 9 the colour comes from the line's last character, wherever the caret
        // stands; an empty line keeps the current format's colour.
        if (field.GetFileVersion() < 9) {
            int32_t last = l.Count() - (l.EndsParagraph() ? 1 : 0) - 1;
            if (last >= 0) color = field.CharFormat(l.chars[size_t(last)].format).color;
        }
        Line(x, top, x, top + m.ascent + m.descent, clip, color, true);
    }

    TextFieldEngine& field;
    TextCanvas& canvas;
    const TextDrawState& state;
    Box surface;
    Box clip{};
    int32_t selLow = 0;
    int32_t selHigh = 0;
};

}  // namespace

void DrawTextField(TextFieldEngine& field, DeviceFontContext& context, const TextDrawTarget& target,
                   const TextDrawState& state) {
    // Without pixels or size nothing happens, not even the layout update that Paint begins with.
    if (!target.pixels || target.width <= 0 || target.height <= 0) return;
    PixelCanvas canvas(context, target, field.GetFileVersion());
    DrawTextField(field, canvas, state);
}

void DrawTextField(TextFieldEngine& field, TextCanvas& canvas, const TextDrawState& state) {
    FieldPainter(field, canvas, state).Paint();
}
