// The loaders' side of queued requests: data and variables loads, the receiving end of
// clip and level loads, and where a loader's bytes come from.

#include <memory>
#include <new>
#include <string>

#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/LoaderTarget.h"
#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"

void PlayerLoading::StartDataLoad(const LoadRequest& request) {
    const LoadRequest::Fields& f = request.fields;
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
    StartLoaderLoad(url, std::move(loader));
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

bool PlayerLoading::StartLoaderLoad(const Url& url, std::unique_ptr<LoaderTarget> loader) {
    if (url.kind == Url::kLocalFile) return LoadLocalFileFor(url, std::move(loader));
    // No network streams: the load fails as one whose URL was not found.
    loader->DeliverLoadedData(0, player.GetScriptVersion());
    return false;
}
