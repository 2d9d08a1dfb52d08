#include "text/TextFieldDrawStage.h"

#include <cmath>
#include <cstring>
#include <new>

#include "movie/FontRecord.h"
#include "movie/ShapeEdges.h"
#include "movie/ShapeParser.h"
#include "movie/StaticText.h"
#include "platform/DibSurface.h"
#include "render/BitmapFill.h"
#include "render/RasterPaint.h"
#include "render/Rasterizer.h"
#include "text/PlacedTextField.h"

namespace {

constexpr int32_t kPixel = 20;  // twips
constexpr int32_t kFixedOne = 0x10000;

int32_t RasterScaleOf(const Rasterizer* r) { return r && r->Scale() > 0 ? r->Scale() : 1; }

// Glyph outlines, boxes and pen lines of an embedded-font field as edges in the
// object's raster space. A paint is shared only with the shape drawn just before it
// of the same colour and kind, so that later shapes stay on top and the winding of
// a glyph never cancels a box.
class EdgeCanvas : public TextCanvas {
public:
    EdgeCanvas(PlacedTextField& f, const FieldDrawing& d, ShapeTarget* t) : field(f), drawing(d), target(t) {}

    void Fill(const TextBox& area, const TextBox& clip, uint32_t rgba, bool) override {
        const TextBox b = TextBox::Intersect(area, clip);
        if (b.Empty() || damaged) return;
        RasterPaint* paint = PaintFor(rgba, true);
        if (!paint) return;
        AddRectEdges(Rect::Of(b.x0, b.x1, b.y0, b.y1), drawing.matrix, paint, drawing.host, target->pool,
                     &target->edges, nullptr);
    }

    void DrawRun(const TextStyle& format, int32_t x, int32_t baseline, const uint16_t* units, int32_t count,
                 uint32_t rgba, const TextBox&) override {
        const int version = field.engine.GetFileVersion();
        const FontRecord* font = field.embedded.Resolve(format, version);
        if (!font || damaged) return;
        RasterPaint* paint = PaintFor(rgba, false);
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
    bool ClipsText() const override { return false; }

private:
    RasterPaint* PaintFor(uint32_t rgba, bool box) {
        if (last && lastColour == rgba && lastIsBox == box) return last;
        last = AddSolidPaint(drawing.rasterizer, &target->paints, drawing.color, &depthCounter, rgba);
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
        parser.target = target;
        parser.BuildShapeEdges(false, false);
        // A damaged outline ends the field's text for this frame.
        if (parser.HasError()) damaged = true;
    }

    PlacedTextField& field;
    const FieldDrawing& drawing;
    ShapeTarget* target;
    RasterPaint* last = nullptr;
    uint32_t lastColour = 0;
    bool lastIsBox = false;
    uint32_t depthCounter = 1;
    bool damaged = false;
};

// The surface's pixels as one bitmap paint over its rectangle (device pixels).
void AddSurfacePaint(PixelBuffer* surface, const TextBox& pixels, const FieldDrawing& drawing, ShapeTarget* target) {
    RasterPaint* paint = new (std::nothrow) RasterPaint(drawing.rasterizer);
    if (!paint) return;
    paint->SetKind(RasterPaint::kBitmap);
    BitmapFill* fill = static_cast<BitmapFill*>(paint->kindData);
    if (!fill) {
        delete paint;
        return;
    }
    fill->image = surface;
    fill->matrix = Matrix::Fixed(kFixedOne, 0, 0, kFixedOne, -pixels.x0 * kFixedOne, -pixels.y0 * kFixedOne);
    fill->fillFlags = BitmapFill::kClipped | BitmapFill::kNotSmoothed;
    fill->colourTransform = drawing.color;
    paint->blend = RasterPaint::kTranslucent;
    paint->colour.Set(0, 0, 0, 255);
    paint->depthKey = 1;
    paint->prepared = 0;
    paint->nextPaint = target->paints;
    target->paints = paint;
    if (drawing.rasterizer && drawing.rasterizer->Target()) paint->ChoosePainters();
    const int32_t s = RasterScaleOf(drawing.rasterizer);
    AddRectEdges(Rect::Of(pixels.x0 * s, pixels.x1 * s, pixels.y0 * s, pixels.y1 * s), Matrix(), paint, drawing.host,
                 target->pool, &target->edges, nullptr);
}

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
    if (surface.width != w || surface.height != h || !surface.HasPixels()) {
        surface.Free();
        if (!surface.Init(PixelBuffer::kArgb32, w, h, nullptr, 0, false)) {
            surface.Free();
            return;
        }
    } else {
        std::memset(surface.bits, 0, size_t(surface.rowBytes) * size_t(h));
    }
    surface.hasAlpha = 1;
    TextDrawTarget pixelsTarget{reinterpret_cast<uint32_t*>(surface.bits), w, h, surface.rowBytes / 4,
                                pixels.x0 - ox, pixels.y0 - oy};
    DrawTextField(engine, field.device, pixelsTarget, state);
    AddSurfacePaint(&surface, pixels, drawing, target);
}

}  // namespace

void BuildTextFieldEdges(PlacedTextField& field, const FieldDrawing& drawing, const TextDrawState& state,
                         ShapeTarget* target) {
    if (!target || !target->pool) return;
    if (!field.engine.HasFlag(TextFieldEngine::kEmbeddedFonts)) {
        BuildDeviceField(field, drawing, state, target);
        return;
    }
    field.engine.UpdateLayout();
    EdgeCanvas canvas(field, drawing, target);
    DrawTextField(field.engine, canvas, state);
}
