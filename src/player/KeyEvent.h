#pragma once
// The player's key record and its special key codes: what the shell's key translation
// makes of a window's key messages and the player's input dispatch reads.

#include <cstdint>

// The key record of the player's key entries.
struct KeyEvent {
    enum Location : int32_t { kStandard = 0, kLeft = 1, kRight = 2, kNumericPad = 3 };
    static constexpr int32_t kNoScriptKeyCode = -1;
    int32_t code = 0;             // a character code or one of the player's special key codes
    int32_t scriptKeyCode = kNoScriptKeyCode;   // until the player computes it
    uint8_t isSpecial = 0;
    uint8_t shift = 0;
    uint8_t control = 0;
    uint8_t numericPad = 0;
    uint8_t isDown = 0;
    uint8_t flag5 = 1;
    int32_t location = kStandard;
    int32_t reserved = 0;

    // The number scripts see for this key (mostly the keyboard's virtual-key number),
    // computed on first use and kept; kNoScriptKeyCode for a special code without one.
    int32_t GetScriptKeyCode();
};

// The player's special key codes (and the command codes sent to a focused text field).
namespace PlayerKey {
constexpr int32_t kLeft = 1, kRight = 2, kHome = 3, kEnd = 4, kInsert = 5, kDelete = 6,
                  kClear = 7, kBackspace = 8, kCut = 9, kCopy = 10, kPaste = 11, kSelectAll = 12,
                  kEnter = 13, kUp = 14, kDown = 15, kPageUp = 16, kPageDown = 17, kTab = 18,
                  kEscape = 19, kUndo = 20, kPause = 22, kCapsLock = 23, kNumLock = 24,
                  kScrollLock = 25, kF1 = 41, kF15 = 55, kLeftWindows = 56, kRightWindows = 57,
                  kApplications = 58, kShift = 101, kControl = 102, kAlt = 104;
}
