#pragma once
// Key records as the shell hands them to the player after a key down.

#include <cstdint>

#include "player/KeyEvent.h"

inline KeyEvent SpecialKey(int32_t code, bool shift = false) {
    KeyEvent key;
    key.code = code;
    key.isSpecial = 1;
    key.shift = shift ? 1 : 0;
    key.isDown = 1;
    return key;
}

inline KeyEvent CharacterKey(int32_t code) {
    KeyEvent key;
    key.code = code;
    key.isDown = 1;
    return key;
}

inline KeyEvent NumericPadKey(int32_t code) {
    KeyEvent key;
    key.code = code;
    key.numericPad = 1;
    key.location = KeyEvent::kNumericPad;
    key.isDown = 1;
    return key;
}
