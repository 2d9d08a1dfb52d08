// Variables, members and calls as the action handlers reach them, through the player's
// variable, member and call operations with the running frame's target.

#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFunction.h"

namespace {

// The name's text for the player's variable operations (FreeText), or null.
char* NameText(ScriptString* name) { return name && !name->IsEmpty() ? name->NewTextCopy() : nullptr; }

}  // namespace

ActionObject* ActionRunner::GlobalObject(MoviePlayer& player) { return player.globals.GetGlobalObject(true); }

ActionObject* ActionRunner::ClipObjectOf(MoviePlayer& player, Timeline* clip) { return player.GetClipObject(clip); }

// Gives an empty string when the clip is null, the path cannot be built or the buffer has no text.
// The result is a copy, since the buffer ends with the method.
std::string ActionRunner::ClipPathOf(MoviePlayer& player, Timeline* clip) {
    StringBuffer path;
    if (!clip || !player.script.GetTargetPath(path, clip, '.', false) || !path.Text()) return std::string();
    return path.Text();
}

bool ActionRunner::IsLiveTimeline(MoviePlayer& player, const Timeline* clip, uint64_t serial) {
    return clip && player.ObjectHost().IsLiveTimeline(clip, serial);
}

// A null clip falls back to the main movie; when the movie has no object, the value stays as
// default-constructed.
ScriptValue ActionRunner::RootClipValue(MoviePlayer& player, Timeline* clip) {
    ScriptValue v;
    Movie* movie = clip ? clip->GetMovie() : player.levels.MainMovie();
    if (ActionObject* object = ClipObjectOf(player, movie)) v.SetObject(object);
    return v;
}

// Steps from the timeline to the object that places it, to that object's parent, and back to the
// parent's timeline. Unlike RootClipValue it has no fallback: a break in the chain leaves the
// value as default-constructed.
ScriptValue ActionRunner::ParentClipValue(MoviePlayer& player, Timeline* clip) {
    ScriptValue v;
    PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
    PlacedObject* parent = own ? own->parent : nullptr;
    if (ActionObject* object = parent ? ClipObjectOf(player, parent->OwnTimeline()) : nullptr) v.SetObject(object);
    return v;
}

// The flag decides, not the pointer: while an override is on and currentTarget gives null, the
// result is null and entryTarget is not tried.
Timeline* ActionRunner::ActionTarget(const ActionRun& run) {
    const ScriptFrame* frame = run.frame;
    return frame->targetOverride ? frame->currentTarget.Get() : frame->entryTarget.Get();
}

// Up to version 5 a frame counts by having a local scope, from version 6 by having a function.
// DefineLocal relies on this to choose between the local object and the ordinary variable path.
bool ActionRunner::IsFunctionFrame(const MoviePlayer& player, const ScriptFrame* frame) {
    (void)player;
    if (frame->scriptVersion <= 5) return frame->localScope != 0;
    return frame->Function() != nullptr;
}

ScriptValue ActionRunner::GetMember(MoviePlayer& player, ActionObject* object, ScriptString* name) {
    ScriptValue out;
    if (object && name) player.script.GetMember(object, name, &out, 0, nullptr);
    return out;
}

// Tries the inline cache first, looked up by the running action and the kind of access, and falls
// back to the full lookup in GetMember on a miss.
ScriptValue ActionRunner::GetMemberAt(MoviePlayer& player, const ActionRun& run, ActionObject* object,
                                      ScriptString* name) {
    ActionObject* holder = nullptr;
    if (player.actionCaches.enabled) {
        if (PropertyEntry* entry = player.actionCaches.sites.FindMember(
                player, run.action, InlineCaches::SiteKind::kMemberRead, object, name, &holder)) {
            ScriptValue out;
            out.CopyConstruct(entry->value.Effective());
            return out;
        }
    }
    return GetMember(player, object, name);
}

// False means nothing was stored and the caller must do the full store itself. On a hit the write
// goes to the holder that the lookup filled in, not to object directly.
bool ActionRunner::StoreMemberCached(MoviePlayer& player, const ActionRun& run, ActionObject* object,
                                     ScriptString* name, const ScriptValue& v) {
    ActionObject* holder = nullptr;
    PropertyEntry* entry = player.actionCaches.enabled
                               ? player.actionCaches.sites.FindMember(player, run.action,
                                                                      InlineCaches::SiteKind::kMemberStore, object,
                                                                      name, &holder)
                               : nullptr;
    if (!entry) return false;
    holder->StoreInPlace(entry, name, v);
    return true;
}

ScriptValue ActionRunner::GetVariable(MoviePlayer& player, ActionRun& run, ScriptString* name) {
    // The string itself, without a trip through text and the intern table; names with
    // path characters still go the text way inside the player.
    ScriptValue out;
    if (!name || name->IsEmpty()) return out;
    ActionObject* holder = nullptr;
    if (player.actionCaches.enabled) {
        if (PropertyEntry* entry = player.actionCaches.sites.FindVariable(
                player, run.action, InlineCaches::SiteKind::kVariableRead, ActionTarget(run), name, &holder)) {
            out.CopyConstruct(entry->value.Effective());
            return out;
        }
    }
    player.script.GetVariable(ActionTarget(run), name, &out, nullptr, nullptr);
    return out;
}

void ActionRunner::SetVariable(MoviePlayer& player, ActionRun& run, ScriptString* name, const ScriptValue& v) {
    if (!name || name->IsEmpty()) return;
    ActionObject* holder = nullptr;
    if (player.actionCaches.enabled) {
        if (PropertyEntry* entry = player.actionCaches.sites.FindVariable(
                player, run.action, InlineCaches::SiteKind::kVariableStore, ActionTarget(run), name, &holder)) {
            holder->StoreInPlace(entry, name, v);
            // Without this return the full path below would store the value a second time.
            return;
        }
    }
    player.script.SetVariable(ActionTarget(run), name, v);
}

// Unlike reading and writing, deletion works on a text copy of the name. A null or empty name
// gives no text, so nothing is deleted and the result is false.
bool ActionRunner::DeleteVariableNamed(MoviePlayer& player, ActionRun& run, ScriptString* name) {
    char* text = NameText(name);
    // Deletion starts from level 0's root when there is no target.
    Timeline* base = ActionTarget(run) ? ActionTarget(run) : player.levels.MainMovie();
    bool deleted = text && player.script.DeleteVariable(base, text);
    FreeText(text);
    return deleted;
}

void ActionRunner::DefineLocal(MoviePlayer& player, ActionRun& run, ScriptString* name, const ScriptValue& v) {
    ActionObject* local = run.frame->LocalObject();
    if (IsFunctionFrame(player, run.frame) && local) {
        // Stored straight on the local object, so an outer variable of the same name is neither
        // searched for nor changed.
        local->SetProperty(name, v, kAttrDontDelete);
        return;
    }
    SetVariable(player, run, name, v);
}

// Stops at an empty stack: asked to drop 3 with 2 values left, it drops 2.
void ActionRunner::DropArguments(MoviePlayer& player, int32_t count) {
    for (int32_t i = 0; i < count && player.actionStack.Count(); ++i) player.DropValue();
}

// The count arguments are already on the stack. A value that resolves to no object still uses them
// up and pushes one default value, so the actions that follow find a result in their place.
void ActionRunner::CallValue(MoviePlayer& player, ActionRun& run, const ScriptValue& function,
                             ActionObject* thisObject, int32_t count, bool construct) {
    ScriptValue self;
    if (thisObject) self.SetObject(thisObject);
    ActionObject* object = function.ResolveObject();
    if (!object) {
        DropArguments(player, count);
        player.PushValue(ScriptValue());
        return;
    }
    // A this object that stands for a clip makes that clip the call's target; otherwise, as for a
    // method of a plain object, the running frame's target is passed on.
    Timeline* calling = thisObject ? player.ClipOf(thisObject) : nullptr;
    player.script.CallFunctionAndFlush(self, calling ? calling : ActionTarget(run), ScriptValue(), count, construct,
                                       object, nullptr, false);
}
