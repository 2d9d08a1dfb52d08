#pragma once
// The player of one window: the display tree, the level movies, the frame timing, the
// view and the small registries other subsystems keep here.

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
#include "player/ActionInterpreter.h"
#include "player/InternTable.h"
#include "player/OutOfMemory.h"
#include "player/PlayerScriptHost.h"
#include "player/PlayerServices.h"
#include "player/ScriptString.h"
#include "player/ValueConversion.h"
#include "render/DecodedBitmapBudget.h"
#include "render/StageUpdate.h"
#include "security/Url.h"

class CoreGlobals;
class DibSurface;
class FinishedSound;
class LoadRequest;
class ScriptFunction;
class LocalHelperConnection;
class PlayerClock;
class UrlStream;
struct PrintContext;
class StageDraw;
struct KeyEvent;
// The global objects of the player's domains (GlobalObject.h) and the utilities' records.
class ActionObject;
class GlobalObjectState;
void DeleteGlobalObjectState(GlobalObjectState* state);
struct HostCallbackTable;
struct Matrix;
struct NativeCall;
struct Point;
struct PropertyEntry;
struct ScriptValue;
using NativeDispatcher = void (*)(NativeCall& call);

// A rectangle in window pixels.
struct PixelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

// Twips to window pixels: pixel = offset + twips x scale, per axis (the scene root's
// view transform divided by its raster scale).
struct ViewTransform {
    double scaleX = 1.0 / 20;
    double scaleY = 1.0 / 20;
    double offsetX = 0;
    double offsetY = 0;
    int antiAliasShift = 0;
};

// One dispatch item of the second engine's event hub: display objects (owned there).
struct DispatchItem {
    std::vector<PlacedObject*> objects;
};

// Depth first, the first object (the given one included) whose character is a button.
PlacedObject* FindFirstButton(PlacedObject* object);

class MoviePlayer : public MoviePlayerHooks, private OutOfMemoryListener {
public:
    static constexpr int32_t kGlobalLevel = 15999;
    static constexpr int32_t kFirstRefusedLevel = 0x7EFFFFFD;
    static constexpr int32_t kDefaultMaxNesting = 256;
    static constexpr int32_t kDefaultScriptTimeoutMs = 15000;
    static constexpr uint32_t kCaretIntervalMs = 400;
    static constexpr uint32_t kPrintWaitMs = 15000;
    static constexpr int kQualityLow = 0;
    static constexpr int kQualityMedium = 1;
    static constexpr int kQualityHigh = 2;
    static constexpr uint32_t kScaleModeMask = 0x0F;
    static constexpr uint32_t kNoScale = 3;
    static constexpr uint32_t kAlignLeft = 0x10;
    static constexpr uint32_t kAlignRight = 0x20;
    static constexpr uint32_t kAlignTop = 0x40;
    static constexpr uint32_t kAlignBottom = 0x80;
    static constexpr const char* kVersionText = "WIN 9,0,45,0";
    static constexpr const char* kQuitCommand = "QXCommand:quit";

    // Holds the core globals (the current ones when none are given) for its life.
    explicit MoviePlayer(CoreGlobals* globals = nullptr);
    ~MoviePlayer() override;
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Opening and resetting.
    void Open(const char* urlText, bool utf8);
    void Reset();
    // Levels.
    Movie* GetOrCreateLevel(int32_t level, bool keepContent, bool force);
    void RemoveLevel(int32_t level);
    void ClearLevels();
    // A level's root goes with its level; another clip is unloaded by its parent.
    void UnloadClip(PlacedObject* clip);
    int32_t LevelCount() const { return int32_t(levels.size()); }
    Movie* MainMovie() const { return levels.empty() ? nullptr : levels.front(); }
    // Level movies made for other uses.
    Movie* NewStreamMovie(const char* url);
    // Abort handling.
    bool CheckAbort();
    bool IsAbortRequested() const { return abortRequest; }

    // The frame tick.
    void Tick(bool honourDueTime);
    bool RestartTiming();
    void StartTiming();
    bool IsTimingActive() const { return timingActive; }
    // Frames a playing stream sound is ahead of its timeline (less than 1 holds the frame
    // back): lag = frames played - current frame, plus, for movies above version 5, the
    // lateness the ring of the last five ticks shows, in the sound's block times.
    // lateness = now - round(due time); rateIndex 0..3 (5.5, 11, 22, 44 kHz).
    int32_t StreamSoundLag(int32_t framesPlayed, int32_t currentFrame, int32_t lateness, int32_t samplesPerBlock,
                           int rateIndex);
    // Frames an average lateness (ms) is worth in the sound's blocks; 0 when a block
    // takes under a millisecond.
    static int32_t LatenessFrames(int64_t average, double interval, int32_t samplesPerBlock, int rateIndex);
    double NextFrameDue() const { return nextFrameDue; }
    void SetPaused(bool p) { paused = p; }
    // A print job the tick waits for: nothing advances until it has started and answered
    // (state other than 1), or 15000 ms after its start.
    struct PrintJobWait {
        bool started = false;
        int32_t state = 0;
        uint32_t startTime = 0;
    };
    void WaitForPrintJob(const PrintJobWait& job) {
        printJob = job;
        printJobWaiting = true;
    }
    bool IsWaitingForPrintJob() const { return printJobWaiting; }
    void DeferHostDialog() { deferredDialogPending = true; }
    // Clicks for double-click tracking.
    void RecordClick(uint32_t time) {
        lastClickTime = time;
        clickCount++;
    }
    int32_t ClickCount() const { return clickCount; }
    // Blocks (malloc) freed once the frame's work is done.
    void DeferFree(void* block);
    void FreeDeferredBlocks();
    size_t DeferredBlockCount() const { return deferredBlocks.size(); }
    void SetModalPause(bool p) { modalPause = p; }
    void SetAutoQuality(bool on) { autoQuality = on; }
    int GetQuality() const { return quality; }
    int32_t FramesSinceQualityChange() const { return framesSinceQualityChange; }

    // Finished sounds: queued from any thread (the list takes the caller's count),
    // delivered by the tick on the main thread.
    void QueueFinishedSound(FinishedSound* sound);
    void DeliverSoundCompletions();

    // Screen: the stage bitmap takes what changed, the window gets those rectangles.
    void UpdateScreen();
    bool PaintRect(const PixelRect& rect);
    // Makes the stage bitmap the drawable rectangle's size (remade when that changes);
    // with `render` it repaints what changed into it.
    bool EnsureStageBitmap(bool render);
    // Null until a paint made one (or while the drawable rectangle is empty).
    const DibSurface* StageBitmap() const;

    // View (scale modes, zoom).
    void UpdateViewScale(int redraw);
    void CheckStageResize();
    void SetQuality(int q);
    void ShowActualSize();
    void ShowAll();
    void Zoom(int32_t factor, const Point* windowPoint);
    void SetZoomRect(int32_t w, int32_t h, int32_t cx, int32_t cy);
    void SetViewMode(uint32_t mode) { viewMode = mode; }
    uint32_t GetViewMode() const { return viewMode; }
    const Rect& GetZoomRect() const { return zoomRect; }
    int32_t StageWidth() const { return stageWidth; }
    int32_t StageHeight() const { return stageHeight; }
    const ViewTransform& GetViewTransform() const { return view; }
    void SetBestQuality(bool best) { bestQuality = best; }
    // The memory the decoded bitmaps of all its movies may take, in bytes (at first
    // DecodedBitmapBudget::kDefaultLimit); a lower one frees the least recently drawn.
    void SetDecodedBitmapBudget(uint64_t bytes) { decodedBitmaps.SetLimit(bytes); }

    // Services.
    void RebuildCapabilitiesText();
    const std::string& CapabilitiesText() const { return capabilitiesText; }
    void GetWindowName(std::string& out, const char* targetName);
    void UpdateMenuState(MenuState& out);
    // The host's base-URL text: "." names the movie's own URL, null none.
    void SetBaseUrlText(const char* text) { baseUrl = text ? text : ""; hasBaseUrl = text != nullptr; }
    bool HasBaseUrl() const { return hasBaseUrl; }
    // The URL text as the shell opened it, and its parsed form.
    const std::string& MovieUrl() const { return movieUrlText; }
    const Url& GetMovieUrl() const { return movieUrl; }

    // The player core: well-known names, base URL, load requests, streams.
    enum KnownName : int32_t {
        kNameVersion, kNamePrototype, kNameProto, kNameEmpty, kNameNull, kNameUndefined, kNameBoolean, kNameString,
        kNameObject, kNameMovieClip, kNameFunction, kNameNumber, kNameFalse, kNameTrue, kNameCallee, kNameCaller,
        kNameThis, kNameSuper, kNameObjectClass, kNameConstructor, kNameArguments, kNameConstructorLink,
        kNameFunctionClass, kNameResolve, kNameLength, kNameScroll, kNameMaxScroll, kNameGlobal, kNameParent,
        kNameHitArea, kNameRoot, kNameListeners, kNameDeleteStream,
        kNameFirstClipEvent,  // "onLoad", then the other clip events in their order
        kNameLastClipEvent = kNameFirstClipEvent + 25,
        kKnownNameCount
    };
    static constexpr int32_t kClipEventNames = kNameLastClipEvent - kNameFirstClipEvent + 1;
    static const char* const kKnownNameTexts[kKnownNameCount];
    // An interned value (tag 5); the names stay interned for the player's life.
    uint32_t KnownNameValue(KnownName name) const { return knownNames[name]; }
    // The index (0-25) of the clip event the string names, or -1.
    int32_t FindClipEventName(const ScriptString* name) const;
    // Resolution against the base-URL text or the movie's URL.
    virtual void ResolveUrl(Url& out, const char* text);
    virtual void ResolveAgainstBase(Url& out, const char* text);
    virtual Url& ResolveUrlInto(Url& out, const char* text);
    // The load-request queue: takes ownership; false when the request was refused.
    bool QueueLoadRequest(LoadRequest* request);
    // The whole queue once; closing only destroys the requests.
    void ProcessLoadRequests(bool closing);
    int32_t QueuedLoadRequestCount() const;
    // What a processed request does; loads into levels from local files until the
    // network loaders exist.
    virtual void HandleLoadRequest(LoadRequest& request);
    // Ids of requests whose completion the tick delivers (false when memory ran out).
    bool NoteRequestCompleted(int32_t requestId) { return completedRequests.Append(uint32_t(requestId)); }
    void DeliverRequestCompletions(bool cancel);
    // The root display object of the context (the given one, else the secondary one,
    // else the scope movie's); with fallBack the main movie's root.
    PlacedObject* GetRootOfContext(bool fallBack, SecurityContext* context);
    // The root display object a security context names; none until contexts exist.
    virtual PlacedObject* RootOfContext(SecurityContext* context) {
        (void)context;
        return nullptr;
    }
    SecurityContext* secondaryContext = nullptr;
    SecurityContext* currentContext = nullptr;
    // A script function for this player in its current contexts; null when memory
    // runs out.
    ScriptFunction* NewScriptFunction();
    // Loads of local files (LocalLoads.cpp): read into their movies in blocks of 64 KB,
    // at most this many in a frame tick for all of them (level 0 is read on until its
    // first frame is in, since frames start with it).
    static constexpr int32_t kLocalBlocksPerTick = 64;
    int32_t PendingLocalLoadCount() const { return int32_t(localLoads.size()); }
    // Bytes the local loads read since the player was made.
    int64_t LocalBytesRead() const { return localBytesRead; }
    // Stream callbacks: data arrived, all data arrived, the stream closed (true when
    // it delivered into a movie).
    virtual void StreamData(UrlStream& stream, const uint8_t* data, int32_t length);
    virtual void StreamComplete(UrlStream& stream);
    virtual bool StreamClosed(UrlStream& stream);
    // What the shell's embedding parameters allow: script access (0 unset, 1 "always",
    // 2 "never", 3 "sameDomain"), networking (0 "all", 1 "internal", 2 "none") and
    // full screen.
    void SetScriptAccessMode(int32_t mode) { scriptAccessMode = mode; }
    int32_t GetScriptAccessMode() const { return scriptAccessMode; }
    // The empty text when unset (or out of range).
    const char* GetScriptAccessText() const;
    void SetNetworkingMode(int32_t mode) { networkingMode = mode; }
    int32_t GetNetworkingMode() const { return networkingMode; }
    const char* GetNetworkingModeText() const;
    void SetFullScreenAllowed(bool allowed) { fullScreenAllowed = allowed; }
    bool IsFullScreenAllowed() const { return fullScreenAllowed; }
    // The window is asked to repaint the collected redraw regions (at most four), which
    // are then cleared.
    virtual void InvalidateRedrawRegions();
    // An import source's movie, freed with the levels.
    Movie* NewImportMovie();
    int32_t AuxiliaryMovieCount() const { return int32_t(auxiliaryMovies.size()); }

    // Keyed local connections (port numbers as keys).
    bool AddKeyedConnection(int32_t key);
    bool RemoveKeyedObject(int32_t key);
    LocalHelperConnection* FindKeyedObject(int32_t key) const;
    int32_t KeyedConnectionCount() const { return int32_t(keyed.size()); }

    // The event hub's dispatch items. The array grows to 128 on first use, then doubles.
    static constexpr size_t kFirstDispatchCapacity = 128;
    void AppendDispatchItem(DispatchItem* item);
    void RemoveDispatchItem(DispatchItem* item);
    // A display object that goes away leaves null entries in the items that listed it.
    void RemoveFromDispatchItems(const PlacedObject* object);
    const std::vector<DispatchItem*>& DispatchItems() const { return dispatchItems; }

    // The window's input, cursor and view entries (PlayerInput.cpp).
    struct InputState {
        int32_t mouseX = 0;  // client pixels as the window gave them
        int32_t mouseY = 0;
        int32_t mouseState = -1;  // -1 no valid position, else the button state
        int32_t buttonHeld = 0;
        int32_t keyBalance = 0;  // key downs minus key ups
        int32_t lastKeyCode = 0;
        int32_t lastKeyDownCode = 0;  // the key up reports this code
        bool lastKeySpecial = false;
        bool keyIsDown = false;
        bool cursorHidden = false;
        int32_t cursorKind = 1;
        bool windowActive = false;
    };
    void HandleKeyDown(const KeyEvent& key);
    void HandleKeyUp(const KeyEvent& key);
    // The focused text field's key entry; false when no field took the key.
    bool DispatchTextKey(const KeyEvent& key, int32_t flags);
    void HandleMouseMove(int32_t x, int32_t y, bool forced);
    void HandleMouseDown(int32_t x, int32_t y);
    void HandleMouseUp(int32_t x, int32_t y);
    void HandleDoubleClick(int32_t x, int32_t y);
    void HandleMouseWheel(int32_t delta, int32_t x, int32_t y);
    void HandleMouseLeave(bool leaving);
    void HandleActivate(bool active, bool notifyHost);
    // 0 hidden, 1 arrow, 2 hand, 3 pan (the view is zoomed), 4 text; also stored.
    int32_t ComputeCursor();
    // Answers whether the cursor was visible before.
    bool SetCursorVisible(bool visible);
    // Moves the main movie to a frame (0 first), runs the actions and shows it.
    void GotoRootFrame(int32_t frame);
    // The context menu's link commands; nothing for an empty URL.
    void QueueLinkRequest(const char* url, const char* target, bool newWindow);
    const InputState& Input() const { return input; }

    // What a movie asks of its player.
    bool IsLevelZeroMovie(const Movie& movie) const override { return &movie == MainMovie(); }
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
    Movie* FindLevel(int32_t level) const override;
    DecodedBitmapBudget* DecodedBitmaps() override { return &decodedBitmaps; }
    void ReportOutOfMemory() override { outOfMemory.Raise(); }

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
    MediaManager media;
    RandomState random;

    // The global object, the built-in library movie, class attachment and utilities.
    ActionObject* GetGlobalObject(bool create);
    void BuildGlobalObject();
    bool IsBuildingGlobalObject() const;
    PropertyEntry* DefineNativeEntry(ActionObject* object, const char* name, NativeDispatcher handler, uint32_t data);
    void RunLibraryMovieActions(Movie* movie);
    void AttachNamedClass(ActionObject* object, ScriptString* name, bool hidden);
    void AttachNamedClassByCString(ActionObject* object, const char* name, bool hidden);
    ActionObject* NewArray(int32_t count);
    void RegisterClass(ScriptString* symbol, ActionObject* classObject);
    ActionObject* FindRegisteredClass(ScriptString* symbol);
    // The class of a clip's script object when it is placed: the fixed classes of buttons,
    // text fields and videos, a class registered for a sprite's symbol, else "MovieClip".
    void InitClipScriptObject(PlacedObject* clip);
    bool HasRegisteredClass(const Definition& character) const override;
    void FillCapabilities(const ScriptValue& object);
    // Calls the object's "broadcastMessage" (own or inherited) with the event name first.
    bool BroadcastMessage(ActionObject* object, const char* eventName, const ScriptValue* args, int32_t count);
    bool RectFromObject(const ScriptValue& value, Rect* out);
    bool MatrixFromObject(const ScriptValue& value, Matrix* out);
    bool PointFromObject(const ScriptValue& value, Point* out);
    bool ColorTransformFromObject(const ScriptValue& value, double out[8]);
    ActionObject* NewScriptObject(uint32_t capacity);
    ScriptValue* NewUndefinedArray(uint32_t count);
    ScriptValue* NewValueArray(uint32_t count);
    HostCallbackTable* GetHostCallbackTable();
    const char* GetQualityName() const;
    // True when the running code, else the main movie, follows the version-8 rules.
    bool UsesFloatMatrices() const;
    // A variable's value as a new text (FreeText), or null when there is no such variable:
    // by path from the base clip, or by name among the base clip's members.
    char* GetVariableText(const char* path, Timeline* base);
    char* GetVariableTextByName(Timeline* base, const char* name);
    void FreeOffscreenBitmap();
    int32_t nativeNesting = 0;
    std::unique_ptr<GlobalObjectState, void (*)(GlobalObjectState*)> globalState{nullptr, &DeleteGlobalObjectState};

    // Named virtual operations with their base defaults.
    virtual bool IsShellMenuCaption(const char*) { return false; }
    virtual void* GetPlatformPlayer() { return nullptr; }
    virtual int StartFrameTimer(uint32_t frameMs, uint32_t caretMs) {
        (void)frameMs;
        (void)caretMs;
        return 0;
    }
    virtual int StopFrameTimer() { return 0; }
    virtual void ClearBaseUrl() { hasBaseUrl = false; baseUrl.clear(); }
    virtual int GetClientRect(PixelRect& out) {
        out = PixelRect();
        return 0;
    }
    virtual int GetDrawableRect(PixelRect& out) {
        out = PixelRect();
        return 0;
    }
    virtual int ShowHostDialog(const char* a, const char* b, const char* c) {
        (void)a;
        (void)b;
        (void)c;
        return 0;
    }
    virtual int FillWindowColor(uint8_t r, uint8_t g, uint8_t b) {
        (void)r;
        (void)g;
        (void)b;
        return 0;
    }
    // The print session of a waiting job is finished (the shell's print state cleared).
    virtual void FinishPrintSession() { printJobWaiting = false; }
    virtual uint32_t DoubleClickTime() const { return 500; }
    virtual int BeginStagePaint() { return 1; }
    virtual int EndStagePaint() { return 1; }
    virtual void InvalidateWindowRect(const PixelRect&) {}
    // "onResize" to the stage class; no script classes exist yet.
    virtual void BroadcastStageResize() {}
    // The shell's host-command handler (a "QXCommand:" URL).
    virtual void SendHostCommand(const char* command, const char* argument) {
        (void)command;
        (void)argument;
    }
    // Whether the running security context may reach a local helper service; no
    // security contexts exist yet, so nothing may.
    virtual bool RunningContextAllowsLocalHelper() const { return false; }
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
    // A timeline goes: the lists of calls and frame calls drop its entries.
    void CancelFrameActionsOf(const Timeline& timeline) override;
    // What the Trace action shows; the player discards it.
    virtual void TraceText(const char* text) { (void)text; }
    ValueStack actionStack{&collector, &outOfMemory};
    ValueStack exceptionStack{&collector, &outOfMemory};
    ScriptEngineState engine;
    ScriptValuePinHook pinHook{this};
    friend struct ActionRunner;

    // The host's browser, dialogs and cursor: the standalone player answers these.
    virtual bool OpenUrlInBrowser(const char* url, const char* windowName, const uint8_t* postData,
                                  int32_t postLength, const char* headers, SecurityContext* context) {
        (void)url, (void)windowName, (void)postData, (void)postLength, (void)headers, (void)context;
        return false;
    }
    // True when the user chose to stop the slow script.
    virtual bool AskStopSlowScript() { return false; }
    // Kinds 0-4: hidden, arrow, hand, button, I-beam.
    virtual bool SetCursor(int32_t kind) {
        (void)kind;
        return false;
    }
    virtual bool ShowPrintDialog(PrintContext& job) {
        (void)job;
        return false;
    }
    virtual void EndPrintJob(PrintContext& job) { (void)job; }
    virtual int ShowErrorBox() { return 0; }
    // The platform's capabilities: its part of the query text ("&M=...", empty without a
    // platform) and the values of the capabilities object (false without a platform).
    virtual void FormatPlatformCapabilities(std::string& out, int32_t movieVersion) {
        (void)movieVersion;
        out.clear();
    }
    virtual bool FillPlatformCapabilities(PlatformCapabilities& out, int32_t movieVersion) {
        (void)out;
        (void)movieVersion;
        return false;
    }
    // Empty when the resource does not exist.
    virtual std::string LoadStringResource(int32_t id) {
        (void)id;
        return std::string();
    }

    // Target paths, variables, clip properties, calls and value conversions.
    // The rules of the running code (its version, pre-5 rules, the scope movie's version);
    // a pushed set stands for the running frame's while it is in force (null pops it).
    ScriptRules CurrentScriptRules() const;
    void SetRunningScriptRules(const ScriptRules* rules) { rulesOverride = rules; }
    // The player as the host of its script objects.
    PlayerScriptHost& ObjectHost() { return objectHost; }
    Movie* LevelAt(int32_t index) const { return index >= 0 && index < LevelCount() ? levels[size_t(index)] : nullptr; }
    // The script object of a clip, made on first need (null when memory runs out).
    ActionObject* GetClipObject(Timeline* clip);
    // The live clip behind a script object or a value, else null.
    Timeline* ClipOf(ActionObject* object);
    Timeline* ClipOfValue(const ScriptValue& value);
    // Levels and target paths (TargetPath.cpp).
    void GetContextRoot(Timeline** rootClip, PlacedObject** rootContainer, Timeline* context, bool useMain);
    ActionObject* ResolveTargetPath(ActionObject* start, const char* path, uint32_t flags, Timeline* context);
    Timeline* ResolveTargetClip(Timeline* base, const char* path, Timeline* context);
    Timeline* ResolveTargetChecked(Timeline* base, const char* path, bool flag, Timeline* context);
    // The base the text's target part names (the whole text is the name without one);
    // *name points into the text.
    Timeline* SplitVariablePath(const char* text, Timeline* base, const char** name);
    bool GetTargetPath(StringBuffer& out, Timeline* clip, char separator, bool fresh);
    // FreeText; null when the text has no target part or memory runs out.
    char* GetVariableFullPath(const char* text, Timeline* base);
    Timeline* ResolveFrameTarget(const char* text, Timeline* base, int32_t* frame);
    void SetLockRootOverride(bool on) { lockRootOverride = on; }
    // Variables and members (ScriptVariables.cpp).
    // rules: the running rules when the caller has them already.
    void BuildScopeList(Timeline* base, ScopeList& out, const ScriptRules* rules = nullptr);
    bool GetMember(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags, ActionObject** owner);
    bool GetMemberExact(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags,
                        ActionObject** owner);
    bool GetMemberByText(ActionObject* object, const char* text, ScriptValue* out);
    bool GetVariable(Timeline* base, const char* name, ScriptValue* out, ScriptValue* thisOut, ActionObject** owner);
    void SetVariable(Timeline* base, const char* name, const ScriptValue& value);
    // The same by a name string: one without '/', ':' or '.' is looked up as it is.
    bool GetVariable(Timeline* base, ScriptString* name, ScriptValue* out, ScriptValue* thisOut, ActionObject** owner);
    void SetVariable(Timeline* base, ScriptString* name, const ScriptValue& value);
    void SetVariableText(Timeline* clip, const char* name, const char* text);
    bool DeleteVariable(Timeline* base, const char* name);
    // Clip properties by number (ClipProperties.cpp).
    void GetClipProperty(Timeline* clip, int32_t index, ScriptValue* out);
    void SetClipProperty(Timeline* clip, int32_t index, const ScriptValue& value);
    void SetNumericClipProperty(PlacedObject* object, int32_t index, double number);
    int32_t PropertyIndexOf(ScriptString* name);
    void SetQualityByName(const char* text);
    bool FocusRectEnabled() const { return focusRectEnabled; }
    bool IsTabStop(PlacedObject* object, int32_t* tabIndex);
    // Calls (ScriptCalls.cpp). True when a script frame was pushed that the caller runs;
    // a native's result (or undefined after a failure) is on the action stack already.
    // inPlace: a call action's call, whose function body is no nesting level.
    bool CallFunction(const ScriptValue& thisValue, Timeline* clip, const ScriptValue& name, int32_t argCount,
                      bool constructor, ActionObject* function, ActionObject* owner, bool flag,
                      bool inPlace = false);
    bool CallNamedMethod(ActionObject* object, const char* name, int32_t argCount);
    // CallFunction, then the pushed frame run at once: 0 when none was pushed.
    int32_t CallFunctionAndFlush(const ScriptValue& thisValue, Timeline* clip, const ScriptValue& name,
                                 int32_t argCount, bool constructor, ActionObject* function, ActionObject* owner,
                                 bool flag);
    // Calls with arguments in source order; the result (undefined when none) into out.
    bool CallAndGetResult(ActionObject* function, const ScriptValue& thisValue, const ScriptValue* args,
                          int32_t argCount, ScriptValue* out);
    bool BuildArgumentsObject(ScriptFrame* frame, ScriptValue* out);
    ScriptString* TypeName(const ScriptValue& value);
    // Value conversions (ValueConversion.cpp). Texts are FreeText, null only when memory
    // runs out.
    ScriptString* Intern(const char* text);
    char* ValueToCString(const ScriptValue& value);
    void AppendValueAsText(StringBuffer& buffer, const ScriptValue& value);
    void ValueToScriptString(ScriptStringRef* out, const ScriptValue& value);
    // A string value of the value's text.
    void ValueToString(ScriptValue* out, const ScriptValue& value);
    bool ToPrimitive(const ScriptValue& value, ScriptValue* out, int hint);
    double ToNumber(const ScriptValue& value);
    double ToNumberFull(const ScriptValue& value, bool strict);
    int32_t ToInt32(const ScriptValue& value);
    bool ToBoolean(const ScriptValue& value);
    ActionObject* ToObject(const ScriptValue& value);
    ScriptString* ToInternedName(const ScriptValue& value);
    ScriptString* InternInteger(int32_t n);
    ScriptString* InternNumber(double d);
    bool Equals(const ScriptValue& a, const ScriptValue& b);
    bool StrictEquals(const ScriptValue& a, const ScriptValue& b);
    // 1 less, 0 not less, kCompareUndefined when either side is NaN.
    int LessThan(const ScriptValue& a, const ScriptValue& b);
    bool IsInstanceOf(const ScriptValue& object, const ScriptValue& classValue);

    // The player core's loader movies, tables and lists.
    // A movie for a loader, which owns it: its URL set, and marked as the loader's.
    Movie* NewLoaderMovie(const char* url);
    // Replaces the clip by the root of a new movie for the URL, at the clip's depth and
    // with its matrix, name, visibility and colour; the new movie, or null when the clip
    // has no timeline parent (levels load through their own path) or memory runs out.
    Movie* LoadMovieIntoClip(PlacedObject* clip, const char* url);
    // The host bridge's pending calls: the player frees them; setting a list frees the
    // old one (unless it is the same list).
    void ClearExternalCallRecords();
    void SetExternalCallRecords(ExternalCallRecord* list);
    ExternalCallRecord* ExternalCallRecords() const { return externalCalls; }
    CoreGlobals* GetCoreGlobals() const { return coreGlobals; }
    // While action code runs, a clip's movie that went leaves the scene and is deleted
    // with the deferred blocks.
    bool DeferMovieDelete(Movie& movie) override;
    size_t DeferredMovieCount() const { return deferredMovies.size(); }
    // Tables other subsystems keep here: the cache table and the string table (emptied
    // by every reset).
    HashTable cacheTable{15, 0};
    StringKeyHashTable stringTable{15, StringKeyHashTable::kOwnsKeys};
    // The four collected lists, emptied by every reset.
    static constexpr int kCollectedLists = 4;
    CollectedList collectedLists[kCollectedLists] = {CollectedList(&collector), CollectedList(&collector),
                                                     CollectedList(&collector), CollectedList(&collector)};

protected:
    // Hands the opened file's bytes to level 0 and starts timing on the first frame.
    void DeliverToLevelZero(const uint8_t* bytes, int32_t count);
    virtual LocalHelperConnection* NewLocalHelperConnection();

private:
    void OutOfMemoryRaised() override;
    Movie* NewLevelMovie(int32_t level);
    void DestroyLevel(Movie* movie);
    void ClearSceneQueues();
    void AdvanceFrame();
    void AdaptQuality(uint32_t tickStart);
    uint32_t Now() const;

    std::vector<Movie*> levels;  // level 0 first; new levels follow it
    Url movieUrl;
    std::string movieUrlText;
    std::string baseUrl;
    // The player core's records.
    uint32_t knownNames[kKnownNameCount] = {};
    RootRange knownNamesRoot{&collector, knownNames, sizeof knownNames};
    LoadRequest* loadQueueHead = nullptr;
    LoadRequest* loadQueueTail = nullptr;
    LoadRequest* processingRequest = nullptr;
    PendingList completedRequests;
    std::vector<Movie*> auxiliaryMovies;
    // Starts reading a local file into a movie (ending any load into it before); true
    // while the load goes on or when it delivered into the movie.
    bool LoadLocalFile(Movie* movie, const Url& url);
    struct LocalLoad;
    enum class LocalRead { kGoesOn, kEnded, kGone };
    // The next blocks of the pending loads, within the tick's blocks; true when any
    // arrived.
    bool ServiceLocalLoads();
    // Reads blocks while the tick's blocks last and the movie takes them.
    LocalRead ReadLocalBlocks(LocalLoad& load);
    // The load's end: complete unless the data was refused or the reading failed;
    // answers the close callback's answer.
    bool EndLocalLoad(LocalLoad& load);
    // Ends loads without a word to their movies: all of them (reset and teardown), or
    // those into one movie.
    void CloseLocalLoads();
    void CloseLocalLoadsInto(const Movie* movie);
    std::vector<LocalLoad*> localLoads;
    uint32_t localLoadEpoch = 0;  // counts the closings of all loads
    int32_t localBlocksLeft = kLocalBlocksPerTick;
    int64_t localBytesRead = 0;
    void InternKnownNames();
    void ResetStageRootTransform();
    int32_t scriptAccessMode = 0;
    int32_t networkingMode = 0;
    bool fullScreenAllowed = false;
    // "$version" on the level's script object.
    void SetVersionVariable(Movie* level);
    bool hasBaseUrl = false;
    std::string capabilitiesText;
    std::vector<BrowserWindowName> windowNames;
    struct KeyedConnection {
        int32_t key;
        LocalHelperConnection* connection;
    };
    std::vector<KeyedConnection> keyed;
    std::vector<DispatchItem*> dispatchItems;

    bool abortRequest = false;
    bool abortHandled = false;
    int32_t nesting = 0;
    bool modalPause = false;
    bool paused = false;
    bool deferredDialogPending = false;
    PrintJobWait printJob;
    bool printJobWaiting = false;
    uint32_t lastClickTime = 0;
    int32_t clickCount = 0;
    std::vector<void*> deferredBlocks;
    std::mutex soundCompletionLock;
    FinishedSound* finishedSounds = nullptr;
    double nextFrameDue = 0.0;
    bool timingActive = false;
    bool timingStarted = false;
    bool resetting = false;
    bool shuttingDown = false;
    int32_t maxNesting = kDefaultMaxNesting;
    int32_t scriptTimeoutMs = kDefaultScriptTimeoutMs;
    int32_t scriptStuckTimeoutMs = 0;
    PlayerClock* scriptClock = nullptr;

    int quality = kQualityHigh;
    bool autoQuality = false;
    bool bestQuality = false;
    int32_t framesSinceQualityChange = 1000;
    int32_t slowCount = 0;
    int32_t fastCount = 0;
    int32_t sampledFrames = 0;
    int32_t soundBufferTime = 5;
    static constexpr int kLatenessSlots = 5;
    int32_t lateness[kLatenessSlots] = {};
    int latenessIndex = 0;

    uint32_t viewMode = 0;
    int32_t stageWidth = 0;
    int32_t stageHeight = 0;
    Rect zoomRect;
    ViewTransform view;
    uint32_t startTime = 0;

    // Copies a rectangle of the stage bitmap to the window (through its invalidation).
    void ShowStageRect(const PixelRect& rect);
    StageDraw* stageDraw = nullptr;
    PixelRect drawableRect;
    // Rectangles of the bitmap redrawn but not yet shown in the window.
    DirtyRegion unshown;

    // The window's input state.
    InputState input;

    // Target paths, variables, clip properties, calls and value conversions.
    // rules: the running rules when the caller has them already.
    bool LookupMember(ActionObject* object, ScriptString* name, ScriptValue* out, uint32_t flags, ActionObject** owner,
                      bool caseSensitive, const ScriptRules* rules = nullptr);
    bool ReadOwnMember(ActionObject* object, ActionObject* asked, ScriptString* name, ScriptValue* out,
                       bool caseSensitive, const ScriptRules& rules);
    bool ReadClipMember(Timeline* clip, ScriptString* name, ScriptValue* out, bool caseSensitive,
                         const ScriptRules& rules, bool* found);
    bool HasInheritedSetter(ActionObject* object, ScriptString* name, bool caseSensitive);
    bool LookupVariable(Timeline* base, ScriptString* member, const char* target, ScriptValue* out,
                        ScriptValue* thisOut, ActionObject** owner);
    void StoreVariable(Timeline* base, ScriptString* member, const char* target, const ScriptValue& value);
    bool HasPathCharacters(ScriptString* name);
    ScriptString* InternedForm(ScriptString* name);
    bool IsDeadClipObject(ActionObject* object);
    bool CallAndGetMethodResult(ActionObject* object, const char* name, ScriptValue* out);
    ActionObject* WrapPrimitive(const ScriptValue& value);
    bool SameKindEquals(const ScriptValue& a, const ScriptValue& b);
    bool ImplementsInterface(ActionObject* prototype, ActionObject* target, int32_t depth);
    PlayerScriptHost objectHost{*this};
    IntegerNameCache integerNames{&collector};
    const ScriptRules* rulesOverride = nullptr;
    bool lockRootOverride = false;
    bool focusRectEnabled = true;

    // The player core's loader movies, tables and lists.
    CoreGlobals* coreGlobals = nullptr;
    ExternalCallRecord* externalCalls = nullptr;
    std::vector<Movie*> deferredMovies;
};
