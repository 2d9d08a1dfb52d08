// The movie's URL and the base URL, the load-request queue and its completions, the
// stream callbacks and the embedding parameters.

#include "player/PlayerLoading.h"

#include <cstring>
#include <strings.h>
#include <new>
#include <vector>

#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/MoviePlayer.h"
#include "player/UrlStream.h"

// Base URL.

void PlayerLoading::ResolveUrl(Url& out, const char* text) {
    if (!hasBaseUrl || baseUrl == ".") {
        out.SetRelative(text, &movieUrl, true);
        return;
    }
    Url base;
    base.SetRelative(baseUrl.c_str(), nullptr, false);
    out.SetRelative(text, &base, true);
}

void PlayerLoading::ResolveAgainstBase(Url& out, const char* text) {
    if (hasBaseUrl)
        ResolveUrl(out, text);
    else
        out.SetRelative(text, nullptr, false);
}

Url& PlayerLoading::ResolveUrlInto(Url& out, const char* text) {
    ResolveUrl(out, text);
    return out;
}
// Load requests.

namespace {

// The first queued request that the predicate names gives its place to the new one and
// is destroyed; false when there is none.
template <class Same>
bool TakeQueuedPlace(LoadRequest*& head, LoadRequest*& tail, LoadRequest* request, Same same) {
    for (LoadRequest** link = &head; *link; link = &(*link)->fields.next) {
        LoadRequest* old = *link;
        if (!same(*old)) continue;
        request->fields.next = old->fields.next;
        *link = request;
        if (tail == old) tail = request;
        old->fields.next = nullptr;
        delete old;
        return true;
    }
    return false;
}

}  // namespace

bool PlayerLoading::QueueLoadRequest(LoadRequest* request) {
    if (!request) return false;
    LoadRequest::Fields& f = request->fields;
    if ((f.headers && std::strlen(f.headers) >= LoadRequest::kMaxHeaderChars) || player.RefusesLocalFileRead(f.url)) {
        delete request;
        return false;
    }
    // A newer request for the same target object takes the older one's place.
    const uint32_t loaderFlags = f.flags;
    if (f.targetObject && (player.GetScriptVersion() >= 8 || loaderFlags == 0x4000 || loaderFlags == 0x1000 ||
                           loaderFlags == 0x800)) {
        auto sameObject = [&](const LoadRequest& old) { return old.fields.targetObject == f.targetObject; };
        if (TakeQueuedPlace(loadQueueHead, loadQueueTail, request, sameObject)) return true;
    }
    // So does a newer request for the same target text from a context without a root
    // clip, unless the target names a clip the running code may reach.
    if (f.target && f.context && !player.RootOfContext(f.context) && !TargetsReachableClip(f.target) &&
        (player.GetScriptVersion() >= 9 || f.flags == LoadRequest::kTargetIsClipPath)) {
        auto sameTarget = [&](const LoadRequest& old) {
            return old.fields.target && std::strcmp(old.fields.target, f.target) == 0;
        };
        if (TakeQueuedPlace(loadQueueHead, loadQueueTail, request, sameTarget)) return true;
    }
    f.next = nullptr;
    if (loadQueueTail)
        loadQueueTail->fields.next = request;
    else
        loadQueueHead = request;
    loadQueueTail = request;
    return true;
}

bool PlayerLoading::TargetsReachableClip(const char* target) {
    Timeline* clip = player.script.ResolveTargetClip(nullptr, target, nullptr);
    ActionObject* object = clip ? player.GetClipObject(clip) : nullptr;
    return object && ActionObject::CanAccess(&player.objectHost, object, 1);
}

int32_t PlayerLoading::QueuedLoadRequestCount() const {
    int32_t count = 0;
    for (LoadRequest* r = loadQueueHead; r; r = r->fields.next) count++;
    return count;
}

void PlayerLoading::ProcessLoadRequests(bool closing) {
    if (closing) ClearPolicyHeldRequests();
    // Requests queued while these run wait for the next call.
    processingRequest = loadQueueHead;
    loadQueueHead = loadQueueTail = nullptr;
    while (LoadRequest* request = processingRequest) {
        processingRequest = request->fields.next;
        request->fields.next = nullptr;
        if (!closing && request->Url()) player.HandleLoadRequest(*request);
        delete request;
    }
}
void PlayerLoading::DeliverRequestCompletions(bool cancel) {
    if (completedRequests.IsEmpty()) return;
    if (player.requests) player.requests->PurgeFinished();
    // The list is taken whole: completions that queue more wait for the next tick.
    std::vector<uint32_t> ids;
    for (uint32_t id; completedRequests.PopFront(&id);) ids.push_back(id);
    for (uint32_t id : ids) {
        RequestNode* node = player.requests ? player.requests->FindById(int32_t(id)) : nullptr;
        if (!node) continue;
        RequestTransfer* target = node->Transfer();
        if (target && !cancel) target->Completed();
    }
}
// Streams.

void PlayerLoading::DeliverToMovie(Movie* movie, const uint8_t* data, int32_t length) {
    if (movie == player.levels.MainMovie())
        player.DeliverToLevelZero(data, length);
    else if (movie)
        movie->ReceiveData(data, length);
}

void PlayerLoading::StreamData(UrlStream& stream, const uint8_t* data, int32_t length) {
    if (stream.loadStream) {
        stream.loadStream->ProcessData(data, length);
    } else if (stream.movie) {
        DeliverToMovie(stream.movie, data, length);
    } else if (stream.flags & UrlStream::kBuffered) {
        stream.kept.insert(stream.kept.end(), data, data + length);
    }
}

void PlayerLoading::StreamComplete(UrlStream& stream) {
    if (stream.loadStream && !(stream.flags & UrlStream::kNoBufferDelivery)) stream.loadStream->DeliverBuffer();
    stream.done = true;
    if (stream.loadStream) stream.loadStream->DeliverLoadedData(1, player.GetScriptVersion());
}

bool PlayerLoading::StreamClosed(UrlStream& stream) {
    // An abort resets the player here, and the reset emptied the stream's movie.
    if (player.CheckAbort()) return false;
    // A stream that ends before all its data arrived fails its load.
    if (stream.loadStream && !stream.done) {
        stream.done = true;
        stream.loadStream->DeliverLoadedData(0, player.GetScriptVersion());
    }
    if (stream.movie) {
        stream.movie->NotifyStreamClosed();
        return true;
    }
    if (stream.flags & UrlStream::kBuffered) {
        if (Movie* movie = player.levels.NewStreamMovie(stream.UrlText().c_str())) {
            player.levels.auxiliaryMovies.push_back(movie);
            if (!stream.kept.empty()) movie->ReceiveData(stream.kept.data(), int32_t(stream.kept.size()));
            movie->NotifyStreamClosed();
        }
        stream.done = true;
    }
    return false;
}
// Embedding parameters.

const char* PlayerLoading::GetScriptAccessText() const {
    static const char* const kTexts[] = {"", "always", "never", "sameDomain"};
    return scriptAccessMode >= 0 && scriptAccessMode < 4 ? kTexts[scriptAccessMode] : "";
}

const char* PlayerLoading::GetNetworkingModeText() const {
    static const char* const kTexts[] = {"all", "internal", "none"};
    // An unknown mode is read as the most restrictive one.
    return networkingMode >= 0 && networkingMode < 3 ? kTexts[networkingMode] : "none";
}

void PlayerLoading::GetWindowName(std::string& out, const char* targetName) {
    const char* target = targetName ? targetName : "";
    for (const BrowserWindowName& n : windowNames) {
        if (strcasecmp(n.target.c_str(), target) == 0) {
            out = n.window;
            return;
        }
    }
    out = MakeWindowName(uint32_t(RandomNext(MoviePlayer::RandomGenerator())));
    windowNames.insert(windowNames.begin(), BrowserWindowName{target, out});
}
