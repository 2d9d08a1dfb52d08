/*
 * Builds script objects for native code by calling their class through the script interpreter. The
 * rectangle helper converts its four numbers and hands them to the general routine, which looks
 * the class up, pushes the arguments on the player's action stack, makes the call and takes the
 * result back off. The running script shares that stack, so its height is noted beforehand and
 * anything extra is dropped afterwards.
 */
#include "builtins1/NamedClassObject.h"

#include <cstring>
#include <string>

#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptUnits.h"
#include "player/ScriptValue.h"

namespace {

constexpr int32_t kRectangleArgs = 4;

}  // namespace

bool ConstructNamedClass(NativeCall& call, const char* dottedName, const ScriptValue* args, int32_t argc,
                         ScriptValue* out) {
    // Cleared first so that each early return leaves it undefined; since args are read later, out
    // must not be one of them.
    out->SetUndefined();
    MoviePlayer& player = *call.player;
    Timeline* base = call.callingClip;
    // The class is called by name on the object that holds it, which makes the call a
    // construction.
    const char* dot = std::strrchr(dottedName, '.');
    // "kibra.geom.Rectangle" splits into the holder "kibra.geom" and the class "Rectangle"; a name
    // without a dot has no holder and fails.
    if (!dot) return false;
    const std::string holderPath(dottedName, size_t(dot - dottedName));
    ScriptValue holderValue, classValue;
    if (!player.script.GetVariable(base, holderPath.c_str(), &holderValue, nullptr, nullptr)) return false;
    ActionObject* holder = holderValue.ResolveObject();
    if (!holder || !player.script.GetMemberByText(holder, dot + 1, &classValue)) return false;
    ActionObject* constructor = classValue.ResolveObject();
    if (!constructor || !constructor->IsFunction()) return false;
    ScriptValue name;
    name.SetInternedStringObject(player.script.Intern(dot + 1));
    // Taken before the arguments are pushed, so whatever lies above it after the call is the
    // result or leftovers.
    uint32_t depth = player.actionStack.Count();
    // The first argument is the first popped.
    for (int32_t i = argc - 1; i >= 0; --i) player.PushValue(args[i]);
    player.script.CallFunctionAndFlush(holderValue, base, name, argc, true, nullptr, nullptr, false);
    if (player.actionStack.Count() > depth) player.PopValue(out);
    while (player.actionStack.Count() > depth) player.actionStack.Drop();
    if (out->IsObject()) return true;
    out->SetUndefined();
    return false;
}

bool NewRectangleObject(NativeCall& call, int32_t xTwips, int32_t yTwips, int32_t widthTwips, int32_t heightTwips,
                        ScriptValue* out) {
    ScriptHeap heap{&call.player->collector, &call.player->outOfMemory};
    ScriptValue args[kRectangleArgs];
    const int32_t twips[kRectangleArgs] = {xTwips, yTwips, widthTwips, heightTwips};
    for (int32_t i = 0; i < kRectangleArgs; ++i) args[i].SetNumber(TwipsToPixels(twips[i]), heap);
    return ConstructNamedClass(call, "kibra.geom.Rectangle", args, kRectangleArgs, out);
}
