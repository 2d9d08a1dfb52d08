#pragma once
// Loading: the movie's URL and the base URL that others resolve against, the queue of
// load requests and the list of completed ones, the loads of local files and the
// stream callbacks that deliver into movies, and what the embedding allows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PendingList.h"
#include "player/LoaderInit.h"
#include "player/PlayerServices.h"
#include "security/Url.h"

class ActionObject;
class LoadRequest;
class LoaderTarget;
class Movie;
class MoviePlayer;
class PlacedObject;
class SecurityContext;
class SoundLoadRecord;
struct SecurityCheck;
class UrlStream;

class PlayerLoading {
public:
    // Loads of local files (LocalLoads.cpp): read into their movies in blocks of 64 KB,
    // at most this many in a frame tick for all of them (level 0 is read on until its
    // first frame is in, since frames start with it).
    static constexpr int32_t kLocalBlocksPerTick = 64;

    explicit PlayerLoading(MoviePlayer& owner);
    ~PlayerLoading();
    PlayerLoading(const PlayerLoading&) = delete;
    PlayerLoading& operator=(const PlayerLoading&) = delete;

    // The host's base-URL text: "." names the movie's own URL, null none.
    void SetBaseUrlText(const char* text) { baseUrl = text ? text : ""; hasBaseUrl = text != nullptr; }
    bool HasBaseUrl() const { return hasBaseUrl; }
    // The URL text as the shell opened it, and its parsed form.
    const std::string& MovieUrl() const { return movieUrlText; }
    const Url& GetMovieUrl() const { return movieUrl; }
    // Resolution against the base-URL text or the movie's URL.
    void ResolveUrl(Url& out, const char* text);
    void ResolveAgainstBase(Url& out, const char* text);
    Url& ResolveUrlInto(Url& out, const char* text);

    // The load-request queue: takes ownership; false when the request was refused.
    bool QueueLoadRequest(LoadRequest* request);
    // One request of the queue (UrlRequests.cpp): a function link calls its function;
    // any other request passes its context's navigation check, then HandleUrlRequest.
    void ProcessRequest(LoadRequest& request);
    // What a URL asks for, by its prefix and its target: a print job, a host command, a
    // browser window, or a movie loaded into a level or a clip (flags: the request's low
    // 16 bits).
    void HandleUrlRequest(const LoadRequest& request, uint32_t flags);
    static constexpr const char* kHostCommandPrefix = "QXCommand:";
    static constexpr const char* kFunctionLinkPrefix = "vlfunction:";
    // The longest URL a load takes.
    static constexpr size_t kMaxLoadUrlChars = 4094;
    // Print flags: a print job, as a bitmap, bounded by the "#bframe" or the "#bmax" rule.
    static constexpr uint32_t kPrint = 0x01;
    static constexpr uint32_t kPrintAsBitmap = 0x20;
    static constexpr uint32_t kPrintFrameBounds = 0x10;
    static constexpr uint32_t kPrintMaxBounds = 0x08;
    // The target a plain print job names, while it prints.
    const std::string& PrintTarget() const { return printTarget; }
    // The whole queue once; closing only destroys the requests.
    void ProcessLoadRequests(bool closing);
    int32_t QueuedLoadRequestCount() const;
    // Ids of requests whose completion the tick delivers (false when memory ran out).
    bool NoteRequestCompleted(int32_t requestId) { return completedRequests.Append(uint32_t(requestId)); }
    void DeliverRequestCompletions(bool cancel);

    // Starts reading a local file into a movie (ending any load into it before); true
    // while the load goes on or when it delivered into the movie.
    bool LoadLocalFile(Movie* movie, const Url& url);
    // Starts reading a local file for a loader, which makes its movie only once the
    // file opened; a file that cannot be opened fails the load at once.
    bool LoadLocalFileFor(const Url& url, std::unique_ptr<LoaderTarget> loader);
    // Clip loaders waiting for their "onLoadInit" (LoaderInit.h); the frame tick delivers
    // them after a frame's actions ran.
    void QueueLoadInit(Movie* movie, ActionObject* loader) { loadInits.Add(movie, loader); }
    void DeliverLoadInits() { loadInits.Deliver(); }
    // A movie for a load's data, made for this player and owned by the caller, of load
    // kind 1 (LoaderRequests.cpp).
    Movie* NewLoadTargetMovie();
    // The next blocks of the pending loads, within the tick's blocks; true when any
    // arrived.
    bool ServiceLocalLoads();
    // Ends loads without a word to their movies: all of them (reset and teardown), or
    // those into one movie.
    void CloseLocalLoads();
    void CloseLocalLoadsInto(const Movie* movie);
    // The network loads: what arrived goes to their targets (true when any bytes did);
    // closing ends them all without a word.
    bool ServiceNetworkLoads();
    void CloseNetworkLoads();
    int32_t PendingNetworkLoadCount() const { return int32_t(networkLoads.size()); }
    // Level 0 from a network URL: the movie arrives over the loaders.
    bool OpenNetworkMovie(Movie* main, const std::string& url);
    int32_t PendingLocalLoadCount() const { return int32_t(localLoads.size()); }
    // Bytes the local loads read since the player was made.
    int64_t LocalBytesRead() const { return localBytesRead; }

    // A block of a movie's file: level 0's goes through the player's first-frame rules.
    void DeliverToMovie(Movie* movie, const uint8_t* data, int32_t length);
    // Stream callbacks: data arrived, all data arrived, the stream closed (true when
    // it delivered into a movie).
    void StreamData(UrlStream& stream, const uint8_t* data, int32_t length);
    void StreamComplete(UrlStream& stream);
    bool StreamClosed(UrlStream& stream);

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
    // The browser window name a request's target names: made once per target (the
    // newest first), then kept.
    void GetWindowName(std::string& out, const char* targetName);

    // Loads that wait for the policy decision on their URL first (LoaderPolicy.cpp):
    // the request is queued once it is decided; when refused it is queued all the same
    // (loadsWhenRefused) or refused as RefuseRequest says. Takes ownership.
    bool QueueAfterPolicyCheck(LoadRequest* request, bool loadsWhenRefused);
    int32_t PolicyHeldRequestCount() const { return int32_t(policyHeld.size()); }
    // A request the sandbox refused: a sound hears "onLoad" (false), a data object
    // "onData" without data, and a clip loader's listeners "onLoadError" with
    // kIllegalRequest and the status 0.
    void RefuseRequest(LoadRequest& request);
    static constexpr const char* kIllegalRequest = "IllegalRequest";

private:
    friend class MoviePlayer;
    struct LocalLoad;
    enum class LocalRead { kGoesOn, kEnded, kGone };
    // Whether the target text names a clip the running code may reach.
    bool TargetsReachableClip(const char* target);
    // The steps of a URL request (UrlRequests.cpp).
    void CallFunctionLink(const LoadRequest& request);
    bool HandlePrintUrl(const char* url, const char* target, SecurityContext* context);
    void OpenInBrowser(const LoadRequest& request);
    // A level (0 or more), else the clip the target's path names.
    void LoadUrlIntoTarget(const LoadRequest& request, int32_t level);
    // The loaders' side of requests (LoaderRequests.cpp): data and variables loads, the
    // receiving end of a clip or level load, the clip a request's path names from its
    // context's root, a movie made ready for a local load into it, and the start of a
    // loader's reading (a URL it cannot read fails the load).
    void StartDataLoad(const LoadRequest& request);
    std::unique_ptr<LoaderTarget> NewClipLoader(const LoadRequest& request);
    PlacedObject* ResolveRequestClip(const std::string& path, SecurityContext* context);
    Movie* PrepareLoadTarget(Movie* movie, bool localFile);
    bool StartLoaderLoad(const Url& url, std::unique_ptr<LoaderTarget> loader, const LoadRequest* request = nullptr);
    // Loads over the network (LoaderNetwork.cpp): a stream per load, polled at the tick;
    // the request gives the post body, its headers and the requester's context.
    struct NetworkLoad;
    bool StartNetworkLoad(const std::string& url, std::unique_ptr<LoaderTarget> loader, const LoadRequest* request);
    bool PollNetworkLoad(NetworkLoad& load);
    bool FollowsRedirect(NetworkLoad& load, const std::string& target);
    // Reads blocks while the tick's blocks last and the movie takes them.
    LocalRead ReadLocalBlocks(LocalLoad& load);
    // The load's end: complete unless the data was refused or the reading failed;
    // answers the close callback's answer.
    bool EndLocalLoad(LocalLoad& load);

    void OnLoadPolicyDecided(uint32_t id, bool allowed);
    // A data load's security check, for the load held under that id: the loader holds
    // what arrives until the answer (at once when there is nothing to decide).
    void StartLoadPermissionCheck(uint32_t id, SecurityContext* requester, const std::string& url);
    SecurityContext* DecidingContext(const LoadRequest& request);
    void OnHeldLoadChecked(uint32_t id, bool allowed);
    std::unique_ptr<SecurityCheck> NewLoadCheck(SecurityContext* requester, const std::string& url);
    void ClearPolicyHeldRequests();
    void StartSoundLoad(const LoadRequest& request, const SoundLoadRecord& record);
    struct PolicyHeldRequest {
        uint32_t id;
        std::unique_ptr<LoadRequest> request;
        bool loadsWhenRefused;
    };

    MoviePlayer& player;
    Url movieUrl;
    std::string movieUrlText;
    std::string baseUrl;
    bool hasBaseUrl = false;
    LoadRequest* loadQueueHead = nullptr;
    LoadRequest* loadQueueTail = nullptr;
    LoadRequest* processingRequest = nullptr;
    PendingList completedRequests;
    std::vector<std::unique_ptr<LocalLoad>> localLoads;
    std::vector<std::unique_ptr<NetworkLoad>> networkLoads;
    int64_t networkBytesRead = 0;
    uint32_t localLoadEpoch = 0;  // counts the closings of all loads
    int32_t localBlocksLeft = kLocalBlocksPerTick;
    int64_t localBytesRead = 0;
    int32_t scriptAccessMode = 0;
    int32_t networkingMode = 0;
    bool fullScreenAllowed = false;
    std::vector<BrowserWindowName> windowNames;
    std::string printTarget;
    LoadInitList loadInits;
    std::vector<PolicyHeldRequest> policyHeld;
    // Held loads whose stream ended before their check did.
    std::vector<std::unique_ptr<LoaderTarget>> heldLoaders;
    uint32_t policyCheckSerial = 0;
};
