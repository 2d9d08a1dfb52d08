/*
 * Makes native text results follow the version that the player's current script rules pick, so
 * callers need not choose one themselves.
 */
#include "builtins1/NativeText.h"

#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

int32_t NativeTextVersion(const NativeCall& call) {
    ScriptRules rules = call.player->CurrentScriptRules();
    return rules.CodeRuns() ? rules.codeVersion : rules.scopeVersion;
}

void SetTextResult(NativeCall& call, const char* text) {
    if (!text) return;
    call.result.SetString(call.player->strings, text, NativeTextVersion(call));
}
