// The value helpers of the action handlers: pushes, and the conversions of primitive
// values by the running frame's version. Objects convert through their primitive value
// (String, Number and Boolean objects) and otherwise by their kind.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/PropertyEntry.h"
#include "player/ScriptFunction.h"
#include "player/TargetRef.h"

ScriptHeap ActionRunner::Heap(MoviePlayer& player) { return ScriptHeap{&player.collector, &player.outOfMemory}; }

ScriptString* ActionRunner::NameOf(MoviePlayer& player, const char* text) {
    return InternTable::StringOf(player.interns.InternText(text, 6));
}

ScriptValue ActionRunner::Pop(MoviePlayer& player) {
    ScriptValue v;
    player.PopValue(&v);
    return v;
}

void ActionRunner::PushNumber(MoviePlayer& player, double d) {
    ScriptValue v;
    NewNumberValue(&v, d, Heap(player));
    player.PushValue(v);
}

void ActionRunner::PushBoolean(MoviePlayer& player, bool b) {
    ScriptValue v;
    v.SetBoolean(b);
    player.PushValue(v);
}

void ActionRunner::PushText(MoviePlayer& player, const ActionRun& run, const std::string& text) {
    ScriptValue v;
    v.SetStringObject(ScriptStringRef::FromText(player.strings, text.c_str(), run.frame->scriptVersion).Get());
    player.PushValue(v);
}

void ActionRunner::PushInterned(MoviePlayer& player, const ActionRun& run, const char* text) {
    player.PushValue(ScriptValue::FromWord(player.interns.InternText(text, run.frame->scriptVersion)));
}

namespace {

int RunningVersion(MoviePlayer& player) {
    const ScriptFrame* frame = player.TopScriptFrame();
    return frame ? frame->scriptVersion : player.GetScriptVersion();
}

std::string StringText(ScriptString* string) {
    if (!string || string->IsEmpty()) return std::string();
    char* copy = string->NewTextCopy();
    std::string text = copy ? copy : "";
    FreeText(copy);
    return text;
}

std::string NumberText(double d) {
    char buffer[kNumberTextUnits + 16];
    FormatNumber(d, 15, buffer);
    return buffer;
}

}  // namespace

ScriptValue ActionRunner::PrimitiveOf(MoviePlayer& player, const ScriptValue& v, int hint) {
    (void)player;
    (void)hint;
    if (!v.IsObject()) return v;
    ActionObject* object = v.GetObject();
    if (object && !object->GetPrimitiveValue().IsUndefined()) return object->GetPrimitiveValue();
    return v;
}

double ActionRunner::NumberOf(MoviePlayer& player, const ScriptValue& value) {
    ScriptValue v = PrimitiveOf(player, value, 1);
    int version = RunningVersion(player);
    switch (v.GetType()) {
    case ScriptValue::kTypeInteger:
    case ScriptValue::kTypeDouble:
        return v.GetNumber();
    case ScriptValue::kTypeBoolean:
        return v.GetBoolean() ? 1 : 0;
    case ScriptValue::kTypeUndefined:
    case ScriptValue::kTypeNull:
        return version >= 7 ? MakeNaN() : 0;
    case ScriptValue::kTypeString:
    case ScriptValue::kTypeInterned: {
        std::string text = StringText(v.GetString());
        double d = 0;
        if (!text.empty() && ParseDouble(text.c_str(), &d, true)) return d;
        return player.IsRunningPreVersion5Code() ? 0 : MakeNaN();
    }
    default:
        return MakeNaN();
    }
}

int32_t ActionRunner::Int32Of(MoviePlayer& player, const ScriptValue& v) {
    if (v.GetType() == ScriptValue::kTypeInteger) return v.GetInteger();
    return DoubleToInt32(NumberOf(player, v));
}

bool ActionRunner::BooleanOf(MoviePlayer& player, const ScriptValue& value) {
    ScriptValue v = PrimitiveOf(player, value, 1);
    switch (v.GetType()) {
    case ScriptValue::kTypeInteger:
    case ScriptValue::kTypeDouble: {
        double d = v.GetNumber();
        return d != 0 && !std::isnan(d);
    }
    case ScriptValue::kTypeBoolean:
        return v.GetBoolean();
    case ScriptValue::kTypeUndefined:
    case ScriptValue::kTypeNull:
        return false;
    case ScriptValue::kTypeString:
    case ScriptValue::kTypeInterned:
        // From version 7 any non-empty text is true; before, the text's number decides.
        if (RunningVersion(player) >= 7) return v.GetString() && !v.GetString()->IsEmpty();
        {
            double d = NumberOf(player, v);
            return d != 0 && !std::isnan(d);
        }
    default:
        return true;
    }
}

std::string ActionRunner::TextOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& value) {
    ScriptValue v = PrimitiveOf(player, value, 2);
    switch (v.GetType()) {
    case ScriptValue::kTypeInteger:
    case ScriptValue::kTypeDouble:
        return NumberText(v.GetNumber());
    case ScriptValue::kTypeBoolean:
        return v.GetBoolean() ? "true" : "false";
    case ScriptValue::kTypeUndefined:
        return run.frame && run.frame->scriptVersion >= 7 ? "undefined" : "";
    case ScriptValue::kTypeNull:
        return "null";
    case ScriptValue::kTypeString:
    case ScriptValue::kTypeInterned:
        return StringText(v.GetString());
    case ScriptValue::kTypeClip: {
        Timeline* clip = v.GetDisplayObject();
        return clip ? ClipPathOf(player, clip) : std::string();
    }
    default: {
        ActionObject* object = v.GetObject();
        if (object && object->IsFunction()) return "[type Function]";
        return "[object Object]";
    }
    }
}

ScriptString* ActionRunner::InternedOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v) {
    if (v.IsInternedString()) return v.GetString();
    if (v.IsString()) return InternTable::StringOf(player.interns.InternString(v.GetString()));
    return InternTable::StringOf(player.interns.InternText(TextOf(player, run, v).c_str(), run.frame->scriptVersion));
}

ActionObject* ActionRunner::ObjectOf(MoviePlayer& player, const ScriptValue& v) {
    (void)player;
    return v.ResolveObject();
}

int ActionRunner::EqualsResult(MoviePlayer& player, const ScriptValue& a, const ScriptValue& b) {
    uint32_t ta = a.GetType(), tb = b.GetType();
    if (a.IsNumber() && b.IsNumber()) return NumbersEqual(a.GetNumber(), b.GetNumber());
    if (a.IsString() && b.IsString()) return a.GetString()->Compare(b.GetString()) == 0;
    if (ta == tb) {
        switch (ta) {
        case ScriptValue::kTypeUndefined:
        case ScriptValue::kTypeNull:
            return 1;
        case ScriptValue::kTypeBoolean:
            return a.GetBoolean() == b.GetBoolean();
        case ScriptValue::kTypeClip:
            return a.GetDisplayObject() == b.GetDisplayObject();
        default:
            return a.GetObject() == b.GetObject();
        }
    }
    if (a.IsNullOrUndefined() || b.IsNullOrUndefined()) return a.IsNullOrUndefined() && b.IsNullOrUndefined();
    if (a.IsObject() || b.IsObject() || a.IsClip() || b.IsClip()) return 0;
    // Numbers, texts and booleans meet as numbers.
    double x = NumberOf(player, a), y = NumberOf(player, b);
    return NumbersEqual(x, y);
}

int ActionRunner::LessResult(MoviePlayer& player, const ScriptValue& a, const ScriptValue& b) {
    ScriptValue pa = PrimitiveOf(player, a, 1), pb = PrimitiveOf(player, b, 1);
    if (pa.IsString() && pb.IsString()) return pa.GetString()->Compare(pb.GetString()) < 0;
    double x = NumberOf(player, pa), y = NumberOf(player, pb);
    if (std::isnan(x) || std::isnan(y)) return -1;
    return x < y;
}

const char* ActionRunner::TypeNameOf(const ScriptValue& v) {
    switch (v.GetType()) {
    case ScriptValue::kTypeInteger:
    case ScriptValue::kTypeDouble:
        return "number";
    case ScriptValue::kTypeBoolean:
        return "boolean";
    case ScriptValue::kTypeString:
    case ScriptValue::kTypeInterned:
        return "string";
    case ScriptValue::kTypeClip:
        return "movieclip";
    case ScriptValue::kTypeNull:
        return "null";
    case ScriptValue::kTypeUndefined:
        return "undefined";
    default: {
        ActionObject* object = v.GetObject();
        return object && object->IsFunction() ? "function" : "object";
    }
    }
}

ActionObject* ActionRunner::NewPlainObject(MoviePlayer& player) {
    ActionObject* object = ActionObject::New(&player.collector, ActionObject::kMinCapacity);
    if (!object) player.outOfMemory.Raise();
    return object;
}

void ActionRunner::SetArrayElement(MoviePlayer& player, ActionObject* array, int32_t index, const ScriptValue& v) {
    char name[16];
    std::snprintf(name, sizeof name, "%d", int(index));
    array->SetProperty(InternTable::StringOf(player.interns.InternText(name, 6)), v, 0);
}

ActionObject* ActionRunner::NewArrayOf(MoviePlayer& player, const ScriptValue* values, int32_t count, int32_t length) {
    ActionObject* array = NewPlainObject(player);
    if (!array) return nullptr;
    for (int32_t i = 0; i < count; ++i) SetArrayElement(player, array, i, values[i]);
    ScriptValue n;
    NewNumberValue(&n, length, Heap(player));
    array->SetProperty(InternTable::StringOf(player.interns.InternText("length", 6)), n, kAttrDontEnum);
    array->SetKind(ActionObject::kKindArray);
    return array;
}
