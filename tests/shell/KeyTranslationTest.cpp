/*
 * Checks how virtual keys, typed characters, menu commands and wheel turns become what the player
 * takes in. TranslateKey combines a virtual key with a KeyboardState into a KeyEvent, which holds
 * either a special player code or a character. TranslateCharacter fills an event from a typed
 * character, but answers false for those the key path already covers. Each test builds its
 * keyboard state by hand, so the tests do not depend on one another.
 */
#include <gtest/gtest.h>

#include "shell/KeyTranslation.h"

namespace {

KeyboardState Down() {
    KeyboardState s;
    s.keyDown = true;
    return s;
}

struct SpecialCase {
    uint32_t virtualKey;
    int32_t code;
};

TEST(KeyTranslation, SpecialKeysMapToPlayerCodes) {
    // The code is not simply the virtual key: 13 gives 13, but 46 gives 6 and 37 gives 1. These
    // keys answer -1 for scriptKeyCode, where keys that go through the layout answer their virtual
    // key.
    const SpecialCase cases[] = {
        {8, 8},    {9, 18},   {12, 7},   {13, 13},  {19, 22},  {20, 23},  {27, 19},  {32, 32},
        {33, 16},  {34, 17},  {35, 4},   {36, 3},   {37, 1},   {38, 14},  {39, 2},   {40, 15},
        {45, 5},   {46, 6},   {91, 56},  {92, 57},  {93, 58},  {144, 24}, {145, 25},
    };
    for (const SpecialCase& c : cases) {
        KeyEvent e = TranslateKey(c.virtualKey, true, Down());
        EXPECT_EQ(e.code, c.code) << "virtual key " << c.virtualKey;
        EXPECT_EQ(e.isSpecial, 1) << "virtual key " << c.virtualKey;
        EXPECT_EQ(e.scriptKeyCode, -1) << "virtual key " << c.virtualKey;
        EXPECT_EQ(e.isDown, 1);
        EXPECT_EQ(e.flag5, 1);
        EXPECT_EQ(e.location, KeyEvent::kStandard);
        EXPECT_EQ(e.numericPad, 0);
    }
}

TEST(KeyTranslation, FunctionKeysAreSpecialFrom41) {
    // The code is the virtual key less 71, so 112 gives 41 and 126 gives 55; the next code, 56,
    // belongs to virtual key 91.
    for (uint32_t vk = 112; vk <= 126; ++vk) {
        KeyEvent e = TranslateKey(vk, true, Down());
        EXPECT_EQ(e.code, int32_t(vk - 71));
        EXPECT_EQ(e.isSpecial, 1);
    }
    EXPECT_EQ(TranslateKey(112, true, Down()).code, 41);
    EXPECT_EQ(TranslateKey(126, true, Down()).code, 55);
}

TEST(KeyTranslation, ShiftAndControlReportTheirSide) {
    // 16 and 17 name shift and control without a side. The side comes from the state and is left
    // unless that key's own right flag is set, so a right shift does not move control to the
    // right.
    KeyboardState s = Down();
    KeyEvent left = TranslateKey(16, true, s);
    EXPECT_EQ(left.code, 101);
    EXPECT_EQ(left.isSpecial, 1);
    EXPECT_EQ(left.location, KeyEvent::kLeft);
    s.rightShiftDown = true;
    EXPECT_EQ(TranslateKey(16, true, s).location, KeyEvent::kRight);
    EXPECT_EQ(TranslateKey(17, true, s).location, KeyEvent::kLeft);
    s.rightControlDown = true;
    KeyEvent right = TranslateKey(17, true, s);
    EXPECT_EQ(right.code, 102);
    EXPECT_EQ(right.location, KeyEvent::kRight);
}

TEST(KeyTranslation, NumericPadDigitsNeedNumLock) {
    KeyboardState s = Down();
    s.numLockOn = true;
    for (uint32_t vk = 96; vk <= 105; ++vk) {
        KeyEvent e = TranslateKey(vk, true, s);
        EXPECT_EQ(e.code, int32_t('0' + (vk - 96)));
        EXPECT_EQ(e.numericPad, 1);
        EXPECT_EQ(e.isSpecial, 0);
        EXPECT_EQ(e.location, KeyEvent::kNumericPad);
    }
    // Without num lock the pad's 5 goes through the layout, which has no character for it.
    s.numLockOn = false;
    KeyEvent five = TranslateKey(101, true, s);
    EXPECT_NE(five.code, '5');
    EXPECT_EQ(five.numericPad, 0);
    EXPECT_EQ(five.scriptKeyCode, 101);
    EXPECT_EQ(five.location, KeyEvent::kStandard);
}

TEST(KeyTranslation, NumericPadOperatorsGiveTheirCharacters) {
    const char expected[] = "*+,-./";
    // Down() does not turn num lock on, so the operators, unlike the digits, do not need it.
    // Counting from 106, virtual key 106 gives '*' and 111 gives '/'.
    for (uint32_t vk = 106; vk <= 111; ++vk) {
        KeyEvent e = TranslateKey(vk, true, Down());
        EXPECT_EQ(e.code, expected[vk - 106]);
        EXPECT_EQ(e.numericPad, 1);
        EXPECT_EQ(e.location, KeyEvent::kNumericPad);
    }
}

struct LayoutCase {
    uint32_t virtualKey;
    bool shift;
    bool capsLock;
    int32_t code;
};

TEST(KeyTranslation, OtherKeysTakeTheLayoutCharacter) {
    // Shift and caps lock cancel out on a letter: both together give 'a'. On digits and
    // punctuation caps lock has no effect: '1' stays '1' and 191 stays '/'.
    const LayoutCase cases[] = {
        {'A', false, false, 'a'}, {'A', true, false, 'A'}, {'A', false, true, 'A'}, {'A', true, true, 'a'},
        {'1', false, false, '1'}, {'1', true, false, '!'}, {'1', false, true, '1'}, {'1', true, true, '!'},
        {'0', true, false, ')'},  {'2', true, false, '@'}, {'9', true, false, '('}, {186, true, false, ':'},
        {187, true, false, '+'},  {188, true, false, '<'}, {189, true, false, '_'}, {190, true, false, '>'},
        {191, true, false, '?'},  {192, true, false, '~'}, {219, true, false, '{'}, {220, true, false, '|'},
        {221, true, false, '}'},  {222, true, false, '"'}, {222, false, false, '\''}, {191, false, true, '/'},
    };
    for (const LayoutCase& c : cases) {
        KeyboardState s = Down();
        s.shiftDown = c.shift;
        s.capsLockOn = c.capsLock;
        KeyEvent e = TranslateKey(c.virtualKey, true, s);
        EXPECT_EQ(e.code, c.code) << "vk " << c.virtualKey << " shift " << c.shift << " caps " << c.capsLock;
        EXPECT_EQ(e.scriptKeyCode, int32_t(c.virtualKey));
        EXPECT_EQ(e.isSpecial, 0);
        EXPECT_EQ(e.shift, c.shift);
    }
}

uint32_t WideLayout(uint32_t) { return 0x1234; }
uint32_t HighLayout(uint32_t) { return 0xE9; }

TEST(KeyTranslation, LayoutResultsOutsideAsciiAreKept) {
    KeyboardState s = Down();
    s.shiftDown = true;
    // Beyond a byte: the virtual key's low byte is used as is.
    EXPECT_EQ(TranslateKey(0x141, true, s, WideLayout).code, 0x41);
    // 128..255 pass without case or shift changes.
    EXPECT_EQ(TranslateKey(65, true, s, HighLayout).code, 0xE9);
}

TEST(KeyTranslation, KeyUpIsNotDown) {
    // The second argument is still true below, so isDown follows keyDown in the state; the code is
    // found either way.
    KeyboardState s;
    KeyEvent e = TranslateKey(37, true, s);
    EXPECT_EQ(e.code, PlayerKey::kLeft);
    EXPECT_EQ(e.isDown, 0);
}

TEST(KeyTranslation, ControlCountsOnlyWithoutAlt) {
    KeyboardState s = Down();
    // Some layouts report AltGr as control plus alt, and a character typed that way is no control
    // shortcut.
    s.controlDown = true;
    EXPECT_EQ(TranslateKey('A', true, s).control, 1);
    s.altDown = true;
    EXPECT_EQ(TranslateKey('A', true, s).control, 0);
}

TEST(KeyTranslation, CharactersPassAsTheirCode) {
    KeyboardState s;
    s.shiftDown = true;
    KeyEvent e;
    ASSERT_TRUE(TranslateCharacter(0xE9, s, false, &e));
    EXPECT_EQ(e.code, 0xE9);
    EXPECT_EQ(e.shift, 1);
    EXPECT_EQ(e.isSpecial, 0);
    EXPECT_EQ(e.isDown, 0);
    EXPECT_EQ(e.scriptKeyCode, -1);
    ASSERT_TRUE(TranslateCharacter('x', KeyboardState(), false, &e));
    EXPECT_EQ(e.code, 'x');
}

TEST(KeyTranslation, EditingCharactersAreLeftToKeyMessages) {
    KeyEvent e;
    // These are backspace, tab, enter and escape, which TranslateKey turns into 8, 18, 13 and 19;
    // taking them here too would give two events for one press.
    for (uint32_t c : {8u, 9u, 13u, 27u}) EXPECT_FALSE(TranslateCharacter(c, KeyboardState(), false, &e)) << c;
}

TEST(KeyTranslation, ControlLettersArriveAsControlCharacters) {
    KeyboardState s;
    s.controlDown = true;
    KeyEvent e;
    ASSERT_TRUE(TranslateCharacter(3, s, false, &e));  // Ctrl+C
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.control, 1);
}

TEST(KeyTranslation, ControlZIsUndoUnlessAllKeysTrapped) {
    // Control with Z arrives as character 26. The third argument says whether all keys are
    // trapped: if not, the event becomes kUndo with control cleared; if so, 26 passes through with
    // control set.
    KeyboardState s;
    s.controlDown = true;
    KeyEvent e;
    ASSERT_TRUE(TranslateCharacter(26, s, false, &e));
    EXPECT_EQ(e.code, PlayerKey::kUndo);
    EXPECT_EQ(e.isSpecial, 1);
    EXPECT_EQ(e.control, 0);
    ASSERT_TRUE(TranslateCharacter(26, s, true, &e));
    EXPECT_EQ(e.code, 26);
    EXPECT_EQ(e.isSpecial, 0);
    EXPECT_EQ(e.control, 1);
    // Character 26 without the control key is not the undo shortcut.
    ASSERT_TRUE(TranslateCharacter(26, KeyboardState(), false, &e));
    EXPECT_EQ(e.code, 26);
}

TEST(KeyTranslation, CommandEventsAreBareSpecialRecords) {
    KeyEvent e = CommandKeyEvent(PlayerKey::kPaste);
    EXPECT_EQ(e.code, 11);
    EXPECT_EQ(e.isSpecial, 1);
    EXPECT_EQ(e.flag5, 1);
    EXPECT_EQ(e.scriptKeyCode, 0);
    EXPECT_EQ(e.shift + e.control + e.numericPad + e.isDown, 0);
    EXPECT_EQ(e.location, 0);
}

TEST(KeyTranslation, KeyDownEditsTextForEditingCodesOnly) {
    for (int32_t code = 0; code <= 30; ++code) {
        KeyEvent e;
        e.code = code;
        // By the table of special keys, 1 to 6 are left, right, home, end, insert and delete, and
        // 13 to 19 run from enter to escape. Paste, 11, lies outside.
        bool edits = (code >= 1 && code <= 6) || code == 8 || (code >= 13 && code <= 19);
        EXPECT_EQ(KeyDownEditsText(e), edits) << code;
    }
}

struct WheelCase {
    int32_t notch;
    int32_t lines;
    int32_t delta;
    bool scrolls;
};

TEST(KeyTranslation, WheelScalesNotchesByLines) {
    // 120 units make one notch, and a part of a notch is dropped toward zero: -239 is one notch
    // back, which at 3 lines gives -3, and 119 is none. A line count of -1 moves one line per
    // notch.
    const WheelCase cases[] = {
        {120, 3, 3, true},   {-120, 3, -3, true}, {120, -1, 1, true},  {-240, -1, -2, true},
        {240, 3, 6, true},   {119, 3, 0, false},  {-119, 3, 0, false}, {-239, 3, -3, true},
        {120, 0, 0, false},  {360, 1, 3, true},
    };
    for (const WheelCase& c : cases) {
        // Starts at a value no case expects, so the rows that do not scroll show that delta is set
        // to 0 even when the answer is false.
        int32_t delta = 99;
        EXPECT_EQ(TranslateWheel(c.notch, c.lines, &delta), c.scrolls) << c.notch << " " << c.lines;
        EXPECT_EQ(delta, c.delta) << c.notch << " " << c.lines;
    }
}

TEST(KeyTranslation, WheelDoesNotOverflowWithHugeLineCounts) {
    int32_t delta = 0;
    // 30000 notches of 100000 lines make 3,000,000,000, more than an int32_t holds, so the result
    // stops at the largest value instead of wrapping.
    TranslateWheel(120 * 30000, 100000, &delta);
    EXPECT_EQ(delta, INT32_MAX);
}

}  // namespace
