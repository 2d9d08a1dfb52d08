// The variable loader, the clip loader, the URL permission probe and the keyed loopback
// connections. The loading natives only fill and queue requests; the player's loaders
// carry them out and report back to the objects.

#include "builtins1/LoaderNatives.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>

#include "foundation/FileVersion.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/ActionRunner.h"
#include "player/LoadRequest.h"
#include "player/LoaderHeaders.h"
#include "player/LoaderVariables.h"
#include "player/LocalHelperConnection.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/PropertyEntry.h"
#include "player/TargetPath.h"

namespace {

enum VariableLoaderMethod : int32_t {
    kLoad = 0,
    kSend = 1,
    kSendAndLoad = 2,
    kDecode = 3,
    kEncode = 4,
};

enum ClipLoaderMethod : int32_t {
    kConstruct = 0,
    kLoadClip = 100,
    kProgress = 101,
    kUnloadClip = 102,
};

enum KeyedMethod : int32_t {
    kClose = 1,
    kOpen = 5,
    kExchange = 19,
};

// The object kind of variable loaders, which the loaders treat as data objects.
constexpr uint8_t kKindVariableLoader = 25;
// Attribute flags of the properties the natives set: hidden and permanent.
constexpr uint32_t kHiddenPermanent = kAttrDontEnum | kAttrDontDelete;
// Shared by the requests whose answer is loaded into a script object.
constexpr uint32_t kRequestFlagsOfLoads = LoadRequest::kTargetIsClipPath | LoadRequest::kDataLoad;

// Copies the argument so that callers need not free anything. Missing text and empty text both
// give an empty string, so a caller that must tell them apart checks the argument first.
std::string ArgText(const NativeCall& call, int32_t i) {
    char* text = call.NewArgText(i);
    std::string out = text ? text : "";
    FreeText(text);
    return out;
}

// Null when the method was called on something that is no object; callers have to test for it.
ActionObject* ThisObject(const NativeCall& call) {
    return call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
}

// A member read as text, or false when it is missing.
bool MemberText(MoviePlayer& player, ActionObject* object, const char* name, std::string* out) {
    ScriptValue value;
    // A member that exists but is undefined counts as missing, and the output string is then left
    // alone. A null object is accepted and gives false.
    if (!object || !player.script.GetMemberByText(object, name, &value) || value.IsUndefined()) return false;
    char* text = player.script.ValueToCString(value);
    *out = text ? text : "";
    FreeText(text);
    return true;
}

// The string pairs of a custom header array: (0, 1), (2, 3) ..., an odd last element
// ignored, pairs of anything but two strings skipped.
HeaderPairs CustomHeaderPairs(MoviePlayer& player, ActionObject* array) {
    HeaderPairs pairs;
    ScriptValue length;
    if (!array || !player.script.GetMemberByText(array, "length", &length)) return pairs;
    const int32_t count = player.script.ToInt32(length);
    // Testing i + 1 keeps a whole pair inside the length: with length 5 the pairs start at 0 and
    // 2, and element 4 is left out. A zero or negative length gives no pairs.
    for (int32_t i = 0; i + 1 < count; i += 2) {
        ScriptValue name, value;
        player.script.GetMemberByText(array, std::to_string(i).c_str(), &name);
        player.script.GetMemberByText(array, std::to_string(i + 1).c_str(), &value);
        if (!name.IsString() || !value.IsString()) continue;
        char* n = player.script.ValueToCString(name);
        char* v = player.script.ValueToCString(value);
        pairs.emplace_back(n ? n : "", v ? v : "");
        FreeText(n);
        FreeText(v);
    }
    return pairs;
}

std::string HeaderBlockOf(MoviePlayer& player, ActionObject* self) {
    std::string contentType;
    // Whether the member exists is kept apart from its text, so that an empty content type is
    // still passed on while a missing one becomes a null pointer.
    const bool hasType = MemberText(player, self, "contentType", &contentType);
    ScriptValue headers;
    ActionObject* array = nullptr;
    if (self && player.script.GetMemberByText(self, "_customHeaders", &headers) && headers.IsObject())
        array = headers.GetObject();
    return BuildRequestHeaders(hasType ? &contentType : nullptr, CustomHeaderPairs(player, array));
}

// The object's enumerable variables that are no objects, as name=value pairs joined by '&'.
std::string EncodeVariables(MoviePlayer& player, ActionObject* object, int32_t version) {
    StringBuffer out;
    if (!object) return std::string();
    PropertyIterator entries(object, false);
    bool first = true;
    while (PropertyEntry* entry = entries.NextEntry()) {
        ScriptString* name = entry->Name();
        // Hidden members are left out, which covers the loading state that QueueVariableRequest
        // stores on its target with kHiddenPermanent.
        if (!name || (entry->Attributes() & kAttrDontEnum) || entry->value.Effective().IsObject()) continue;
        char* nameText = name->NewTextCopy();
        char* valueText = player.script.ValueToCString(entry->value.Effective());
        // The separator goes before each pair but the first, so none trails: a = 1 and b = x give
        // "a=1&b=x". Counting pairs by entry position would go wrong because of the skipped ones.
        if (!first) out.Append("&");
        first = false;
        out.AppendUrlEncoded(nameText ? nameText : "", version, true, false);
        out.Append("=");
        out.AppendUrlEncoded(valueText ? valueText : "", version, true, false);
        FreeText(nameText);
        FreeText(valueText);
    }
    return out.Text() ? out.Text() : "";
}

// Builds one request for load, send or sendAndLoad and queues it. The data is gathered first,
// since a GET adds it to the URL, then the target is chosen, and only a request with an accepted
// URL touches the target object. True means that the request was queued, not that anything was
// loaded.
bool QueueVariableRequest(NativeCall& call) {
    MoviePlayer& player = *call.player;
    const int32_t index = call.methodIndex;
    // The object test for sendAndLoad has to stay ahead of the target choice below, which takes
    // argument 1 as an object without asking again.
    if (call.argc < 1 || (index == kSendAndLoad && (call.argc < 2 || !call.argv[1].IsObject()))) return false;
    // Owned here until it is queued, so each early return frees it.
    std::unique_ptr<LoadRequest> request(new (std::nothrow) LoadRequest(&player.collector));
    if (!request) return false;
    std::string url = ArgText(call, 0);
    uint32_t flags = LoadRequest::kMethodPost;
    ActionObject* self = ThisObject(call);
    if (index == kSend || index == kSendAndLoad) {
        // Only "GET", in any letter case, changes the method; a missing or different third
        // argument means POST.
        if (call.HasArg(2) && strcasecmp(ArgText(call, 2).c_str(), "GET") == 0) flags = LoadRequest::kMethodGet;
        // The data is the loader itself converted to text, not a direct call of EncodeVariables.
        char* variables = player.script.ValueToCString(call.thisValue);
        if (flags == LoadRequest::kMethodPost) {
            // The length leaves out the terminator, so the body is exactly the text.
            if (variables)
                request->SetPostData(reinterpret_cast<const uint8_t*>(variables), int32_t(std::strlen(variables)));
            request->SetHeaders(HeaderBlockOf(player, self).c_str());
        } else if (variables) {
            // The '?' goes on even when the URL has a query already.
            url += "?";
            url += variables;
        }
        FreeText(variables);
    }
    ActionObject* target = nullptr;
    if (index == kLoad) {
        // Plain assignment drops the POST flag, as a load sends no data; sendAndLoad below adds to
        // the flags and so keeps the chosen method.
        flags = kRequestFlagsOfLoads;
        target = self;
    } else if (index == kSend) {
        // A send with a window name targets that window; without one no target is set and only the
        // flag is added.
        if (call.HasArg(1) && !call.argv[1].IsNullOrUndefined())
            request->SetTarget(ArgText(call, 1).c_str());
        else
            flags |= LoadRequest::kTargetIsClipPath;
    } else {
        flags |= kRequestFlagsOfLoads;
        target = call.argv[1].GetObject();
    }
    // Set only now, because a GET has just extended the URL.
    if (!request->SetUrl(url.c_str())) return false;
    request->fields.flags = flags;
    // The target's progress is reset before queueing, so a script that looks right after the call
    // finds "loaded" false and no total, even when the object was loaded before.
    if (target) {
        request->SetTargetObject(target);
        ScriptValue undefined;
        target->SetBooleanProperty("loaded", false, kHiddenPermanent);
        target->SetNumberProperty("_bytesLoaded", 0, kHiddenPermanent);
        target->SetPropertyByText("_bytesTotal", undefined, kHiddenPermanent);
    }
    request->fields.context = player.ScriptMovieContext();
    // release() gives up ownership whatever the queue answers, so the request must not be used
    // after this call.
    return player.loading.QueueLoadRequest(request.release());
}

// The request's window target for a clip loader's target argument: a clip's slash path,
// a level for a number, a text resolved from the calling clip; false for anything else.
bool LoadTargetOf(NativeCall& call, int32_t argument, std::string* target, int32_t* level) {
    MoviePlayer& player = *call.player;
    const ScriptValue& value = call.argv[argument];
    *level = -1;
    // The number 3 gives level 3 and the target "_level3", whether or not that level exists yet.
    if (value.IsNumber()) {
        *level = player.script.ToInt32(value);
        *target = "_level" + std::to_string(*level);
        return true;
    }
    Timeline* clip = nullptr;
    if (value.IsString()) {
        const std::string text = ArgText(call, argument);
        const int32_t named = ParseLevelName(text.c_str(), false, HasCaseSensitiveNames(call.RunningVersion()));
        // A negative answer means that the text is no level name, and it is then resolved as a
        // clip path. Here the level stays -1, which tells QueueClipLoad to record the path
        // instead.
        if (named >= 0) {
            *level = named;
            *target = "_level" + std::to_string(named);
            return true;
        }
        clip = player.script.ResolveTargetClip(call.callingClip, text.c_str(), nullptr);
    } else {
        clip = player.ClipOfValue(value);
    }
    StringBuffer path;
    // A clip has to exist already to be a target, unlike a level, which is accepted by number or
    // name alone.
    if (!clip || !player.script.GetTargetPath(path, clip, '/', false) || !path.Text()) return false;
    *target = path.Text();
    return true;
}

// Queues a clip load or an unload, which is a load of an empty URL. Loading takes the URL at index
// 0 and the target at index 1; unloading takes only a target, at index 0.
bool QueueClipLoad(NativeCall& call, bool unload) {
    MoviePlayer& player = *call.player;
    ActionObject* self = ThisObject(call);
    // The URL must be a string and is not converted, while the target may have any type that
    // LoadTargetOf accepts.
    if (unload ? call.argc < 1 : (call.argc < 2 || !call.argv[0].IsString())) return false;
    std::string target;
    int32_t level = -1;
    if (!LoadTargetOf(call, unload ? 0 : 1, &target, &level)) return false;
    std::unique_ptr<LoadRequest> request(new (std::nothrow) LoadRequest(&player.collector));
    // The temporary string behind c_str() lives until the whole condition has been evaluated, so
    // SetUrl can still read it.
    if (!request || !request->SetUrl(unload ? "" : ArgText(call, 0).c_str()) || !request->SetTarget(target.c_str()))
        return false;
    request->fields.flags = LoadRequest::kTargetIsClipPath;
    if (!unload) {
        // The record ties the request to the loader object that started it; an unload carries
        // none.
        auto* record = new (std::nothrow) ClipLoadRecord(&player.collector, self);
        if (!record) return false;
        // Just one of the two is filled: target "_level2" records level 2, and a clip records its
        // slash path.
        if (level >= 0)
            record->level = level;
        else
            record->targetPath = target;
        request->fields.loader = record;
    }
    request->fields.context = player.ScriptMovieContext();
    // The loader may ask for the policy decision on the URL first; the load goes on
    // whatever it answers.
    ScriptValue check;
    // A missing member counts as false, so loaders built by movies before version 9, which get no
    // such property, go straight to the load queue.
    if (!unload && self && player.script.GetMemberByText(self, "checkPolicyFile", &check) &&
        player.script.ToBoolean(check))
        return player.loading.QueueAfterPolicyCheck(request.release(), true);
    return player.loading.QueueLoadRequest(request.release());
}

void ConstructClipLoader(NativeCall& call) {
    ActionObject* self = ThisObject(call);
    // Called as a plain function this does nothing, so an existing object is not turned into a
    // loader.
    if (!call.constructorFlag || !self) return;
    // The mark that ClipLoaderDispatcher looks for; without it the other methods ignore the
    // object.
    self->SetKind(ActionObject::kKindClipLoader);
    ScriptValue selfValue;
    selfValue.SetObject(self);
    ActionObject* listeners = call.player->globals.NewArray(0);
    if (!listeners) return;
    ScriptValue list;
    list.SetObject(listeners);
    // The loader is the first entry of its own listener list, so a broadcast from it also reaches
    // handlers defined on the loader itself.
    listeners->SetPropertyByText("0", selfValue, 0);
    self->SetPropertyByText("_listeners", list, kHiddenPermanent);
    if (call.RunningVersion() >= 9) self->SetBooleanProperty("checkPolicyFile", false, kHiddenPermanent);
}

// A new plain object of the clip's loaded and total bytes; an empty one for a target
// that is not found.
void ClipProgress(NativeCall& call) {
    if (call.argc < 1) return;
    MoviePlayer& player = *call.player;
    const ScriptValue& value = call.argv[0];
    Timeline* clip = nullptr;
    if (value.IsNumber()) {
        clip = player.FindLevel(player.script.ToInt32(value));
    } else if (value.IsString()) {
        const std::string text = ArgText(call, 0);
        const int32_t level = ParseLevelName(text.c_str(), false, HasCaseSensitiveNames(call.RunningVersion()));
        // "_level0" looks up level 0 directly, while other text is resolved as a path from the
        // calling clip.
        clip = level >= 0 ? player.FindLevel(level) : player.script.ResolveTargetClip(call.callingClip, text.c_str(), nullptr);
    } else if (value.IsObject() || value.IsClip()) {
        clip = player.ClipOfValue(value);
    } else {
        // An argument of another type leaves the result unset, unlike a target that is not found.
        return;
    }
    ActionObject* out = player.globals.NewScriptObject(ActionObject::kMinCapacity);
    if (!out) return;
    player.globals.AttachNamedClassByCString(out, "Object", false);
    // The result is set before the movie is looked up, so the return below still answers the empty
    // object.
    call.result.SetObjectPointer(out);
    Movie* movie = clip ? clip->GetMovie() : nullptr;
    if (!movie) return;
    const int32_t loaded = movie->GetLoaded(), total = movie->GetTotalLength();
    // A negative count is reported as 0, so scripts never see one.
    out->SetNumberProperty("bytesLoaded", loaded < 0 ? 0 : loaded, 0);
    out->SetNumberProperty("bytesTotal", total < 0 ? 0 : total, 0);
}

// Calls this's handler of that name with the URL, as the probe's answer.
void AnswerProbe(NativeCall& call, const char* handler, const std::string& url) {
    MoviePlayer& player = *call.player;
    ScriptValue function;
    ActionObject* self = ThisObject(call);
    // Without a handler of that name the probe's answer is dropped silently.
    if (!self || !player.script.GetMemberByText(self, handler, &function) || !function.IsObject()) return;
    ScriptValue argument, ignored;
    argument.SetString(player.strings, url.c_str(), call.RunningVersion());
    // What the handler returns is discarded and does not become the native's result.
    player.script.CallAndGetResult(function.GetObject(), call.thisValue, &argument, 1, &ignored);
}

}  // namespace

void VariableLoaderDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    if (call.constructorFlag) {
        // A plain object of the data-loading kind; nothing is loaded.
        if (ActionObject* self = ThisObject(call)) self->SetKind(kKindVariableLoader);
        return;
    }
    switch (call.methodIndex) {
    case kLoad:
    case kSend:
    case kSendAndLoad: call.result.SetBoolean(QueueVariableRequest(call)); break;
    case kDecode: {
        ActionObject* self = ThisObject(call);
        // Null and undefined are refused here, as their text form would otherwise be decoded as
        // variables.
        if (!self || call.argc < 1 || call.argv[0].IsNullOrUndefined()) break;
        const std::string text = ArgText(call, 0);
        DecodeUrlVariablesInto(self, text.c_str(), call.RunningVersion() >= 6);
        break;
    }
    case kEncode:
        call.SetResultText(EncodeVariables(player, ThisObject(call), call.RunningVersion()).c_str());
        break;
    default: break;
    }
}

void ClipLoaderDispatcher(NativeCall& call) {
    if (call.methodIndex == kConstruct) {
        ConstructClipLoader(call);
        return;
    }
    ActionObject* self = ThisObject(call);
    // Methods borrowed by other objects end here with no result; only the constructor runs on an
    // object without the mark.
    if (!self || self->GetKind() != ActionObject::kKindClipLoader) return;
    switch (call.methodIndex) {
    case kLoadClip: call.result.SetBoolean(QueueClipLoad(call, false)); break;
    case kProgress: ClipProgress(call); break;
    case kUnloadClip: call.result.SetBoolean(QueueClipLoad(call, true)); break;
    default: break;
    }
}

void UrlPermissionDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    ActionObject* self = ThisObject(call);
    if (call.methodIndex != 0 || call.argc < 1 || !call.argv[0].IsString() || !self) return;
    // The decision uses the context of the object itself, not that of the code running now; an
    // object without one gets no answer at all.
    SecurityContext* context = self->GetSecurityContext();
    if (!context) return;
    const std::string url = ArgText(call, 0);
    const bool allowed = player.CheckNavigationUrl(url.c_str(), context, PlayerHost::kNavigateForData);
    // The handler runs before this native returns, so a script has to assign it before it calls
    // the probe.
    AnswerProbe(call, allowed ? "onResolveSuccess" : "onResolveFailure", url);
}

void KeyedConnectionDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    if (call.argc < 1) return;
    const double number = player.script.ToNumber(call.argv[0]);
    // The range is tested before the conversion, and NaN fails both comparisons, so unusable
    // numbers become -1. A key of 3.7 becomes 3.
    const int32_t key = number >= -2147483648.0 && number <= 2147483647.0 ? int32_t(number) : -1;
    switch (call.methodIndex) {
    case kClose: call.result.SetBoolean(player.registries.RemoveKeyedObject(key)); break;
    case kOpen: call.result.SetBoolean(player.registries.AddKeyedConnection(key)); break;
    case kExchange: {
        std::string reply;
        // A missing second argument leaves the connection null, which then skips both the text
        // conversion and the exchange.
        LocalHelperConnection* connection = call.argc >= 2 ? player.registries.FindKeyedObject(key) : nullptr;
        char* text = connection && !call.argv[1].IsNullOrUndefined() ? call.NewArgText(1) : nullptr;
        // A failed exchange also drops the connection from the registry, so a script has to open
        // the key again before its next exchange. The text is only non-null when a connection was
        // found, which is why the pointer needs no test of its own.
        if (text && !connection->Exchange(text, ActionRunner::TimeoutMs(player), &reply))
            player.registries.RemoveKeyedObject(key);
        FreeText(text);
        // The result is text in each case, and an empty string when nothing was exchanged.
        call.SetResultText(reply.c_str());
        break;
    }
    default: break;
    }
}
