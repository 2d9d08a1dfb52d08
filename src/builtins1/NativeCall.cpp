/*
 * Converts script arguments to the numbers, text and objects that native methods work with, and
 * runs those methods. CallNativeFunction fills a NativeCall from the function object and the
 * caller's arguments, runs the dispatcher attached to that function and passes the result back.
 * During that run the dispatcher reads its arguments through the Arg methods, which answer a
 * default or null for one that was not passed.
 */
#include "builtins1/NativeCall.h"

#include <cstdlib>
#include <cstring>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScriptString.h"

// Numbers as they are, booleans 0 or 1, null 0, strings by their decimal or hexadecimal
// text, everything else NaN.
double NativeNumberOf(const ScriptValue& value) {
    if (value.IsNumber()) return value.GetNumber();
    if (value.IsBoolean()) return value.GetBoolean() ? 1 : 0;
    if (value.IsNull()) return 0;
    if (!value.IsString()) return MakeNaN();
    ScriptString* string = value.GetString();
    if (!string || string->IsEmpty()) return MakeNaN();
    char* text = string->NewUtf8Copy();
    if (!text) return MakeNaN();
    const char* start = SkipSpaces(text);
    char* end = nullptr;
    double number = (start[0] == '0' && (start[1] == 'x' || start[1] == 'X'))
                        ? double(std::strtol(start + 2, &end, 16))
                        : std::strtod(start, &end);
    // Text counts only when the number fills it, apart from surrounding spaces: "0x1F" gives 31,
    // but "12px" stops at the p and gives NaN.
    bool whole = end && end != start && *SkipSpaces(end) == 0;
    // The end pointer lies inside this buffer, so the check above has to come before the release.
    FreeText(text);
    return whole ? number : MakeNaN();
}

double NativeCall::ArgNumber(int32_t i, double absent) const { return HasArg(i) ? NativeNumberOf(argv[i]) : absent; }

// The absent value comes back unconverted and only for a missing argument; one that was passed but
// is not numeric enters the conversion as NaN.
int32_t NativeCall::ArgInt(int32_t i, int32_t absent) const {
    return HasArg(i) ? DoubleToInt32(TruncateToInteger(NativeNumberOf(argv[i]))) : absent;
}

// The caller owns the returned array. Null means the argument is missing or not a string, or that
// memory ran out.
char* NativeCall::NewArgText(int32_t i) const {
    if (!HasArg(i) || !argv[i].IsString()) return nullptr;
    ScriptString* string = argv[i].GetString();
    if (!string) return nullptr;
    char* heapText = string->NewUtf8Copy();
    // The empty string is still a text (an empty list).
    size_t length = heapText ? std::strlen(heapText) : 0;
    char* text = new (std::nothrow) char[length + 1];
    if (text) {
        if (length) std::memcpy(text, heapText, length);
        text[length] = 0;
    }
    if (heapText) FreeText(heapText);
    return text;
}

void NativeCall::SetResultObject(ActionObject* object) {
    result.SetObject(object);
}

ActionObject* NativeCall::ArgObject(int32_t i) const { return HasArg(i) ? argv[i].ResolveObject() : nullptr; }

void NativeCall::SetResultNumber(double number) {
    NewNumberValue(&result, number, ScriptHeap{&player->collector, &player->outOfMemory});
}

void CallNativeFunction(MoviePlayer* player, ActionObject* function, const ScriptValue& thisValue,
                        Timeline* callingClip, ScriptValue* args, int32_t argc, bool construct, ScriptValue* out) {
    NativeDispatcher dispatcher = function ? function->GetNativeHandler() : nullptr;
    // Without a handler nothing runs and out keeps its old value.
    if (!dispatcher) return;
    NativeCall call;
    call.player = player;
    call.callingClip = callingClip;
    call.argc = argc;
    call.argv = args;
    call.constructorFlag = construct ? 1 : 0;
    call.thisValue = thisValue;
    // The function's data word holds the method number, so one dispatcher can serve many
    // functions.
    call.methodIndex = int32_t(function->GetNativeData());
    player->nativeNesting++;
    dispatcher(call);
    player->nativeNesting--;
    // A constructor call answers the new object, whatever the dispatcher wrote.
    ScriptValueSlot::Assign(out, construct ? thisValue : call.result);
}
