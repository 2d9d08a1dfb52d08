#pragma once
// Turns the player window's key, character and wheel messages into the player's key
// records and wheel steps. Pure functions: the caller reads the keyboard state.

#include <cstdint>

#include "player/KeyEvent.h"

// The keyboard as the window sees it when the message is handled.
struct KeyboardState {
    bool shiftDown = false;
    bool controlDown = false;
    bool altDown = false;
    bool rightShiftDown = false;
    bool rightControlDown = false;
    bool numLockOn = false;
    bool capsLockOn = false;
    bool keyDown = false;  // the translated key itself is down now
};

// A virtual key's unshifted character in the keyboard layout; 0 when it has none,
// above 255 when the layout cannot say.
using KeyLayout = uint32_t (*)(uint32_t virtualKey);
// The US layout: upper-case letters, digits and the punctuation keys.
uint32_t UsLayoutCharacter(uint32_t virtualKey);

// The US layout's shifted symbol of an unshifted character (letters are unchanged).
uint32_t ShiftedSymbol(uint32_t character);

// isKeyMessage: true for key down/up (key is a virtual key), false for a character
// message (key is the character).
KeyEvent TranslateKey(uint32_t key, bool isKeyMessage, const KeyboardState& state,
                      KeyLayout layout = UsLayoutCharacter);

// A character message: false for the characters the window leaves to the key messages
// (Tab, Enter, Backspace, Escape). Ctrl+Z becomes the undo command unless the movie
// traps all keys.
bool TranslateCharacter(uint32_t character, const KeyboardState& state, bool trapAllKeys,
                        KeyEvent* out);

// The special record of an edit command for the focused text field.
KeyEvent CommandKeyEvent(int32_t commandCode);

// Whether a key-down event also goes to the focused text field (cursor and editing keys).
bool KeyDownEditsText(const KeyEvent& event);

// The wheel: notchDelta is the signed wheel amount (120 a notch), lines the system's
// scroll lines (-1 for page scrolling, 0 when unknown). False when nothing is to be
// scrolled.
bool TranslateWheel(int32_t notchDelta, int32_t lines, int32_t* delta);
