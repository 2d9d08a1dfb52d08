/*
 * Picks the user's locale name from the environment and, separately, maps a locale name to an ANSI
 * code page number held as text. The lookup cuts the language off the front of the name, settles
 * Chinese and Latin Serbian by territory or modifier, and leaves the rest to a table. A language
 * the table lacks gets 1252.
 */
#include "platform/LocaleCodePage.h"

#include <cstdlib>
#include <cstring>

namespace {

struct LanguageCodePage {
    const char* language;
    const char* codePage;
};

// Languages whose default ANSI code page is not the Western one.
constexpr LanguageCodePage kLanguages[] = {
    {"ja", "932"},  {"ko", "949"},  {"th", "874"},  {"vi", "1258"}, {"el", "1253"}, {"tr", "1254"},
    {"az", "1254"}, {"he", "1255"}, {"iw", "1255"}, {"ar", "1256"}, {"fa", "1256"}, {"ur", "1256"},
    {"lt", "1257"}, {"lv", "1257"}, {"et", "1257"}, {"ru", "1251"}, {"uk", "1251"}, {"be", "1251"},
    {"bg", "1251"}, {"sr", "1251"}, {"mk", "1251"}, {"kk", "1251"}, {"ky", "1251"}, {"tt", "1251"},
    {"mn", "1251"}, {"pl", "1250"}, {"cs", "1250"}, {"sk", "1250"}, {"hu", "1250"}, {"ro", "1250"},
    {"hr", "1250"}, {"sl", "1250"}, {"sq", "1250"}, {"bs", "1250"},
};
constexpr const char* kWestern = "1252";
constexpr const char* kLatinCentral = "1250";
constexpr const char* kSimplifiedChinese = "936";
constexpr const char* kTraditionalChinese = "950";

}  // namespace

std::string UserLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable that is set but empty counts as unset, so an empty LC_ALL falls through to
        // LC_CTYPE.
        if (value && *value) return value;
    }
    return std::string();
}

std::string LocaleDefaultAnsiCodePageText(const std::string& localeName) {
    if (localeName.empty()) return std::string();
    if (localeName == "C" || localeName == "POSIX" || localeName.rfind("C.", 0) == 0) return kWestern;
    size_t end = localeName.find_first_of("_.@");
    // With no separator end is npos and the whole name is the language; "ja_JP.UTF-8" gives "ja".
    std::string language = localeName.substr(0, end);
    for (char& c : language) c = char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    size_t at = localeName.find('@');
    std::string modifier = at == std::string::npos ? std::string() : localeName.substr(at + 1);
    if (language == "zh") {
        size_t underscore = localeName.find('_');
        // At most two characters, compared in upper case only: "zh_TW.Big5" gives "TW" and 950, a
        // bare "zh" gives 936.
        std::string territory = underscore == std::string::npos ? std::string() : localeName.substr(underscore + 1, 2);
        return territory == "TW" || territory == "HK" || territory == "MO" ? kTraditionalChinese : kSimplifiedChinese;
    }
    // Serbian in Latin letters writes with the central European page.
    if (language == "sr" && modifier == "latin") return kLatinCentral;
    // The table has "sr" as 1251, so the Latin Serbian test must stay ahead of this search.
    for (const LanguageCodePage& entry : kLanguages) {
        if (language == entry.language) return entry.codePage;
    }
    return kWestern;
}
