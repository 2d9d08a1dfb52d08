/*
 * Passes a script's input method requests to the player and answers with what it returns.
 * Arguments are checked by type and not converted, and a wrong one gives false before the player
 * is asked, so the input method keeps its state.
 */
#include "builtins1/ImeNatives.h"

#include <string>

#include "foundation/TextHelpers.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

enum ImeMethod : int32_t {
    kGetEnabled = 0,
    kSetEnabled = 1,
    kGetConversionMode = 2,
    kSetConversionMode = 3,
    kSetCompositionString = 4,
    kDoConversion = 5,
};

// The string argument's text handed to the operation; false when the argument is
// missing or no string.
template <class F>
bool WithStringArg(NativeCall& call, F f) {
    // The type test comes before the text conversion, which would otherwise accept a number or an
    // object.
    if (!call.HasArg(0) || !call.argv[0].IsString()) return false;
    char* text = call.NewArgText(0);
    if (!text) return false;
    // The operation only borrows the text, which is freed as soon as it returns.
    const bool answer = f(text);
    FreeText(text);
    return answer;
}

}  // namespace

void ImeDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    switch (call.methodIndex) {
        case kGetEnabled: call.result.SetBoolean(player.IsImeEnabled()); break;
        case kSetEnabled:
            // A number such as 1 is no boolean here: it answers false and switches nothing.
            call.result.SetBoolean(call.HasArg(0) && call.argv[0].IsBoolean() &&
                                   player.SetImeEnabled(call.argv[0].GetBoolean()));
            break;
        case kGetConversionMode: call.SetResultText(player.GetImeConversionMode().c_str()); break;
        case kSetConversionMode:
            call.result.SetBoolean(WithStringArg(call, [&](const char* mode) { return player.SetImeConversionMode(mode); }));
            break;
        case kSetCompositionString:
            // Focus is tested first, so without it the argument is not even read.
            call.result.SetBoolean(player.focus.TextFocus() &&
                                   WithStringArg(call, [&](const char* text) { return player.SetImeComposition(text); }));
            break;
        case kDoConversion: call.result.SetBoolean(player.ConvertImeComposition()); break;
        default: break;
    }
}
