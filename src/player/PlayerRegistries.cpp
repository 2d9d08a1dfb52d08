// What a load request does, the root of a security context, and the well-known names.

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
    Movie* main = levels.MainMovie();
    const int version = main ? main->GetVersion() : 0;
    for (int32_t i = 0; i < kKnownNameCount; i++) knownNames[i] = interns.InternText(kKnownNameTexts[i], version);
}

int32_t MoviePlayer::FindClipEventName(const ScriptString* name) const {
    if (!name) return -1;
    for (int32_t i = 0; i < kClipEventNames; i++)
        if (InternTable::StringOf(knownNames[kNameFirstClipEvent + i]) == name) return i;
    return -1;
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
        Timeline* clip = script.ResolveTargetClip(base ? base->OwnTimeline() : nullptr, request.Target(), nullptr);
        PlacedObject* object = clip ? clip->GetOwnObject() : nullptr;
        if (!object) return;
        if (!*text) {
            levels.UnloadClip(object);
            return;
        }
        Url url;
        loading.ResolveUrlInto(url, text);
        if (url.kind != Url::kLocalFile) return;
        if (Movie* movie = levels.LoadMovieIntoClip(object, url.Text())) loading.LoadLocalFile(movie, url);
        return;
    }
    // The reserved level names the global object: nothing loads into it.
    if (level < 0 || level == kGlobalLevel) return;
    Url url;
    loading.ResolveUrlInto(url, text);
    if (url.kind != Url::kLocalFile) return;
    Movie* movie = levels.GetOrCreateLevel(level, false, false);
    if (!movie) return;
    movie->SetUrl(url.Text());
    loading.LoadLocalFile(movie, url);
}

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
