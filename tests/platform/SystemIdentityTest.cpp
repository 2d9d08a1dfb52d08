/*
 * Checks the mapping from Windows language identifiers to short language codes, and the codes
 * derived from the POSIX locale variables. The locale test changes the process environment, so a
 * guard clears the variables first and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/SystemIdentity.h"

TEST(SystemIdentity, LanguageCodesByPrimaryLanguageAndChineseSublanguage) {
    struct Case {
        uint16_t id;
        const char* code;
    };
    // The low ten bits hold the primary language and the bits above them the sublanguage: 0x0407
    // and 0x0807 share primary 0x07 and both give "de". For primary 0x04 the sublanguage decides,
    // with 2 and 4 giving zh-CN and 1, 3 and 5 giving zh-TW.
    const Case kCases[] = {
        {0x0804, "zh-CN"}, {0x0404, "zh-TW"}, {0x0C04, "zh-TW"}, {0x1404, "zh-TW"}, {0x1004, "zh-CN"},
        {0x0407, "de"},    {0x0807, "de"},    {0x0409, "en"},    {0x0411, "ja"},    {0x041F, "tr"},
        {0x0414, "no"},    {0x0416, "pt"},    {0x0408, "xu"},    {0x0000, "xu"},
    };
    for (const Case& c : kCases) EXPECT_STREQ(LanguageCodeFromLangId(c.id), c.code) << std::hex << c.id;
}

namespace {
class LocaleGuard {
public:
    LocaleGuard() {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            // Remembers unset apart from set but empty, so the destructor restores exactly that
            // state.
            had[i] = v != nullptr;
            saved[i] = v ? v : "";
            ::unsetenv(kNames[i]);
        }
    }
    ~LocaleGuard() {
        for (int i = 0; i < 3; ++i) {
            if (had[i]) ::setenv(kNames[i], saved[i].c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    bool had[3];
    std::string saved[3];
};
}  // namespace

TEST(SystemIdentity, TheUserLanguageComesFromTheLocale) {
    LocaleGuard guard;
    struct Case {
        const char* lang;
        const char* player;
        const char* settings;
    };
    const Case kCases[] = {
        {"de_DE.UTF-8", "de", "de"}, {"zh_TW.UTF-8", "zh-TW", "zh-TW"}, {"zh_CN", "zh-CN", "zh-CN"},
        {"sv_SE", "sv", "en"},       {"el_GR.UTF-8", "xu", "en"},       {"C", "", "en"},
    };
    for (const Case& c : kCases) {
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(GetPlayerLanguageCode(9), c.player) << c.lang;
        EXPECT_EQ(GetSettingsLanguageCode(), c.settings) << c.lang;
    }
    // LC_ALL wins over LANG.
    ::setenv("LC_ALL", "fr_FR", 1);
    // LANG still holds "C" from the last row, so "fr" can only come from LC_ALL.
    EXPECT_EQ(GetPlayerLanguageCode(6), "fr");
    EXPECT_FALSE(GetOsName().empty());
}
