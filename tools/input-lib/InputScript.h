#pragma once
// Timed input events as text, one a line, for a headless player to receive before it
// draws the frame each names (1 is the first frame):
//
//   frame N move X Y            the pointer moves to (X, Y)
//   frame N down [X Y]          the left button goes down, at (X, Y) or where the pointer is
//   frame N up [X Y]            the left button comes up
//   frame N double-click X Y    the window's double-click (the presses are lines of their own)
//   frame N right-click X Y     the right button goes down: the context menu
//   frame N wheel DELTA         the wheel turns DELTA lines (negative: towards the user)
//   frame N leave               the pointer leaves the window
//   frame N key-down CODE [CHAR] [shift] [control]
//                               the key of window key code CODE goes down, typing CHAR,
//                               with shift and control held as named
//   frame N key-up CODE         the key comes up
//   frame N text "TEXT"         the window's text input: each character of TEXT typed
//                               (\" and \\ stand for a quote and a backslash)
//   frame N resize W H          the window's client area becomes W x H pixels
//   frame N focus-out           the window loses the keyboard focus (every key is released)
//   frame N focus-in            the window gets it back
//
// X and Y are stage pixels from the stage's top-left corner; CODE is the window
// program's key code (65 the A key, 37 the left arrow, 13 Enter), 1 to 255; CHAR is one
// printable character in UTF-8. Tokens are separated by blanks; a line whose first non-blank character is
// # is a comment; blank lines are skipped. The events of one frame keep their order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct InputEvent {
    enum class Kind {
        kMove, kDown, kUp, kDoubleClick, kRightClick, kWheel, kLeave, kKeyDown, kKeyUp, kResize, kFocusOut, kFocusIn,
        kText
    };
    static constexpr size_t kMaxTextBytes = 4096;
    static constexpr int32_t kMaxFrame = 1000000;
    static constexpr int32_t kMaxCoordinate = 100000;  // either way from the corner
    static constexpr uint32_t kMaxKeyCode = 255;
    static constexpr int32_t kMaxWindowSize = 10000;  // pixels either way
    static constexpr uint32_t kFirstCharacter = 0x21;  // a blank cannot be a token
    static constexpr uint32_t kLastCharacter = 0xFFFF;  // the player's text is 16-bit

    Kind kind = Kind::kMove;
    int32_t frame = 1;
    bool hasPosition = false;  // always for move, double-click and right-click
    int32_t x = 0;
    int32_t y = 0;
    int32_t delta = 0;       // wheel
    uint32_t keyCode = 0;    // key-down, key-up
    uint32_t character = 0;  // key-down; 0 when it types none
    int32_t width = 0;       // resize
    int32_t height = 0;
    bool shift = false;  // key-down: the modifiers held
    bool control = false;
    std::string text;  // text: UTF-8, printable characters and blanks

    bool operator==(const InputEvent&) const = default;
};

struct InputScriptError {
    int32_t line = 0;  // 1 is the first
    std::string message;
};

// The events of the text in frame order, those of one frame in the text's order. False,
// with the first bad line and what is wrong with it, when a line is no event.
bool ParseInputScript(std::string_view text, std::vector<InputEvent>* events, InputScriptError* error);

// Whether a key-down may type the character: printable, no surrogate, 16 bits.
bool IsInputCharacter(uint32_t c);

// The line that reads back as the event.
std::string InputEventText(const InputEvent& event);
