#include "player/SuperValue.h"

#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/PropertyEntry.h"
#include "player/ScriptFrame.h"
#include "player/ScriptFunction.h"
#include "player/ScriptVariables.h"

ActionObject* SuperChainBaseOfLink(ActionObject* object, uint32_t* steps) {
    uint32_t n = 0;
    while (object && object->Value().IsObject() && n < uint32_t(kMaxPrototypeSteps)) {
        object = object->Value().GetObject();
        ++n;
    }
    *steps = n;
    return object;
}

namespace {

// Whether the units hold the name super in any letter case.
template <class Unit>
bool HoldsSuper(const Unit* units, uint32_t length) {
    static const char kName[] = "super";
    for (uint32_t i = 0; i + 5 <= length; ++i) {
        uint32_t k = 0;
        while (k < 5 && (uint32_t(units[i + k]) | 0x20) == uint32_t(kName[k])) ++k;
        if (k == 5) return true;
    }
    return false;
}

// Whether the code can name super: the name, in any letter case, among its bytes (inline
// texts and pools defined in the body, nested functions included) or in the constant
// pool the function was defined with. Reading it through a name made at run time is the
// one way past this, and no compiler makes one.
bool CodeNamesSuper(ScriptFunction* function) {
    if (HoldsSuper(function->Code(), function->CodeLength())) return true;
    if (ConstantPool* pool = function->Pool()) {
        for (uint32_t p = 0; p < pool->Count(); ++p) {
            const ScriptValue& v = pool->At(p);
            if (!v.IsString()) continue;
            ScriptString* text = v.GetString();
            const char16_t* units = text->GetUnits();
            if (units && HoldsSuper(units, text->Length())) return true;
        }
    }
    return false;
}

bool DecideSuper(int version, ScriptFunction* function) {
    if (version < 6) return false;
    const FunctionCode& layout = function->Layout();
    if (!layout.ok || (layout.flags & ScriptFunction::kSuppressSuper)) return false;
    if (layout.flags & ScriptFunction::kPreloadSuper) return true;
    // The local variable needs the local object, and code that names it.
    return function->needsLocalObject && CodeNamesSuper(function);
}

}  // namespace

bool CallMakesSuper(MoviePlayer& player, ScriptFunction* function) {
    if (!function) return false;
    if (function->superUse) return function->superUse == 2;
    // Code, pool, flags and a version of its own never change: one answer serves every call.
    bool makes = DecideSuper(function->version ? function->version : player.GetScriptVersion(), function);
    if (function->version) function->superUse = makes ? 2 : 1;
    return makes;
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
    ScriptString* name = InternTable::StringOf(player.knownNames.Value(KnownNames::kNameConstructorLink));
    if (!player.script.GetMember(prototype, name, &found, 0, nullptr) || !found.IsObject()) return nullptr;
    return found.GetObject();
}

namespace {

void StoreSuper(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptFrame* frame, ScriptValue* out) {
    out->SetUndefined();
    if (frame && frame->SuperBase()) MakeSuperValue(player, {frame->SuperBase(), frame->superLevel}, out);
    // The local is new and prototype-free: no inherited setter can take the store.
    local->SetProperty(name, *out, kAttrDontEnum | kAttrDontDelete | kStoreNoInheritedSetter);
}

}  // namespace

void ReadLazySuper(MoviePlayer& player, ActionObject* local, ScriptString* name, ScriptValue* out) {
    StoreSuper(player, local, name, FrameOfLocal(player, local), out);
}

void KeepLazySuper(MoviePlayer& player, ScriptFrame* frame) {
    if (!frame->SuperBase()) return;
    ScriptString* name = InternTable::StringOf(player.knownNames.Value(KnownNames::kNameSuper));
    if (!LazyLocalWaits(frame, name, kLazySuperWord)) return;
    ScriptValue made;
    StoreSuper(player, frame->LocalObject(), name, frame, &made);
}
