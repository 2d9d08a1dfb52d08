// What a queued URL request does once the tick takes it: a function link calls a script
// function; a print URL prints, a host-command URL goes to the shell, a window target
// opens the browser, and a level or clip target loads a movie there.
//
// No security contexts exist yet: a request without one goes on as the player's own,
// and whatever the sandbox would decide (navigation, script access, data loads) is
// refused.

#include <cstring>
#include <string>
#include <strings.h>

#include "foundation/FileVersion.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/LoaderTarget.h"
#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"
#include "player/TargetPath.h"
#include "player/TargetRef.h"
#include "security/UrlPolicy.h"

namespace {

constexpr const char* kPrintPrefix = "Print:";
constexpr const char* kPrintAsBitmapPrefix = "PrintAsBitmap:";
constexpr const char* kFrameBoundsRule = "#bframe";
constexpr const char* kMaxBoundsRule = "#bmax";
constexpr const char* kNewWindowTarget = "_blank";
// The low bits of the flags that reach the URL handling.
constexpr uint32_t kHandledFlagsMask = 0xFFFF;

}  // namespace

void PlayerLoading::ProcessRequest(LoadRequest& request) {
    const char* url = request.Url();
    if (!url) return;
    if (MatchPrefixNoCase(url, kFunctionLinkPrefix)) {
        CallFunctionLink(request);
        return;
    }
    const LoadRequest::Fields& f = request.fields;
    if (!f.target && !f.targetObject) return;
    const bool dataLoad = f.flags & (LoadRequest::kDataLoad | LoadRequest::kLoaderClassMask);
    const int32_t mode = dataLoad ? PlayerHost::kNavigateForData : PlayerHost::kNavigateOther;
    if (f.context && !player.CheckNavigationUrl(url, f.context, mode)) {
        RefuseRequest(request);
        return;
    }
    // Variables and data go to the loaders.
    if (dataLoad || f.targetObject) {
        StartDataLoad(request);
        return;
    }
    HandleUrlRequest(request, f.flags & kHandledFlagsMask);
}

void PlayerLoading::CallFunctionLink(const LoadRequest& request) {
    TargetRef* ref = request.fields.targetClip;
    ActionObject* object = ref ? ref->Resolve(true) : nullptr;
    Timeline* clip = object ? player.ClipOf(object) : nullptr;
    if (!clip) return;
    std::string name = request.Url() + std::strlen(kFunctionLinkPrefix);
    const uint32_t depth = player.actionStack.Count();
    int32_t argCount = 0;
    const size_t comma = name.find(',');
    if (comma != std::string::npos) {
        // One argument: all the text after the first comma.
        ScriptValue argument;
        argument.SetString(player.strings, name.c_str() + comma + 1, player.GetScriptVersion());
        player.PushValue(argument);
        argCount = 1;
        name.resize(comma);
    }
    ScriptString* interned = player.script.Intern(name.c_str());
    if (!interned) {
        player.TruncateStack(depth);
        return;
    }
    ScriptValue nameValue;
    nameValue.SetInternedStringObject(interned);
    // Called as the clip's own code would call it: by name in its scope, with no this.
    player.script.CallFunctionAndFlush(ScriptValue(), clip, nameValue, argCount, false, nullptr, nullptr, false);
    player.TruncateStack(depth);
}

void PlayerLoading::HandleUrlRequest(const LoadRequest& request, uint32_t flags) {
    const char* url = request.Url();
    const char* target = request.Target();
    SecurityContext* context = request.fields.context;
    if (!url || player.RefusesLocalFileRead(url)) return;
    if (HandlePrintUrl(url, target, context)) return;
    // Never loaded, whether or not the shell knows the command.
    if (MatchPrefixNoCase(url, kHostCommandPrefix)) {
        player.SendHostCommand(url, target, context);
        return;
    }
    const int32_t level = ParseLevelName(target, false, HasCaseSensitiveNames(player.GetScriptVersion()));
    const bool clipPath = level < 0 && (flags & LoadRequest::kTargetIsClipPath);
    const bool window = level < 0 && !clipPath;
    if (IsScriptOrDataUrl(url) && !player.CheckScriptAccess(context, false)) return;
    if (window && IsSameWindowTarget(target) && !player.CheckScriptAccess(context, true)) return;
    if (window) {
        // Without a browser window it is a load without a target, which waits for the
        // network loaders.
        if (!(flags & LoadRequest::kNeverBrowserWindow)) OpenInBrowser(request);
        return;
    }
    LoadUrlIntoTarget(request, level);
}

bool PlayerLoading::HandlePrintUrl(const char* url, const char* target, SecurityContext* context) {
    uint32_t printFlags;
    const char* rest;
    if ((rest = MatchPrefixNoCase(url, kPrintPrefix))) {
        printFlags = kPrint;
    } else if ((rest = MatchPrefixNoCase(url, kPrintAsBitmapPrefix))) {
        printFlags = kPrint | kPrintAsBitmap;
    } else {
        return false;
    }
    PlacedObject* base = target ? player.GetRootOfContext(true, context) : nullptr;
    Timeline* clip = base ? player.script.ResolveTargetClip(base->OwnTimeline(), target, nullptr) : nullptr;
    if (!strcasecmp(rest, kFrameBoundsRule)) {
        player.PrintClip(clip, printFlags | kPrintFrameBounds);
    } else if (!strcasecmp(rest, kMaxBoundsRule)) {
        player.PrintClip(clip, printFlags | kPrintMaxBounds);
    } else {
        if (target && std::strcmp(target, "/") != 0) printTarget = target;
        player.PrintClip(clip, printFlags);
        printTarget.clear();
    }
    return true;
}

void PlayerLoading::OpenInBrowser(const LoadRequest& request) {
    const char* target = request.Target() ? request.Target() : "";
    SecurityContext* context = request.fields.context;
    std::string windowName = target;
    // A local movie with file access names its windows the player's own way.
    if (*target && player.GetSandboxType(context) == PlayerHost::kSandboxLocalWithFile && !IsSameWindowTarget(target) &&
        strcasecmp(target, kNewWindowTarget) != 0)
        GetWindowName(windowName, target);
    Url resolved;
    ResolveAgainstBase(resolved, request.Url());
    if (resolved.IsEmpty()) return;
    // With networking restricted, no context may leave the player: none is trusted yet.
    if (networkingMode != 0) return;
    player.OpenUrlInBrowser(resolved.Text(), windowName.c_str(), request.PostData(), request.PostLength(),
                            request.Headers(), context);
}

void PlayerLoading::LoadUrlIntoTarget(const LoadRequest& request, int32_t level) {
    const char* text = request.Url();
    if (std::strlen(text) > kMaxLoadUrlChars) return;
    if (level < 0) {
        // A clip path, from the root of the requester's context: its movie takes the
        // clip's place once the first bytes arrive; an empty URL only unloads the clip.
        const std::string path = request.Target() ? request.Target() : "";
        SecurityContext* context = request.fields.context;
        PlacedObject* object = ResolveRequestClip(path, context);
        if (!object) return;
        if (!*text) {
            player.levels.UnloadClip(object);
            return;
        }
        Url url;
        ResolveUrlInto(url, text);
        std::unique_ptr<LoaderTarget> loader = NewClipLoader(request);
        if (!loader) return;
        const std::string urlText = url.Text() ? url.Text() : "";
        const bool local = url.kind == Url::kLocalFile;
        loader->SetResolver([this, path, context, urlText, local]() -> Movie* {
            PlacedObject* clip = ResolveRequestClip(path, context);
            return PrepareLoadTarget(clip ? player.levels.LoadMovieIntoClip(clip, urlText.c_str()) : nullptr, local);
        });
        StartLoaderLoad(url, std::move(loader), &request);
        return;
    }
    if (!*text) {
        player.levels.RemoveLevel(level);
        return;
    }
    // The reserved level names the global object: nothing loads into it.
    if (level == MoviePlayer::kGlobalLevel) return;
    Url url;
    ResolveUrlInto(url, text);
    // A clip loader's level goes through the loaders; a plain level load reads a movie
    // straight into the level, which is made at once.
    if (request.fields.loader && request.fields.loader->AsClipLoad()) {
        std::unique_ptr<LoaderTarget> loader = NewClipLoader(request);
        if (!loader) return;
        const std::string urlText = url.Text() ? url.Text() : "";
        const bool local = url.kind == Url::kLocalFile;
        loader->SetResolver([this, level, urlText, local]() -> Movie* {
            Movie* movie = player.levels.GetOrCreateLevel(level, false, false);
            if (movie) movie->SetUrl(urlText);
            return PrepareLoadTarget(movie, local);
        });
        StartLoaderLoad(url, std::move(loader), &request);
        return;
    }
    if (url.kind != Url::kLocalFile) return;
    Movie* movie = player.levels.GetOrCreateLevel(level, false, false);
    if (!movie) return;
    movie->SetUrl(url.Text());
    LoadLocalFile(movie, url);
}
