#pragma once
// The player of one window. It owns the display tree, the collector and the string heap,
// and holds a record for each of its concerns: the levels and their movies, the frame
// timing, the view, loading, the window's input, what scripts reach (the script runtime,
// the global object, the well-known names) and the small registries other subsystems keep
// here. What the window and the shell answer comes through PlayerHost.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "foundation/HashTable.h"
#include "foundation/NumberText.h"
#include "foundation/PendingList.h"
#include "foundation/Rect.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/RequestRegistry.h"
#include "movie/SceneRoot.h"
#include "platform/PlatformCapabilities.h"
#include "player/ActionCaches.h"
#include "player/ClipDrag.h"
#include "player/ContextMenu.h"
#include "player/FrameTiming.h"
#include "player/InternTable.h"
#include "player/IntervalTimerRegistry.h"
#include "player/KnownNames.h"
#include "player/OutOfMemory.h"
#include "player/PixelRect.h"
#include "player/PlayerFocus.h"
#include "player/PlayerHost.h"
#include "player/PlayerInput.h"
#include "player/PlayerLevels.h"
#include "player/PlayerLoading.h"
#include "player/PlayerRegistries.h"
#include "player/PlayerScriptHost.h"
#include "player/PlayerSecurity.h"
#include "player/PlayerServices.h"
#include "player/PlayerText.h"
#include "player/PlayerView.h"
#include "player/ScriptEngineState.h"
#include "player/ScriptFrame.h"
#include "player/ScriptGlobals.h"
#include "player/ScriptRuntime.h"
#include "player/ScriptString.h"
#include "player/ScriptValuePinHook.h"
#include "player/ValueConversion.h"
#include "player/ValueStack.h"
#include "player/ViewTransform.h"
#include "render/DecodedBitmapBudget.h"
#include "render/StageUpdate.h"
#include "security/PolicyFileManager.h"
#include "security/Url.h"

class CoreGlobals;
class LoadRequest;
class PlayerClock;
class ScriptFunction;

class MoviePlayer : public MoviePlayerHooks, public PlayerHost, private OutOfMemoryListener {
public:
    static constexpr int32_t kGlobalLevel = 15999;
    static constexpr int32_t kFirstRefusedLevel = 0x7EFFFFFD;
    static constexpr int32_t kDefaultMaxNesting = 256;
    static constexpr int32_t kDefaultScriptTimeoutMs = 15000;
    static constexpr const char* kVersionText = "WIN 9,0,45,0";
    static constexpr const char* kQuitCommand = "QXCommand:quit";

    // Holds the core globals (the current ones when none are given) for its life.
    explicit MoviePlayer(CoreGlobals* globals = nullptr);
    ~MoviePlayer() override;
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Opening, resetting and aborting.
    void Open(const char* urlText, bool utf8);
    // Opens a local file as the movie of another origin: tests and tools name where a
    // movie came from without a network. Its sandbox is decided by that URL.
    void OpenAs(const char* path, const char* originUrl);
    void Reset();
    bool CheckAbort();
    bool IsAbortRequested() const { return abortRequest; }
    // Blocks (malloc) freed once the frame's work is done.
    void DeferFree(void* block);
    void FreeDeferredBlocks();
    size_t DeferredBlockCount() const { return deferredBlocks.size(); }
    // The memory the decoded bitmaps of all its movies may take, in bytes (at first
    // DecodedBitmapBudget::kDefaultLimit); a lower one frees the least recently drawn.
    void SetDecodedBitmapBudget(uint64_t bytes) { decodedBitmaps.SetLimit(bytes); }

    // The security contexts of its movies; made before the levels and gone after them,
    // since every movie holds its context.
    PlayerSecurity sandbox{*this};
    // The text fields of its movies: laid out, drawn and bound to their variables. Made
    // before the levels, whose movies take it, and gone after them.
    PlayerText text{this};
    // The fields bound to the named variable (a path from the clip, or a name in it)
    // show its value now; how many changed.
    int32_t RefreshBoundFields(const char* name, Timeline* clip) { return text.RefreshBoundFields(name, clip); }
    // Levels, auxiliary and loader movies, deferred movie deletions.
    PlayerLevels levels{*this};
    // The frame tick, its pauses and waits, and the sound completions it delivers.
    FrameTiming timing{*this};
    // The view of the stage in the window: scale modes, zoom, quality and the stage bitmap.
    PlayerView view{*this};
    // The record the shell's context menu is built from.
    ContextMenu contextMenu{*this};
    // Loading: URLs, load requests, local loads and stream callbacks.
    PlayerLoading loading{*this};
    // What a processed request does (PlayerLoading::ProcessRequest); movies load from
    // local files until the network loaders exist.
    virtual void HandleLoadRequest(LoadRequest& request);
    // The root display object of the context (the given one, else the secondary one,
    // else the scope movie's); with fallBack the main movie's root.
    PlacedObject* GetRootOfContext(bool fallBack, SecurityContext* context);
    SecurityContext* secondaryContext = nullptr;
    SecurityContext* currentContext = nullptr;
    // A script function for this player in its current contexts; null when memory
    // runs out.
    ScriptFunction* NewScriptFunction();
    // The window's input, cursor and frame commands.
    PlayerInput input{*this};
    const PlayerInput& Input() const { return input; }
    // Scripts may enter full screen when the shell allows it, or else while the player
    // handles the user's key or mouse button.
    bool IsFullScreenAllowed() const { return loading.IsFullScreenAllowed() || input.InUserEvent(); }
    // "onResize" and "onFullScreen" (true when full screen is now on) to the listeners of
    // "Stage".
    void BroadcastStageResize() override;
    void BroadcastFullScreen(bool on);
    // The keyboard focus, the tab order and the focus rectangle.
    PlayerFocus focus{*this};
    void ForgetFocusObject(PlacedObject* object) override { focus.ForgetObject(object); }
    bool HasKeyFocus(Timeline& clip) const override { return focus.HasKeyFocus(clip); }
    void KeepTextFocus(const Movie& movie) override { text.RememberFocusedField(movie); }
    // The clip a script drags.
    ClipDrag drag{*this};
    bool HasHandlerMethod(Timeline& clip, int eventIndex) const override {
        return eventIndex >= 0 && eventIndex < 32 && (clip.handlerMask >> eventIndex & 1);
    }
    void ForgetDraggedObject(const PlacedObject& object) override { drag.ForgetObject(object); }

    // What a movie asks of its player.
    bool IsLevelZeroMovie(const Movie& movie) const override { return &movie == levels.MainMovie(); }
    void SetAbortFlag() override {
        abortRequest = true;
        engine.memoryStop = false;
    }
    // A memory stop is no abort for the movie: it goes on once the scripts are unwound.
    bool IsAborting() const override { return abortRequest && !engine.memoryStop; }
    int GetScriptVersion() const override;
    void SetScriptLimits(int32_t maxRecursion, int32_t timeoutMs) override {
        maxNesting = maxRecursion;
        scriptTimeoutMs = timeoutMs;
    }
    // The administrator's script time limit in ms (0: none); it replaces the movie's.
    void SetScriptStuckTimeout(int32_t ms) { scriptStuckTimeoutMs = ms; }
    // The clock that times a running script (null: the player clock), for a host whose
    // player clock stands still while scripts run.
    void SetScriptClock(PlayerClock* clock) { scriptClock = clock; }
    Movie* FindLevel(int32_t level) const override { return levels.FindLevel(level); }
    DecodedBitmapBudget* DecodedBitmaps() override { return &decodedBitmaps; }
    void ReportOutOfMemory() override { outOfMemory.Raise(); }
    bool HasRegisteredClass(const Definition& character) const override {
        return globals.HasRegisteredClass(character);
    }
    // While action code runs, a clip's movie that went leaves the scene and is deleted
    // with the deferred blocks.
    bool DeferMovieDelete(Movie& movie) override { return levels.DeferMovieDelete(movie); }
    // A timeline goes: the lists of calls and frame calls drop its entries.
    void CancelFrameActionsOf(const Timeline& timeline) override;
    // Script properties the movie model reads of a display object (PlayerObjectQueries).
    bool GetFlagProperty(const PlacedObject& object, const char* name, bool defaultValue) const override;
    PlacedObject* GetHitArea(Timeline& clip) const override;
    CoreGlobals* GetCoreGlobals() const { return coreGlobals; }
    // "_soundbuftime": seconds of a stream loaded ahead before a stalled stream goes on.
    int32_t SoundBufferTime() const { return soundBufferTime; }
    // The administrator's settings as the player applies them (PlayerAdminSettings.cpp);
    // a player without core globals has every setting at its initial value.
    void ApplyAdminSettings();
    bool IsFullScreenDisabled() const override;
    void FillAdminCapabilities(PlayerCapabilities& capabilities) const;
    // The cap on the per-domain storage limits (0 to 5), and whether device fonts stay
    // out of the font lists that scripts ask for.
    int32_t LocalStorageLimit() const;
    bool IsDeviceFontEnumerationDisabled() const;
    // With local file reading switched off, whether the URL resolves to a local file:
    // load requests for it are dropped.
    bool RefusesLocalFileRead(const char* url);
    // What the sandbox decides about the player's own contexts (PlayerSecurity.cpp); a
    // context the table did not make keeps the host's answer.
    int32_t GetSandboxType(SecurityContext* context) const override;
    bool CheckNavigationUrl(const char* url, SecurityContext* context, int32_t mode) override;
    bool CheckScriptAccess(SecurityContext* context, bool sameWindow) override;
    bool IsSettingsDomain(SecurityContext* context) const override;
    bool HasSecurityContextFor(const std::string& url) const override;
    // The root clip of the first level whose movie has the context.
    PlacedObject* RootOfContext(SecurityContext* context) override;
    // The context of the movie whose code runs: the rules movie's, else the current one.
    SecurityContext* ScriptMovieContext() const;
    // System.security for the running movie: its grants ("*" for any domain) and its
    // sandbox type's name (null without a context of this player).
    bool AllowDomainsForScript(const std::vector<std::string>& domains, bool insecure);
    const char* ScriptSandboxTypeName() const;

    // Owned parts.
    SceneRoot scene;
    DecodedBitmapBudget decodedBitmaps;
    GarbageCollector collector;
    // Raising it stops the running scripts at their next action boundary, as an abort
    // does; once they are unwound the movie goes on (a memory stop).
    OutOfMemoryFlag outOfMemory{this};
    ScriptStringHost strings{&collector, &outOfMemory};
    InternTable interns{strings};
    RequestRegistry* requests = nullptr;  // the registry whose finished requests the tick purges
    NetworkManager network;
    // The cross-domain policy files every check of another domain consults; the tick
    // services its fetches. It lives as long as the player.
    PolicyFileManager policyFiles;
    MediaManager media;
    // The core globals' generator state, which every player shares.
    static RandomState* RandomGenerator();
    // Target paths, variables, clip properties, calls and value conversions.
    ScriptRuntime script{*this};
    // The well-known names, interned once.
    KnownNames knownNames{&collector};
    // Keyed connections, dispatch items, pending host calls, tables and collected lists.
    PlayerRegistries registries{*this};
    // The global object, the built-in library movie, class attachment and utilities.
    ScriptGlobals globals{*this};
    // The interval timers of both engines, cleared with the movie.
    IntervalTimerRegistry intervalTimers{*this};
    int32_t nativeNesting = 0;
    // Security contexts as script objects see them (PlayerContexts.cpp): the running
    // one (null while none runs), whether code of one may script objects of the other,
    // and the file version of a context's movie (0 when unknown).
    SecurityContext* RunningSecurityContext() const;
    bool ContextCanAccess(SecurityContext* from, SecurityContext* to) const;
    int ContextFileVersion(SecurityContext* context) const;
    // May code of the context call into the host (the host-call bridge, host commands)?
    // Mode 0 is the bridge's.
    bool CanCallHost(SecurityContext* context, int32_t mode);
    // The running contexts (PlayerContexts.cpp): the scope guards set them; the
    // context an action entry runs in (its own, else its function's, else its target
    // movie's); the context of a script object (a clip's is its movie's); the access
    // rule of lookups and stores; and the context whose domain owns the global object
    // the running code sees (the main movie's while none runs).
    void SetCurrentSecurityContext(SecurityContext* context);
    void SetCurrentSecondaryContext(SecurityContext* context);
    SecurityContext* EntrySecurityContext(const ScriptFrame* frame, const ActionFifoEntry* entry,
                                          Timeline* target) const;
    SecurityContext* ContextOfObject(ActionObject* object);
    bool CheckObjectAccess(ActionObject* object, int kind);
    SecurityContext* GlobalScopeContext() const;
    SecurityContext* GetFirstContext() const override { return firstContext; }
    void SetFirstContext(SecurityContext* context) override { firstContext = context; }
    void SetMovieContext(Movie& movie, SecurityContext* context) override;
    // Loads a local file into a level as the movie of another origin, as OpenAs does
    // for level 0.
    void LoadLevelAs(int32_t level, const char* path, const char* originUrl);

    virtual void ClearBaseUrl() {
        loading.hasBaseUrl = false;
        loading.baseUrl.clear();
    }
    // The print session of a waiting job is finished (the shell's print state cleared).
    virtual void FinishPrintSession() { timing.printJobWaiting = false; }
    // Runs the queued actions (not nested), then removes the clips whose unload waited.
    virtual void RunActions();

    // The action interpreter.
    // Runs the top script frame (made from the scene root's queues when there is none)
    // and every frame pushed above it to completion; nested runs need allowNested.
    void RunActions(int32_t allowNested);
    void CheckScriptTimeout();
    // The nesting depth that the limits count: runs of call actions' bodies are not in it.
    int32_t LimitedNesting() const { return nesting - engine.inPlaceRuns; }
    bool IsRunningPreVersion5Code() const;
    bool IsScriptVersion6OrLater() const;
    void PinScriptValues();
    void UnpinScriptValues();
    // The action stack: pops of an empty stack give undefined.
    void PopValue(ScriptValue* out) { actionStack.Pop(out); }
    ScriptValue PeekValue() { return actionStack.Count() ? actionStack.Top() : ScriptValue(); }
    void DropValue() { actionStack.Drop(); }
    void TruncateStack(uint32_t depth);
    void PushValue(const ScriptValue& value) { actionStack.Push(value); }
    // Pushes a frame on the scene root's frame stack (calls and frame calls).
    void PushScriptFrame(ScriptFrame* frame);
    // Pops and deletes the top frame.
    void PopScriptFrame();
    ScriptFrame* TopScriptFrame() const { return scene.topFrame; }
    ValueStack actionStack{&collector, &outOfMemory};
    ValueStack exceptionStack{&collector, &outOfMemory};
    ScriptEngineState engine;
    ScriptValuePinHook pinHook{this};
    // The interpreter's fast paths (ActionCaches.h): their switch and caches.
    ActionCaches actionCaches{&collector};

    // The rules of the running code (its version, pre-5 rules, the scope movie's version);
    // a pushed set stands for the running frame's while it is in force (null pops it).
    ScriptRules CurrentScriptRules() const;
    void SetRunningScriptRules(const ScriptRules* rules) { rulesOverride = rules; }
    // The player as the host of its script objects.
    PlayerScriptHost& ObjectHost() { return objectHost; }
    // The script object of a clip, made on first need (null when memory runs out).
    ActionObject* GetClipObject(Timeline* clip);
    // The live clip behind a script object or a value, else null.
    Timeline* ClipOf(ActionObject* object);
    Timeline* ClipOfValue(const ScriptValue& value);

protected:
    // Hands the opened file's bytes to level 0 and starts timing on the first frame.
    void DeliverToLevelZero(const uint8_t* bytes, int32_t count);

private:
    friend struct ActionRunner;
    friend class FrameTiming;
    friend class PlayerInput;
    friend class PlayerLevels;
    friend class PlayerLoading;
    friend class PlayerView;
    friend class ScriptGlobals;
    friend class ScriptRuntime;

    void OutOfMemoryRaised() override;
    void ClearSceneQueues();
    void ResetStageRootTransform();
    uint32_t Now() const;
    ActionObject* WrapPrimitive(const ScriptValue& value);

    bool abortRequest = false;
    bool abortHandled = false;
    int32_t nesting = 0;
    std::vector<void*> deferredBlocks;
    bool resetting = false;
    bool shuttingDown = false;
    int32_t maxNesting = kDefaultMaxNesting;
    int32_t scriptTimeoutMs = kDefaultScriptTimeoutMs;
    int32_t scriptStuckTimeoutMs = 0;
    PlayerClock* scriptClock = nullptr;
    int32_t soundBufferTime = 5;
    uint32_t startTime = 0;
    PlayerScriptHost objectHost{*this};
    const ScriptRules* rulesOverride = nullptr;
    CoreGlobals* coreGlobals = nullptr;
    std::string openOrigin;  // the origin OpenAs names, while it opens
    SecurityContext* firstContext = nullptr;
};
