#pragma once
// NUL-terminated 8-bit texts on the general heap, and the small helpers over them.
// Texts made here are freed with FreeText (operator delete).

#include <cstddef>
#include <cstdint>

// Folding tables: a byte c folds by c ^ table[c]; only ASCII letters fold.
extern const uint8_t kLowerCaseTable[256];
extern const uint8_t kUpperCaseTable[256];

inline uint8_t FoldLower(uint8_t c) { return c ^ kLowerCaseTable[c]; }
inline uint8_t FoldUpper(uint8_t c) { return c ^ kUpperCaseTable[c]; }

// Raw blocks for texts and unit arrays: null on failure.
char* AllocText(size_t bytes);
char16_t* AllocUnits(size_t units);
void FreeText(const void* text);

char* DuplicateText(const char* text);
char* DuplicateTextN(const char* text, size_t length);
char* ConcatToNewText(const char* a, const char* b);

const char* FindChar(const char* text, char c);
const char* FindLastChar(const char* text, char c);
const char* FindSubstring(const char* text, const char* pattern);

const char* MatchPrefix(const char* text, const char* prefix);
const char16_t* MatchPrefixWide(const char16_t* units, const char* prefix);
const char* MatchPrefixNoCase(const char* text, const char* prefix);
const char16_t* MatchPrefixNoCaseWide(const char16_t* units, const char* prefix);

int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
bool TextEquals(const char* a, const char* b, bool caseSensitive);
bool TextEqualsNoCase(const char* a, const char* b);

int32_t ParseDecimalInt(const char* text);
int32_t ParseDecimalIntWide(const char16_t* units);

char HexDigitChar(uint32_t value);
int HexDigitValue(int c);
