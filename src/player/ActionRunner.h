#pragma once
// The action interpreter's working parts: the handlers of the action codes (split by
// family over the Action*.cpp files) and the steps of running an entry. Only the
// interpreter uses these.

#include <cstdint>
#include <string>
#include <vector>

#include "player/ActionRun.h"
#include "player/ScriptFrame.h"
#include "player/ScriptValue.h"

class ActionObject;
class Movie;
class MoviePlayer;
class ScriptString;
class Timeline;

struct ActionRunner {
    // ---- the interpreter (ActionInterpreter.cpp) ----
    static void RunFrames(MoviePlayer& player, ScriptFrame* stopAt);
    static bool ScheduleQueues(MoviePlayer& player);
    static EntryEnd RunEntry(MoviePlayer& player, ScriptFrame* frame, ActionFifoEntry* entry);
    // The steps of RunEntry: the version the entry's code runs by, the movies that give
    // its rules and hold its code, the bound of the code, the local object and scope
    // chain of timeline code, and the loop over the entry's actions.
    static int EntryVersion(MoviePlayer& player, ScriptFrame* frame, Timeline* target);
    static void SetEntryMovies(MoviePlayer& player, ScriptFrame* frame, ActionFifoEntry* entry, Movie* targetMovie);
    static bool BoundEntryCode(MoviePlayer& player, ActionRun& run);
    static void PrepareTimelineFrame(MoviePlayer& player, ScriptFrame* frame, Timeline* target);
    static EntryEnd RunEntryActions(MoviePlayer& player, ActionRun& run);
    static void EndFrame(MoviePlayer& player, EntryEnd how);
    static void Exit(MoviePlayer& player, ScriptFrame* stopAt, bool allowNested);
    // The clock of the script time limit.
    static uint32_t Now(MoviePlayer& player);
    static int32_t RecursionLimit(const MoviePlayer& player);
    static int32_t TimeoutMs(const MoviePlayer& player);
    static int32_t& Nesting(MoviePlayer& player);
    static const std::vector<Movie*>& Levels(const MoviePlayer& player);
    // The movie whose loaded data holds the address (looked for in `first`, then every
    // level), or null.
    static Movie* MovieHolding(MoviePlayer& player, const uint8_t* code, Movie* first);

    // ---- dispatch (ActionTable.cpp) ----
    static void Execute(MoviePlayer& player, ActionRun& run, uint8_t code);
    // The code at p when it is a complete action inside the entry, else -1.
    static int PeekCode(const ActionRun& run, const uint8_t* p);
    // The position after the action at p.
    static const uint8_t* After(const ActionRun& run, const uint8_t* p);
    // The shared ending of the comparisons: result 1, 0 or -1 (undefined).
    static void FinishComparison(MoviePlayer& player, ActionRun& run, int result);

    // ---- clips, frames by value and URL requests (ActionClips.cpp) ----
    static void ExecuteClipAction(MoviePlayer& player, ActionRun& run, uint8_t code);
    // Pushes a frame with the action tags of a frame of a timeline (the calling entry
    // waits for it).
    static void CallFrame(MoviePlayer& player, ActionRun& run);
    // A script frame that runs the action tags of the clip's frame is pushed; false
    // when the frame holds none.
    static bool PushFrameCall(MoviePlayer& player, Timeline* clip, int32_t frame);
    static void SetTargetPath(MoviePlayer& player, ActionRun& run, const std::string& path);

    // ---- value helpers (ActionValues.cpp) ----
    static ScriptHeap Heap(MoviePlayer& player);
    // The interned name of a text (names the interpreter itself stores and reads).
    static ScriptString* NameOf(MoviePlayer& player, const char* text);
    static ScriptValue Pop(MoviePlayer& player);
    static void PushNumber(MoviePlayer& player, double d);
    static void PushBoolean(MoviePlayer& player, bool b);
    static void PushText(MoviePlayer& player, const ActionRun& run, const std::string& text);
    static void PushInterned(MoviePlayer& player, const ActionRun& run, const char* text);
    static double NumberOf(MoviePlayer& player, const ScriptValue& v);
    static int32_t Int32Of(MoviePlayer& player, const ScriptValue& v);
    static bool BooleanOf(MoviePlayer& player, const ScriptValue& v);
    static std::string TextOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v);
    static ScriptString* InternedOf(MoviePlayer& player, const ActionRun& run, const ScriptValue& v);
    static ActionObject* ObjectOf(MoviePlayer& player, const ScriptValue& v);
    static ScriptValue PrimitiveOf(MoviePlayer& player, const ScriptValue& v, int hint);
    static int EqualsResult(MoviePlayer& player, const ScriptValue& a, const ScriptValue& b);
    static int LessResult(MoviePlayer& player, const ScriptValue& a, const ScriptValue& b);
    static ActionObject* GlobalObject(MoviePlayer& player);
    static ActionObject* NewPlainObject(MoviePlayer& player);
    // An array of the values in order (with its "length"); null when memory runs out.
    // Stores an object value under a name the interpreter knows.
    static void StoreObject(MoviePlayer& player, ActionObject* holder, const char* name, ActionObject* object,
                            uint32_t attributes);
    // A frame with an action list of its own (calls, frame calls); null when memory runs out.
    static ScriptFrame* NewCallFrame(MoviePlayer& player);
    static void SetArrayElement(MoviePlayer& player, ActionObject* array, int32_t index, const ScriptValue& v);
    static ActionObject* NewArrayOf(MoviePlayer& player, const ScriptValue* values, int32_t count, int32_t length);

    // ---- variables and calls (ActionVariables.cpp) ----
    static bool IsFunctionFrame(const MoviePlayer& player, const ScriptFrame* frame);
    static ScriptValue GetVariable(MoviePlayer& player, ActionRun& run, ScriptString* name);
    static void SetVariable(MoviePlayer& player, ActionRun& run, ScriptString* name, const ScriptValue& v);
    static bool DeleteVariableNamed(MoviePlayer& player, ActionRun& run, ScriptString* name);
    static void DefineLocal(MoviePlayer& player, ActionRun& run, ScriptString* name, const ScriptValue& v);
    static ScriptValue GetMember(MoviePlayer& player, ActionObject* object, ScriptString* name);
    // A member read, and a plain member store, at the running action through its inline
    // cache (InlineCache.h); the store is false when the caller must take the full path.
    static ScriptValue GetMemberAt(MoviePlayer& player, const ActionRun& run, ActionObject* object,
                                   ScriptString* name);
    static bool StoreMemberCached(MoviePlayer& player, const ActionRun& run, ActionObject* object, ScriptString* name,
                                  const ScriptValue& v);
    // Calls a function value with count arguments from the stack; the result is pushed.
    static void CallValue(MoviePlayer& player, ActionRun& run, const ScriptValue& function, ActionObject* thisObject,
                          int32_t count, bool construct);
    static void DropArguments(MoviePlayer& player, int32_t count);
    // The clip side: script objects of timelines, their paths, roots and parents.
    static ActionObject* ClipObjectOf(MoviePlayer& player, Timeline* clip);
    static std::string ClipPathOf(MoviePlayer& player, Timeline* clip);
    // Whether the clip is in the scene and is the timeline of that serial.
    static bool IsLiveTimeline(MoviePlayer& player, const Timeline* clip, uint64_t serial);
    static ScriptValue RootClipValue(MoviePlayer& player, Timeline* clip);
    static ScriptValue ParentClipValue(MoviePlayer& player, Timeline* clip);
    // The target of timeline actions: the SetTarget target while one is in force.
    static Timeline* ActionTarget(const ActionRun& run);
    // The running entry's target (null once its clip has gone).
    static Timeline* EntryTarget(const ActionRun& run) { return run.frame->entryTarget.Get(); }

    // ---- control flow, functions, try and with (ActionControl.cpp) ----
    static void Jump(ActionRun& run, int16_t offset);
    // The try, finally and scope bookkeeping before an action; true when the entry ends.
    static bool Bookkeeping(MoviePlayer& player, ActionRun& run, EntryEnd* end);
    static void TryBlock(MoviePlayer& player, ActionRun& run);
    static void Throw(MoviePlayer& player, ActionRun& run);
    static void Return(MoviePlayer& player, ActionRun& run);
    static void WithBlock(MoviePlayer& player, ActionRun& run);
    static void DefineFunction(MoviePlayer& player, ActionRun& run, bool withRegisters);
    static void DefineConstants(MoviePlayer& player, ActionRun& run);
    static void PushValues(MoviePlayer& player, ActionRun& run);
    static void StoreRegister(MoviePlayer& player, ActionRun& run);
};
