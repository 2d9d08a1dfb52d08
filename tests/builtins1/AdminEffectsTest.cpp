// The administrator's switches as a movie meets them: a player made while the core
// globals hold a configuration refuses a script's full screen and loads no local file
// that a script asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "platform/SecurityLocations.h"
#include "player/HeadlessMoviePlayer.h"
#include "security/CoreGlobals.h"
#include "support/PlayerFixtures.h"

namespace {

class AdminEffects : public PlayerTest {
protected:
    void TearDown() override {
        player.reset();
        if (globals) globals->Release();
        globals.reset();
        OverrideSecurityLocations(nullptr);
    }
    // A player made under core globals that read the configuration text.
    HeadlessMoviePlayer& PlayerWith(const std::string& config) {
        const std::string etc = folder + "/etc" + std::to_string(++configs);
        std::filesystem::create_directories(etc + "/Tarnovel/Kibra");
        std::ofstream(etc + "/Tarnovel/Kibra/qpt.cfg") << config;
        SecurityLocations where{etc, folder + "/data"};
        OverrideSecurityLocations(&where);
        globals = std::make_unique<CoreGlobals>();
        globals->Acquire();
        player = std::make_unique<HeadlessMoviePlayer>();
        return *player;
    }
    // Runs the script as the first frame of a movie.
    void Run(HeadlessMoviePlayer& p, const std::string& source) {
        MovieWriter w(9);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        w.DoAction(ActionAssembler::AssembleOrDie(source + "Stop")).ShowFrame().End();
        p.Open(WriteMovie(w, "admin" + std::to_string(configs) + ".qvx").c_str(), true);
        p.RunActions(0);
    }
    int configs = 0;
    std::unique_ptr<CoreGlobals> globals;
    std::unique_ptr<HeadlessMoviePlayer> player;
};

TEST_F(AdminEffects, ScriptsMeetTheSwitches) {
    const std::string enterFullScreen = "Push \"Stage\"\nGetVariable\nPush \"displayState\" \"fullScreen\"\nSetMember\n";
    MovieWriter t(9);
    t.SetFrameRect(0, 2000, 0, 2000);
    t.ShowFrame().End();
    const std::string target = WriteMovie(t, "target.qvx");
    const std::string loadLocal = "GetUrl \"" + target + "\" \"_level1\"\n";
    struct {
        const char* config;
        bool fullScreen;
        bool loadsLocal;
    } const cases[] = {
        {"", true, true},
        {"FullScreenDisable=1\n", false, true},
        {"  fullscreendisable = yes\n", false, true},
        {"# FullScreenDisable=1\n", true, true},
        {"LocalFileReadDisable=1\n", true, false},
        {"LocalFileReadDisable=no\nFullScreenDisable=true\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        HeadlessMoviePlayer& p = PlayerWith(c.config);
        // The embedding allows full screen: only the administrator's switch stands in the way.
        p.loading.SetFullScreenAllowed(true);
        Run(p, enterFullScreen + loadLocal);
        p.loading.ProcessLoadRequests(false);
        EXPECT_EQ(p.fullScreen, c.fullScreen);
        Movie* level = p.FindLevel(1);
        EXPECT_EQ(level != nullptr && level->GetLoaded() > 0, c.loadsLocal);
        TearDown();
    }
}

}  // namespace
