/*
 * Exposes the script runtime's basic conversions as natives, along with number formatting in a
 * chosen radix and a test for constructor calls. Most conversions take their value from the single
 * argument, while radix formatting takes it from `this` and uses the argument as the radix.
 */
#include "builtins1/ConversionNatives.h"

#include "builtins1/ObjectNatives.h"
#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptFrame.h"
#include "player/ScriptString.h"

void SetRadixTextResult(NativeCall& call, double number, int32_t radix) {
    // Only decimal keeps a fraction: 255.9 in radix 16 gives "ff". The text is owned here and
    // freed once the result is set.
    char* text = radix == kDecimalRadix ? NumberToText(number)
                                        : IntToNewText(DoubleToInt32(TruncateToInteger(number)), radix);
    if (!text) {
        call.player->outOfMemory.Raise();
        return;
    }
    call.SetResultText(text);
    FreeText(text);
}

void ConversionDispatcher(NativeCall& call) {
    ScriptRuntime& script = call.player->script;
    if (call.methodIndex == kConvertToRadixText) {
        int32_t radix = call.ArgInt(0, kDecimalRadix);
        // An unusable radix such as 1 or 37 falls back to ten.
        if (radix < kMinRadix || radix > kMaxRadix) radix = kDecimalRadix;
        SetRadixTextResult(call, script.ToNumber(call.thisValue), radix);
        return;
    }
    // With no argument, or more than one, the result is left untouched.
    if (call.argc != 1) return;
    const ScriptValue& value = call.argv[0];
    switch (call.methodIndex) {
        case kConvertToText: {
            ScriptStringRef text;
            script.ValueToScriptString(&text, value);
            call.result.SetStringObject(text.Get());
            break;
        }
        case kConvertToNumber:
            call.SetResultNumber(script.ToNumber(value));
            break;
        case kConvertToBoolean:
            call.result.SetBoolean(script.ToBoolean(value));
            break;
        case kConvertToObject:
            call.result.SetObject(WrapAsObject(call.player, &value));
            break;
        default:
            break;
    }
}

void ConstructorQueryDispatcher(NativeCall& call) {
    const ScriptFrame* frame = call.player->TopScriptFrame();
    // Without a running script frame the answer is false.
    call.result.SetBoolean(frame && frame->callKind == ScriptFrame::kCallConstructor);
}
