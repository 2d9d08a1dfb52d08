// The player's load-request queue, the completed-request list, the stream callbacks,
// the auxiliary movies and the well-known names.

#include <cstring>
#include <new>
#include <vector>

#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/MoviePlayer.h"
#include "player/UrlStream.h"

const char* const MoviePlayer::kKnownNameTexts[kKnownNameCount] = {
    "$version", "prototype", "__proto__", "", "null", "undefined", "boolean", "string", "object", "movieclip",
    "function", "number", "false", "true", "callee", "caller", "this", "super", "Object", "constructor", "arguments",
    "__constructor__", "Function", "__resolve", "length", "scroll", "maxscroll", "_global", "_parent", "hitArea",
    "_root", "_listeners", "deleteStream",
    // The clip events, in the order of their event numbers.
    "onLoad", "onEnterFrame", "onUnload", "onMouseMove", "onMouseDown", "onMouseUp", "onKeyDown", "onKeyUp", "onData",
    "onInitialize", "onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut",
    "", "onConstruct", "onChanged", "onScroller", "onLoadStart", "onLoadComplete", "onLoadError", "onLoadProgress",
    "onLoadInit"};

void MoviePlayer::InternKnownNames() {
    Movie* main = MainMovie();
    const int version = main ? main->GetVersion() : 0;
    for (int32_t i = 0; i < kKnownNameCount; i++) knownNames[i] = interns.InternText(kKnownNameTexts[i], version);
}

int32_t MoviePlayer::FindClipEventName(const ScriptString* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < kClipEventNames; i++)
        if (InternTable::StringOf(knownNames[kNameFirstClipEvent + i]) == name) return i;
    return -1;
}

// Load requests.

bool MoviePlayer::QueueLoadRequest(LoadRequest* request) {
    if (!request) return false;
    LoadRequest::Fields& f = request->fields;
    if (f.headers && std::strlen(f.headers) >= LoadRequest::kMaxHeaderChars) {
        delete request;
        return false;
    }
    // A newer request for the same target object takes the older one's place.
    const uint32_t loaderFlags = f.flags;
    if (f.targetObject && (GetScriptVersion() >= 8 || loaderFlags == 0x4000 || loaderFlags == 0x1000 ||
                           loaderFlags == 0x800)) {
        for (LoadRequest** link = &loadQueueHead; *link; link = &(*link)->fields.next) {
            LoadRequest* old = *link;
            if (old->fields.targetObject != f.targetObject) continue;
            f.next = old->fields.next;
            *link = request;
            if (loadQueueTail == old) loadQueueTail = request;
            old->fields.next = nullptr;
            delete old;
            return true;
        }
    }
    f.next = nullptr;
    if (loadQueueTail)
        loadQueueTail->fields.next = request;
    else
        loadQueueHead = request;
    loadQueueTail = request;
    return true;
}

int32_t MoviePlayer::QueuedLoadRequestCount() const {
    int32_t count = 0;
    for (LoadRequest* r = loadQueueHead; r; r = r->fields.next) count++;
    return count;
}

void MoviePlayer::ProcessLoadRequests(bool closing) {
    // Requests queued while these run wait for the next call.
    processingRequest = loadQueueHead;
    loadQueueHead = loadQueueTail = nullptr;
    while (LoadRequest* request = processingRequest) {
        processingRequest = request->fields.next;
        request->fields.next = nullptr;
        if (!closing && request->Url()) HandleLoadRequest(*request);
        delete request;
    }
}

namespace {

// The level number of a "_level" target (any letter case), or -1.
int32_t LevelOfTarget(const char* target) {
    const char* digits = target ? MatchPrefixNoCase(target, "_level") : nullptr;
    if (!digits || !*digits) return -1;
    int64_t level = 0;
    for (const char* p = digits; *p; p++) {
        if (*p < '0' || *p > '9') return -1;
        level = level * 10 + (*p - '0');
        if (level > INT32_MAX) return -1;
    }
    return int32_t(level);
}

}  // namespace

void MoviePlayer::HandleLoadRequest(LoadRequest& request) {
    const char* text = request.Url();
    if (MatchPrefixNoCase(text, "QXCommand:")) {
        SendHostCommand(text, request.Target());
        return;
    }
    const int32_t level = LevelOfTarget(request.Target());
    const uint32_t flags = request.fields.flags;
    if (level < 0 && (flags & LoadRequest::kTargetIsClipPath) && !(flags & LoadRequest::kDataLoad)) {
        // A movie for a clip: the clip the path names from the context's root takes the
        // new movie's root in its place; an empty URL only unloads the clip.
        PlacedObject* base = GetRootOfContext(true, request.fields.context);
        Timeline* clip = ResolveTargetClip(base ? base->OwnTimeline() : nullptr, request.Target(), nullptr);
        PlacedObject* object = clip ? clip->GetOwnObject() : nullptr;
        if (!object) return;
        if (!*text) {
            UnloadClip(object);
            return;
        }
        Url url;
        ResolveUrlInto(url, text);
        if (url.kind != Url::kLocalFile) return;
        if (Movie* movie = LoadMovieIntoClip(object, url.Text())) LoadLocalFile(movie, url);
        return;
    }
    // The reserved level names the global object: nothing loads into it.
    if (level < 0 || level == kGlobalLevel) return;
    Url url;
    ResolveUrlInto(url, text);
    if (url.kind != Url::kLocalFile) return;
    Movie* movie = GetOrCreateLevel(level, false, false);
    if (!movie) return;
    movie->SetUrl(url.Text());
    LoadLocalFile(movie, url);
}

void MoviePlayer::DeliverRequestCompletions(bool cancel) {
    if (completedRequests.IsEmpty()) return;
    if (requests) requests->PurgeFinished();
    // The list is taken whole: completions that queue more wait for the next tick.
    std::vector<uint32_t> ids;
    for (uint32_t id; completedRequests.PopFront(&id);) ids.push_back(id);
    for (uint32_t id : ids) {
        RequestNode* node = requests ? requests->FindById(int32_t(id)) : nullptr;
        if (!node) continue;
        RequestTransfer* target = node->Transfer();
        if (target && !cancel) target->Completed();
    }
}

PlacedObject* MoviePlayer::GetRootOfContext(bool fallBack, SecurityContext* context) {
    if (!context) context = secondaryContext;
    // Else the context of the scope movie's script object.
    if (!context && engine.rulesMovie)
        if (ActionObject* object = GetClipObject(engine.rulesMovie)) context = object->GetSecurityContext();
    if (context)
        if (PlacedObject* root = RootOfContext(context)) return root;
    Movie* main = MainMovie();
    return fallBack && main ? main->GetOwnObject() : nullptr;
}

// Streams.

void MoviePlayer::StreamData(UrlStream& stream, const uint8_t* data, int32_t length) {
    if (stream.loadStream) {
        stream.loadStream->ProcessData(data, length);
    } else if (stream.movie == MainMovie()) {
        DeliverToLevelZero(data, length);
    } else if (stream.movie) {
        stream.movie->ReceiveData(data, length);
    } else if (stream.flags & UrlStream::kBuffered) {
        stream.kept.insert(stream.kept.end(), data, data + length);
    }
}

void MoviePlayer::StreamComplete(UrlStream& stream) {
    if (stream.loadStream && !(stream.flags & UrlStream::kNoBufferDelivery)) stream.loadStream->DeliverBuffer();
    stream.done = true;
    if (stream.loadStream) stream.loadStream->DeliverLoadedData(1, GetScriptVersion());
}

bool MoviePlayer::StreamClosed(UrlStream& stream) {
    // An abort resets the player here, and the reset emptied the stream's movie.
    if (CheckAbort()) return false;
    if (stream.movie) {
        stream.movie->NotifyStreamClosed();
        return true;
    }
    if (stream.flags & UrlStream::kBuffered) {
        if (Movie* movie = NewStreamMovie(stream.UrlText().c_str())) {
            auxiliaryMovies.push_back(movie);
            if (!stream.kept.empty()) movie->ReceiveData(stream.kept.data(), int32_t(stream.kept.size()));
            movie->NotifyStreamClosed();
        }
        stream.done = true;
    }
    return false;
}

// Auxiliary movies.

Movie* MoviePlayer::NewImportMovie() {
    MovieServices services;
    services.player = this;
    Movie* movie = new (std::nothrow) Movie(services);
    if (!movie) return nullptr;
    movie->AttachToScene(&scene);
    auxiliaryMovies.push_back(movie);
    return movie;
}
