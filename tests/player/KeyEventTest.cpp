/*
 * Checks how a key event is turned into the key code that scripts see. Each test builds an event
 * for a special key, a numeric pad key or a character, asks for its script key code and compares
 * the answer with a table or a formula. The kinds are tried in that order, and the first answer is
 * kept in the event, so the table tests build a new event for each case. A special code without an
 * entry gives -1, whereas a character without one comes back unchanged.
 */
#include <gtest/gtest.h>

#include "player/KeyEvent.h"
#include "support/KeyEvents.h"

namespace {

struct Case {
    int32_t code;
    int32_t scriptKeyCode;
};

TEST(KeyEventScriptKeyCode, SpecialKeysReportTheirVirtualKeys) {
    const Case cases[] = {
        {1, 37},   {2, 39},   {3, 36},   {4, 35},   {5, 45},   {6, 46},    {7, 12},
        {8, 8},    {13, 13},  {14, 38},  {15, 40},  {16, 33},  {17, 34},   {18, 9},
        {19, 27},  {22, 19},  {23, 20},  {24, 144}, {25, 145}, {32, 32},   {56, 91},
        {57, 92},  {58, 93},  {101, 16}, {102, 17}, {104, 18},
    };
    for (const Case& c : cases) {
        KeyEvent e = SpecialKey(c.code);
        EXPECT_EQ(e.GetScriptKeyCode(), c.scriptKeyCode) << "special code " << c.code;
        // The getter also stores its answer in this field, which is what later calls return.
        EXPECT_EQ(e.scriptKeyCode, c.scriptKeyCode) << "special code " << c.code;
    }
}

TEST(KeyEventScriptKeyCode, FunctionKeysReport112To126) {
    // The codes run in step, 71 apart: 41 gives 112 and 55 gives 126.
    const Case cases[] = {
        {41, 112}, {42, 113}, {43, 114}, {44, 115}, {45, 116}, {46, 117}, {47, 118}, {48, 119},
        {49, 120}, {50, 121}, {51, 122}, {52, 123}, {53, 124}, {54, 125}, {55, 126},
    };
    for (const Case& c : cases) {
        KeyEvent e = SpecialKey(c.code);
        EXPECT_EQ(e.GetScriptKeyCode(), c.scriptKeyCode) << "special code " << c.code;
    }
}

TEST(KeyEventScriptKeyCode, SpecialCodesOutsideTheTableReportNone) {
    // 9 to 12 and 20 are the edit commands, 40 and 59 border the function and Windows keys.
    const int32_t codes[] = {0, 9, 10, 11, 12, 20, 21, 26, 31, 33, 40, 59, 100, 103, 105, 65};
    for (int32_t code : codes) {
        KeyEvent e = SpecialKey(code);
        EXPECT_EQ(e.GetScriptKeyCode(), -1) << "special code " << code;
    }
}

TEST(KeyEventScriptKeyCode, NumericPadDigitsAndOperators) {
    // Digits lie 48 above their character code, so '0' (48) gives 96. The operators lie 64 above,
    // so '*' (42) gives 106.
    const Case cases[] = {
        {'0', 96},  {'1', 97},  {'2', 98},  {'3', 99},  {'4', 100}, {'5', 101},
        {'6', 102}, {'7', 103}, {'8', 104}, {'9', 105}, {'*', 106}, {'+', 107},
        {',', 108}, {'-', 109}, {'.', 110}, {'/', 111},
    };
    for (const Case& c : cases) {
        KeyEvent e = NumericPadKey(c.code);
        EXPECT_EQ(e.GetScriptKeyCode(), c.scriptKeyCode) << "numeric pad '" << char(c.code) << "'";
    }
}

TEST(KeyEventScriptKeyCode, PrintableCharactersMapThroughTheUsLayout) {
    // Both characters of one key share a code, such as '!' and '1' with 49. The operators differ
    // from those of the pad: '*' is 56 here, as it shares the key of '8', and 106 there.
    const Case cases[] = {
        {'!', 49},  {'1', 49},  {'@', 50},  {'2', 50},  {'#', 51},  {'3', 51},  {'$', 52},
        {'4', 52},  {'%', 53},  {'5', 53},  {'^', 54},  {'6', 54},  {'&', 55},  {'7', 55},
        {'*', 56},  {'8', 56},  {'(', 57},  {'9', 57},  {')', 48},  {'0', 48},  {':', 186},
        {';', 186}, {'+', 187}, {'=', 187}, {',', 188}, {'<', 188}, {'-', 189}, {'_', 189},
        {'.', 190}, {'>', 190}, {'/', 191}, {'?', 191}, {'`', 192}, {'~', 192}, {'[', 219},
        {'{', 219}, {'\\', 220}, {'|', 220}, {']', 221}, {'}', 221}, {'"', 222}, {'\'', 222},
    };
    for (const Case& c : cases) {
        KeyEvent e = CharacterKey(c.code);
        EXPECT_EQ(e.GetScriptKeyCode(), c.scriptKeyCode) << "character '" << char(c.code) << "'";
    }
}

TEST(KeyEventScriptKeyCode, LettersOfEitherCaseReport65To90) {
    // Capitals keep their own code, while small letters drop by 32: 'a' is 97 and gives 65.
    for (int32_t i = 0; i < 26; ++i) {
        KeyEvent upper = CharacterKey('A' + i);
        KeyEvent lower = CharacterKey('a' + i);
        EXPECT_EQ(upper.GetScriptKeyCode(), 65 + i) << char('A' + i);
        EXPECT_EQ(lower.GetScriptKeyCode(), 65 + i) << char('a' + i);
    }
}

TEST(KeyEventScriptKeyCode, OtherCharactersPassUnchanged) {
    // Control characters (19 named among them), space, delete and characters above the layout.
    const int32_t codes[] = {0, 1, 13, 19, 27, 32, 127, 128, 163, 233, 255, 0x20AC};
    for (int32_t code : codes) {
        KeyEvent e = CharacterKey(code);
        EXPECT_EQ(e.GetScriptKeyCode(), code) << "character " << code;
    }
}

TEST(KeyEventScriptKeyCode, ShiftedOneReportsTheSameAsOne) {
    KeyEvent one = CharacterKey('1');
    KeyEvent shifted = CharacterKey('!');
    // The flag is set as a keyboard would set it, but '!' gives 49 in the table test without it
    // too.
    shifted.shift = 1;
    EXPECT_EQ(shifted.GetScriptKeyCode(), 49);
    EXPECT_EQ(shifted.GetScriptKeyCode(), one.GetScriptKeyCode());
}

TEST(KeyEventScriptKeyCode, F12Reports123) {
    // F1 is code 41, so this is 52, which the function key table maps to 123.
    KeyEvent e = SpecialKey(PlayerKey::kF1 + 11);
    EXPECT_EQ(e.GetScriptKeyCode(), 123);
}

TEST(KeyEventScriptKeyCode, KindsAreTriedSpecialThenNumericPadThenCharacter) {
    KeyEvent specialOnPad = SpecialKey(PlayerKey::kLeft);
    specialOnPad.numericPad = 1;
    EXPECT_EQ(specialOnPad.GetScriptKeyCode(), 37);
    // A special code that is also a character code stays special: 49 is F9, not digit 1.
    EXPECT_EQ(SpecialKey('1').GetScriptKeyCode(), 120);
    // The pad's digits and operators are not the main keyboard's.
    EXPECT_EQ(NumericPadKey('1').GetScriptKeyCode(), 97);
    EXPECT_EQ(NumericPadKey('*').GetScriptKeyCode(), 106);
}

TEST(KeyEventScriptKeyCode, ASecondCallReturnsTheKeptValue) {
    KeyEvent e = CharacterKey('a');
    ASSERT_EQ(e.GetScriptKeyCode(), 65);
    // A fresh answer for ';' would be 186, so 65 shows that the stored value is used and the code
    // is not looked at again.
    e.code = ';';
    EXPECT_EQ(e.GetScriptKeyCode(), 65);

    // A value set before the first call (the shell sets some) is returned as it is.
    KeyEvent preset = CharacterKey('a');
    preset.scriptKeyCode = 7;
    EXPECT_EQ(preset.GetScriptKeyCode(), 7);
}

}  // namespace
