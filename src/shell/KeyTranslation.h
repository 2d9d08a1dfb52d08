#pragma once
// Turns the player window's key, character and wheel messages into the player's key
// records and wheel steps. Pure functions: the caller reads the keyboard state.

#include <cstdint>

// The key record of the player's key entries.
struct KeyEvent {
    enum Location : int32_t { kStandard = 0, kLeft = 1, kRight = 2, kNumericPad = 3 };
    int32_t code = 0;             // a character code or one of the player's special key codes
    int32_t scriptKeyCode = -1;   // -1 until the player computes it
    uint8_t isSpecial = 0;
    uint8_t shift = 0;
    uint8_t control = 0;
    uint8_t numericPad = 0;
    uint8_t isDown = 0;
    uint8_t flag5 = 1;
    int32_t location = kStandard;
    int32_t reserved = 0;
};

// The player's special key codes (and the command codes sent to a focused text field).
namespace PlayerKey {
constexpr int32_t kLeft = 1, kRight = 2, kHome = 3, kEnd = 4, kInsert = 5, kDelete = 6,
                  kClear = 7, kBackspace = 8, kCut = 9, kCopy = 10, kPaste = 11, kSelectAll = 12,
                  kEnter = 13, kUp = 14, kDown = 15, kPageUp = 16, kPageDown = 17, kTab = 18,
                  kEscape = 19, kUndo = 20, kPause = 22, kCapsLock = 23, kNumLock = 24,
                  kScrollLock = 25, kF1 = 41, kLeftWindows = 56, kRightWindows = 57,
                  kApplications = 58, kShift = 101, kControl = 102;
}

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
