#pragma once
// The player as the host of its script objects: the object model asks it for the running
// rules, calls, clip properties, paths and the script objects of clips. It also keeps the
// script object of each clip: made on first request and dropped once the clip's timeline
// has left the scene (a new timeline at the same address gets a new object).

#include <cstdint>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "player/ScriptObjectHost.h"

class ActionObject;
class MoviePlayer;
class PlacedObject;
class StringBuffer;
class Timeline;
struct NativeCall;
struct ScopeList;
struct ScriptFrame;

class PlayerScriptHost : public ScriptObjectHost {
public:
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

    // The clip's object when one was made and the clip still lives, else null.
    ActionObject* ExistingClipObject(Timeline* timeline);
    // The live clip whose object this is, else null (also for objects of no clip).
    Timeline* ClipOfObject(const ActionObject* object);
    // Whether the timeline belongs to the player's scene now.
    bool IsLiveTimeline(const Timeline* timeline) const;
    // Drops the objects of clips that are gone (their objects forget the timeline).
    void PruneClipObjects();
    void ReleaseClipObjects();
    size_t ClipObjectCount() const { return clips.size(); }

private:
    struct ClipEntry {
        ActionObject* object;  // counted
        Timeline* timeline;
        PlacedObject* own;
        uint64_t serial;
    };
    bool EntryIsCurrent(const ClipEntry& entry) const;
    void DropEntry(size_t index);
    void UpdateRoot();

    MoviePlayer& player;
    std::vector<ClipEntry> clips;
    RootRange clipsRoot;
};
