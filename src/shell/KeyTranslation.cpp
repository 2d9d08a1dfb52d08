/*
 * Maps window messages to player key records and wheel steps, without keeping state. TranslateKey
 * tries modifiers, number pad, function keys and the special-key table in turn, and only what is
 * left goes through the keyboard layout and the shift rules. TranslateCharacter reuses it for
 * character messages and swaps in a command record for undo.
 */
#include "shell/KeyTranslation.h"

namespace {

struct SpecialKey {
    uint32_t virtualKey;
    int32_t code;
};

// Consulted after the modifier, pad and function key ranges. Space is listed here, so it is marked
// special and never reaches the layout.
const SpecialKey kSpecialKeys[] = {
    {8, PlayerKey::kBackspace},     {9, PlayerKey::kTab},          {12, PlayerKey::kClear},
    {13, PlayerKey::kEnter},        {19, PlayerKey::kPause},       {20, PlayerKey::kCapsLock},
    {27, PlayerKey::kEscape},       {32, ' '},                     {33, PlayerKey::kPageUp},
    {34, PlayerKey::kPageDown},     {35, PlayerKey::kEnd},         {36, PlayerKey::kHome},
    {37, PlayerKey::kLeft},         {38, PlayerKey::kUp},          {39, PlayerKey::kRight},
    {40, PlayerKey::kDown},         {45, PlayerKey::kInsert},      {46, PlayerKey::kDelete},
    {91, PlayerKey::kLeftWindows},  {92, PlayerKey::kRightWindows}, {93, PlayerKey::kApplications},
    {144, PlayerKey::kNumLock},     {145, PlayerKey::kScrollLock},
};

bool IsLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
uint32_t Lower(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
uint32_t Upper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

}  // namespace

// Letters come back in upper case, as virtual keys have them; TranslateKey lowers them when
// neither Shift nor Caps Lock applies.
uint32_t UsLayoutCharacter(uint32_t virtualKey) {
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return virtualKey;
    switch (virtualKey) {
    case 186: return ';';
    case 187: return '=';
    case 188: return ',';
    case 189: return '-';
    case 190: return '.';
    case 191: return '/';
    case 192: return '`';
    case 219: return '[';
    case 220: return '\\';
    case 221: return ']';
    case 222: return '\'';
    default: return 0;
    }
}

// The two strings run in parallel and must keep the same length and order: '2' at index 7 gives
// '@' at index 7. Characters not listed, and 0, come back unchanged.
uint32_t ShiftedSymbol(uint32_t c) {
    static const char kFrom[] = "',-./0123456789;=[\\]`";
    static const char kTo[] = "\"<_>?)!@#$%^&*(:+{|}~";
    for (int i = 0; kFrom[i] != 0; ++i) {
        if (uint32_t(uint8_t(kFrom[i])) == c) return uint8_t(kTo[i]);
    }
    return c;
}

KeyEvent TranslateKey(uint32_t key, bool isKeyMessage, const KeyboardState& state, KeyLayout layout) {
    KeyEvent e;
    e.shift = state.shiftDown;
    // Alt cancels Control, since AltGr may be reported as Ctrl+Alt and is used to type characters.
    e.control = state.controlDown && !state.altDown;
    if (!isKeyMessage) {
        // The character is already final, so it is stored without the layout or shift rules.
        e.code = int32_t(key);
        return e;
    }
    e.isDown = state.keyDown;
    if (key == 16 || key == 17) {
        e.code = key == 16 ? PlayerKey::kShift : PlayerKey::kControl;
        e.isSpecial = 1;
        bool right = key == 16 ? state.rightShiftDown : state.rightControlDown;
        e.location = right ? KeyEvent::kRight : KeyEvent::kLeft;
        return e;
    }
    if (key >= 96 && key <= 105 && state.numLockOn) {
        // 96 to 105 become the digits '0' to '9': 101 - 48 = 53, which is '5'.
        e.code = int32_t(key - 48);
        e.numericPad = 1;
        e.location = KeyEvent::kNumericPad;
        return e;
    }
    if (key >= 106 && key <= 111) {
        // The pad's operators do not depend on Num Lock: 106 - 64 = 42 is '*', 111 - 64 = 47 is
        // '/'.
        e.code = int32_t(key - 64);
        e.numericPad = 1;
        e.location = KeyEvent::kNumericPad;
        return e;
    }
    if (key >= 112 && key <= 126) {
        // F1 (112) becomes 41. These codes overlap characters, as 119 gives 48, also '0', so
        // isSpecial has to tell them apart.
        e.code = int32_t(key - 71);
        e.isSpecial = 1;
        return e;
    }
    for (const SpecialKey& s : kSpecialKeys) {
        if (s.virtualKey == key) {
            e.code = s.code;
            e.isSpecial = 1;
            return e;
        }
    }
    e.scriptKeyCode = int32_t(key);
    uint32_t c = layout ? layout(key) : 0;
    // A layout that cannot say answers above 255; the key's own low byte stands in.
    if (c > 255) c = key & 0xFF;
    // Only ASCII is shifted here. For key 65 in the US layout, plain gives 'a', Shift or Caps Lock
    // 'A', and both together 'a'. Caps Lock alone keeps the layout's character, so '1' stays '1',
    // while symbols follow Shift either way.
    if (c < 128) {
        if (!state.capsLockOn) {
            c = state.shiftDown ? (IsLetter(c) ? Upper(c) : ShiftedSymbol(c)) : Lower(c);
        } else if (state.shiftDown) {
            c = IsLetter(c) ? Lower(c) : ShiftedSymbol(c);
        }
    }
    e.code = int32_t(c);
    return e;
}

bool TranslateCharacter(uint32_t character, const KeyboardState& state, bool trapAllKeys, KeyEvent* out) {
    if (character == 9 || character == 13 || character == 8 || character == 27) return false;
    *out = TranslateKey(character, false, state);
    // Ctrl+Z arrives as character 26. The whole record is replaced, so the modifier flags return
    // to their defaults.
    if (out->control && character == 26 && !trapAllKeys) *out = CommandKeyEvent(PlayerKey::kUndo);
    return true;
}

KeyEvent CommandKeyEvent(int32_t commandCode) {
    KeyEvent e;
    e.code = commandCode;
    e.scriptKeyCode = 0;
    e.isSpecial = 1;
    return e;
}

// Compares player codes, not virtual keys; 7 and 9 to 12 are left out.
bool KeyDownEditsText(const KeyEvent& e) {
    return (e.code >= 1 && e.code <= 6) || e.code == 8 || (e.code >= 13 && e.code <= 19);
}

bool TranslateWheel(int32_t notchDelta, int32_t lines, int32_t* delta) {
    // 64-bit so a large scroll-lines setting cannot overflow.
    int64_t d = notchDelta / 120;
    // For page scrolling the delta stays a count of notches; otherwise 240 with 3 lines gives 2 *
    // 3 = 6. Less than a full notch divides to 0 and scrolls nothing, as does a line count of 0.
    if (lines != -1) d *= lines;
    if (d > INT32_MAX) d = INT32_MAX;
    if (d < INT32_MIN) d = INT32_MIN;
    *delta = int32_t(d);
    return (d & 0xFFFF) != 0;
}
