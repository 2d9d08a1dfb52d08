/*
 * Reads the platform's decimal text for a locale as a code page number, with 0 for failure.
 * Conversions get it through an installed callback, which looks the locale up on each call and
 * falls back to the system code page.
 */
#include "text/LocaleCodePage.h"

#include "foundation/Encodings.h"
#include "platform/LocaleCodePage.h"
#include "system/CodePage.h"

namespace {

// Decimal digits only, and no more than a code page number needs.
constexpr size_t kMaxDigits = 5;

uint32_t ParseCodePage(const std::string& text) {
    // Five digits cannot overflow the value; "932" builds up as 9, 93, 932.
    if (text.empty() || text.size() > kMaxDigits) return 0;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + uint32_t(c - '0');
    }
    return value;
}

uint32_t LocaleCodePageForConversions() {
    uint32_t codePage = LocaleAnsiCodePage();
    return codePage && CodePageIsSupported(codePage) ? codePage : SystemAnsiCodePage();
}

}  // namespace

uint32_t LocaleAnsiCodePageOf(const std::string& localeName) {
    return ParseCodePage(LocaleDefaultAnsiCodePageText(localeName));
}

uint32_t LocaleAnsiCodePage() { return LocaleAnsiCodePageOf(UserLocaleName()); }

void InstallLocaleCodePage() { SetLocaleCodePageSource(LocaleCodePageForConversions); }
