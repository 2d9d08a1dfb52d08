#pragma once
// A menu item's shortcut: a character as it is typed ('O', '-', '.') or one of the
// special keys of KeyCodes, with its modifiers. The two kinds stay apart: the character
// '-' and the Insert key share the number 45, '.' and Delete share 46.

#include <cstdint>
#include <string>

#include "platform/WindowMessages.h"

// Key codes the window reports in key messages: the player's virtual-key numbers.
namespace KeyCodes {
constexpr uint32_t kBackspace = 8, kTab = 9, kEnter = 13, kShift = 16, kControl = 17, kAlt = 18,
                   kPause = 19, kCapsLock = 20, kEscape = 27, kSpace = 32, kPageUp = 33, kPageDown = 34,
                   kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kInsert = 45,
                   kDelete = 46, kNumpad0 = 96, kMultiply = 106, kAdd = 107, kSeparator = 108,
                   kSubtract = 109, kDecimal = 110, kDivide = 111, kF1 = 112, kNumLock = 144;
constexpr uint32_t kFunctionKeys = 15;  // F1 .. F15
}

struct Accelerator {
    enum class Kind : uint8_t { kNone, kCharacter, kKey };

    Kind kind = Kind::kNone;
    uint32_t code = 0;       // the character (a letter in either case means its key) or a KeyCodes value
    uint32_t modifiers = 0;  // kModShift, kModControl, kModAlt

    static Accelerator Character(char32_t character, uint32_t modifiers) {
        return Accelerator{Kind::kCharacter, uint32_t(character), modifiers};
    }
    static Accelerator Key(uint32_t keyCode, uint32_t modifiers) { return Accelerator{Kind::kKey, keyCode, modifiers}; }

    bool IsSet() const { return kind != Kind::kNone; }
    // Whether a key-down message with that key code and those modifiers is this
    // shortcut. Only letters and digits have key codes of their own among characters.
    bool MatchesKey(uint32_t keyCode, uint32_t keyModifiers) const;
    // "Ctrl+O", "Ctrl+-", "Ctrl+Right": as menus and the help text show it.
    std::string Text() const;
    bool operator==(const Accelerator&) const = default;
};
