#include "text/TextFieldDrawStage.h"

#include <cmath>

#include "movie/FontRecord.h"
#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "movie/StaticText.h"
#include "movie/SurfacePaint.h"
#include "platform/DibSurface.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "text/PlacedTextField.h"

namespace {

constexpr int32_t kPixel = 20;  // twips

int32_t RasterScaleOf(const Rasterizer* r) { return r && r->Scale() > 0 ? r->Scale() : 1; }

// Where an embedded-font field's edges go: its box, highlights and caret in `own`, its
// glyphs and underlines in `text` (another target when the text is cut to its area).
// A clip canvas puts every shape in `own` with one clip paint.
struct EdgeTargets {
    ShapeTarget* own;
    ShapeTarget* text;
    bool clip = false;
};

// Glyph outlines, boxes and pen lines of an embedded-font field as edges in the
// object's raster space. A paint is shared only with the shape drawn just before it
// of the same colour and kind, so that later shapes stay on top and the winding of
// a glyph never cancels a box.
class EdgeCanvas : public TextCanvas {
public:
    EdgeCanvas(PlacedTextField& f, const FieldDrawing& d, const EdgeTargets& t) : field(f), drawing(d), targets(t) {}

    void Fill(const TextBox& area, const TextBox& clip, uint32_t rgba, bool own) override {
        const TextBox b = TextBox::Intersect(area, clip);
        if (b.Empty() || damaged) return;
        ShapeTarget* target = own ? targets.own : targets.text;
        RasterPaint* paint = PaintFor(target, rgba, true);
        if (!paint) return;
        AddRectEdges(Rect::Of(b.x0, b.x1, b.y0, b.y1), drawing.matrix, paint, drawing.host, target->pool,
                     &target->edges, nullptr);
    }

    void DrawRun(const TextStyle& format, int32_t x, int32_t baseline, const uint16_t* units, int32_t count,
                 uint32_t rgba, const TextBox&) override {
        const int version = field.engine.GetFileVersion();
        const FontRecord* font = field.embedded.Resolve(format, version);
        if (!font || damaged) return;
        RasterPaint* paint = PaintFor(targets.text, rgba, false);
        if (!paint) return;
        const int64_t size = format.SizeMagnitude();
        const bool kerning = version >= 8 && (format.flags & TextStyle::kKerning);
        const bool small = version >= 7 && field.embedded.IsSmallText(format);
        const int32_t spacing = version >= 8 ? format.letterSpacing : 0;
        if (small) {
            x = (x + kPixel / 2) / kPixel * kPixel;
            baseline = (baseline + kPixel / 2) / kPixel * kPixel;
        }
        for (int32_t i = 0; i < count; ++i) {
            const int32_t glyph = font->IndexOf(units[i]);
            if (glyph == FontRecord::kNone) continue;
            AddGlyph(*font, glyph, size, x, baseline, paint);
            int32_t advance = font->Advance(glyph);
            if (kerning && i + 1 < count) advance += font->Kerning(units[i], units[i + 1]);
            // As the layout measures: whole twips per glyph, small text in whole pixels.
            int32_t step = int32_t(advance * size / font->EmUnits());
            if (small || spacing) step += spacing;
            if (small) step = (step + kPixel - 1) / kPixel * kPixel;
            x += step;
        }
    }

    int32_t PenWidth() const override { return kPixel; }
    TextBox Extent() const override {
        return {Rect::kUnboundedMin, Rect::kUnboundedMin, Rect::kUnboundedMax, Rect::kUnboundedMax};
    }
    // Outlines are cut to the text area only by the clip shape of a field that scrolls
    // sideways; the highlight then keeps to the area too.
    bool ClipsText() const override { return targets.text != targets.own; }

private:
    RasterPaint* PaintFor(ShapeTarget* target, uint32_t rgba, bool box) {
        if (targets.clip) {
            if (!last) last = PushRenderColor(drawing.rasterizer, &targets.own->paints);
            return last;
        }
        if (last && lastTarget == target && lastColour == rgba && lastIsBox == box) return last;
        last = AddSolidPaint(drawing.rasterizer, &target->paints, drawing.color, &depthCounter, rgba);
        lastTarget = target;
        lastColour = rgba;
        lastIsBox = box;
        return last;
    }

    void AddGlyph(const FontRecord& font, int32_t glyph, int64_t size, int32_t x, int32_t y, RasterPaint* paint) {
        const uint8_t* shape = nullptr;
        int32_t length = 0;
        if (glyph >= font.GlyphCount() || !font.GlyphShape(glyph, &shape, &length)) return;
        Matrix local;
        if (drawing.matrix.IsFloat()) {
            const float s = float(size) / float(font.EmUnits());
            local.SetIdentityForm(true);
            local.SetScaleFloat(s, s);
        } else {
            const int32_t s = StaticText::FixedGlyphScale(font.Font(), int32_t(size));
            local = Matrix::Fixed(s, 0, 0, s, 0, 0);
        }
        local.tx = x;
        local.ty = y;
        Matrix outer = drawing.matrix, placed;
        Matrix::Concat(local, outer, &placed);
        ShapeParser parser(drawing.host, drawing.rasterizer, shape, length, placed);
        parser.windingRule = true;
        parser.glyphPaint = paint;
        parser.target = targets.clip ? targets.own : targets.text;
        parser.BuildShapeEdges(false, false);
        // A damaged outline ends the field's text for this frame.
        if (parser.HasError()) damaged = true;
    }

    PlacedTextField& field;
    const FieldDrawing& drawing;
    EdgeTargets targets;
    RasterPaint* last = nullptr;
    const ShapeTarget* lastTarget = nullptr;
    uint32_t lastColour = 0;
    bool lastIsBox = false;
    uint32_t depthCounter = 1;
    bool damaged = false;
};

void BuildDeviceField(PlacedTextField& field, const FieldDrawing& drawing, const TextDrawState& state,
                      ShapeTarget* target) {
    const Matrix& m = drawing.matrix;
    const DibSurface* stage = drawing.rasterizer ? drawing.rasterizer->Target() : nullptr;
    if (!stage) return;
    // The platform draws upright text only.
    if (m.GetB() != 0 || m.GetC() != 0 || m.GetA() <= 0 || m.GetD() <= 0) return;
    const double s = RasterScaleOf(drawing.rasterizer);
    TextFieldEngine& engine = field.engine;
    engine.SetLayoutScale(m.GetA() / s, m.GetD() / s);
    engine.UpdateLayout();
    // Layout space to stage pixels is a whole-pixel move.
    const int32_t ox = int32_t(std::lround(m.tx / s)), oy = int32_t(std::lround(m.ty / s));
    TextBox box;
    if (engine.HasFlag(TextFieldEngine::kBorder) || engine.HasFlag(TextFieldEngine::kDrawBackground)) {
        const Rect& b = engine.Bounds();
        box = {engine.ScaleToDevice(b.xmin, false), engine.ScaleToDevice(b.ymin, true),
               engine.ScaleToDevice(b.xmax, false) + 1, engine.ScaleToDevice(b.ymax, true) + 1};
    } else {
        const Rect& a = engine.TextArea();
        if (a.IsEmpty()) return;
        box = {a.xmin, a.ymin, a.xmax, a.ymax};
    }
    const TextBox pixels =
        TextBox::Intersect({box.x0 + ox, box.y0 + oy, box.x1 + ox, box.y1 + oy}, {0, 0, stage->width, stage->height});
    if (pixels.Empty()) return;
    const int32_t w = pixels.x1 - pixels.x0, h = pixels.y1 - pixels.y0;
    PixelBuffer& surface = field.surface;
    if (!PrepareSurface(&surface, w, h)) return;
    TextDrawTarget pixelsTarget{reinterpret_cast<uint32_t*>(surface.bits), w, h, surface.rowBytes / 4,
                                pixels.x0 - ox, pixels.y0 - oy};
    DrawTextField(engine, field.device, pixelsTarget, state);
    AddSurfacePaint(&surface, Rect::Of(pixels.x0, pixels.x1, pixels.y0, pixels.y1), drawing.color, drawing.host,
                    drawing.rasterizer, target);
}

// A rectangle of the field's space (through the object's matrix) with a new clip paint.
void AddClipRect(const Rect& box, const FieldDrawing& drawing, ShapeTarget* target) {
    if (box.IsEmpty()) return;
    RasterPaint* paint = PushRenderColor(drawing.rasterizer, &target->paints);
    if (paint) AddRectEdges(box, drawing.matrix, paint, drawing.host, target->pool, &target->edges, nullptr);
}

// A field as a clip layer or mask. The platform's glyphs make no edges, so a device-font
// field masks by its box: the bounds when it draws a border or background, else its
// text area. An embedded-font field with a background masks by that box, otherwise by
// its glyph outlines and lines.
void BuildClipField(PlacedTextField& field, const FieldDrawing& drawing, ShapeTarget* target) {
    TextFieldEngine& engine = field.engine;
    const bool boxed = engine.HasFlag(TextFieldEngine::kDrawBackground) ||
                       (!engine.HasFlag(TextFieldEngine::kEmbeddedFonts) && engine.HasFlag(TextFieldEngine::kBorder));
    if (boxed) {
        AddClipRect(engine.Bounds(), drawing, target);
        return;
    }
    if (!engine.HasFlag(TextFieldEngine::kEmbeddedFonts)) {
        Rect area = engine.Bounds();
        area.Inset(TextFieldEngine::kTextAreaInset);
        AddClipRect(area, drawing, target);
        return;
    }
    engine.UpdateLayout();
    EdgeCanvas canvas(field, drawing, EdgeTargets{target, target, true});
    DrawTextField(engine, canvas, TextDrawState());
}

// Whether the field's lines can reach past its text area sideways (it has a horizontal
// scroll range), so that its outlines are cut to the area.
bool ScrollsSideways(TextFieldEngine& engine) {
    if (engine.HasFlag(TextFieldEngine::kWordWrap)) return false;
    const Rect& area = engine.TextArea();
    return engine.hscroll != 0 || (!area.IsEmpty() && engine.GetTextWidth() > area.xmax - area.xmin);
}

}  // namespace

void BuildTextFieldEdges(PlacedTextField& field, const FieldDrawing& drawing, const TextDrawState& state,
                         ShapeTarget* target) {
    if (!target || !target->pool) return;
    if (drawing.asClip) {
        BuildClipField(field, drawing, target);
        return;
    }
    if (!field.engine.HasFlag(TextFieldEngine::kEmbeddedFonts)) {
        BuildDeviceField(field, drawing, state, target);
        return;
    }
    TextFieldEngine& engine = field.engine;
    engine.UpdateLayout();
    EdgeTargets targets{target, target};
    if (drawing.clipShape && drawing.clippedText && ScrollsSideways(engine)) {
        const Rect& area = engine.TextArea();
        AddClipRect(area, drawing, drawing.clipShape);
        if (drawing.clipShape->edges) targets.text = drawing.clippedText;
    }
    EdgeCanvas canvas(field, drawing, targets);
    DrawTextField(engine, canvas, state);
}
