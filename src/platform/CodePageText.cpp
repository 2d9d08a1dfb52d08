/*
 * Converts whole texts by calling each converter twice, first without a buffer to learn the size,
 * then to fill one of exactly that size. UTF-8 reaches the system code page by way of UTF-16.
 */
#include "platform/CodePageText.h"

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "system/CodePage.h"

std::string NewAnsiFromUtf8(const std::string& utf8) {
    if (utf8.empty() || IsAsciiText(utf8.c_str())) return utf8;
    // One unit per byte is always enough: a three-byte character becomes one unit, a four-byte one
    // two.
    std::u16string wide(utf8.size(), u'\0');
    size_t units = Utf8ToUtf16(utf8.data(), utf8.size(), wide.data(), wide.size());
    wide.resize(units);
    return WideToCodePage(wide, -1);
}

namespace {

bool ToBytes(uint32_t codePage, const std::u16string& text, std::string* out) {
    size_t need = Utf16ToCodePage(codePage, text.data(), text.size(), nullptr, 0);
    // Zero means success for an empty text alone; otherwise it sends the caller to its fallback.
    if (need == 0) return text.empty();
    out->assign(need, '\0');
    return Utf16ToCodePage(codePage, text.data(), text.size(), out->data(), need) == need;
}

bool ToWide(uint32_t codePage, const std::string& text, std::u16string* out) {
    size_t need = CodePageToUtf16(codePage, text.data(), text.size(), nullptr, 0);
    if (need == 0) return text.empty();
    out->assign(need, u'\0');
    return CodePageToUtf16(codePage, text.data(), text.size(), out->data(), need) == need;
}

}  // namespace

std::string WideToCodePage(const std::u16string& text, int32_t codePage) {
    std::string out;
    if (codePage >= 0 && ToBytes(uint32_t(codePage), text, &out)) return out;
    // A failed attempt may have left bytes behind.
    out.clear();
    ToBytes(SystemAnsiCodePage(), text, &out);
    return out;
}

std::u16string CodePageToWide(const std::string& text, int32_t codePage) {
    std::u16string out;
    if (codePage >= 0 && ToWide(uint32_t(codePage), text, &out)) return out;
    out.clear();
    ToWide(SystemAnsiCodePage(), text, &out);
    return out;
}
