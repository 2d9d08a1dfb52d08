/*
 * Turns a key event's code into the key number that scripts see, working it out on first request
 * and keeping it in the event. The special flag is tested first, then the numeric pad flag, and
 * what remains is read as a character typed on a US layout. The same code can therefore give
 * different numbers: '5' (53) stays 53 when typed but becomes 101 on the pad.
 */
#include "player/KeyEvent.h"

#include <cstring>

namespace {

struct SpecialKeyCode {
    int32_t code;
    int32_t scriptKeyCode;
};

const SpecialKeyCode kSpecialKeyCodes[] = {
    {PlayerKey::kLeft, 37},          {PlayerKey::kRight, 39},         {PlayerKey::kHome, 36},
    {PlayerKey::kEnd, 35},           {PlayerKey::kInsert, 45},        {PlayerKey::kDelete, 46},
    {PlayerKey::kClear, 12},         {PlayerKey::kBackspace, 8},      {PlayerKey::kEnter, 13},
    {PlayerKey::kUp, 38},            {PlayerKey::kDown, 40},          {PlayerKey::kPageUp, 33},
    {PlayerKey::kPageDown, 34},      {PlayerKey::kTab, 9},            {PlayerKey::kEscape, 27},
    {PlayerKey::kPause, 19},         {PlayerKey::kCapsLock, 20},      {PlayerKey::kNumLock, 144},
    {PlayerKey::kScrollLock, 145},   {' ', 32},                       {PlayerKey::kLeftWindows, 91},
    {PlayerKey::kRightWindows, 92},  {PlayerKey::kApplications, 93},  {PlayerKey::kShift, 16},
    {PlayerKey::kControl, 17},       {PlayerKey::kAlt, 18},
};

// The US layout: the characters of one key, unshifted or shifted, report that key.
struct LayoutKey {
    const char* characters;
    int32_t scriptKeyCode;
};

const LayoutKey kUsLayoutKeys[] = {
    {"!1", 49},  {"@2", 50},  {"#3", 51},  {"$4", 52},   {"%5", 53},  {"^6", 54},
    {"&7", 55},  {"*8", 56},  {"(9", 57},  {")0", 48},   {":;", 186}, {"+=", 187},
    {",<", 188}, {"-_", 189}, {".>", 190}, {"/?", 191},  {"`~", 192}, {"[{", 219},
    {"\\|", 220}, {"]}", 221}, {"\"'", 222},
};

constexpr int32_t kFunctionKeyOffset = 71;        // F1 (41) reports 112
constexpr int32_t kNumericPadDigitOffset = 48;     // '0' becomes 96
constexpr int32_t kNumericPadOperatorOffset = 64;  // '*' becomes 106
constexpr int32_t kLastNumericPadOperator = '/';
constexpr int32_t kFirstPrintable = 33, kLastPrintable = 126;

int32_t SpecialScriptKeyCode(int32_t code) {
    // Function keys are one run of codes, so an offset replaces table rows.
    if (code >= PlayerKey::kF1 && code <= PlayerKey::kF15) return code + kFunctionKeyOffset;
    for (const SpecialKeyCode& s : kSpecialKeyCodes) {
        if (s.code == code) return s.scriptKeyCode;
    }
    return KeyEvent::kNoScriptKeyCode;
}

int32_t NumericPadScriptKeyCode(int32_t code) {
    // The operators sit below the digits in ASCII, so one comparison separates them: '/' (47)
    // gives 111, '0' (48) gives 96.
    return code > kLastNumericPadOperator ? code + kNumericPadDigitOffset : code + kNumericPadOperatorOffset;
}

int32_t CharacterScriptKeyCode(int32_t code) {
    // Control characters (code 19 among them) and anything beyond the layout pass unchanged.
    if (code < kFirstPrintable || code > kLastPrintable) return code;
    if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
    if (code >= 'A' && code <= 'Z') return code;
    for (const LayoutKey& k : kUsLayoutKeys) {
        // The range test above keeps 0 out; strchr would match it to the terminator of the first
        // string and the answer would be 49.
        if (std::strchr(k.characters, code) != nullptr) return k.scriptKeyCode;
    }
    return code;
}

}  // namespace

int32_t KeyEvent::GetScriptKeyCode() {
    // kNoScriptKeyCode also means not yet computed, so a special key found in no table is searched
    // for again at each call. Any other result is kept and answered even if the code changes
    // later.
    if (scriptKeyCode != kNoScriptKeyCode) return scriptKeyCode;
    if (isSpecial) {
        scriptKeyCode = SpecialScriptKeyCode(code);
    } else if (numericPad) {
        scriptKeyCode = NumericPadScriptKeyCode(code);
    } else {
        scriptKeyCode = CharacterScriptKeyCode(code);
    }
    return scriptKeyCode;
}
