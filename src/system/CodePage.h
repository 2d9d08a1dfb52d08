#pragma once
// Code-page conversions to and from UTF-16, over iconv. Code pages are the numbers the
// movies and settings use (1252, 932, ...).

#include <cstddef>
#include <cstdint>

constexpr uint32_t kCodePageWestern = 1252;
constexpr uint32_t kCodePageJapanese = 932;

// The system ANSI code page: a setting of the platform, Windows-1252 unless changed.
uint32_t SystemAnsiCodePage();
void SetSystemAnsiCodePage(uint32_t codePage);

// Whether iconv knows the code page.
bool CodePageIsSupported(uint32_t codePage);

// Bytes to UTF-16 units. With a null out, the number of units the bytes give; otherwise
// the number written, 0 when they do not fit or the code page is unknown. A byte sequence
// the code page does not define gives U+FFFD. No terminator is added.
size_t CodePageToUtf16(uint32_t codePage, const char* bytes, size_t count, char16_t* out,
                       size_t outUnits);

// UTF-16 units to bytes; a unit the code page cannot write gives '?'. Results as above.
size_t Utf16ToCodePage(uint32_t codePage, const char16_t* units, size_t count, char* out,
                       size_t outBytes);

// Lead bytes of double-byte code pages (a byte that cannot stand alone).
bool CodePageIsLeadByte(uint32_t codePage, uint8_t byte);
bool CodePageIsMultiByte(uint32_t codePage);
