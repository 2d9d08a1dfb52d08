/*
 * Configuration text is turned into AdminSettings and the resulting fields are checked, first from
 * strings in memory and then from files. The string tests pass through Applied, which starts from
 * fresh settings, so a field the text does not set shows its initial value. The file tests point
 * the security locations at a temporary folder and let CoreGlobals find, decode and apply the
 * file. There the settings belong to the first acquisition: they stay as read until the last
 * release, and the next first acquisition begins again from the initial values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/SecurityLocations.h"
#include "platform/TempFolder.h"
#include "security/AdminConfig.h"
#include "security/CoreGlobals.h"

namespace {

// The length is passed explicitly, so a result never depends on a terminating zero.
AdminSettings Applied(const std::string& text) {
    AdminSettings settings;
    settings.ApplyText(text.data(), text.size());
    return settings;
}

// A function picks the field, so that numbers, switches and three-state values can share one table
// as int32_t. The text is a C string and so cannot carry a zero byte; that case has its own test.
struct ConfigCase {
    const char* text;
    std::function<int32_t(const AdminSettings&)> field;
    int32_t expected;
};

TEST(AdminConfig, KeysAndValuesAsTheReaderTakesThem) {
    auto storage = [](const AdminSettings& s) { return s.localStorageLimit; };
    auto av = [](const AdminSettings& s) { return s.avHardwareDisable; };
    auto timeout = [](const AdminSettings& s) { return s.scriptStuckTimeoutMs; };
    auto legacy = [](const AdminSettings& s) { return s.legacyDomainMatching; };
    auto action = [](const AdminSettings& s) { return s.localFileLegacyAction; };
    auto userTrust = [](const AdminSettings& s) { return int32_t(s.allowUserLocalTrust); };
    auto fullScreen = [](const AdminSettings& s) { return s.fullScreenDisable; };
    auto zvm = [](const AdminSettings& s) { return s.disableZvm1Loading; };
    auto interval = [](const AdminSettings& s) { return s.autoUpdateInterval; };
    // Keys match in any letter case, and a space can stand in for the equals sign. Switch values
    // are case-sensitive: "true" counts, "TRUE" does not. The timeout is given in seconds and
    // stored in milliseconds, so it is capped at 2147483 seconds, giving 2147483000, before the
    // multiplication could overflow. A number ends at the first character that is not a digit, so
    // "-12x" reads as -12.
    const ConfigCase cases[] = {
        {"LocalStorageLimit=7", storage, 0},
        {"LocalStorageLimit = 3", storage, 3},
        {"localstoragelimit 3", storage, 3},
        {"LocalStorageLimit=-1", storage, 0},
        {"LocalStorageLimit=5\nLocalStorageLimit=9", storage, 5},  // a refused value keeps the earlier one
        {"LocalStorageLimit=2\nLocalStorageLimit=4", storage, 4},
        {"AVHardwareDisable=TRUE", av, 0},
        {"AVHardwareDisable=yes", av, 1},
        {"AVHardwareDisable 1", av, 1},
        {"AVHardwareDisable=true", av, 1},
        {"AVHardwareDisable=", av, 0},
        {"AVHardwareDisable", av, 0},
        {"AVHardwareDisable=0", av, 0},
        {"   ScriptStuckTimeout=30", timeout, 30000},
        {"# ScriptStuckTimeout=30", timeout, 0},
        {"\t\r\n  ScriptStuckTimeout=2 # two seconds", timeout, 2000},
        {"ScriptStuckTimeout=-5", timeout, 0},
        {"ScriptStuckTimeout=99999999", timeout, (INT32_MAX / 1000) * 1000},
        {"ScriptStuckTimeout=abc", timeout, 0},
        {"LegacyDomainMatching=0", legacy, kTriOff},
        {"LegacyDomainMatching=1", legacy, kTriSetOn},
        {"LegacyDomainMatching=2", legacy, kTriUnset},
        {"LocalFileLegacyAction=ALLOW", action, kTriSetOn},
        {"LocalFileLegacyAction = deny  ", action, kTriOff},
        {"LocalFileLegacyAction=maybe", action, kTriUnset},
        {"", userTrust, 1},
        {"AllowUserLocalTrust=false", userTrust, 0},
        {"FullScreenDisable=1", fullScreen, 1},
        {"FullScreenDisabled=1", fullScreen, 0},  // the value is read just after the key: "d=1"
        {"FullScreenDisable=1 or so", fullScreen, 1},
        {"FullScreen=1", fullScreen, 0},          // a misspelt key is ignored
        {"DisableZVM1Loading=no", zvm, kTriOff},
        {"DisableZVM1Loading=1", zvm, kTriOn},
        {"AutoUpdateInterval=  -12x", interval, -12},
        {"AutoUpdateInterval=", interval, 0},
    };
    // The text is added to the failure message because all rows fail at this same line.
    for (const ConfigCase& c : cases) EXPECT_EQ(c.field(Applied(c.text)), c.expected) << c.text;
}

TEST(AdminConfig, TextValuesAndTheSettingsHost) {
    AdminSettings initial;
    EXPECT_EQ(initial.settingsHost, std::string("http://") + kBuiltInSettingsHostName);
    EXPECT_EQ(initial.settingsPageBase, std::string("https://") + kBuiltInSettingsHostName + kSettingsPagePath);

    // The subdomain goes in front of the built-in domain in both addresses, after the trailing
    // spaces and carriage return are dropped. Dots, digits and hyphens are accepted.
    AdminSettings sub = Applied("SettingsSubdomain = corp.example-1  \r\n");
    EXPECT_EQ(sub.settingsHost, "http://corp.example-1.kibraplayer.example");
    EXPECT_EQ(sub.settingsPageBase, "https://corp.example-1.kibraplayer.example/support/kibraplayer/sys/");
    // An underscore, an empty value and a slash are each refused as a whole, leaving the built-in
    // host in place rather than a shortened name.
    for (const char* refused : {"SettingsSubdomain=bad_name", "SettingsSubdomain=", "SettingsSubdomain=a/b"})
        EXPECT_EQ(Applied(refused).settingsHost, initial.settingsHost) << refused;

    AdminSettings texts = Applied("AutoUpdateVersionUrl=http://u.example/v  \nCodeSignRootCert=/etc/ca.pem\n"
                                  "CodeSignRootCert=\nCodeSignLogFile=/var/log/x");
    EXPECT_EQ(texts.autoUpdateVersionUrl, "http://u.example/v");
    EXPECT_EQ(texts.codeSignRootCert, "/etc/ca.pem");  // an empty value leaves it
    // No key sets this directly: naming a log file turns logging on. The key without a value, as
    // checked next, leaves it off.
    EXPECT_EQ(texts.codeSignLogging, 1);
    EXPECT_EQ(Applied("CodeSignLogFile").codeSignLogging, 0);
}

// A value starting with a bracketed name belongs to that product, and one without is the general
// address. Lookup tries the product's own section, then the general one, and otherwise gives an
// empty string.
TEST(AdminConfig, ProductDownloadSectionsAccumulate) {
    AdminSettings s = Applied("ProductDownloadBaseUrl=http://plain.example/\n"
                              "ProductDownloadBaseUrl=[fonts]http://fonts.example/\n");
    EXPECT_EQ(s.GetDownloadBaseUrl("fonts"), "http://fonts.example/");
    EXPECT_EQ(s.GetDownloadBaseUrl("codecs"), "http://plain.example/");
    EXPECT_EQ(AdminSettings().GetDownloadBaseUrl("fonts"), "");
    // Another product's section is no fallback: with [a] alone, b gets nothing.
    EXPECT_EQ(Applied("ProductDownloadBaseUrl=[a]http://a/").GetDownloadBaseUrl("b"), "");
}

TEST(AdminConfig, ProcessSwitchesAndTheRestOfTheTable) {
    AdminSettings s = Applied("CrashLogEnable=1\nDisableIncrementalGC=yes\nVL3CSE=1\nVL3SSE=true\n"
                              "ThirdPartyStorage=1\nDisableDeviceFontEnumeration=1\nWindowlessDisable=1\n"
                              "LocalFileReadDisable=1\nFileUploadDisable=1\nFileDownloadDisable=1\n"
                              "AutoUpdateDisable=1\nDisableProductDownload=1\nConvert8kAnd16kAudio=1\n");
    EXPECT_TRUE(s.crashLogEnable);
    EXPECT_TRUE(s.disableIncrementalGc);
    EXPECT_TRUE(s.secondVmCse);
    EXPECT_TRUE(s.secondVmSse2);
    // This setting has three states, so an explicit 0 must give kTriOff, as the last check of this
    // test shows, and not merely leave the setting untouched.
    EXPECT_EQ(s.thirdPartyStorage, kTriOn);
    for (int32_t flag : {s.disableDeviceFontEnumeration, s.windowlessDisable, s.localFileReadDisable,
                         s.fileUploadDisable, s.fileDownloadDisable, s.autoUpdateDisable, s.disableProductDownload,
                         s.convert8kAnd16kAudio})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(Applied("ThirdPartyStorage=0").thirdPartyStorage, kTriOff);
}

TEST(AdminConfig, TheScanStopsAtItsLengthAndAtAZeroByte) {
    // The zero is appended as a character, since a literal with a zero inside would be cut there
    // when converted to a string. The full length of 40 is passed, so it is the zero byte that
    // hides the second setting.
    const std::string text = std::string("LocalStorageLimit=1\n") + '\0' + "FullScreenDisable=1";
    AdminSettings s;
    s.ApplyText(text.data(), text.size());
    EXPECT_EQ(s.localStorageLimit, 1);
    EXPECT_EQ(s.fullScreenDisable, 0);
    // A line cut by the length reads only what is inside it.
    AdminSettings cut;
    // The key takes 17 characters and the equals sign one, so 18 ends just before the 3. The digit
    // is there in memory but must not be read.
    cut.ApplyText("LocalStorageLimit=3", 18);
    EXPECT_EQ(cut.localStorageLimit, 0);
}

// The configuration as the first set-up reads it, from folders a test names.
class ConfigFolders : public ::testing::Test {
protected:
    void SetUp() override {
        SecurityLocations where{folder.Path() + "/etc", folder.Path() + "/data"};
        OverrideSecurityLocations(&where);
    }
    // This runs before the folder member is destroyed, so the locations never point at a folder
    // already gone.
    void TearDown() override { OverrideSecurityLocations(nullptr); }
    std::string Write(const std::string& relative, const std::string& bytes) {
        return folder.WriteFile(relative, bytes);
    }
    TempFolder folder;
};

// Both files exist here. The second also sets a key the first lacks, so a merge of the two would
// show up as fullScreenDisable being 1.
TEST_F(ConfigFolders, OnlyOneFileIsAppliedOwnFolderFirst) {
    Write("etc/Tarnovel/Kibra/qpt.cfg", "LocalStorageLimit=2\n");
    Write("etc/qpt.cfg", "LocalStorageLimit=4\nFullScreenDisable=1\n");
    CoreGlobals globals;
    globals.Acquire();
    EXPECT_EQ(globals.admin.localStorageLimit, 2);
    EXPECT_EQ(globals.admin.fullScreenDisable, 0);
    EXPECT_EQ(globals.TrustFolder(), folder.Path() + "/etc/Tarnovel/Kibra");
    globals.Release();
}

TEST_F(ConfigFolders, TheSystemFolderServesWhenItsOwnFolderHasNone) {
    Write("etc/qpt.cfg", "FullScreenDisable=1\n");
    CoreGlobals globals;
    globals.Acquire();
    EXPECT_EQ(globals.admin.fullScreenDisable, 1);
    globals.Release();
}

TEST_F(ConfigFolders, EncodingsReadAlike) {
    const std::string utf8 = "  ScriptStuckTimeout=30\r\nLocalFileLegacyAction=allow\r\n";
    // These are the byte order marks, low byte first and then high byte first.
    std::string utf16le = "\xFF\xFE";
    std::string utf16be = "\xFE\xFF";
    // A zero byte beside each character makes valid UTF-16 because the text is plain ASCII.
    for (char c : utf8) {
        utf16le += c, utf16le += '\0';
        utf16be += '\0', utf16be += c;
    }
    // UTF-8 is tried with and without its mark. Each round overwrites the same file and uses a new
    // CoreGlobals, so no value can carry over from the previous encoding.
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, utf16le, utf16be}) {
        Write("etc/Tarnovel/Kibra/qpt.cfg", bytes);
        CoreGlobals globals;
        ASSERT_TRUE(globals.ReadAdminConfig(folder.Path() + "/etc/Tarnovel/Kibra"));
        EXPECT_EQ(globals.admin.scriptStuckTimeoutMs, 30000);
        EXPECT_EQ(globals.admin.localFileLegacyAction, kTriSetOn);
    }
}

TEST_F(ConfigFolders, MissingEmptyAndTooLargeFilesLeaveTheInitialValues) {
    CoreGlobals globals;
    EXPECT_FALSE(globals.ReadAdminConfig(""));
    EXPECT_FALSE(globals.ReadAdminConfig(folder.Path() + "/nowhere"));
    // The setting takes 20 bytes, so this file is 20 bytes over 1 MiB. It is refused as a whole:
    // the limit stays 0 although its line comes first.
    Write("big/qpt.cfg", "LocalStorageLimit=3\n" + std::string(1024 * 1024, '#'));
    EXPECT_FALSE(globals.ReadAdminConfig(folder.Path() + "/big"));
    EXPECT_EQ(globals.admin.localStorageLimit, 0);
    // 20 + (1048576 - 20) is exactly 1 MiB, the largest size accepted.
    Write("edge/qpt.cfg", "LocalStorageLimit=3\n" + std::string(1024 * 1024 - 20, '#'));
    EXPECT_TRUE(globals.ReadAdminConfig(folder.Path() + "/edge"));  // exactly the cap is read
    EXPECT_EQ(globals.admin.localStorageLimit, 3);
    Write("empty/qpt.cfg", "");
    // The result tells whether a file was read, not whether it changed a setting.
    EXPECT_TRUE(globals.ReadAdminConfig(folder.Path() + "/empty"));
}

TEST_F(ConfigFolders, ASecondAcquisitionReadsNothingAgainAndANewFirstOneStartsOver) {
    std::string file = Write("etc/Tarnovel/Kibra/qpt.cfg", "LocalStorageLimit=2\n");
    CoreGlobals globals;
    globals.Acquire();
    // The file changes while the record is held, so a second reading would show up as 5 instead of
    // 2.
    Write("etc/Tarnovel/Kibra/qpt.cfg", "LocalStorageLimit=5\n");
    globals.Acquire();
    EXPECT_EQ(globals.admin.localStorageLimit, 2);
    globals.Release();
    // The second release brings the count to 0, which is what makes the next Acquire a first one.
    globals.Release();
    Write("etc/Tarnovel/Kibra/qpt.cfg", "FullScreenDisable=1\n");
    globals.Acquire();
    // The new file does not mention this key, so 0 shows that the old 2 was cleared and not just
    // left unwritten.
    EXPECT_EQ(globals.admin.localStorageLimit, 0);
    EXPECT_EQ(globals.admin.fullScreenDisable, 1);
    globals.Release();
}

}  // namespace
