#pragma once
// What the display list asks of the text engine for edit-text objects. The inert
// defaults make no field, so edit texts are placed without one.

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/Point.h"

class PlacedObject;
class RasterHost;
class Rasterizer;
struct ShapeTarget;

// What drawing a field on the stage is given: its object, the object's matrix into
// raster units and colour transform, and the rasteriser with its host.
struct FieldDrawing {
    const PlacedObject* object = nullptr;
    Matrix matrix;
    ColorTransform color;
    RasterHost* host = nullptr;
    Rasterizer* rasterizer = nullptr;
    // As a clip layer or a mask: the field's shape opens one clip paint, drawing nothing.
    bool asClip = false;
    // For a field whose text is cut to its text area: the text side puts the area's clip
    // shape in `clipShape` and the glyphs and underlines it cuts in `clippedText`, both
    // added after the main target (both stay empty otherwise). Null: nothing is cut.
    ShapeTarget* clipShape = nullptr;
    ShapeTarget* clippedText = nullptr;
};

class MovieTextHooks {
public:
    virtual ~MovieTextHooks() = default;

    // The one inert instance, for a movie that is given none.
    static MovieTextHooks inert;

    // TextFieldEngine::Create for the object; null when none is made.
    virtual void* CreateTextField(PlacedObject& object) {
        (void)object;
        return nullptr;
    }
    // TextFieldEngine::SyncFromVariable after placement.
    virtual void SyncFromVariable(void* field) { (void)field; }
    // The text field flags (0x400: it handles the mouse itself, 0x1000: hit through
    // its text layout).
    virtual uint32_t FieldFlags(void* field) {
        (void)field;
        return 0;
    }
    // TextFieldEngine::HitTestText at a point in stage pixels.
    virtual bool HitTestText(void* field, Point pixels) {
        (void)field;
        (void)pixels;
        return false;
    }
    // TextFieldEngine::HandleMouse: a mouse action (mode 0-3) at a raster point.
    virtual void HandleMouse(void* field, Point point, int mode) {
        (void)field;
        (void)point;
        (void)mode;
    }
    // TextFieldEngine's selection: its two ends (anchor first, then the caret end);
    // false when the field has none to give.
    virtual bool GetSelection(void* field, int32_t* anchor, int32_t* caret) {
        (void)field;
        (void)anchor;
        (void)caret;
        return false;
    }
    // TextFieldEngine::SetSelection.
    virtual void SetSelection(void* field, int32_t anchor, int32_t caret) {
        (void)field;
        (void)anchor;
        (void)caret;
    }
    // The name of the variable the field shows; empty without one.
    virtual const char* VariableName(void* field) {
        (void)field;
        return "";
    }
    // TextFieldEngine::NotifyScrollChange with the invalidation's flag bits, then
    // RefreshLayoutState: the field lays its text out again; the result, when given,
    // says whether the layout changed.
    virtual void Relayout(void* field, uint32_t bits, int32_t* result) {
        (void)field;
        (void)bits;
        if (result) *result = 0;
    }
    // TextFieldEngine::Draw for a frame: the field's box, text, highlight and caret as
    // edges and paints added to the target (its pool holds the edges); nothing without
    // a field.
    virtual void BuildFieldEdges(void* field, const FieldDrawing& drawing, ShapeTarget* target) {
        (void)field;
        (void)drawing;
        (void)target;
    }
    // The field goes away with its object.
    virtual void DestroyTextField(void* field) { (void)field; }
};

inline MovieTextHooks MovieTextHooks::inert;
