#include "player/SuperValue.h"

#include "player/ActionInterpreter.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/PropertyEntry.h"
#include "player/ScriptFunction.h"
#include "player/ScriptVariables.h"

ActionObject* SuperChainBase(ActionObject* object, uint32_t* steps) {
    uint32_t n = 0;
    while (object && object->Value().IsObject() && n < uint32_t(kMaxPrototypeSteps)) {
        object = object->Value().GetObject();
        ++n;
    }
    *steps = n;
    return object;
}

bool CallMakesSuper(MoviePlayer& player, ScriptFunction* function) {
    if (!function) return false;
    int version = function->version ? function->version : player.GetScriptVersion();
    if (version < 6) return false;
    const FunctionCode& layout = function->Layout();
    if (!layout.ok || (layout.flags & ScriptFunction::kSuppressSuper)) return false;
    // Without the preload bit the value is a local variable, so it needs the local object.
    return (layout.flags & ScriptFunction::kPreloadSuper) || function->needsLocalObject;
}

uint32_t FoundLevel(ActionObject* base, uint32_t start, ScriptString* name, ActionObject* function,
                    bool caseSensitive) {
    ActionObject* o = base;
    uint32_t level = 0;
    for (; o && level < start; ++level) o = o->GetPrototype();
    uint32_t found = start;
    for (; o && name && level < uint32_t(kMaxPrototypeSteps); ++level, o = o->GetPrototype()) {
        PropertyEntry* entry = o->FindSlot(name, caseSensitive);
        if (!entry) continue;
        const ScriptValue& v = entry->value.Effective();
        if (v.IsObject() && v.GetObject() == function) found = level;
        break;
    }
    return found < 1 ? 1 : found;
}

bool MakeSuperValue(MoviePlayer& player, const SuperSource& source, ScriptValue* out) {
    out->SetUndefined();
    if (!source.base) return true;
    ActionObject* chain = source.base;
    for (uint32_t i = 0; i < source.level; ++i) {
        ActionObject* link = ActionRunner::NewPlainObject(player);
        if (!link) return false;
        link->SetSuperTarget(chain);
        chain = link;
    }
    out->SetObjectPointer(chain);
    return true;
}

ActionObject* SuperConstructor(MoviePlayer& player, ActionObject* base, uint32_t steps) {
    ActionObject* prototype = base;
    for (uint32_t i = 0; i < steps && prototype; ++i) prototype = prototype->GetPrototype();
    if (!prototype) return nullptr;
    ScriptValue found;
    ScriptString* name = InternTable::StringOf(player.KnownNameValue(MoviePlayer::kNameConstructorLink));
    if (!player.GetMember(prototype, name, &found, 0, nullptr) || !found.IsObject()) return nullptr;
    return found.GetObject();
}

namespace {

void StoreSuper(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptFrame* frame, ScriptValue* out) {
    out->SetUndefined();
    if (frame && frame->SuperBase()) MakeSuperValue(player, {frame->SuperBase(), frame->superLevel}, out);
    // The local is new and prototype-free: no inherited setter can take the store.
    local->SetProperty(name, *out, 3 | kStoreNoInheritedSetter);
}

}  // namespace

void ReadLazySuper(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptValue* out) {
    ScriptFrame* frame = player.TopScriptFrame();
    while (frame && frame->LocalObject() != local) frame = frame->previous;
    StoreSuper(player, local, name, frame, out);
}

void KeepLazySuper(MoviePlayer& player, ScriptFrame* frame) {
    ActionObject* local = frame->LocalObject();
    if (!local || !frame->SuperBase()) return;
    ScriptString* name = InternTable::StringOf(player.KnownNameValue(MoviePlayer::kNameSuper));
    PropertyEntry* entry = local->FindSlot(name, true);
    if (!entry || entry->value.word != kLazySuperWord) return;
    // Held only by the frame and its scope node, the local object goes with the frame.
    bool captured = local->References() > 2;
    for (ScopeNode* node = frame->ScopeChain(); node && !captured; node = node->Next())
        if (node->Object() == local) captured = node->References() > 1;
    if (!captured) return;
    ScriptValue made;
    StoreSuper(player, local, name, frame, &made);
}
