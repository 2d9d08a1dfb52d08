// The player as host of its script objects, the script objects of clips, and the rules
// of the running code.
#include "player/PlayerScriptHost.h"

#include <algorithm>
#include <cstring>

#include "foundation/StringBuffer.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/TargetRef.h"

namespace {

// Display trees are far shallower than this; the bound keeps a damaged one finite.
constexpr int32_t kMaxTreeLevel = 4097;

}  // namespace

PlayerScriptHost::PlayerScriptHost(MoviePlayer& player)
    : ScriptObjectHost(player.strings, player.interns), player(player), clipsRoot(&player.collector, nullptr, 0) {}

PlayerScriptHost::~PlayerScriptHost() { ReleaseClipObjects(); }

int PlayerScriptHost::GetScriptVersion() const { return player.CurrentScriptRules().scopeVersion; }

void PlayerScriptHost::SetAbortFlag() {
    ScriptObjectHost::SetAbortFlag();
    player.SetAbortFlag();
}

bool PlayerScriptHost::CallFunction(ActionObject* function, ActionObject* thisObject, const ScriptValue* args,
                                    int argCount, ScriptValue* result) {
    if (!function || !function->IsFunction()) return false;
    ScriptValue thisValue;
    thisValue.SetObject(thisObject);
    ScriptValue ignored;
    return player.script.CallAndGetResult(function, thisValue, args, argCount, result ? result : &ignored);
}

int PlayerScriptHost::EventIndexOf(ScriptString* name) const { return player.knownNames.FindClipEvent(name); }

void PlayerScriptHost::NoteHandlersPresent() {
    ScriptObjectHost::NoteHandlersPresent();
    player.timing.eventHandlersChanged = true;
}

void PlayerScriptHost::NoteHandlerRemoved() { player.timing.eventHandlersChanged = true; }

char* PlayerScriptHost::NewTargetPath(Timeline* timeline) {
    StringBuffer path;
    if (!player.script.GetTargetPath(path, timeline, '.', false)) return nullptr;
    size_t length = std::strlen(path.Text());
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) std::memcpy(copy, path.Text(), length + 1);
    return copy;
}

bool PlayerScriptHost::WriteClipProperty(ActionObject* clipObject, ScriptString* name, const ScriptValue& value) {
    Timeline* clip = player.ClipOf(clipObject);
    int32_t index = clip ? player.script.PropertyIndexOf(name) : -1;
    if (index < 0) return false;
    player.script.SetClipProperty(clip, index, value);
    return true;
}

ActionObject* PlayerScriptHost::ResolveTargetPath(const char* path) {
    Movie* main = player.levels.MainMovie();
    ActionObject* root = main ? ClipObjectOf(main) : nullptr;
    return root ? player.script.ResolveTargetPath(root, path, 0, nullptr) : nullptr;
}

bool PlayerScriptHost::IsLiveTimeline(const Timeline* timeline) const {
    if (!timeline) return false;
    ++lookupSteps;
    if (IsLevel(timeline)) return true;
    return Timeline::Exists(timeline) && IsLiveExistingTimeline(timeline);
}

bool PlayerScriptHost::IsLiveTimeline(const Timeline* timeline, uint64_t serial) const {
    // A level exists while the player holds it; anything else is looked up by address
    // before it is read.
    if (!timeline) return false;
    ++lookupSteps;
    if (IsLevel(timeline)) return timeline->serial == serial;
    return Timeline::Exists(timeline) && timeline->serial == serial && IsLiveExistingTimeline(timeline);
}

bool PlayerScriptHost::IsLevel(const Timeline* timeline) const {
    for (int32_t i = 0; i < player.levels.LevelCount(); ++i) {
        // Levels are the movies the player holds, whether or not their root is placed.
        Movie* level = player.levels.LevelAt(i);
        if (level && static_cast<const Timeline*>(level) == timeline) return true;
    }
    return false;
}

bool PlayerScriptHost::IsLiveExistingTimeline(const Timeline* timeline) const {
    if (!timeline) return false;
    if (timeline->IsMovieRoot() && IsLevel(timeline)) return true;
    // The scene holds the timeline only through its own object, which names it back.
    const PlacedObject* own = timeline->GetOwnObject();
    if (!own || own->timeline != timeline) return false;
    const PlacedObject* root = &player.scene.root;
    if (own == root) return false;
    // Each step must be a child its parent lists (children set aside while a frame is
    // rebuilt keep their parent link); a chain longer than any tree is refused.
    int32_t level = 0;
    for (const PlacedObject* object = own; object != root; object = object->parent) {
        ++lookupSteps;
        if (!object->listed || !object->parent || ++level > kMaxTreeLevel) return false;
    }
    return true;
}

PlayerClipObject* PlayerClipObject::New(PlayerScriptHost& host, Timeline* timeline, uint32_t capacity) {
    GarbageCollector* collector = host.Collector();
    if (!collector || !timeline) return nullptr;
    PlayerClipObject* object = new (collector) PlayerClipObject;
    if (object && !object->Init(capacity)) {
        delete object;
        object = nullptr;
    }
    if (!object) {
        host.ReportOutOfMemory();
        return nullptr;
    }
    object->MarkClipObject();
    object->host = &host;
    object->owner = &host;
    object->timeline = timeline;
    object->own = timeline->GetOwnObject();
    object->serial = object->own ? object->own->serial : 0;
    // A clip's object belongs to its movie's context.
    if (Movie* movie = timeline->GetMovie()) object->SetSecurityContext(movie->GetSecurityContext());
    // The host keeps one object per timeline; should another still watch it, that one
    // lets go first, so that it too never keeps a freed address.
    if (timeline->watcher) timeline->watcher->TimelineGone(timeline);
    timeline->watcher = object;
    return object;
}

void PlayerClipObject::Detach() {
    if (timeline && timeline->watcher == this) timeline->watcher = nullptr;
    timeline = nullptr;
}

void PlayerClipObject::TimelineGone(Timeline* gone) {
    if (gone != timeline) return;
    gone->watcher = nullptr;
    timeline = nullptr;
}

bool PlayerClipObject::IsCurrent() const {
    // A detached object has no timeline; an attached one is kept by a living host, and
    // its timeline exists (it would have been told otherwise).
    if (!timeline || !host->IsLiveExistingTimeline(timeline)) return false;
    // A level keeps its object across new content; a clip's timeline must still be the
    // one the object was made for, not a new one at the same address.
    if (timeline->IsMovieRoot()) return true;
    return own && timeline->GetOwnObject() == own && own->serial == serial;
}

Timeline* PlayerClipObject::GetTimeline() const { return IsCurrent() ? timeline : nullptr; }

void PlayerScriptHost::DropEntry(PlayerClipObject* object) {
    if (recent == object) recent = nullptr;
    clips[object->hostSlot] = nullptr;
    ++vacantSlots;
    object->Detach();
    CountedSlot::Release(&object);
}

void PlayerScriptHost::CompactEntries() {
    size_t kept = 0;
    for (PlayerClipObject* object : clips) {
        if (!object) continue;
        object->hostSlot = kept;
        clips[kept++] = object;
    }
    clips.resize(kept);
    vacantSlots = 0;
    UpdateRoot();
}

void PlayerScriptHost::UpdateRoot() {
    if (clips.empty())
        clipsRoot.Clear();
    else
        clipsRoot.Set(clips.data(), clips.size() * sizeof(PlayerClipObject*));
}

void PlayerScriptHost::PruneClipObjects() {
    for (size_t i = clips.size(); i-- > 0;)
        if (clips[i] && !clips[i]->IsCurrent()) DropEntry(clips[i]);
    CompactEntries();
    prunedAt = clips.size();
}

void PlayerScriptHost::ReleaseClipObjects() {
    for (size_t i = clips.size(); i-- > 0;)
        if (clips[i]) DropEntry(clips[i]);
    CompactEntries();
}

PlayerClipObject* PlayerScriptHost::EntryOf(const Timeline* timeline) const {
    ++lookupSteps;
    // An entry lets go of its timeline as the timeline goes, so the one that names it
    // is its watcher, and only a timeline that exists can be asked for its watcher.
    if (recent && recent->RecordedTimeline() == timeline) return recent;
    if (!Timeline::Exists(timeline)) return nullptr;
    TimelineWatcher* watcher = timeline->watcher;
    return watcher && watcher->Owner() == this ? static_cast<PlayerClipObject*>(watcher) : nullptr;
}

ActionObject* PlayerScriptHost::ExistingClipObject(Timeline* timeline) {
    PlayerClipObject* object = timeline ? EntryOf(timeline) : nullptr;
    if (!object) return nullptr;
    if (object->IsCurrent()) {
        recent = object;
        return object;
    }
    DropEntry(object);
    return nullptr;
}

ActionObject* PlayerScriptHost::ClipObjectOf(Timeline* timeline) {
    if (ActionObject* existing = ExistingClipObject(timeline)) return existing;
    if (!IsLiveTimeline(timeline)) return nullptr;
    // The objects of gone clips are let go now and then, so that they can die and old
    // references find a clip placed again under the same path.
    if (ClipObjectCount() >= prunedAt + std::max(kPruneInterval, prunedAt / kPruneShare))
        PruneClipObjects();
    else if (vacantSlots > clips.size() / 2)
        CompactEntries();
    PlayerClipObject* object = PlayerClipObject::New(*this, timeline, ActionObject::kMinCapacity);
    if (!object) return nullptr;
    PlayerClipObject* slot = nullptr;
    CountedSlot::Assign(&slot, object);
    object->hostSlot = clips.size();
    clips.push_back(slot);
    UpdateRoot();
    recent = object;
    return object;
}

Timeline* PlayerScriptHost::ClipOfObject(const ActionObject* object) { return object ? object->GetTimeline() : nullptr; }

ScriptRules MoviePlayer::CurrentScriptRules() const {
    if (rulesOverride) return *rulesOverride;
    ScriptRules rules;
    if (const ScriptFrame* frame = scene.topFrame) {
        rules.codeVersion = frame->scriptVersion ? frame->scriptVersion : 1;
        rules.oldRules = frame->oldRules != 0;
    }
    rules.scopeVersion = engine.rulesMovie ? engine.rulesMovie->GetVersion() : GetScriptVersion();
    return rules;
}

ActionObject* MoviePlayer::GetClipObject(Timeline* clip) { return clip ? objectHost.ClipObjectOf(clip) : nullptr; }

Timeline* MoviePlayer::ClipOf(ActionObject* object) { return object ? objectHost.ClipOfObject(object) : nullptr; }

Timeline* MoviePlayer::ClipOfValue(const ScriptValue& value) {
    if (value.IsClip()) {
        TargetRef* ref = value.GetClipRef();
        return ref ? ClipOf(ref->Resolve(true)) : nullptr;
    }
    return value.IsObject() ? ClipOf(value.GetObject()) : nullptr;
}

ActionObject* MoviePlayer::WrapPrimitive(const ScriptValue& value) {
    // A new Number, String or Boolean object through the global classes.
    const char* className = value.IsNumber() ? "Number" : value.IsString() ? "String" : value.IsBoolean() ? "Boolean"
                                                                                                       : nullptr;
    ActionObject* global = className ? globals.GetGlobalObject(true) : nullptr;
    if (!global) return nullptr;
    uint32_t depth = actionStack.Count();
    PushValue(value);
    ScriptValue thisValue;
    thisValue.SetObject(global);
    ScriptValue name;
    name.SetInternedStringObject(script.Intern(className));
    script.CallFunctionAndFlush(thisValue, nullptr, name, 1, true, nullptr, nullptr, false);
    ScriptValue made;
    if (actionStack.Count() > depth) PopValue(&made);
    while (actionStack.Count() > depth) actionStack.Drop();
    return made.IsObject() ? made.GetObject() : nullptr;
}
