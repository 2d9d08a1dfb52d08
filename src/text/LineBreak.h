#pragma once
// Where a line of a text field may break: between two characters a (before) and b
// (after). The rule set depends on the field's file version, its language code and,
// for old fields, whether the character's format uses a double-byte font.

#include <cstdint>

// Which of the break tests a field uses.
enum class BreakRule {
    Current,   // file version 8 and later
    Legacy,    // file versions 6 and 7, and the word positions of editing
    CodePage,  // below file version 6: code-page units, double-byte sets
};

BreakRule BreakRuleForVersion(int fileVersion);

// Western characters keep the simple space-and-hyphen rules.
bool IsWesternChar(uint16_t c);

// The rule of file version 8 and later; b is 0 after the last character.
bool BreakAllowedCurrent(uint16_t a, uint16_t b, uint8_t languageCode);
// The rule of file versions 6 and 7: also before a hyphen between Western characters.
bool BreakAllowedLegacy(uint16_t a, uint16_t b, uint8_t languageCode);
// The rule for text with a non-Western character: the four character sets.
bool BreakAllowedUnicode(uint16_t a, uint16_t b);
// Below file version 6: a and b are code-page units (a double-byte character with its
// lead byte high); doubleByte is the format flag of a's font.
bool BreakAllowedCodePage(uint16_t a, uint16_t b, bool doubleByte);

// The test a field applies, by its rule.
bool BreakAllowed(BreakRule rule, uint16_t a, uint16_t b, uint8_t languageCode, bool doubleByte);

// The four sets, for the rules above and their tests.
enum class BreakSet { MustNotEnd, MustNotBegin, Prefix, Postfix };
bool InUnicodeSet(BreakSet set, uint16_t c);
bool InDoubleByteSet(BreakSet set, uint16_t c);

// The language code that selects the rules of file versions 6 and later.
constexpr uint8_t kLanguageCodeNone = 0;  // breaks only after spaces and hyphens
constexpr uint8_t kLanguageCodeLatin = 1;
constexpr uint8_t kLanguageCodeJapanese = 2;
