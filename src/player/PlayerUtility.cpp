/*
 * Moves data between script values and the player's native types, and answers small questions
 * about event numbers. The geometry readers take an object's own properties one at a time and stop
 * at the first one missing, so after a false result the output may be partly filled and must not
 * be used. Script objects and value arrays come from the player's collector; when that fails, the
 * player's out-of-memory state is raised and null is returned. The variable readers look a value
 * up through the player's script engine and hand it back as a C string, with null for not found.
 */
#include "player/PlayerUtility.h"

#include <cstring>
#include <new>

#include "foundation/Matrix.h"
#include "foundation/NumberText.h"
#include "foundation/Point.h"
#include "foundation/Rect.h"
#include "player/ActionObject.h"
#include "player/GlobalObject.h"
#include "player/HostCallBridge.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFrame.h"
#include "player/ScriptGlobals.h"
#include "player/ScriptObjectHost.h"
#include "player/StageDraw.h"

namespace {

constexpr int32_t kEventConstruct = 18;
// These two equal PlayerText::kChangedEvent and PlayerText::kScrollerEvent and have to stay equal,
// or IsTextFieldEvent would no longer recognise the events queued there.
constexpr int32_t kEventChanged = 19;
constexpr int32_t kEventScroller = 20;
constexpr int32_t kTwipsPerPixel = 20;

int32_t TruncatedInt(double number) { return DoubleToInt32(TruncateToInteger(number)); }

// The number under an own property of the object; false when it is missing.
bool ReadNumber(MoviePlayer& player, ActionObject* object, const char* name, double* out) {
    // Only a missing property fails. One that exists but holds no number is converted and still
    // counts as read.
    PropertyEntry* entry = object->FindSlotByText(name);
    if (!entry) return false;
    *out = player.script.ToNumber(entry->value);
    return true;
}

bool ReadInt(MoviePlayer& player, ActionObject* object, const char* name, int32_t* out) {
    double number = 0;
    if (!ReadNumber(player, object, name, &number)) return false;
    *out = TruncatedInt(number);
    return true;
}

ActionObject* ObjectOf(const ScriptValue& value) { return value.IsObject() ? value.GetObject() : nullptr; }

}  // namespace

// The flag matters for event 16 alone. Indexes outside 10 to 16 have no state frame and give null,
// which the caller has to expect.
const char* ButtonStateName(int32_t eventIndex, bool flag) {
    switch (eventIndex) {
        case 10: return "_down";  // onPress
        case 11: return "_over";  // onRelease
        case 12: return "_up";    // onReleaseOutside
        case 13: return "_over";  // onRollOver
        case 14: return "_up";    // onRollOut
        case 15: return "_down";  // onDragOver
        case 16: return flag ? "_up" : "_over";  // onDragOut
        default: return nullptr;
    }
}

// Accepts 0 to 16 and 18. Number 17 is left out, and 19 and 20 belong to IsTextFieldEvent, so no
// event satisfies both tests.
bool IsClipHandlerEvent(int32_t eventIndex) {
    return (eventIndex >= 0 && eventIndex <= 16) || eventIndex == kEventConstruct;
}

bool IsTextFieldEvent(int32_t eventIndex) { return eventIndex == kEventChanged || eventIndex == kEventScroller; }

bool ScriptGlobals::RectFromObject(const ScriptValue& value, Rect* out) {
    ActionObject* object = ObjectOf(value);
    if (!object || !ReadInt(player, object, "x", &out->xmin) || !ReadInt(player, object, "y", &out->ymin)) return false;
    double width = 0, height = 0;
    if (!ReadNumber(player, object, "width", &width)) return false;
    // The width is added to the already truncated left edge, and the sum is truncated again: x
    // 10.6 and width 5.7 give xmin 10 and xmax 15, not 16. The height works the same way.
    out->xmax = TruncatedInt(width + out->xmin);
    if (!ReadNumber(player, object, "height", &height)) return false;
    out->ymax = TruncatedInt(height + out->ymin);
    return true;
}

bool ScriptGlobals::MatrixFromObject(const ScriptValue& value, Matrix* out) {
    // The form is set before anything is read, so the output is initialised even when the value is
    // no object.
    out->SetIdentityForm(UsesFloatMatrices());
    ActionObject* object = ObjectOf(value);
    if (!object) return false;
    double number = 0;
    if (!ReadNumber(player, object, "a", &number)) return false;
    out->SetA(number);
    if (!ReadNumber(player, object, "b", &number)) return false;
    out->SetB(number);
    if (!ReadNumber(player, object, "c", &number)) return false;
    out->SetC(number);
    if (!ReadNumber(player, object, "d", &number)) return false;
    out->SetD(number);
    if (!ReadNumber(player, object, "tx", &number)) return false;
    // Script gives the offsets in pixels and the matrix holds twips. Multiplying before truncating
    // keeps fractions of a pixel: 2.5 becomes 50, where truncating first would give 40.
    out->tx = TruncatedInt(number * kTwipsPerPixel);
    if (!ReadNumber(player, object, "ty", &number)) return false;
    out->ty = TruncatedInt(number * kTwipsPerPixel);
    return true;
}

bool ScriptGlobals::PointFromObject(const ScriptValue& value, Point* out) {
    ActionObject* object = ObjectOf(value);
    return object && ReadInt(player, object, "x", &out->x) && ReadInt(player, object, "y", &out->y);
}

bool ScriptGlobals::ColorTransformFromObject(const ScriptValue& value, double out[8]) {
    ActionObject* object = ObjectOf(value);
    // The kind has to be checked before the native data is reinterpreted, because only this kind
    // is known to hold a ColorTransformRecord. The values are copied, so the result does not
    // depend on the object afterwards.
    if (!object || object->GetKind() != ActionObject::kKindColorTransform) return false;
    const auto* record = reinterpret_cast<const ColorTransformRecord*>(uintptr_t(object->GetNativeData()));
    if (!record) return false;
    std::memcpy(out, record->values, sizeof record->values);
    return true;
}

ActionObject* ScriptGlobals::NewScriptObject(uint32_t capacity) {
    ScriptObjectHost* host = ScriptObjectHost::OfCollector(&player.collector);
    ActionObject* object =
        host ? ActionObject::NewScriptObject(*host, capacity) : ActionObject::New(&player.collector, capacity);
    if (!object) player.outOfMemory.Raise();
    return object;
}

ScriptValue* ScriptGlobals::NewUndefinedArray(uint32_t count) {
    // Keeps the byte count within 32 bits. If a value took 16 bytes, the largest count would be
    // 268435455, and one more would wrap to 0 in 32-bit arithmetic.
    if (count > UINT32_MAX / sizeof(ScriptValue)) {
        player.outOfMemory.Raise();
        return nullptr;
    }
    auto* values = static_cast<ScriptValue*>(player.collector.Allocate(count * sizeof(ScriptValue), kGcPointers));
    if (!values) {
        player.outOfMemory.Raise();
        return nullptr;
    }
    // No constructor runs on the collector's block, so each slot is given a value here before the
    // array is handed out.
    for (uint32_t i = 0; i < count; ++i) values[i].SetUndefined();
    return values;
}

ScriptValue* ScriptGlobals::NewValueArray(uint32_t count) {
    // The collector's memory starts zeroed; each slot is released into the empty value.
    ScriptValue* values = NewUndefinedArray(count);
    if (values)
        for (uint32_t i = 0; i < count; ++i) values[i].Release();
    return values;
}

// The bridge is made on first use and kept in the global state, so that state has to exist first.
// Later calls return the same bridge until DeleteHostCallBridge; after a failed allocation the
// next call tries again.
HostCallBridge* ScriptGlobals::GetHostCallBridge() {
    if (!globalState) {
        globalState.reset(new (std::nothrow) GlobalObjectState(&player.collector));
        if (!globalState) return nullptr;
    }
    if (!globalState->hostCalls) {
        globalState->hostCalls = new (std::nothrow) HostCallBridge(player);
        if (!globalState->hostCalls) player.outOfMemory.Raise();
    }
    return globalState->hostCalls;
}

void ScriptGlobals::DeleteHostCallBridge() {
    if (!globalState) return;
    delete globalState->hostCalls;
    // Clearing the pointer lets the next GetHostCallBridge build a new bridge and makes a second
    // delete do nothing.
    globalState->hostCalls = nullptr;
}

bool ScriptGlobals::UsesFloatMatrices() const {
    // The running script's version wins over the main movie's: a version 7 frame gives false even
    // under a version 8 main movie. A frame with version 0 counts as no frame.
    if (const ScriptFrame* frame = player.TopScriptFrame(); frame && frame->scriptVersion)
        return frame->scriptVersion >= 8;
    const Movie* main = player.levels.MainMovie();
    return main && main->UsesVersion8Rules();
}

char* ScriptGlobals::GetVariableText(const char* path, Timeline* base) {
    ScriptValue value;
    // Null means the variable was not found, which PlayerText::ReadVariable relies on to tell it
    // from an empty text. The caller releases the returned text with FreeText.
    if (!path || !player.script.GetVariable(base, path, &value, nullptr, nullptr)) return nullptr;
    return player.script.ValueToCString(value);
}

char* ScriptGlobals::GetVariableTextByName(Timeline* base, const char* name) {
    if (!name) return nullptr;
    int version = base ? base->Version() : player.GetScriptVersion();
    ScriptString* interned = InternTable::StringOf(player.interns.InternText(name, version));
    // The name is looked up as a member of the clip's own script object, not resolved as a path.
    // Without a base there is no such object and the result is null.
    ActionObject* clipObject = base ? player.GetClipObject(base) : nullptr;
    ScriptValue value;
    if (!clipObject || !player.script.GetMember(clipObject, interned, &value, 0, nullptr)) return nullptr;
    return player.script.ValueToCString(value);
}
