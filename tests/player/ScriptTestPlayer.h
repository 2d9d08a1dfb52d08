#pragma once
// A headless player for tests of paths, variables, clip properties, calls and
// conversions: the running rules are set by the test, movies are received straight into
// levels (no files), and texts of values are read back as std::string.

#include <gtest/gtest.h>

#include <string>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "player/NativeCall.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/ClipTreeMovie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/ScriptString.h"

class ScriptPlayerTest : public ::testing::Test {
protected:
    ~ScriptPlayerTest() override { player.SetRunningScriptRules(nullptr); }

    // Code of codeVersion runs (0: none) with the scope movie of scopeVersion.
    void SetRules(int32_t codeVersion, int32_t scopeVersion, bool oldRules = false) {
        rules.codeVersion = codeVersion;
        rules.scopeVersion = scopeVersion;
        rules.oldRules = oldRules;
        player.SetRunningScriptRules(&rules);
    }
    // Code of one version whose movie is of the same version (pre-5 rules below 5).
    void SetVersion(int32_t version) { SetRules(version, version, version < 5); }

    // The movie received into the level and shown at its first frame.
    Movie* Load(int32_t level, const MovieWriter& writer) {
        std::vector<uint8_t> bytes = writer.Finish();
        Movie* movie = level == 0 ? player.levels.MainMovie() : player.levels.GetOrCreateLevel(level, false, false);
        if (!movie) return nullptr;
        movie->ReceiveData(bytes.data(), int32_t(bytes.size()));
        movie->GotoFrame(0, false);
        return movie;
    }

    std::string Text(const ScriptValue& v) {
        char* text = player.script.ValueToCString(v);
        std::string s = text ? text : "<null>";
        FreeText(text);
        return s;
    }
    static std::string Text(ScriptString* s) {
        char* text = s ? s->NewTextCopy() : nullptr;
        std::string out = text ? text : "";
        FreeText(text);
        return out;
    }
    ScriptValue String(const char* text) {
        ScriptValue v;
        v.SetString(player.strings, text, rules.scopeVersion ? rules.scopeVersion : 7);
        return v;
    }
    ScriptValue Number(double d) {
        ScriptValue v;
        NewNumberValue(&v, d, player.ObjectHost().Heap());
        return v;
    }
    static ScriptValue Boolean(bool b) {
        ScriptValue v;
        v.SetBoolean(b);
        return v;
    }
    static ScriptValue Null() {
        ScriptValue v;
        v.SetNull();
        return v;
    }
    ActionObject* NewObject() { return ActionObject::NewScriptObject(player.ObjectHost(), 4); }
    static ScriptValue ObjectValue(ActionObject* o) {
        ScriptValue v;
        v.SetObjectPointer(o);
        return v;
    }

    HeadlessMoviePlayer player;
    ScriptRules rules;
};

// What a script on the main timeline traces, in a fresh player whose level 0 holds clip
// "a" with child "b".
inline std::vector<std::string> RunOnTimeline(const std::string& source, int version) {
    MovieWriter w(version);
    PlaceClipA(w, version, {"b"}).DoAction(ActionAssembler::AssembleOrDie(source)).ShowFrame().ShowFrame().End();
    std::vector<uint8_t> bytes = w.Finish();
    HeadlessMoviePlayer player;
    player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    player.levels.MainMovie()->GotoFrame(0, false);
    player.RunActions(0);
    return player.traces;
}
