#pragma once
// Code-page conversions of whole texts as the player's callers name them; the work is
// done by CodePage (iconv) and the foundation's encodings.

#include <cstdint>
#include <string>

// UTF-8 to the system code page: empty for an empty text, ASCII copied as it is.
std::string NewAnsiFromUtf8(const std::string& utf8);
// UTF-16 to bytes of the code page, and back; a negative code page, or one that fails,
// means the system code page.
std::string WideToCodePage(const std::u16string& text, int32_t codePage);
std::u16string CodePageToWide(const std::string& text, int32_t codePage);
