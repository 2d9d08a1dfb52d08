#include "player/MoviePlayer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <strings.h>

#include "foundation/FileVersion.h"
#include "movie/WeakTimeline.h"
#include "player/FinishedSound.h"
#include "player/GlobalObject.h"
#include "player/LocalHelperConnection.h"
#include "player/ScriptFunction.h"
#include "player/StageDraw.h"
#include "player/UrlStream.h"
#include "render/RenderTarget.h"
#include "security/CoreGlobals.h"
#include "system/Clock.h"

MoviePlayer::MoviePlayer(CoreGlobals* globals) : scene(this) {
    coreGlobals = globals ? globals : CoreGlobals::Current();
    if (coreGlobals) coreGlobals->Acquire();
    random.seed = PlayerClock::Current().Milliseconds() | 1;
    startTime = PlayerClock::Current().Milliseconds();
    zoomRect.SetEmpty();
    Movie* main = NewLevelMovie(0);
    if (!main) SetAbortFlag();
    InternKnownNames();
    SetVersionVariable(main);
    ResetStageRootTransform();
}

void MoviePlayer::ResetStageRootTransform() {
    // _rotation 0, _xscale and _yscale 100: the scene's root object made again.
    scene.CreateRootObject();
}

MoviePlayer::~MoviePlayer() {
    shuttingDown = true;
    while (!keyed.empty()) RemoveKeyedObject(keyed.back().key);
    ProcessLoadRequests(true);
    CloseLocalLoads();
    completedRequests.Clear();
    // No worker may reach this player's requests any more.
    if (requests) {
        requests->CloseAllOf(this);
        requests->PurgeFinished();
    }
    network.Reset();
    media.Reset();
    ClearSceneQueues();
    scene.root.DestroyChildren();
    for (Movie* m : levels) delete m;
    levels.clear();
    for (Movie* m : auxiliaryMovies) delete m;
    auxiliaryMovies.clear();
    FreeDeferredBlocks();
    delete stageDraw;
    stageDraw = nullptr;
    scene.Teardown();
    // Completions nobody will hear any more.
    std::lock_guard<std::mutex> hold(soundCompletionLock);
    while (FinishedSound* sound = finishedSounds) {
        finishedSounds = sound->next;
        sound->Release();
    }
    ClearExternalCallRecords();
    for (CollectedList& list : collectedLists) list.Free();
    stringTable.Clear();
    cacheTable.Clear();
    if (globalState) globalState->hostCallbacks = nullptr;
    // Last: the globals may tear the platform part down.
    if (coreGlobals) coreGlobals->Release();
    coreGlobals = nullptr;
}

uint32_t MoviePlayer::Now() const { return PlayerClock::Current().Milliseconds(); }

int MoviePlayer::GetScriptVersion() const {
    Movie* main = MainMovie();
    return main ? main->GetVersion() : 0;
}

Movie* MoviePlayer::NewLevelMovie(int32_t level) {
    Movie* movie = NewStreamMovie(nullptr);
    if (!movie) return nullptr;
    movie->SetLevelDepth(level);
    movie->AttachToScene(&scene);
    // Level 0 heads the list; every other level follows it in the order made.
    if (levels.empty())
        levels.push_back(movie);
    else
        levels.insert(levels.begin() + 1, movie);
    return movie;
}

Movie* MoviePlayer::NewStreamMovie(const char* url) {
    MovieServices services;
    services.player = this;
    Movie* movie = new (std::nothrow) Movie(services);
    if (movie && url) movie->SetUrl(url);
    return movie;
}

void MoviePlayer::DestroyLevel(Movie* movie) {
    levels.erase(std::remove(levels.begin(), levels.end(), movie), levels.end());
    // A level's own script may remove it: its clips go now, its code stays readable
    // until the scripts have finished.
    if (nesting > 0) movie->ReleaseContent();
    if (!DeferMovieDelete(*movie)) delete movie;
}

Movie* MoviePlayer::FindLevel(int32_t level) const {
    for (Movie* m : levels)
        if (m->GetLevelDepth() == level) return m;
    return nullptr;
}

Movie* MoviePlayer::GetOrCreateLevel(int32_t level, bool keepContent, bool force) {
    if (level >= kFirstRefusedLevel && !force) return nullptr;
    Movie* main = MainMovie();
    if (level == 0 && main && main->GetLoaded() > 0 && !keepContent && !resetting) Reset();
    Movie* movie = FindLevel(level);
    if (movie) {
        if ((movie->GetLoaded() > 0 || level != 0) && !keepContent) {
            movie->ClearContent();
            movie->AttachToScene(&scene);
        }
    } else {
        movie = NewLevelMovie(level);
    }
    SetVersionVariable(movie);
    // The level's script object belongs to the context that asked for it.
    if (currentContext)
        if (ActionObject* object = GetClipObject(movie)) object->SetSecurityContext(currentContext);
    return movie;
}

void MoviePlayer::SetVersionVariable(Movie* level) {
    ActionObject* object = level ? GetClipObject(level) : nullptr;
    if (object) object->SetStringPropertyByText("$version", kVersionText, 0);
}

void MoviePlayer::RemoveLevel(int32_t level) {
    if (level == 0) {
        Reset();
        return;
    }
    if (Movie* found = FindLevel(level)) DestroyLevel(found);
}

void MoviePlayer::UnloadClip(PlacedObject* clip) {
    if (!clip) return;
    if (clip->parent == &scene.root) {
        Timeline* own = clip->OwnTimeline();
        if (own && own->GetMovie()) RemoveLevel(own->GetMovie()->GetLevelDepth());
        return;
    }
    Timeline* own = clip->OwnTimeline();
    Timeline* parent = clip->parent ? clip->parent->OwnTimeline() : nullptr;
    if (own && parent) parent->UnloadChildClip(own, false);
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
    movies.swap(deferredMovies);
    for (Movie* movie : movies) delete movie;
}

bool MoviePlayer::DeferMovieDelete(Movie& movie) {
    if (nesting == 0) return false;
    // Out of the scene: no queued action of it runs, no tick steps it and no running
    // script targets it.
    if (SceneRoot* at = movie.GetScene()) {
        at->RemoveActionsOf(&movie);
        movie.AttachToScene(nullptr);
    }
    WeakTimeline::ClearAll(movie);
    deferredMovies.push_back(&movie);
    return true;
}

void MoviePlayer::ClearLevels() {
    while (levels.size() > 1) DestroyLevel(levels.back());
    for (Movie* m : auxiliaryMovies) delete m;
    auxiliaryMovies.clear();
    if (Movie* main = MainMovie()) {
        main->ClearContent();
        main->SetUrl(std::string());
        main->AttachToScene(&scene);
    }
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
        SendHostCommand(kQuitCommand, nullptr);
        Reset();
    }
    return true;
}

void MoviePlayer::Reset() {
    resetting = true;
    // The host callbacks belong to the movie that made them; the collector takes the
    // record back.
    if (globalState) globalState->hostCallbacks = nullptr;
    network.Reset();
    media.Reset();
    CloseLocalLoads();
    if (requests) {
        requests->CloseAllOf(this);
        requests->PurgeFinished();
    }
    printJobWaiting = false;
    DeliverRequestCompletions(true);
    ClearSceneQueues();
    if (!shuttingDown) {
        ResetStageRootTransform();
        scene.unloadsPending = false;
        // The next movie's first background tag sets the colour again.
        scene.InvalidateStage();
    }
    scene.root.DestroyChildren();
    for (CollectedList& list : collectedLists) list.Clear();
    ClearLevels();
    zoomRect.SetEmpty();
    timingActive = false;
    abortRequest = false;
    abortHandled = false;
    engine.memoryStop = false;
    outOfMemory.Clear();
    if (!shuttingDown) UpdateViewScale(2);
    SetVersionVariable(MainMovie());
    stringTable.Clear();
    resetting = false;
}

void MoviePlayer::Open(const char* urlText, bool utf8) {
    abortRequest = false;
    abortHandled = false;
    engine.memoryStop = false;
    movieUrlText = urlText ? urlText : "";
    movieUrl.SetRelative(urlText, nullptr, false);
    if (movieUrl.IsEmpty()) return;
    // The file is opened by the name as given: the file system's names are UTF-8.
    Url opened(movieUrl);
    // Scripts of version 6 and later see the URL in UTF-8, older ones in the system
    // code page.
    const int before = GetScriptVersion();
    if (before > 5 && !utf8) movieUrl.ToUtf8(false);
    if (before < 6 && utf8) movieUrl.ToSystemCodePage(false);
    Reset();
    Movie* main = MainMovie();
    if (!main) return;
    main->SetUrl(movieUrl.Text());
    if (!LoadLocalFile(main, opened)) return;
    const int after = GetScriptVersion();
    if (before > 5 && after < 6) movieUrl.ToSystemCodePage(true);
    if (before < 6 && after > 5) movieUrl.ToUtf8(true);
}

void MoviePlayer::DeliverToLevelZero(const uint8_t* bytes, int32_t count) {
    Movie* main = MainMovie();
    if (!main) return;
    main->ReceiveData(bytes, count);
    if (!timingActive && main->GetStatus() == Movie::kStatusOk && main->GetFramesLoaded() >= 1) {
        // Level 0's first frame is in: it shows, and the frame timing starts.
        main->GotoFrame(0, false);
        UpdateViewScale(2);
        timingActive = true;
        if (timingStarted)
            RestartTiming();
        else
            StartTiming();
    }
}

// Keyed local connections.

LocalHelperConnection* MoviePlayer::NewLocalHelperConnection() { return new (std::nothrow) LocalHelperConnection; }

bool MoviePlayer::AddKeyedConnection(int32_t key) {
    if (FindKeyedObject(key) || std::any_of(keyed.begin(), keyed.end(), [&](const KeyedConnection& k) { return k.key == key; }))
        return false;
    if (!RunningContextAllowsLocalHelper()) return false;
    if (key < LocalHelperConnection::kLowestPort || key > LocalHelperConnection::kHighestPort) return false;
    LocalHelperConnection* connection = NewLocalHelperConnection();
    if (!connection) return false;
    if (!connection->Connect("127.0.0.1", key)) {
        delete connection;
        return false;
    }
    keyed.push_back({key, connection});
    return true;
}

bool MoviePlayer::RemoveKeyedObject(int32_t key) {
    for (size_t i = 0; i < keyed.size(); i++) {
        if (keyed[i].key != key) continue;
        delete keyed[i].connection;
        keyed.erase(keyed.begin() + ptrdiff_t(i));
        if (keyed.empty()) std::vector<KeyedConnection>().swap(keyed);
        return true;
    }
    return false;
}

LocalHelperConnection* MoviePlayer::FindKeyedObject(int32_t key) const {
    for (const KeyedConnection& k : keyed)
        if (k.key == key) return k.connection;
    return nullptr;
}

// Dispatch items.

void MoviePlayer::AppendDispatchItem(DispatchItem* item) {
    if (!item) return;
    if (dispatchItems.size() == dispatchItems.capacity())
        dispatchItems.reserve(dispatchItems.empty() ? kFirstDispatchCapacity : dispatchItems.capacity() * 2);
    dispatchItems.push_back(item);
}

void MoviePlayer::RemoveDispatchItem(DispatchItem* item) {
    auto it = std::find(dispatchItems.begin(), dispatchItems.end(), item);
    if (it == dispatchItems.end()) return;
    *it = dispatchItems.back();
    dispatchItems.pop_back();
}

void MoviePlayer::RemoveFromDispatchItems(const PlacedObject* object) {
    for (DispatchItem* item : dispatchItems)
        for (PlacedObject*& entry : item->objects)
            if (entry == object) entry = nullptr;
}

PlacedObject* FindFirstButton(PlacedObject* object) {
    if (!object) return nullptr;
    if (object->character && object->character->kind == kKindButton) return object;
    for (PlacedObject* child = object->firstChild; child; child = child->nextSibling)
        if (PlacedObject* found = FindFirstButton(child)) return found;
    return nullptr;
}

// Services.

void MoviePlayer::RebuildCapabilitiesText() {
    PlayerCapabilities capabilities;
    std::string machine;
    const Movie* main = MainMovie();
    FormatPlatformCapabilities(machine, main ? main->GetFileVersion() : kNewestFileVersion);
    capabilities.BuildServerText(machine.empty() ? nullptr : machine.c_str(), capabilitiesText);
}

void MoviePlayer::GetWindowName(std::string& out, const char* targetName) {
    const char* target = targetName ? targetName : "";
    for (const BrowserWindowName& n : windowNames) {
        if (strcasecmp(n.target.c_str(), target) == 0) {
            out = n.window;
            return;
        }
    }
    out = MakeWindowName(uint32_t(RandomNext(&random)));
    windowNames.insert(windowNames.begin(), BrowserWindowName{target, out});
}

void MoviePlayer::UpdateMenuState(MenuState& out) {
    out = MenuState();
    Movie* main = MainMovie();
    if (!main) return;
    const int32_t loaded = main->GetStatus() == 0 && main->IsMovieHeaderParsed() ? 1 : 0;
    const bool zoomed = !zoomRect.IsEmpty();
    const bool noScale = (viewMode & kScaleModeMask) == kNoScale;
    int32_t* w = out.words;
    w[0] = w[2] = w[6] = loaded;
    w[1] = loaded && !zoomed && !noScale;
    w[4] = loaded && zoomed;
    w[7] = noScale;
    w[8] = w[10] = w[12] = 1;
    w[9] = quality == kQualityHigh;
    w[11] = quality == kQualityLow;
    w[13] = quality == kQualityMedium;
    w[14] = w[22] = loaded && main->GetFrameCount() > 1;
    w[15] = (main->flags & Timeline::kPlaying) != 0;
    w[16] = w[20] = loaded && main->GetCurrentFrame() > 0;
    w[18] = loaded && (main->flags & Timeline::kEndSeen) == 0;
    w[23] = loaded && (main->flags & Timeline::kLoop) != 0;
    w[36] = loaded && main->FindFrameLabel("!#p", 0, false) < 0;
}

// Base URL.

void MoviePlayer::ResolveUrl(Url& out, const char* text) {
    if (!hasBaseUrl || baseUrl == ".") {
        out.SetRelative(text, &movieUrl, true);
        return;
    }
    Url base;
    base.SetRelative(baseUrl.c_str(), nullptr, false);
    out.SetRelative(text, &base, true);
}

void MoviePlayer::ResolveAgainstBase(Url& out, const char* text) {
    if (hasBaseUrl)
        ResolveUrl(out, text);
    else
        out.SetRelative(text, nullptr, false);
}

Url& MoviePlayer::ResolveUrlInto(Url& out, const char* text) {
    ResolveUrl(out, text);
    return out;
}

ScriptFunction* MoviePlayer::NewScriptFunction() {
    static const uint8_t kNoCode[1] = {0};
    ScriptFunction* function = ScriptFunction::New(&collector, kNoCode, 0);
    if (!function) return nullptr;
    function->SetSecurityContext(currentContext);
    function->SetSecondaryContext(secondaryContext);
    return function;
}

// Embedding parameters.

const char* MoviePlayer::GetScriptAccessText() const {
    static const char* const kTexts[] = {"", "always", "never", "sameDomain"};
    return scriptAccessMode >= 0 && scriptAccessMode < 4 ? kTexts[scriptAccessMode] : "";
}

const char* MoviePlayer::GetNetworkingModeText() const {
    static const char* const kTexts[] = {"all", "internal", "none"};
    // An unknown mode is read as the most restrictive one.
    return networkingMode >= 0 && networkingMode < 3 ? kTexts[networkingMode] : "none";
}

void MoviePlayer::InvalidateRedrawRegions() {
    Rect regions[RenderTarget::kMaxDirty];
    const int32_t count = scene.CollectRedrawRegions(regions);
    for (int32_t i = 0; i < count; i++)
        InvalidateWindowRect(PixelRect{regions[i].xmin, regions[i].ymin, regions[i].xmax, regions[i].ymax});
    scene.ClearRedrawRegions();
}

// Loader movies and movies loaded into clips.

Movie* MoviePlayer::NewLoaderMovie(const char* url) {
    Movie* movie = NewStreamMovie(url);
    if (movie) movie->SetLoaderOwned(true);
    return movie;
}

Movie* MoviePlayer::LoadMovieIntoClip(PlacedObject* clip, const char* url) {
    if (!clip || !clip->parent || clip->parent == &scene.root || !clip->parent->OwnTimeline()) return nullptr;
    PlacedObject* parent = clip->parent;
    // A clip moved to a script depth stands for the placement of its own depth.
    PlacedObject* old = clip;
    if (clip->depth < 0)
        if (PlacedObject* placed = parent->ChildAtDepth(clip->depth)) old = placed;

    Movie* movie = NewStreamMovie(url);
    if (!movie) return nullptr;
    Definition* character = new (std::nothrow) Definition(movie, kIdMovieClip, kKindMovieClip, kTagCodeNone);
    if (!character) {
        delete movie;
        return nullptr;
    }
    // The placed object owns the record and, through it, the movie.
    character->flags = Definition::kFlagOwnedByObject;
    if (old->character) {
        character->bounds = old->character->bounds;
        character->edgeBounds = old->character->edgeBounds;
    }

    PlacementData data;
    data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kColorTransform;
    data.character = character;
    data.depth = old->depth;
    data.matrix = old->matrix;
    data.colorTransform = old->Extra().colorTransform;
    if (old->hasName) {
        data.hasName = true;
        data.name = old->name;
        data.flags |= PlacementData::kName;
    }
    data.version = old->placeVersion;
    const bool visible = (old->flags & PlacedObject::kVisible) != 0;
    const PlacedObjectExtra& extra = old->Extra();
    if (GetScriptVersion() > 8 && extra.hasCache) {
        data.flags |= PlacementData::kCacheAsBitmap;
        data.cacheAsBitmap = extra.cacheEnabled;
        if (extra.filters && extra.filtersLength > 0) {
            movie->keptFilters.assign(extra.filters, extra.filters + extra.filtersLength);
            data.flags |= PlacementData::kFilters;
            data.filters = movie->keptFilters.data();
            data.filtersLength = extra.filtersLength;
        }
    }

    // The old clip gives up its depth first: the placement does not replace an object
    // of a newer movie. A clip kept for its unload handlers moves to a depth of its own
    // (one already below 0 stays, and then the placement is refused). Nothing of the
    // old clip is read after this.
    scene.RemoveAtDepth(parent, old->depth);
    PlacedObject* root = scene.PlaceObject(parent, data);
    if (!root) {
        delete character;
        delete movie;
        return nullptr;
    }
    if (!visible) root->flags &= ~PlacedObject::kVisible;
    return movie;
}

// The host bridge's call records.

void MoviePlayer::ClearExternalCallRecords() { SetExternalCallRecords(nullptr); }

void MoviePlayer::SetExternalCallRecords(ExternalCallRecord* list) {
    // Setting the held list again keeps it.
    if (list == externalCalls) return;
    while (ExternalCallRecord* record = externalCalls) {
        externalCalls = record->next;
        delete record;
    }
    externalCalls = list;
}
