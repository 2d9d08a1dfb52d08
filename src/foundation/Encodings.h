#pragma once
// Conversions between UTF-8, UTF-16 and code pages, byte-order marks, and small UTF-16
// text routines. Only single units of the basic plane are produced: surrogates are
// neither joined nor made.

#include <cstddef>
#include <cstdint>

#include "foundation/HashTable.h"

// Encoding ids of NewUtf8FromEncoding and DetectBom.
enum TextEncodingId : int {
    kEncodingUtf8 = 0,
    kEncodingUtf16BigEndian = 1,
    kEncodingUtf16LittleEndian = 2,
    kEncodingCodePage1252 = 3,
    kEncodingCodePage932 = 4,
    kEncodingLocaleCodePage = 5,
    kEncodingSystemCodePage = 6,
};

constexpr char16_t kReplacementChar = 0xFFFD;

int Utf8SequenceLength(uint8_t leadByte);
// Decodes one sequence of a NUL-terminated text; returns the bytes consumed (the lead
// byte's sequence length, but never past a NUL that cuts the sequence short).
int DecodeUtf8Char(const char* bytes, char16_t* outUnit);
int DecodeUtf8CharBounded(const char* bytes, const char* end, char16_t* outUnit);
int EncodeUtf8Unit(char16_t unit, char* out, char* outEnd);
const char* Utf8StepBack(const char* position, int count, const char* start);

size_t Utf16ToUtf8(const char16_t* units, size_t count, char* out, size_t outSize);
size_t Utf8ToUtf16(const char* bytes, size_t byteCount, char16_t* out, size_t outUnits);

// New general-heap texts (FreeText).
char16_t* NewUtf16FromUtf8(const char* text);
char* NewUtf8FromUtf16(const char16_t* units, bool bigEndian);
char* NewUtf8FromUtf16N(const char16_t* units, size_t count);
char* NewUtf8FromEncoding(const char* bytes, int encodingId);
// The same over at most length bytes (the text may end earlier at its terminator).
char* NewUtf8FromEncodingN(const char* bytes, size_t length, int encodingId);
char* NewUtf8ForMovie(const char* text, int fileVersion, bool useCodePage);
char* TextForVersion(const char* utf8Text, int fileVersion);

// Code-page texts to and from UTF-8: null when the conversion fails.
char* NewUtf8FromCodePage(const char* text, uint32_t codePage);
char* NewUtf8FromCodePageN(const char* text, size_t length, uint32_t codePage);
char* NewCodePageTextFromUtf8(const char* utf8Text, uint32_t codePage);
uint32_t LocaleAnsiCodePageForEncodings();
// The text subsystem supplies the locale's code page; until then it is the system one.
void SetLocaleCodePageSource(uint32_t (*source)());

bool IsAsciiText(const char* text);
int DetectBom(const char* bytes);
int DetectBom(const char* bytes, size_t length);

size_t WideStrLen(const char16_t* text);
char16_t* WideCopy(char16_t* out, const char16_t* text);
int WideCompare(const char16_t* a, const char16_t* b);
int WideCompareN(const char16_t* a, const char16_t* b, size_t n);
int WideCompareNoCaseN(const char16_t* a, const char16_t* b, size_t n);
void WideToUpperInPlace(char16_t* text);
void WideToLowerInPlace(char16_t* text);

// Encoding names (case-insensitive) to code-page numbers.
class EncodingNameTable : public StringKeyHashTable {
public:
    EncodingNameTable();
    int Lookup(const char* name) const;
};
