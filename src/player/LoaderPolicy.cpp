// Loads that wait for a policy decision first (a clip loader or a sound object asked to
// check the policy file), and what a refused request tells the object that asked.

#include <memory>
#include <new>
#include <string>

#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/LoadRequest.h"
#include "player/LoaderNetwork.h"
#include "player/LoaderSound.h"
#include "player/MoviePlayer.h"
#include "player/PlayerLoading.h"
#include "security/SecurityCheck.h"
#include "security/SecurityContext.h"

namespace {

// The objects of the two data-loading classes, which hear "onData" without data.
constexpr uint8_t kKindXmlDocument = 10;
constexpr uint8_t kKindVariableLoader = 25;

}  // namespace

// Fills in the requester's sandbox, domain flag and URL and the target URL, but leaves done unset:
// the caller must set it before it hands the check to CheckPolicy, as the answer comes back
// through it.
std::unique_ptr<SecurityCheck> PlayerLoading::NewLoadCheck(SecurityContext* requester, const std::string& url) {
    SecurityContext* context = player.sandbox.Known(requester);
    // Without a context of this player or a URL there is nothing to decide.
    if (!context || url.empty()) return nullptr;
    std::unique_ptr<SecurityCheck> check(new (std::nothrow) SecurityCheck);
    if (!check) return nullptr;
    check->sandboxType = context->GetSandboxType();
    check->settingsDomain = context->GetDomainFlag();
    const char* deciding = context->GetEffectiveUrl().Text();
    check->requesterUrl = deciding ? deciding : "";
    check->targetUrl = url;
    check->kind = SecurityCheck::kKindExact;
    return check;
}

// Takes ownership of request. With nothing to check it is queued at once; otherwise it waits in
// policyHeld under a new id, and true then means held, not allowed. OnLoadPolicyDecided later
// queues or refuses it.
bool PlayerLoading::QueueAfterPolicyCheck(LoadRequest* request, bool loadsWhenRefused) {
    if (!request) return false;
    Url target;
    ResolveUrlInto(target, request->Url());
    std::unique_ptr<SecurityCheck> check = NewLoadCheck(request->fields.context, target.Text() ? target.Text() : "");
    if (!check) return QueueLoadRequest(request);
    const uint32_t id = ++policyCheckSerial;
    // Stored before CheckPolicy is called, so that an answer given during that call already finds
    // its entry.
    policyHeld.push_back(PolicyHeldRequest{id, std::unique_ptr<LoadRequest>(request), loadsWhenRefused});
    // Carries the id instead of a pointer: once the held request is cleared, a late answer finds
    // no entry and has no effect.
    check->done = [this, id](bool allowed) { OnLoadPolicyDecided(id, allowed); };
    player.policyFiles.CheckPolicy(std::move(check));
    return true;
}

void PlayerLoading::StartLoadPermissionCheck(uint32_t id, SecurityContext* requester, const std::string& url) {
    std::unique_ptr<SecurityCheck> check = NewLoadCheck(requester, url);
    if (!check) {
        // The loader was put on hold with this id before its transfer began, so it needs an answer
        // even without a check, or its data would stay held.
        OnHeldLoadChecked(id, true);
        return;
    }
    check->done = [this, id](bool allowed) { OnHeldLoadChecked(id, allowed); };
    player.policyFiles.CheckPolicy(std::move(check));
}

// Looks for the held loader in two places: networkLoads while its transfer runs, heldLoaders when
// the stream completed before the answer. A load that failed meanwhile is in neither, and its
// answer is dropped.
void PlayerLoading::OnHeldLoadChecked(uint32_t id, bool allowed) {
    if (player.shuttingDown) return;
    for (std::unique_ptr<NetworkLoad>& load : networkLoads) {
        if (!load->loader || load->loader->HoldId() != id) continue;
        // A refused load's transfer stops here.
        if (!allowed) load->stream.Fail();
        load->loader->ResumeHeldLoad(allowed);
        return;
    }
    for (auto it = heldLoaders.begin(); it != heldLoaders.end(); ++it) {
        if ((*it)->HoldId() != id) continue;
        // Taken out of the list before it resumes, so that a resume that changes heldLoaders
        // cannot invalidate an iterator still in use.
        std::unique_ptr<LoaderTarget> loader = std::move(*it);
        heldLoaders.erase(it);
        loader->ResumeHeldLoad(allowed);
        return;
    }
}

void PlayerLoading::OnLoadPolicyDecided(uint32_t id, bool allowed) {
    std::unique_ptr<LoadRequest> request;
    bool loadsWhenRefused = false;
    for (auto it = policyHeld.begin(); it != policyHeld.end(); ++it) {
        if (it->id != id) continue;
        // The entry leaves policyHeld before the request is queued or refused, since script run by
        // a refusal may hold new requests.
        request = std::move(it->request);
        loadsWhenRefused = it->loadsWhenRefused;
        policyHeld.erase(it);
        break;
    }
    if (!request || player.shuttingDown) return;
    if (allowed || loadsWhenRefused) {
        QueueLoadRequest(request.release());
        return;
    }
    RefuseRequest(*request);
}

void PlayerLoading::RefuseRequest(LoadRequest& request) {
    if (player.IsAbortRequested()) return;
    const LoadRequest::Fields& f = request.fields;
    auto* object = static_cast<ActionObject*>(f.targetObject);
    const uint32_t depth = player.actionStack.Count();
    if (f.loader && f.loader->AsSoundLoad()) {
        // A sound that may not load hears that its load failed.
        f.loader->AsSoundLoad()->State()->ended = true;
        ScriptValue flag;
        flag.SetBoolean(false);
        player.PushValue(flag);
        if (object && player.script.CallNamedMethod(object, "onLoad", 1)) player.RunActions(1);
    } else if (object && (object->GetKind() == kKindXmlDocument || object->GetKind() == kKindVariableLoader)) {
        player.PushValue(ScriptValue());
        if (player.script.CallNamedMethod(object, "onData", 1)) player.RunActions(1);
    } else if (const ClipLoadRecord* record = f.loader ? f.loader->AsClipLoad() : nullptr) {
        auto* loader = static_cast<ActionObject*>(record->Loader());
        ScriptValue args[3];
        // Makes the local array known to the collector, so that its values survive a collection
        // while the string is made and the listeners run.
        RootRange kept(&player.collector, args, sizeof args);
        PlacedObject* base = player.GetRootOfContext(true, f.context);
        // The target path is resolved from the root of the requester's context. If no clip is
        // found, args[0] keeps its default value and the listeners are still told.
        Timeline* clip = f.target ? player.script.ResolveTargetClip(base ? base->OwnTimeline() : nullptr, f.target,
                                                                     nullptr)
                                  : nullptr;
        if (ActionObject* clipObject = clip ? player.GetClipObject(clip) : nullptr) args[0].SetObject(clipObject);
        args[1].SetString(player.strings, kIllegalRequest, player.GetScriptVersion());
        args[2].SetNumber(0, player.ObjectHost().Heap());
        player.NoteLoadEvent((std::string("error ") + (request.Url() ? request.Url() : "") + " " + kIllegalRequest)
                                 .c_str());
        if (loader) player.globals.BroadcastMessage(loader, "onLoadError", args, 3, nullptr);
    }
    // Back to the depth noted at the start: an argument pushed above may still be there when no
    // handler took it.
    player.TruncateStack(depth);
}

// Later answers for these requests and loaders find no matching id and do nothing. Held loads
// whose transfer still runs are in networkLoads and are not touched here.
void PlayerLoading::ClearPolicyHeldRequests() {
    policyHeld.clear();
    heldLoaders.clear();
}
