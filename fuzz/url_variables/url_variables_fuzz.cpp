// Arbitrary texts through the URL-encoded variable decoder, taken as UTF-8 and (when they
// ask for it) from the system code page.
//
// Input: the first byte chooses whether the caller insists on UTF-8; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/LoaderVariables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool insistUtf8 = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool codePage = UrlVariablesUseCodePage(text.data(), text.size(), insistUtf8);
    size_t pairs = 0;
    DecodeUrlVariables(text.data(), text.size(), insistUtf8, [&](const std::string& name, const std::string& value) {
        // Pairs without a name are never handed on; UTF-8 decoding never lengthens.
        if (name.empty()) __builtin_trap();
        if (!codePage && name.size() + value.size() > text.size()) __builtin_trap();
        pairs++;
    });
    // There are never more pairs than parts between '&'.
    size_t parts = 1;
    for (char c : text) parts += c == '&';
    if (pairs > parts) __builtin_trap();
    const std::string whole = UrlDecodeToUtf8(text.data(), text.size(), codePage);
    if (!codePage && whole.size() > text.size()) __builtin_trap();
    return 0;
}
