#pragma once
// Drawing a field: the box, the visible lines with their colours, selection highlight,
// underlines, bullets and the caret, onto a canvas. A device-font field draws into
// 32-bit premultiplied pixels (alpha in the high byte): as the platform's text output
// would, every touched pixel becomes opaque and untouched pixels keep what they had.
// An embedded-font field draws its glyph outlines and boxes as edges (TextFieldEdges.h).

#include <cstdint>

class TextFieldEngine;
class DeviceFontContext;
struct TextStyle;

struct TextDrawTarget {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;  // in pixels
    // The layout position of pixel (0, 0): a surface covers only the field's box.
    int32_t originX = 0;
    int32_t originY = 0;
};

// A rectangle of layout space with exclusive ends.
struct TextBox {
    int32_t x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    static TextBox Intersect(const TextBox& a, const TextBox& b);
};

// Where the drawing goes. Colours are format colours: red in the low byte, alpha high.
class TextCanvas {
public:
    virtual ~TextCanvas() = default;
    // The part of the box inside the clip in the colour; `own` marks what the field
    // draws over its text (box, highlight, caret) rather than with it (underlines).
    virtual void Fill(const TextBox& box, const TextBox& clip, uint32_t rgba, bool own) = 0;
    // count units of one format from x on the baseline.
    virtual void DrawRun(const TextStyle& format, int32_t x, int32_t baseline, const uint16_t* units, int32_t count,
                         uint32_t rgba, const TextBox& clip) = 0;
    // The one-pixel pen's width in layout units.
    virtual int32_t PenWidth() const = 0;
    // All that may be drawn; the text area clips within it when ClipsText.
    virtual TextBox Extent() const = 0;
    virtual bool ClipsText() const { return true; }
};

struct TextDrawState {
    bool focused = false;  // the field's object has the player's focus
    bool caretOn = false;  // focus-for-drawing: focused, selectable, caret blink on, window focused
};

// The colours the highlight uses.
constexpr uint32_t kSelectionFocused = 0xFF000000;    // opaque black
constexpr uint32_t kSelectionUnfocused = 0xFF555555;  // grey
constexpr uint32_t kSelectedText = 0xFFFFFFFF;

// Draws the field laid out in device pixels; layout space is target space moved by the
// target's origin.
void DrawTextField(TextFieldEngine& field, DeviceFontContext& context, const TextDrawTarget& target,
                   const TextDrawState& state);
// Draws the field onto any canvas.
void DrawTextField(TextFieldEngine& field, TextCanvas& canvas, const TextDrawState& state);
