#pragma once
// The player as the host of its script objects: the object model asks it for the running
// rules, calls, clip properties, paths and the script objects of clips. It also keeps the
// script object of each clip: made on first request and dropped once the clip's timeline
// has left the scene (a new timeline at the same address gets a new object).

#include <cstdint>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "player/ActionObject.h"
#include "movie/Timeline.h"
#include "player/ScriptObjectHost.h"

class ActionObject;
class MoviePlayer;
class PlacedObject;
class StringBuffer;
class Timeline;
struct NativeCall;
struct ScopeList;
struct ScriptFrame;

// The script object of a clip. Its timeline query answers only while the clip is in the
// player's scene (and is still the clip the object was made for), so no holder of the
// object ever reaches a timeline that has gone. It watches its timeline, so the address it
// keeps is never one of a freed timeline: the check reads the clip and its ancestors only.
class PlayerClipObject : public ActionObject, public TimelineWatcher {
public:
    // An object the host keeps (the host detaches it before it goes).
    static PlayerClipObject* New(class PlayerScriptHost& host, Timeline* timeline, uint32_t capacity);
    Timeline* GetTimeline() const override;
    // The timeline as recorded, without the check (null once dropped).
    Timeline* RecordedTimeline() const { return timeline; }
    bool IsCurrent() const;
    void Detach();
    void TimelineGone(Timeline* gone) override;

private:
    friend class PlayerScriptHost;
    PlayerClipObject() = default;
    ~PlayerClipObject() override { Detach(); }
    class PlayerScriptHost* host = nullptr;
    Timeline* timeline = nullptr;
    PlacedObject* own = nullptr;
    uint64_t serial = 0;
    size_t hostSlot = 0;  // its place in the host's list
};

class PlayerScriptHost : public ScriptObjectHost {
public:
    // New clip objects between two prunings of the objects of gone clips: at least the
    // interval, and at least a share of those the last pruning kept, so that a pruning
    // of a long list costs a few steps for each new object.
    static constexpr size_t kPruneInterval = 64;
    static constexpr size_t kPruneShare = 4;

    explicit PlayerScriptHost(MoviePlayer& player);
    ~PlayerScriptHost() override;

    int GetScriptVersion() const override;
    void SetAbortFlag() override;
    bool CallFunction(ActionObject* function, ActionObject* thisObject, const ScriptValue* args, int argCount,
                      ScriptValue* result) override;
    char* NewTargetPath(Timeline* timeline) override;
    bool WriteClipProperty(ActionObject* clipObject, ScriptString* name, const ScriptValue& value) override;
    ActionObject* ClipObjectOf(Timeline* timeline) override;
    ActionObject* ResolveTargetPath(const char* path) override;
    // The player's event names, and the tick told when handlers come and go.
    int EventIndexOf(ScriptString* name) const override;
    void NoteHandlersPresent() override;
    void NoteHandlerRemoved() override;
    // The player's running contexts and the access rule between them (PlayerContexts.cpp).
    SecurityContext* RunningContext() const override;
    SecurityContext* SecondaryContext() const override;
    bool SameCanonicalContext(SecurityContext* a, SecurityContext* b) const override;
    int ContextFileVersion(SecurityContext* context) const override;
    bool CheckObjectAccess(ActionObject* object, int kind) override;
    void EnterContext(SecurityContext* context) override;
    void LeaveContext() override;

    // The clip's object when one was made and the clip still lives, else null.
    ActionObject* ExistingClipObject(Timeline* timeline);
    // The live clip whose object this is, else null (also for objects of no clip).
    Timeline* ClipOfObject(const ActionObject* object);
    // Whether the timeline belongs to the player's scene now. Safe for the address of a
    // freed timeline: only a timeline that exists is read.
    bool IsLiveTimeline(const Timeline* timeline) const;
    // The same, and it is still the timeline of that serial (not a new one at the address).
    bool IsLiveTimeline(const Timeline* timeline, uint64_t serial) const;
    // The same answer for a timeline known to exist: read from its own object upwards.
    bool IsLiveExistingTimeline(const Timeline* timeline) const;
    // Drops the objects of clips that are gone (their objects forget the timeline).
    void PruneClipObjects();
    void ReleaseClipObjects();
    size_t ClipObjectCount() const { return clips.size() - vacantSlots; }
    // List entries and tree nodes read so far to find clip objects and to tell whether
    // timelines are in the scene.
    uint64_t LookupSteps() const { return lookupSteps; }

private:
    // The host's object that watches the timeline, else null.
    PlayerClipObject* EntryOf(const Timeline* timeline) const;
    void DropEntry(PlayerClipObject* object);
    // Drops the vacant slots, keeping the order.
    void CompactEntries();
    void UpdateRoot();
    bool IsLevel(const Timeline* timeline) const;

    MoviePlayer& player;
    std::vector<PlayerClipObject*> clips;  // counted; a dropped object vacates its slot
    size_t vacantSlots = 0;
    size_t prunedAt = 0;  // the count after the last pruning
    PlayerClipObject* recent = nullptr;  // the last one found, which often is asked for again
    mutable uint64_t lookupSteps = 0;
    RootRange clipsRoot;
};
