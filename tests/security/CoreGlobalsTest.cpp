#include <gtest/gtest.h>

#include "security/CharsetTable.h"
#include "security/CoreGlobals.h"

namespace {

TEST(CoreGlobals, PlatformSetupAndReleaseMayEachRunTwice) {
    CoreGlobals globals;
    EXPECT_EQ(CoreGlobals::Current(), nullptr);
    globals.PlatformRelease();  // before any set-up: nothing
    EXPECT_FALSE(globals.IsPlatformSetUp());

    globals.PlatformSetup();
    EXPECT_EQ(CoreGlobals::Current(), &globals);
    EXPECT_EQ(globals.isWindows2000OrLater, 1);
    EXPECT_GT(globals.processorSpeedMhz, 0);
    ASSERT_TRUE(globals.AddFontName("Serif Sans", 1));
    globals.PlatformSetup();  // again: the font names survive
    uint8_t flag = 0;
    EXPECT_TRUE(globals.FindFontName("Serif Sans", &flag));
    EXPECT_EQ(flag, 1);

    globals.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), nullptr);
    EXPECT_FALSE(globals.FindFontName("Serif Sans", &flag));
    globals.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), nullptr);

    // A new set-up starts an empty table again.
    globals.PlatformSetup();
    EXPECT_FALSE(globals.FindFontName("Serif Sans", &flag));
    globals.PlatformRelease();
}

TEST(CoreGlobals, ReleaseOfAnotherRecordKeepsTheCurrentOne) {
    CoreGlobals first;
    CoreGlobals second;
    first.PlatformSetup();
    second.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), &first);
    first.PlatformRelease();
    EXPECT_EQ(CoreGlobals::Current(), nullptr);
}

TEST(CoreGlobals, TheFirstAcquisitionSetsUpAndTheLastReleaseTearsDown) {
    CoreGlobals globals;
    globals.Acquire();
    globals.Acquire();
    EXPECT_EQ(globals.UseCount(), 2);
    EXPECT_TRUE(globals.IsPlatformSetUp());
    EXPECT_EQ(CoreGlobals::Current(), &globals);
    ASSERT_TRUE(globals.AddFontName("Mono", 0));

    globals.Release();  // one player left: nothing goes
    EXPECT_EQ(globals.UseCount(), 1);
    EXPECT_TRUE(globals.IsPlatformSetUp());
    EXPECT_TRUE(globals.FindFontName("Mono", nullptr));

    globals.Release();
    EXPECT_EQ(globals.UseCount(), 0);
    EXPECT_FALSE(globals.IsPlatformSetUp());
    EXPECT_EQ(CoreGlobals::Current(), nullptr);

    // A release too many leaves the count at 0; the next acquisition sets up again.
    globals.Release();
    EXPECT_EQ(globals.UseCount(), 0);
    globals.Acquire();
    EXPECT_EQ(globals.UseCount(), 1);
    EXPECT_TRUE(globals.IsPlatformSetUp());
    globals.Release();
}

TEST(CoreGlobals, FontNamesAreCaseSensitiveAndTakeTheLastFlag) {
    CoreGlobals globals;
    EXPECT_FALSE(globals.FindFontName("Any", nullptr));
    EXPECT_FALSE(globals.AddFontName(nullptr, 1));
    ASSERT_TRUE(globals.AddFontName("Body", 1));
    ASSERT_TRUE(globals.AddFontName("Body", 0));
    uint8_t flag = 9;
    EXPECT_TRUE(globals.FindFontName("Body", &flag));
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(globals.FindFontName("body", &flag));
    EXPECT_FALSE(globals.FindFontName("BODY", nullptr));
}

TEST(CoreGlobals, TrustFlagIsOneAfterTheFirstAcquisitionUnlessSetBefore) {
    struct Case {
        bool setBefore;
        uint8_t before;
        bool fix;
        uint8_t later;
        uint8_t expected;
    };
    const Case cases[] = {
        {false, 0, false, 0, 0},  // acquisition sets 1, a later 0 is stored
        {true, 0, false, 1, 1},   // the program's own movie: 0 kept by the acquisition, a later 1 stored
        {true, 0, true, 1, 0},    // fixed at 0: a later 1 has no effect
        {true, 1, true, 0, 1},    // the plain player: 1 fixed
    };
    for (const Case& c : cases) {
        CoreGlobals globals;
        if (c.setBefore) {
            globals.GetTrustFlags()->Set(c.before);
            if (c.fix) globals.GetTrustFlags()->isFixed = 1;
        }
        globals.Acquire();
        LocalTrustFlags* flags = globals.GetTrustFlags();
        ASSERT_NE(flags, nullptr);
        EXPECT_EQ(flags->isSet, 1);
        EXPECT_EQ(flags->enforceLocalSandbox, c.setBefore ? c.before : 1);
        flags->Set(c.later);
        EXPECT_EQ(flags->enforceLocalSandbox, c.expected);
        globals.Release();
    }
}

}  // namespace

namespace {

// Names of loaded text's character sets, compared without regard to case.
TEST(CharsetTable, NamesGiveTheirCodePages) {
    CoreGlobals globals;
    globals.Acquire();
    CharsetTable* table = globals.GetCharsetTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsComplete());
    EXPECT_EQ(globals.GetCharsetTable(), table) << "made once";
    struct {
        const char* name;
        uint16_t codePage;
    } const cases[] = {
        {"UTF-8", 65001},       {"utf8", 65001},     {"Shift_JIS", 932},    {"x-sjis", 932},
        {"ISO-8859-1", 28591},  {"Latin1", 28591},   {"windows-1252", 1252}, {"Big5", 950},
        {"euc-kr", 51949},      {"koi8-r", 20866},   {"utf-9", 0},          {"", 0},
        {"iso-8859-1 ", 0},     {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(table->CodePageOf(c.name), c.codePage) << (c.name ? c.name : "(null)");
    EXPECT_STREQ(CharsetTable::NameOf(932), "shift_jis");
    EXPECT_STREQ(CharsetTable::NameOf(28591), "iso-8859-1");
    EXPECT_EQ(CharsetTable::NameOf(12345), nullptr);
    globals.Release();
}

}  // namespace
