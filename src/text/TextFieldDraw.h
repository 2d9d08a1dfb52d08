#pragma once
// Drawing a device-font field into 32-bit premultiplied pixels (alpha in the high
// byte): the box, the visible lines with their colours, selection highlight,
// underlines, bullets and the caret. As the platform's text output would, every
// touched pixel becomes opaque; untouched pixels keep what they had.

#include <cstdint>

class TextFieldEngine;
class DeviceFontContext;

struct TextDrawTarget {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;  // in pixels
};

struct TextDrawState {
    bool focused = false;  // the field's object has the player's focus
    bool caretOn = false;  // focus-for-drawing: focused, selectable, caret blink on, window focused
};

// The colours the highlight uses.
constexpr uint32_t kSelectionFocused = 0xFF000000;    // opaque black
constexpr uint32_t kSelectionUnfocused = 0xFF555555;  // grey
constexpr uint32_t kSelectedText = 0xFFFFFFFF;

// Draws the field laid out in device pixels; layout space is target space.
void DrawTextField(TextFieldEngine& field, DeviceFontContext& context, const TextDrawTarget& target,
                   const TextDrawState& state);
