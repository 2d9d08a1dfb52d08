#pragma once
// Native 13, System.IME, through the window's input method: 0 whether it is enabled,
// 1 enables or disables it (a boolean), 2 the conversion mode's name, 3 sets it (a
// string), 4 sets the composition string while a text field has the focus (a string),
// 5 converts the composition. Each setter answers the window's answer, false for an
// argument of the wrong type.

struct NativeCall;

constexpr unsigned kNativeIme = 13;

void ImeDispatcher(NativeCall& call);
