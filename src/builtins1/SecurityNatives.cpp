/*
 * Serves the System.security natives by passing script arguments to the player and its answers
 * back. Domain grants take the whole argument list as texts, while the two settings methods act
 * only when the script movie's context is a settings domain. Where such a condition fails, or the
 * method index is not handled, the result stays as it was.
 */
#include "builtins1/SecurityNatives.h"

#include <string>
#include <vector>

#include "foundation/TextHelpers.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

enum SecurityMethod : int32_t {
    kAllowDomain = 0,
    kAllowInsecureDomain = 1,
    kLoadPolicyFile = 2,
    kSettingsDialog = 3,
    kSettingsEscape = 4,
    kSandboxType = 5,
};

// The text from NewArgText must be released with FreeText, so it is copied and freed here and
// callers own nothing. A null text becomes an empty one, which keeps ArgTexts at one entry per
// argument.
std::string ArgText(const NativeCall& call, int32_t i) {
    char* text = call.NewArgText(i);
    std::string out = text ? text : "";
    FreeText(text);
    return out;
}

std::vector<std::string> ArgTexts(const NativeCall& call) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < call.argc; i++) texts.push_back(ArgText(call, i));
    return texts;
}

}  // namespace

void SecurityDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    switch (call.methodIndex) {
        case kAllowDomain:
        case kAllowInsecureDomain:
            // Both methods share this call; the flag is true only for method 1.
            call.result.SetBoolean(
                player.AllowDomainsForScript(ArgTexts(call), call.methodIndex == kAllowInsecureDomain));
            break;
        case kLoadPolicyFile:
            // Policy files are not loaded yet; the entry answers whether a text was given.
            call.result.SetBoolean(call.HasArg(0) && !ArgText(call, 0).empty());
            break;
        case kSettingsDialog:
            if (call.HasArg(0) && player.IsSettingsDomain(player.ScriptMovieContext()))
                call.SetResultNumber(player.ShowHostDialog(nullptr, nullptr, nullptr));
            break;
        case kSettingsEscape:
            if (call.HasArg(0) && player.IsSettingsDomain(player.ScriptMovieContext()))
                call.SetResultText(EscapeSettingsUrl(ArgText(call, 0)).c_str());
            break;
        case kSandboxType:
            if (const char* name = player.ScriptSandboxTypeName()) call.SetResultText(name);
            break;
        default:
            break;
    }
}
