/*
 * Decides whether a key message is a menu shortcut and spells that shortcut for display. Both
 * paths treat a character by its upper-case ASCII form, since the key codes of letters and digits
 * equal those ASCII values.
 */
#include "platform/Accelerator.h"

#include "foundation/Encodings.h"

namespace {

constexpr uint32_t kModifierMask = kModShift | kModControl | kModAlt;

struct KeyName {
    uint32_t code;
    const char* name;
};

const KeyName kKeyNames[] = {
    {KeyCodes::kBackspace, "Backspace"}, {KeyCodes::kTab, "Tab"},         {KeyCodes::kEnter, "Enter"},
    {KeyCodes::kPause, "Pause"},         {KeyCodes::kEscape, "Esc"},      {KeyCodes::kSpace, "Space"},
    {KeyCodes::kPageUp, "Page Up"},      {KeyCodes::kPageDown, "Page Down"}, {KeyCodes::kEnd, "End"},
    {KeyCodes::kHome, "Home"},           {KeyCodes::kLeft, "Left"},       {KeyCodes::kUp, "Up"},
    {KeyCodes::kRight, "Right"},         {KeyCodes::kDown, "Down"},       {KeyCodes::kInsert, "Insert"},
    {KeyCodes::kDelete, "Delete"},       {KeyCodes::kMultiply, "Keypad *"}, {KeyCodes::kAdd, "Keypad +"},
    {KeyCodes::kSubtract, "Keypad -"},   {KeyCodes::kDecimal, "Keypad ."}, {KeyCodes::kDivide, "Keypad /"},
};

uint32_t UpperAscii(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::string KeyText(uint32_t code) {
    // Code 116 gives 116 - 112 + 1, so "F5"; the range ends at 126, which is "F15".
    if (code >= KeyCodes::kF1 && code < KeyCodes::kF1 + KeyCodes::kFunctionKeys)
        return "F" + std::to_string(code - KeyCodes::kF1 + 1);
    if (code >= KeyCodes::kNumpad0 && code <= KeyCodes::kNumpad0 + 9)
        return "Keypad " + std::to_string(code - KeyCodes::kNumpad0);
    for (const KeyName& k : kKeyNames)
        if (k.code == code) return k.name;
    return "Key " + std::to_string(code);
}

}  // namespace

bool Accelerator::MatchesKey(uint32_t keyCode, uint32_t keyModifiers) const {
    // Other bits of the message are dropped, then the sets must be equal: Ctrl+Shift+O does not
    // match Ctrl+O.
    if ((keyModifiers & kModifierMask) != modifiers) return false;
    if (kind == Kind::kKey) return code == keyCode;
    if (kind != Kind::kCharacter) return false;
    const uint32_t key = UpperAscii(code);
    // The range test keeps '-' (45) from matching the Insert key. The folding matters too: 'o' is
    // 111, the code of kDivide, and becomes 79, the code of the O key.
    return ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) && key == keyCode;
}

std::string Accelerator::Text() const {
    if (!IsSet()) return std::string();
    std::string text;
    if (modifiers & kModControl) text += "Ctrl+";
    if (modifiers & kModAlt) text += "Alt+";
    if (modifiers & kModShift) text += "Shift+";
    if (kind == Kind::kKey) return text + KeyText(code);
    char bytes[4];
    // A length of zero or less adds nothing, leaving just the modifiers.
    const int length = EncodeUtf8Unit(char16_t(UpperAscii(code)), bytes, bytes + sizeof bytes);
    return text + std::string(bytes, size_t(length > 0 ? length : 0));
}
