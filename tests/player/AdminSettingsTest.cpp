// The administrator's configuration as a player sees it: a player made while the core
// globals hold a configuration applies its script time limit, full-screen switch and the
// capabilities it reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/SecurityLocations.h"
#include "platform/TempFolder.h"
#include "security/CoreGlobals.h"
#include "support/InterpreterTest.h"

namespace {

// Moves on at each reading, so that the script time passes while the script runs.
class SteppingClock final : public PlayerClock {
public:
    static constexpr uint32_t kStep = 250;
    uint32_t Milliseconds() override { return now += kStep; }
    uint32_t now = 0;
};

class AdminSettingsTest : public PlayerTest {
protected:
    void TearDown() override {
        player.reset();
        if (globals) globals->Release();
        OverrideSecurityLocations(nullptr);
    }
    // A player made under core globals that read the configuration text.
    ScriptTestPlayer& PlayerWith(const std::string& config) {
        root.WriteFile("etc/Tarnovel/Kibra/qpt.cfg", config);
        SecurityLocations where{root.Path() + "/etc", root.Path() + "/data"};
        OverrideSecurityLocations(&where);
        globals = std::make_unique<CoreGlobals>();
        globals->Acquire();
        player = std::make_unique<ScriptTestPlayer>();
        return *player;
    }
    // When the slow-script question came, in script milliseconds.
    uint32_t QuestionTime(ScriptTestPlayer& p) {
        SteppingClock scriptClock;
        p.SetScriptClock(&scriptClock);
        p.stopSlowScript = true;
        MovieWriter w(9);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        w.DoAction(ActionAssembler::AssembleOrDie("loop: Jump loop")).ShowFrame().End();
        p.Open(WriteMovie(w).c_str(), true);
        p.RunActions(0);
        p.SetScriptClock(nullptr);
        EXPECT_EQ(p.slowScriptQuestions, 1);
        return scriptClock.now - SteppingClock::kStep;
    }
    TempFolder root;
    std::unique_ptr<CoreGlobals> globals;
    std::unique_ptr<ScriptTestPlayer> player;
};

TEST_F(AdminSettingsTest, ScriptStuckTimeoutTimesTheQuestion) {
    uint32_t at = QuestionTime(PlayerWith("ScriptStuckTimeout = 2\n"));
    EXPECT_GT(at, 2000u);
    EXPECT_LE(at, 2000u + SteppingClock::kStep);
}

TEST_F(AdminSettingsTest, WithoutTheKeyTheMoviesLimitHolds) {
    uint32_t at = QuestionTime(PlayerWith("# ScriptStuckTimeout = 2\n"));
    EXPECT_GT(at, uint32_t(MoviePlayer::kDefaultScriptTimeoutMs));
    EXPECT_LE(at, uint32_t(MoviePlayer::kDefaultScriptTimeoutMs) + SteppingClock::kStep);
}

TEST_F(AdminSettingsTest, SwitchesReachThePlayer) {
    struct {
        const char* config;
        bool fullScreenDisabled;
        bool avHardwareDisabled;
        int32_t storageLimit;
        bool deviceFontsHidden;
    } const cases[] = {
        {"", false, false, 0, false},
        {"FullScreenDisable=1\nAVHardwareDisable=yes\n", true, true, 0, false},
        {"LocalStorageLimit=4\nDisableDeviceFontEnumeration=true\n", false, false, 4, true},
        {"AVHardwareDisable=TRUE\nLocalStorageLimit=6\n", false, false, 0, false},
    };
    for (const auto& c : cases) {
        ScriptTestPlayer& p = PlayerWith(c.config);
        EXPECT_EQ(p.IsFullScreenDisabled(), c.fullScreenDisabled) << c.config;
        EXPECT_EQ(p.LocalStorageLimit(), c.storageLimit) << c.config;
        EXPECT_EQ(p.IsDeviceFontEnumerationDisabled(), c.deviceFontsHidden) << c.config;
        PlayerCapabilities capabilities;
        p.FillAdminCapabilities(capabilities);
        EXPECT_EQ(capabilities.avHardwareDisabled != 0, c.avHardwareDisabled) << c.config;
        // The capabilities text a server sees carries it too.
        p.globals.RebuildCapabilitiesText();
        std::string expected = std::string("&AVD=") + (c.avHardwareDisabled ? "t" : "f");
        EXPECT_NE(p.globals.CapabilitiesText().find(expected), std::string::npos) << c.config;
        TearDown();
    }
}

}  // namespace
