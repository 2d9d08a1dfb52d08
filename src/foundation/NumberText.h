#pragma once
// The first engine's numbers: the double helpers, integers and doubles to and from text,
// the 32-bit integer conversion, integer hashing, the pseudo-random generator, and the
// character-counting helpers whose rules follow the movie's file version.

#include <cstddef>
#include <cstdint>

double MakeNaN();
double MakeInfinity();
bool IsNaNDouble(double x);
int GetInfinitySign(double x);
bool NumbersEqual(double a, double b);
double NumberModulo(double a, double b);
double TruncateToInteger(double x);
double RoundHalfUp(double x);
int64_t RoundHalfAwayFromZero(double x);
double ScaleByPowerOfTen(int n, double x);
int32_t DoubleToInt32(double x);
uint32_t NextPowerOfTwo(uint32_t n);
int32_t HashInt32(int32_t x);

struct RandomState {
    uint32_t seed = 0;
    uint32_t mask = 0;
    uint32_t maximum = 0;
};
int32_t RandomNext(RandomState* state);
int32_t RandomBelow(int32_t n, RandomState* state);

const char* SkipSpaces(const char* text);
const char16_t* SkipSpacesWide(const char16_t* units);
const char* ParseSign(const char* text, bool* outNegative);
int DigitValueWide(char16_t unit);
bool ParseInteger(const char* text, int32_t* out, int radix, bool strict);
bool ParseIntegerWide(const char16_t* units, int32_t* out, int radix, bool strict);
char* IntToNewText(int32_t value, int radix);
// Writes the digits and a terminator (at most 34 units); false for a bad radix.
bool IntToWideText(int32_t value, char16_t* out, int radix);
bool ParseBooleanText(const char* text);
void WidenAscii(const char* text, char16_t* outUnits);

bool ParseDouble(const char* text, double* out, bool strict);
// A new general-heap text (FreeText), null when out of memory.
char* NumberToText(double x);
// Writes into a caller buffer of at least kNumberTextUnits (precision 15) or
// precision + 10 units; mode 0 is the only mode. Returns the units written.
constexpr size_t kNumberTextUnits = 24;
size_t NumberToTextWide(double x, char16_t* out, int mode, int precision);
// The same digits into an 8-bit buffer of at least precision + 10 bytes.
size_t FormatNumber(double x, int precision, char* out);

// Texts by file version.
bool SystemCodePageIsMultiByte();
bool IsLeadByte(uint8_t byte);
int32_t TextLengthInChars(const char* text, int fileVersion, bool doubleByte);
const char* AdvanceChars(const char* text, int32_t count, int fileVersion);
int CompareScriptText(const char* a, const char* b, int fileVersion);
char* SubstringByChars(const char* text, int32_t start, int32_t count, int fileVersion,
                       bool doubleByte);
const char* FindLastOfEither(char a, char b, const char* text);
const char16_t* FindLastOfEitherWide(char16_t a, char16_t b, const char16_t* units);
