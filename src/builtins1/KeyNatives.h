#pragma once
// Native 800, Key: 0 the last key's character code (special keys mapped to the
// characters they type, others 0), 1 its script key code, 2 whether the key of a window
// key code is down now, 3 whether a lock key is on, 4 whether the key state may be read
// (always).

#include <cstdint>

struct NativeCall;

constexpr unsigned kNativeKey = 800;

// The character a special key stands for in Key.getAscii: Delete 127, Backspace 8,
// Enter 13, Tab 9, Escape 27, the blank 32; 0 for every other one.
int32_t SpecialKeyCharacter(int32_t specialCode);

void KeyDispatcher(NativeCall& call);
