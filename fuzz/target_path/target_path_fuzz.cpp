// Names and paths from movie code, resolved against a small display tree: target paths,
// variable names with paths, frame targets, level names and number texts. The first byte
// picks the operation and the rules; the rest is the text.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "foundation/NumberText.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "player/ClipTreeMovie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/TargetPath.h"
#include "player/ValueConversion.h"

namespace {

std::vector<uint8_t> MovieBytes() {
    MovieWriter w(7);
    PlaceClipA(w, 7, {"b", "c"}).FrameLabel("here").ShowFrame().End();
    return w.Finish();
}

// A fresh player each run, so that nothing one input stored is seen as a leak of the next.
void Fill(HeadlessMoviePlayer* player) {
    static const std::vector<uint8_t> bytes = MovieBytes();
    player->levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    player->levels.MainMovie()->GotoFrame(0, false);
    Movie* two = player->levels.GetOrCreateLevel(2, false, false);
    two->ReceiveData(bytes.data(), int32_t(bytes.size()));
    two->GotoFrame(0, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    HeadlessMoviePlayer owned;
    HeadlessMoviePlayer* player = &owned;
    Fill(player);
    uint8_t selector = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* t = text.c_str();  // stops at the first NUL, as movie texts do

    ScriptRules rules;
    static const int32_t kVersions[] = {0, 4, 5, 6, 7, 8};
    rules.codeVersion = kVersions[(selector >> 4) % 6];
    rules.oldRules = rules.codeVersion != 0 && rules.codeVersion < 5;
    rules.scopeVersion = rules.codeVersion ? rules.codeVersion : 7;
    player->SetRunningScriptRules(&rules);

    Timeline* bases[] = {player->levels.MainMovie(), player->script.ResolveTargetClip(nullptr, "/a/b", nullptr)};
    Timeline* base = bases[(selector >> 3) & 1];
    switch (selector & 7) {
        case 0: {
            ActionObject* found =
                player->script.ResolveTargetPath(player->GetClipObject(base), t, selector & 3, nullptr);
            if (Timeline* clip = player->ClipOf(found)) {
                StringBuffer path;
                player->script.GetTargetPath(path, clip, (selector & 0x40) ? '.' : '/', (selector & 0x80) != 0);
            }
            break;
        }
        case 1: {
            ScriptValue value, self;
            player->script.GetVariable(base, t, &value, &self, nullptr);
            char* shown = player->script.ValueToCString(value);
            FreeText(shown);
            break;
        }
        case 2: {
            ScriptValue value;
            value.SetString(player->strings, t, rules.scopeVersion);
            player->script.SetVariable(base, t, value);
            player->script.DeleteVariable(base, t);
            break;
        }
        case 3: {
            int32_t frame;
            player->script.ResolveFrameTarget(t, base, &frame);
            break;
        }
        case 4:
            ParseLevelName(t, (selector & 8) != 0, (selector & 0x40) != 0);
            break;
        case 5:
            TextToNumber(t, rules, (selector & 8) != 0);
            break;
        case 6: {
            char* full = player->script.GetVariableFullPath(t, base);
            FreeText(full);
            break;
        }
        default: {
            const char* name;
            player->script.SplitVariablePath(t, base, &name);
            break;
        }
    }
    player->SetRunningScriptRules(nullptr);
    return 0;
}
