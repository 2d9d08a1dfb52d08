#pragma once
// Native 104, text fields. Built so far: creating a text field in a clip (200), which the
// library gives clips as a method, and the device font list (201). The field's own members (0 to 107) need the text
// field engine and do nothing until it exists.

#include <cstdint>

struct NativeCall;

constexpr unsigned kNativeTextField = 104;

enum TextFieldMethod : int32_t {
    kTextFieldCreateInClip = 200,
    kTextFieldFontList = 201,
};

void TextFieldDispatcher(NativeCall& call);
