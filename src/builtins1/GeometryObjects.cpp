/*
 * Builds script objects for geometry values held by native code. Each builder turns its native
 * numbers into script values in a fixed argument order and hands them to NewGeometryObject. That
 * function splits the dotted name at its last dot, finds the package through ResolvePackage and
 * calls the class as a constructor over the player's action stack. A failed lookup ends quietly
 * with an undefined result, and nothing is left on the stack above the depth it had before the
 * arguments were pushed.
 */
#include "builtins1/GeometryObjects.h"

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptRuntime.h"

namespace {

// The inverse of kTwipsPerPixel, 1 / 20; the two must change together or a matrix's translation
// comes out wrong.
constexpr double kPixelsPerTwip = 0.05;
// A colour multiplier of 256 means a factor of 1.0, so 128 reaches the script as 0.5.
constexpr double kMultiplierUnit = 256.0;

ScriptHeap HeapOf(NativeCall& call) { return ScriptHeap{&call.player->collector, &call.player->outOfMemory}; }

// The package object that holds the last segment of the path, resolved segment by
// segment from the calling clip's scope.
bool ResolvePackage(NativeCall& call, const std::string& path, ScriptValue* out) {
    size_t start = 0;
    bool first = true;
    while (start < path.size()) {
        size_t dot = path.find('.', start);
        std::string segment = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        ScriptValue next;
        if (first) {
            // Only the first segment is looked up as a variable; each later one is a member of the
            // object found before it. For "kibra.geom", "kibra" is the variable and "geom" its
            // member.
            if (!call.player->script.GetVariable(call.callingClip, segment.c_str(), &next, nullptr, nullptr))
                return false;
        } else {
            ActionObject* holder = out->ResolveObject();
            if (!holder || !call.player->script.GetMemberByText(holder, segment.c_str(), &next)) return false;
        }
        if (!next.IsObject()) return false;
        out->CopyConstruct(next);
        first = false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    // An empty path never enters the loop and so fails.
    return !first;
}

}  // namespace

int32_t PixelsToTwips(double pixels) {
    if (std::isnan(pixels)) return 0;
    // 1.99 pixels make 39.8 and so 39 twips; -0.33 makes -6.6 and so -6.
    double twips = std::trunc(pixels * kTwipsPerPixel);
    // The limits are tested on the double, because converting one outside the 32-bit range to an
    // integer is undefined.
    if (twips >= 2147483647.0) return INT32_MAX;
    if (twips <= -2147483648.0) return INT32_MIN;
    return int32_t(twips);
}

void NewGeometryObject(NativeCall& call, const char* dottedClass, const ScriptValue* args, int32_t count,
                       ScriptValue* out) {
    out->SetUndefined();
    std::string path(dottedClass);
    size_t last = path.rfind('.');
    if (last == std::string::npos) return;
    MoviePlayer& player = *call.player;
    ScriptValue package;
    if (!ResolvePackage(call, path.substr(0, last), &package)) return;
    ActionObject* holder = package.ResolveObject();
    ScriptValue constructor;
    const char* className = dottedClass + last + 1;
    // The class is checked before anything is pushed, so this return has no stack to clean up.
    if (!holder || !player.script.GetMemberByText(holder, className, &constructor) || !constructor.IsObject() ||
        !constructor.GetObject()->IsFunction())
        return;
    uint32_t depth = player.actionStack.Count();
    // Pushed last to first, so that args[0] ends on top and is popped first.
    for (int32_t i = count - 1; i >= 0; --i) player.PushValue(args[i]);
    ScriptValue name;
    name.SetInternedStringObject(player.script.Intern(className));
    player.script.CallFunctionAndFlush(package, call.callingClip, name, count, true, nullptr, nullptr, false);
    // When the call left no value there is nothing to pop, and the result stays undefined.
    if (player.actionStack.Count() > depth) player.PopValue(out);
    while (player.actionStack.Count() > depth) player.actionStack.Drop();
    // A class that answers a primitive counts as a failed construction.
    if (!out->IsObject()) out->SetUndefined();
}

void NewPointObject(NativeCall& call, double x, double y, ScriptValue* out) {
    ScriptValue args[2];
    NewNumberValue(&args[0], x, HeapOf(call));
    NewNumberValue(&args[1], y, HeapOf(call));
    NewGeometryObject(call, "kibra.geom.Point", args, 2, out);
}

void NewRectangleObject(NativeCall& call, double x, double y, double width, double height, ScriptValue* out) {
    ScriptValue args[4];
    const double values[4] = {x, y, width, height};
    for (int i = 0; i < 4; i++) NewNumberValue(&args[i], values[i], HeapOf(call));
    NewGeometryObject(call, "kibra.geom.Rectangle", args, 4, out);
}

void NewMatrixObject(NativeCall& call, const Matrix& m, ScriptValue* out) {
    ScriptValue args[6];
    // A tx of 30 twips reaches the script as 1.5 pixels; the other four entries are passed
    // unscaled.
    const double values[6] = {m.GetA(), m.GetB(), m.GetC(), m.GetD(), m.tx * kPixelsPerTwip, m.ty * kPixelsPerTwip};
    for (int i = 0; i < 6; i++) NewNumberValue(&args[i], values[i], HeapOf(call));
    NewGeometryObject(call, "kibra.geom.Matrix", args, 6, out);
}

void NewColorTransformObject(NativeCall& call, const ColorTransform& cx, ScriptValue* out) {
    ScriptValue args[8];
    const double values[8] = {cx.redMultiplier / kMultiplierUnit,   cx.greenMultiplier / kMultiplierUnit,
                              cx.blueMultiplier / kMultiplierUnit,  cx.alphaMultiplier / kMultiplierUnit,
                              double(cx.redOffset),                 double(cx.greenOffset),
                              double(cx.blueOffset),                double(cx.alphaOffset)};
    for (int i = 0; i < 8; i++) NewNumberValue(&args[i], values[i], HeapOf(call));
    NewGeometryObject(call, "kibra.geom.ColorTransform", args, 8, out);
}
