// Generated scripts run with the interpreter's fast paths and without them, in a player
// that has its class library: here the watches, getters and setters the scripts install
// really run, so the inline caches meet every event that could make them stale.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/ClipTreeMovie.h"
#include "player/ScriptGenerator.h"
#include "support/InterpreterTest.h"

namespace {

class InlineCacheDifferential : public PlayerTest {
protected:
    // What the script traces over two frames that both run it.
    std::vector<std::string> Traces(const std::string& source, int version, bool fastPaths) {
        std::vector<uint8_t> code = ActionAssembler::AssembleOrDie(source);
        MovieWriter w(version);
        w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
        PlaceClipA(w, version, {"b"}).DoAction(code).ShowFrame().DoAction(code).ShowFrame().End();
        ScriptTestPlayer player;
        player.actionCaches.enabled = fastPaths;
        player.Open(WriteMovie(w, fastPaths ? "fast.qvx" : "full.qvx").c_str(), true);
        player.RunActions(0);
        player.levels.MainMovie()->GotoFrame(1, false);
        player.RunActions(0);
        return player.traces;
    }
};

TEST_F(InlineCacheDifferential, GeneratedScriptsTraceTheSameWithTheLibrary) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        generated_scripts::ScriptGenerator generator(seed * 7919u);
        std::string source = generator.Script();
        int version = 6 + int(seed % 2);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", version " + std::to_string(version));
        std::vector<std::string> full = Traces(source, version, false);
        ASSERT_FALSE(full.empty()) << source;
        EXPECT_EQ(Traces(source, version, true), full) << source;
        if (HasFailure()) return;
    }
}

}  // namespace
