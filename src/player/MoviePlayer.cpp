#include "player/MoviePlayer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <strings.h>

#include "foundation/FileVersion.h"
#include "foundation/TextHelpers.h"
#include "movie/WeakTimeline.h"
#include "player/FinishedSound.h"
#include "player/GlobalObject.h"
#include "player/LoadRequest.h"
#include "player/LocalHelperConnection.h"
#include "player/ScriptFunction.h"
#include "player/StageDraw.h"
#include "player/UrlStream.h"
#include "render/RenderTarget.h"
#include "security/CoreGlobals.h"
#include "system/Clock.h"
#include "text/LocaleCodePage.h"

MoviePlayer::MoviePlayer(CoreGlobals* globals) : scene(this) {
    coreGlobals = globals ? globals : CoreGlobals::Current();
    if (coreGlobals) coreGlobals->Acquire();
    ApplyAdminSettings();
    levels.SetTextHooks(&text);
    // Texts of encoding id 5 are read in the user's locale code page.
    InstallLocaleCodePage();
    startTime = PlayerClock::Current().Milliseconds();
    Movie* main = levels.NewLevelMovie(0);
    if (!main) SetAbortFlag();
    knownNames.InternAll(interns, main ? main->GetVersion() : 0);
    levels.SetVersionVariable(main);
    ResetStageRootTransform();
}

void MoviePlayer::ResetStageRootTransform() {
    // _rotation 0, _xscale and _yscale 100: the scene's root object made again.
    scene.CreateRootObject();
}

MoviePlayer::~MoviePlayer() {
    shuttingDown = true;
    registries.RemoveAllKeyedObjects();
    loading.ProcessLoadRequests(true);
    loading.CloseLocalLoads();
    loading.completedRequests.Clear();
    // No worker may reach this player's requests any more.
    if (requests) {
        requests->CloseAllOf(this);
        requests->PurgeFinished();
    }
    network.Reset();
    media.Reset();
    // A menu still open lets its script objects go while the collector is there.
    contextMenu.Clear();
    intervalTimers.Clear();
    globals.DeleteHostCallBridge();
    ClearSceneQueues();
    scene.root.DestroyChildren();
    for (Movie* m : levels.movies) delete m;
    levels.movies.clear();
    for (Movie* m : levels.auxiliaryMovies) delete m;
    levels.auxiliaryMovies.clear();
    FreeDeferredBlocks();
    view.stageDraw.reset();
    scene.Teardown();
    // Completions nobody will hear any more.
    timing.ReleaseFinishedSounds();
    registries.ClearExternalCallRecords();
    for (CollectedList& list : registries.collectedLists) list.Free();
    registries.stringTable.Clear();
    registries.cacheTable.Clear();
    // Last: the globals may tear the platform part down.
    if (coreGlobals) coreGlobals->Release();
    coreGlobals = nullptr;
}

uint32_t MoviePlayer::Now() const { return PlayerClock::Current().Milliseconds(); }

RandomState* MoviePlayer::RandomGenerator() { return CoreGlobals::RandomGenerator(); }

int MoviePlayer::GetScriptVersion() const {
    Movie* main = levels.MainMovie();
    return main ? main->GetVersion() : 0;
}

void MoviePlayer::DeferFree(void* block) {
    if (!block) return;
    deferredBlocks.push_back(block);
}

void MoviePlayer::FreeDeferredBlocks() {
    for (void* block : deferredBlocks) free(block);
    deferredBlocks.clear();
    // Taken whole: a movie's deletion may defer nothing more, but the list stays sound.
    std::vector<Movie*> movies;
    movies.swap(levels.deferredMovies);
    for (Movie* movie : movies) delete movie;
}

void MoviePlayer::ClearSceneQueues() {
    scene.DropQueuedActions();
    // An abort disabled the queues until the player is reset: this is that reset.
    for (ActionFifo* queue : {&scene.initQueue, &scene.constructQueue, &scene.frameQueue, &scene.priorityQueue})
        queue->disabled = false;
}

void MoviePlayer::RunActions() {
    RunActions(0);
    // With nothing queued the interpreter does not run; the waiting clips still go.
    scene.FinishPendingUnloads();
}

bool MoviePlayer::CheckAbort() {
    if (!abortRequest) return false;
    if (!abortHandled) {
        abortHandled = true;
        SendHostCommand(kQuitCommand, nullptr, nullptr);
        Reset();
    }
    return true;
}

void MoviePlayer::Reset() {
    resetting = true;
    // The host callbacks belong to the movie that made them.
    globals.DeleteHostCallBridge();
    network.Reset();
    media.Reset();
    loading.CloseLocalLoads();
    if (requests) {
        requests->CloseAllOf(this);
        requests->PurgeFinished();
    }
    timing.printJobWaiting = false;
    // Timers of the movie that goes never fire again.
    intervalTimers.Clear();
    loading.DeliverRequestCompletions(true);
    ClearSceneQueues();
    if (!shuttingDown) {
        ResetStageRootTransform();
        scene.unloadsPending = false;
        // The next movie's first background tag sets the colour again.
        scene.InvalidateStage();
    }
    scene.root.DestroyChildren();
    for (CollectedList& list : registries.collectedLists) list.Clear();
    levels.ClearLevels();
    view.zoomRect.SetEmpty();
    timing.timingActive = false;
    abortRequest = false;
    abortHandled = false;
    engine.memoryStop = false;
    outOfMemory.Clear();
    if (!shuttingDown) view.UpdateViewScale(2);
    levels.SetVersionVariable(levels.MainMovie());
    registries.stringTable.Clear();
    resetting = false;
}

void MoviePlayer::Open(const char* urlText, bool utf8) {
    abortRequest = false;
    abortHandled = false;
    engine.memoryStop = false;
    loading.movieUrlText = urlText ? urlText : "";
    loading.movieUrl.SetRelative(urlText, nullptr, false);
    if (loading.movieUrl.IsEmpty()) return;
    // The file is opened by the name as given: the file system's names are UTF-8.
    Url opened(loading.movieUrl);
    // Scripts of version 6 and later see the URL in UTF-8, older ones in the system
    // code page.
    const int before = GetScriptVersion();
    if (before > 5 && !utf8) loading.movieUrl.ToUtf8(false);
    if (before < 6 && utf8) loading.movieUrl.ToSystemCodePage(false);
    Reset();
    Movie* main = levels.MainMovie();
    if (!main) return;
    main->SetUrl(openOrigin.empty() ? loading.movieUrl.Text() : openOrigin.c_str());
    if (UrlStream::IsNetworkUrl(loading.movieUrlText)) {
        loading.OpenNetworkMovie(main, loading.movieUrlText);
        return;
    }
    if (!loading.LoadLocalFile(main, opened)) return;
    const int after = GetScriptVersion();
    if (before > 5 && after < 6) loading.movieUrl.ToSystemCodePage(true);
    if (before < 6 && after > 5) loading.movieUrl.ToUtf8(true);
}

void MoviePlayer::DeliverToLevelZero(const uint8_t* bytes, int32_t count) {
    Movie* main = levels.MainMovie();
    if (!main) return;
    main->ReceiveData(bytes, count);
    if (!timing.timingActive && main->GetStatus() == Movie::kStatusOk && main->GetFramesLoaded() >= 1) {
        // Level 0's first frame is in: it shows, and the frame timing starts.
        main->GotoFrame(0, false);
        view.UpdateViewScale(2);
        timing.timingActive = true;
        if (timing.timingStarted)
            timing.RestartTiming();
        else
            timing.StartTiming();
    }
}

ScriptFunction* MoviePlayer::NewScriptFunction() {
    static const uint8_t kNoCode[1] = {0};
    ScriptFunction* function = ScriptFunction::New(&collector, kNoCode, 0);
    if (!function) return nullptr;
    function->SetSecurityContext(currentContext);
    function->SetSecondaryContext(secondaryContext);
    return function;
}

// Load requests and security contexts.

void MoviePlayer::HandleLoadRequest(LoadRequest& request) { loading.ProcessRequest(request); }

PlacedObject* MoviePlayer::GetRootOfContext(bool fallBack, SecurityContext* context) {
    if (!context) context = secondaryContext;
    // Else the context of the scope movie's script object.
    if (!context && engine.rulesMovie)
        if (ActionObject* object = GetClipObject(engine.rulesMovie)) context = object->GetSecurityContext();
    if (context)
        if (PlacedObject* root = RootOfContext(context)) return root;
    Movie* main = levels.MainMovie();
    return fallBack && main ? main->GetOwnObject() : nullptr;
}
