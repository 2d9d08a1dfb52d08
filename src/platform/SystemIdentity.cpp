/*
 * Names the system and turns the user's locale into a language code. The locale text first becomes
 * a numeric language id and then a code, through one table read in both directions; Chinese is
 * handled apart because its code depends on the region. An id of 0 means that no language was set,
 * and each caller chooses its own answer for it.
 */
#include "platform/SystemIdentity.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Language {
    uint16_t primary;
    const char* code;  // also the locale's language part
};

const Language kLanguages[] = {
    {0x05, "cs"}, {0x06, "da"}, {0x07, "de"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"},
    {0x0E, "hu"}, {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x14, "no"}, {0x15, "pl"},
    {0x16, "pt"}, {0x19, "ru"}, {0x1D, "sv"}, {0x1F, "tr"},
};
constexpr uint16_t kChinese = 0x04;

}  // namespace

std::string GetOsName() {
    struct utsname u;
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

const char* LanguageCodeFromLangId(uint16_t langId) {
    uint16_t primary = langId & 0x3FF;
    uint16_t sub = langId >> 10;
    // The sublanguage decides the script: 0x0404 has sublanguage 1 and gives "zh-TW", 0x0804 has 2
    // and gives "zh-CN".
    if (primary == kChinese) return sub == 1 || sub == 3 || sub == 5 ? "zh-TW" : "zh-CN";
    for (const Language& l : kLanguages) {
        if (l.primary == primary) return l.code;
    }
    return "xu";
}

uint16_t UserLanguageId() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* locale = nullptr;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        // The first variable that is not empty wins, even if its language turns out to be unknown.
        if (v && *v) {
            locale = v;
            break;
        }
    }
    if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return 0;
    if (std::strncmp(locale, "zh", 2) == 0) {
        // Traditional script regions: Taiwan, Hong Kong, Macau.
        const char* region = locale[2] == '_' ? locale + 3 : "";
        uint16_t sub = std::strncmp(region, "TW", 2) == 0 ? 1 : std::strncmp(region, "HK", 2) == 0 ? 3
                     : std::strncmp(region, "MO", 2) == 0 ? 5 : std::strncmp(region, "SG", 2) == 0 ? 4 : 2;
        // The sublanguage goes above the low 10 bits: "zh_HK" gives 3 << 10 | 4 = 0x0C04. A bare
        // "zh" falls to 2.
        return uint16_t(sub << 10 | kChinese);
    }
    // Both written forms of Norwegian share the table's "no" entry.
    if (std::strncmp(locale, "nb", 2) == 0 || std::strncmp(locale, "nn", 2) == 0) return 0x14;
    for (const Language& l : kLanguages) {
        // The two letters must be the whole language part, so "fil_PH" is not taken for "fi".
        if (std::strncmp(locale, l.code, 2) == 0 && (locale[2] == 0 || locale[2] == '_' || locale[2] == '.' ||
                                                      locale[2] == '@')) {
            return uint16_t(1 << 10 | l.primary);
        }
    }
    return 0x3FF;  // a language without a code of its own: "xu"
}

std::string GetPlayerLanguageCode(int32_t) {
    uint16_t id = UserLanguageId();
    return id ? LanguageCodeFromLangId(id) : "";
}

std::string GetSettingsLanguageCode() {
    static const char* const kPages[] = {"en", "es", "de", "fr", "it", "ja", "ko", "zh-TW", "zh-CN"};
    uint16_t id = UserLanguageId();
    if (!id) return "en";
    const char* code = LanguageCodeFromLangId(id);
    for (const char* page : kPages) {
        // A language without a page, such as "pl", ends at "en".
        if (std::strcmp(page, code) == 0) return code;
    }
    return "en";
}
