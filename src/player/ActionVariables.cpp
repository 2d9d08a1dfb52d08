// Variables, members and calls as the action handlers reach them: the scope chain of the
// running frame, own and inherited properties, and the call of function values.

#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFunction.h"

namespace {

bool CaseSensitiveNames(MoviePlayer& player) {
    Movie* rules = player.engine.rulesMovie;
    return (rules ? rules->GetVersion() : player.GetScriptVersion()) >= 7;
}

// The property of the object or its prototype chain, or null.
PropertyEntry* FindInherited(MoviePlayer& player, ActionObject* object, ScriptString* name) {
    bool exact = CaseSensitiveNames(player);
    for (uint32_t depth = 0; object && depth < ActionObject::kMaxChain; ++depth) {
        if (PropertyEntry* entry = object->FindSlot(name, exact)) return entry;
        object = object->GetPrototype();
    }
    return nullptr;
}

}  // namespace

ActionObject* ActionRunner::GlobalObject(MoviePlayer& player) {
    ActionObject*& global = player.engine.fallbackGlobal;
    if (!global) global = ActionObject::New(&player.collector, ActionObject::kIndexedCapacity);
    return global;
}

ActionObject* ActionRunner::ClipObjectOf(MoviePlayer& player, Timeline* clip) {
    (void)player;
    (void)clip;
    // Clips get script objects from the player's script host; until one is attached,
    // timeline code has no clip object in its scope chain.
    return nullptr;
}

std::string ActionRunner::ClipPathOf(MoviePlayer& player, Timeline* clip) {
    (void)player;
    (void)clip;
    return std::string();
}

bool ActionRunner::IsLiveTimeline(MoviePlayer& player, const Timeline* clip) {
    if (!clip) return false;
    for (Movie* level : Levels(player))
        if (level == clip) return true;
    return ClipObjectOf(player, const_cast<Timeline*>(clip)) != nullptr;
}

ScriptValue ActionRunner::RootClipValue(MoviePlayer& player, Timeline* clip) {
    ScriptValue v;
    Movie* movie = clip ? clip->GetMovie() : player.MainMovie();
    if (ActionObject* object = ClipObjectOf(player, movie)) v.SetObject(object);
    return v;
}

ScriptValue ActionRunner::ParentClipValue(MoviePlayer& player, Timeline* clip) {
    ScriptValue v;
    PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
    PlacedObject* parent = own ? own->parent : nullptr;
    if (ActionObject* object = parent ? ClipObjectOf(player, parent->OwnTimeline()) : nullptr) v.SetObject(object);
    return v;
}

Timeline* ActionRunner::ActionTarget(const ActionRun& run) {
    return run.frame->targetOverride ? run.frame->currentTarget : run.entryTarget;
}

bool ActionRunner::IsFunctionFrame(const MoviePlayer& player, const ScriptFrame* frame) {
    (void)player;
    if (frame->scriptVersion <= 5) return frame->localScope != 0;
    return frame->Function() != nullptr;
}

ScriptValue ActionRunner::GetMember(MoviePlayer& player, ActionObject* object, ScriptString* name) {
    PropertyEntry* entry = FindInherited(player, object, name);
    return entry ? entry->value.Effective() : ScriptValue();
}

ScriptValue ActionRunner::GetVariable(MoviePlayer& player, ActionRun& run, ScriptString* name) {
    for (ScopeNode* node = run.frame->ScopeChain(); node; node = node->Next())
        if (PropertyEntry* entry = FindInherited(player, node->Object(), name)) return entry->value.Effective();
    return ScriptValue();
}

void ActionRunner::SetVariable(MoviePlayer& player, ActionRun& run, ScriptString* name, const ScriptValue& v) {
    ScriptFrame* frame = run.frame;
    bool exact = CaseSensitiveNames(player);
    for (ScopeNode* node = frame->ScopeChain(); node; node = node->Next()) {
        if (node->Object() && node->Object()->FindSlot(name, exact)) {
            node->Object()->SetProperty(name, v, 0);
            return;
        }
    }
    // A new variable: on the function's local object, else on the target clip (the
    // global object while clips have no script objects).
    ActionObject* holder = IsFunctionFrame(player, frame) ? frame->LocalObject() : nullptr;
    if (!holder) holder = ClipObjectOf(player, ActionTarget(run));
    if (!holder) holder = GlobalObject(player);
    if (holder) holder->SetProperty(name, v, 0);
}

void ActionRunner::DefineLocal(MoviePlayer& player, ActionRun& run, ScriptString* name, const ScriptValue& v) {
    ActionObject* local = run.frame->LocalObject();
    if (IsFunctionFrame(player, run.frame) && local) {
        local->SetProperty(name, v, 2);
        return;
    }
    SetVariable(player, run, name, v);
}

void ActionRunner::DropArguments(MoviePlayer& player, int32_t count) {
    for (int32_t i = 0; i < count && player.actionStack.Count(); ++i) player.DropValue();
}

void ActionRunner::CallValue(MoviePlayer& player, ActionRun& run, const ScriptValue& function,
                             ActionObject* thisObject, int32_t count, bool construct) {
    ActionObject* object = function.ResolveObject();
    ScriptFunction* script = ScriptFunction::AsScriptFunction(object);
    if (!script) {
        DropArguments(player, count);
        player.PushValue(ScriptValue());
        return;
    }
    ScriptValue self;
    if (construct) {
        // The new object's prototype link and constructor, as the call operation makes them.
        ActionObject* made = NewPlainObject(player);
        if (!made) {
            DropArguments(player, count);
            player.PushValue(ScriptValue());
            return;
        }
        ScriptValue prototype = GetMember(player, script, InternTable::StringOf(player.interns.InternText("prototype", 6)));
        if (!prototype.IsUndefined()) made->SetProto(prototype, 3);
        ScriptValue ctor;
        ctor.SetObjectPointer(script);
        made->SetProperty(NameOf(player, "constructor"), ctor, 3);
        made->SetProperty(NameOf(player, "__constructor__"), ctor, 3);
        self.SetObjectPointer(made);
    } else if (thisObject) {
        self.SetObject(thisObject);
    }
    Timeline* calling = thisObject ? thisObject->GetTimeline() : nullptr;
    CallScriptFunction(player, script, self, calling ? calling : ActionTarget(run), count, construct);
}
