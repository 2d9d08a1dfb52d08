// The loaders' side of queued requests: data and variables loads, the receiving end of
// clip and level loads, and where a loader's bytes come from.

#include <memory>
#include <new>
#include <string>

#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/LoaderSound.h"
#include "player/LoaderTarget.h"
#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"
#include "player/UrlStream.h"

namespace {

// The load kind of a movie that only holds a load's data.
constexpr uint32_t kDataLoadKind = 1;
// How often the tick looks at level 0's stream before its frames start.
constexpr uint32_t kNetworkOpenTickMs = 10;

}  // namespace

void PlayerLoading::StartDataLoad(const LoadRequest& request) {
    const LoadRequest::Fields& f = request.fields;
    if (const SoundLoadRecord* sound = f.loader ? f.loader->AsSoundLoad() : nullptr) {
        StartSoundLoad(request, *sound);
        return;
    }
    const bool toObject = f.targetObject != nullptr;
    if (!toObject && !f.target) return;
    std::unique_ptr<LoaderTarget> loader(new (std::nothrow) LoaderTarget(
        player, toObject ? LoaderTarget::Purpose::kDataObject : LoaderTarget::Purpose::kVariables));
    if (!loader) return;
    loader->SetLoadingVersion(player.GetScriptVersion());
    if (toObject)
        loader->SetDataObject(static_cast<ActionObject*>(f.targetObject), (f.flags & LoadRequest::kDataLoad) != 0);
    else
        loader->SetVariablesTarget(f.target, f.context);
    Url url;
    ResolveUrlInto(url, request.Url());
    const std::string urlText = url.Text() ? url.Text() : "";
    // A data load from the network reads nothing before the policy allows it; its
    // transfer starts meanwhile, and what arrives is held.
    const uint32_t held = (f.flags & LoadRequest::kDataLoad) && UrlStream::IsNetworkUrl(urlText) ? ++policyCheckSerial : 0;
    if (held) loader->Hold(held);
    StartLoaderLoad(url, std::move(loader), &request);
    if (held) StartLoadPermissionCheck(held, DecidingContext(request), urlText);
}

SecurityContext* PlayerLoading::DecidingContext(const LoadRequest& request) {
    // The object that receives the data decides by its own context.
    auto* object = static_cast<ActionObject*>(request.fields.targetObject);
    SecurityContext* effective = !object                         ? nullptr
                                 : object->GetSecondaryContext() ? object->GetSecondaryContext()
                                                                 : object->GetSecurityContext();
    SecurityContext* own = player.sandbox.Known(effective);
    return own ? own : request.fields.context;
}

void PlayerLoading::StartSoundLoad(const LoadRequest& request, const SoundLoadRecord& record) {
    std::shared_ptr<SoundLoadState> state = record.State();
    if (!state->GetMovie() || state->superseded) return;
    std::unique_ptr<LoaderTarget> loader(new (std::nothrow) LoaderTarget(player, LoaderTarget::Purpose::kClip));
    if (!loader) return;
    loader->SetLoadingVersion(player.GetScriptVersion());
    loader->SetSoundObject(static_cast<ActionObject*>(request.fields.targetObject), state);
    Url url;
    ResolveUrlInto(url, request.Url());
    const std::string urlText = url.Text() ? url.Text() : "";
    const bool local = url.kind == Url::kLocalFile;
    // The sound's private movie is filled only once the first bytes arrive.
    loader->SetResolver([this, state, urlText, local]() -> Movie* {
        Movie* movie = state->superseded ? nullptr : state->GetMovie();
        if (movie) movie->SetUrl(urlText);
        return PrepareLoadTarget(movie, local);
    });
    StartLoaderLoad(url, std::move(loader), &request);
}

std::unique_ptr<LoaderTarget> PlayerLoading::NewClipLoader(const LoadRequest& request) {
    std::unique_ptr<LoaderTarget> loader(new (std::nothrow) LoaderTarget(player, LoaderTarget::Purpose::kClip));
    if (!loader) return loader;
    loader->SetLoadingVersion(player.GetScriptVersion());
    const ClipLoadRecord* record = request.fields.loader ? request.fields.loader->AsClipLoad() : nullptr;
    if (record) {
        const std::string text = record->targetPath.empty() ? "_level" + std::to_string(record->level)
                                                            : record->targetPath;
        loader->SetClipLoader(static_cast<ActionObject*>(record->Loader()), text);
    }
    return loader;
}

PlacedObject* PlayerLoading::ResolveRequestClip(const std::string& path, SecurityContext* context) {
    PlacedObject* base = player.GetRootOfContext(true, context);
    Timeline* clip = player.script.ResolveTargetClip(base ? base->OwnTimeline() : nullptr, path.c_str(), nullptr);
    return clip ? clip->GetOwnObject() : nullptr;
}

Movie* PlayerLoading::PrepareLoadTarget(Movie* movie, bool localFile) {
    if (!movie) return nullptr;
    // The movie's content was cleared for this load: an older one into it ends.
    CloseLocalLoadsInto(movie);
    if (localFile) {
        // Read from a file: its network request in the file attributes counts.
        MovieLoadOrigin origin = movie->GetLoadOrigin();
        origin.isLocalFile = true;
        movie->SetLoadOrigin(origin);
    }
    return movie;
}

bool PlayerLoading::StartLoaderLoad(const Url& url, std::unique_ptr<LoaderTarget> loader, const LoadRequest* request) {
    const std::string text = url.Text() ? url.Text() : "";
    loader->SetUrlText(text);
    if (url.kind == Url::kLocalFile) return LoadLocalFileFor(url, std::move(loader));
    if (UrlStream::IsNetworkUrl(text)) return StartNetworkLoad(text, std::move(loader), request);
    // Other schemes are not loaded: the load fails as one whose URL was not found.
    loader->DeliverLoadedData(0, player.GetScriptVersion());
    return false;
}

bool PlayerLoading::OpenNetworkMovie(Movie* main, const std::string& url) {
    std::unique_ptr<LoaderTarget> loader(new (std::nothrow) LoaderTarget(player, LoaderTarget::Purpose::kClip));
    if (!main || !loader) return false;
    loader->SetUrlText(url);
    loader->SetResolver([this, main] { return PrepareLoadTarget(main, false); });
    if (!StartNetworkLoad(url, std::move(loader), nullptr)) return false;
    // The tick polls the stream until level 0's first frame starts the frame timer.
    player.StartFrameTimer(kNetworkOpenTickMs, FrameTiming::kCaretIntervalMs);
    return true;
}

Movie* PlayerLoading::NewLoadTargetMovie() {
    Movie* movie = player.levels.NewStreamMovie(nullptr);
    if (!movie) return nullptr;
    MovieLoadOrigin origin = movie->GetLoadOrigin();
    origin.loadKindFlags = kDataLoadKind;
    movie->SetLoadOrigin(origin);
    return movie;
}
