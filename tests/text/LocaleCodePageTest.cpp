// The locale's default ANSI code page: locale names to code pages, the environment's
// order of precedence, and encoding id 5 following the locale once installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/Encodings.h"
#include "foundation/TextHelpers.h"
#include "platform/LocaleCodePage.h"
#include "system/CodePage.h"
#include "text/LocaleCodePage.h"

namespace {

// The language part picks the code page and an encoding suffix has no say: ru_RU.KOI8-R still
// gives 1251, and ja_JP.UTF-8 gives the same 932 as ja_JP.SJIS. Two languages need more than that.
// Chinese looks at the territory, with TW and HK giving 950 and the other rows 936, and Serbian
// looks at the modifier, where @latin turns 1251 into 1250. C and POSIX count as named locales and
// give 1252, while an empty name gives 0.
TEST(LocaleCodePage, LocaleNamesGiveTheirDefaultCodePage) {
    struct Case {
        const char* locale;
        uint32_t codePage;
    } cases[] = {
        {"ja_JP.UTF-8", 932}, {"ja_JP.SJIS", 932}, {"ja", 932},          {"ko_KR.EUC-KR", 949},
        {"zh_CN.UTF-8", 936}, {"zh_SG", 936},      {"zh_TW.Big5", 950},  {"zh_HK.UTF-8", 950},
        {"zh", 936},          {"ru_RU.KOI8-R", 1251}, {"uk_UA", 1251},   {"sr_RS", 1251},
        {"sr_RS@latin", 1250}, {"pl_PL.ISO-8859-2", 1250}, {"cs_CZ", 1250}, {"el_GR", 1253},
        {"tr_TR.UTF-8", 1254}, {"he_IL", 1255},    {"ar_EG.UTF-8", 1256}, {"lt_LT", 1257},
        {"vi_VN", 1258},      {"th_TH", 874},      {"de_DE@euro", 1252}, {"en_US.UTF-8", 1252},
        {"EN_gb", 1252},      {"C", 1252},         {"C.UTF-8", 1252},    {"POSIX", 1252},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LocaleAnsiCodePageOf(c.locale), c.codePage) << c.locale;
    EXPECT_EQ(LocaleDefaultAnsiCodePageText("ja_JP.UTF-8"), "932");
}

// Sets the three locale variables for one test and puts the old values back.
class LocaleEnvironment : public testing::Test {
protected:
    void SetUp() override {
        // Each value is copied into a string, because the pointer from getenv may stop being valid
        // once setenv changes the variable. The separate flag keeps a variable that was set but
        // empty apart from one that was unset.
        for (int i = 0; i < 3; i++) {
            const char* v = std::getenv(kNames[i]);
            had[i] = v != nullptr;
            old[i] = v ? v : "";
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; i++) {
            if (had[i]) setenv(kNames[i], old[i].c_str(), 1);
            else unsetenv(kNames[i]);
        }
        SetLocaleCodePageSource(nullptr);
    }
    // A null argument removes the variable and an empty string sets it to nothing, so a test can
    // try both. The values must stand in the order of kNames, as they are paired by index.
    void Set(const char* all, const char* ctype, const char* lang) {
        const char* values[3] = {all, ctype, lang};
        for (int i = 0; i < 3; i++) {
            if (values[i]) setenv(kNames[i], values[i], 1);
            else unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
    bool had[3] = {};
    std::string old[3];
};

TEST_F(LocaleEnvironment, TheFirstSetVariableNamesTheLocale) {
    struct Case {
        const char *all, *ctype, *lang;
        uint32_t codePage;
    } cases[] = {
        {"ja_JP.UTF-8", "ru_RU", "el_GR", 932},
        {"", "ru_RU", "el_GR", 1251},  // an empty variable counts as unset
        {nullptr, nullptr, "el_GR", 1253},
        {nullptr, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        Set(c.all, c.ctype, c.lang);
        EXPECT_EQ(LocaleAnsiCodePage(), c.codePage) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-");
    }
}

// Encoding id 5 reads Shift-JIS under a Japanese locale; without a locale it keeps the
// system code page.
TEST_F(LocaleEnvironment, EncodingFiveFollowsTheInstalledLocale) {
    // Installed once, before any locale is set: the later changes of the environment show up in
    // the results without a second call.
    InstallLocaleCodePage();
    Set("ja_JP.UTF-8", nullptr, nullptr);
    EXPECT_EQ(LocaleAnsiCodePageForEncodings(), kCodePageJapanese);
    char* text = NewUtf8FromEncoding("\x82\xa0", kEncodingLocaleCodePage);  // hiragana a
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\xe3\x81\x82");
    FreeText(text);
    // With no variable set the locale's own answer is 0, and encoding id 5 then falls back to the
    // system code page.
    Set(nullptr, nullptr, nullptr);
    EXPECT_EQ(LocaleAnsiCodePageForEncodings(), SystemAnsiCodePage());
    Set("de_DE.UTF-8", nullptr, nullptr);
    text = NewUtf8FromEncoding("caf\xe9", kEncodingLocaleCodePage);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "caf\xc3\xa9");
    FreeText(text);
}

}  // namespace
