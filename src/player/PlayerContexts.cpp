// What the player decides about security contexts: the running contexts the scope
// guards switch, the context each piece of code runs in, the access rule of lookups
// and stores, and the contexts recorded by interval timers, host callbacks and host
// calls.
#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/ScriptObjectHost.h"
#include "security/UrlPolicy.h"

namespace {

ScriptObjectHost* HostOf(const MoviePlayer& player) { return ScriptObjectHost::OfCollector(&player.collector); }

constexpr int32_t kAccessAlways = 2;
constexpr int32_t kAccessDefiningClip = 0;
constexpr int kLastOldScriptVersion = 5;

}  // namespace

// ---- the running contexts ----

void MoviePlayer::SetCurrentSecurityContext(SecurityContext* context) { currentContext = context; }

void MoviePlayer::SetCurrentSecondaryContext(SecurityContext* context) { secondaryContext = context; }

SecurityContext* PlayerSecurity::ActiveContext() const { return player.currentContext; }
SecurityContext* PlayerSecurity::SecondaryScopeContext() const { return player.secondaryContext; }
void PlayerSecurity::SetActiveContext(SecurityContext* context) { player.SetCurrentSecurityContext(context); }
void PlayerSecurity::SetSecondaryScopeContext(SecurityContext* context) {
    player.SetCurrentSecondaryContext(context);
}

PlayerSecurity::~PlayerSecurity() {
    // Innermost first, so that each puts back what the one inside it found.
    while (!enteredScopes.empty()) enteredScopes.pop_back();
}

void PlayerSecurity::EnterScope(SecurityContext* context) {
    // Pushed even for a null context, so that every leave has its enter.
    enteredScopes.push_back(std::make_unique<SecurityScopeGuard>(*this, Known(context)));
}

void PlayerSecurity::LeaveScope() {
    if (!enteredScopes.empty()) enteredScopes.pop_back();
}

SecurityContext* MoviePlayer::EntrySecurityContext(const ScriptFrame* frame, const ActionFifoEntry* entry,
                                                   Timeline* target) const {
    SecurityContext* context = entry ? entry->context : nullptr;
    // A function runs in the context that made it.
    if (!context && frame && frame->Function()) context = frame->Function()->GetSecurityContext();
    Movie* movie = target ? target->GetMovie() : nullptr;
    if (!context && movie) context = movie->GetSecurityContext();
    return sandbox.Known(context);
}

void MoviePlayer::SetMovieContext(Movie& movie, SecurityContext* context) {
    // The level's script object was stamped with the context of whoever asked for the
    // level; once the movie names its own origin, the object is that movie's.
    if (ActionObject* object = objectHost.ExistingClipObject(&movie)) object->SetSecurityContext(context);
}

SecurityContext* MoviePlayer::ContextOfObject(ActionObject* object) {
    if (!object) return nullptr;
    if (object->IsClipObject())
        if (Timeline* clip = ClipOf(object))
            if (Movie* movie = clip->GetMovie())
                if (SecurityContext* context = movie->GetSecurityContext()) return context;
    return object->GetSecurityContext();
}

bool MoviePlayer::CheckObjectAccess(ActionObject* object, int kind) {
    if (kind == kAccessAlways || !object) return true;
    Timeline* clip = object->IsClipObject() ? ClipOf(object) : nullptr;
    const ScriptFrame* frame = scene.topFrame;
    if (frame && frame->scriptVersion && frame->scriptVersion <= kLastOldScriptVersion && clip && clip->GetMovie() &&
        clip->GetMovie()->GetVersion() <= kLastOldScriptVersion)
        return true;
    if (kind == kAccessDefiningClip && clip && clip->IsMovieRoot()) return true;
    SecurityContext* running = sandbox.Known(currentContext);
    if (!running) return true;
    SecurityContext* own = sandbox.Known(ContextOfObject(object));
    // An object of no context this table made belongs to no movie: the running code's.
    if (!own) return !ContextOfObject(object);
    return running->CanAccess(own);
}

SecurityContext* MoviePlayer::GlobalScopeContext() const {
    // While none runs, the player's own events go to the main movie's domain.
    SecurityContext* context = RunningSecurityContext();
    Movie* main = levels.MainMovie();
    if (!context && main) context = main->GetSecurityContext();
    if (!context) context = firstContext;
    SecurityContext* known = sandbox.Known(context);
    // A context of no table stands for itself.
    if (!known) return context;
    // One global object for each domain: the first context of the domain stands for it.
    SandboxDomain* domain = known->GetDomain(SecurityContext::kDomainInForce);
    for (const auto& each : sandbox.Table().Contexts())
        if (each->GetDomain(SecurityContext::kDomainInForce) == domain) return each.get();
    return known;
}

void MoviePlayer::LoadLevelAs(int32_t level, const char* path, const char* originUrl) {
    Url file;
    loading.ResolveUrlInto(file, path);
    if (file.kind != Url::kLocalFile || !originUrl) return;
    Movie* movie = levels.GetOrCreateLevel(level, false, false);
    if (!movie) return;
    movie->SetUrl(originUrl);
    loading.LoadLocalFile(movie, file);
}

// ---- the player as the host of its script objects ----

SecurityContext* PlayerScriptHost::RunningContext() const { return player.currentContext; }

SecurityContext* PlayerScriptHost::SecondaryContext() const { return player.secondaryContext; }

bool PlayerScriptHost::SameCanonicalContext(SecurityContext* a, SecurityContext* b) const {
    if (a == b) return true;
    SecurityContext* first = player.sandbox.Known(a);
    SecurityContext* second = player.sandbox.Known(b);
    if (!first || !second) return false;
    SandboxDomain* domain = first->GetDomain(SecurityContext::kDomainInForce);
    return domain && domain == second->GetDomain(SecurityContext::kDomainInForce);
}

int PlayerScriptHost::ContextFileVersion(SecurityContext* context) const {
    SecurityContext* known = player.sandbox.Known(context);
    return known ? known->version : 0;
}

bool PlayerScriptHost::CheckObjectAccess(ActionObject* object, int kind) {
    return player.CheckObjectAccess(object, kind);
}

void PlayerScriptHost::EnterContext(SecurityContext* context) { player.sandbox.EnterScope(context); }

void PlayerScriptHost::LeaveContext() { player.sandbox.LeaveScope(); }

// ---- contexts recorded by timers, callbacks and host calls ----

SecurityContext* MoviePlayer::RunningSecurityContext() const {
    ScriptObjectHost* host = HostOf(*this);
    return host ? host->RunningContext() : nullptr;
}

bool MoviePlayer::ContextCanAccess(SecurityContext* from, SecurityContext* to) const {
    if (from == to) return true;
    SecurityContext* known = sandbox.Known(from);
    SecurityContext* other = sandbox.Known(to);
    if (known && other) return known->CanAccess(other);
    ScriptObjectHost* host = HostOf(*this);
    return from && to && host && host->SameCanonicalContext(from, to);
}

int MoviePlayer::ContextFileVersion(SecurityContext* context) const {
    ScriptObjectHost* host = HostOf(*this);
    return context && host ? host->ContextFileVersion(context) : 0;
}
bool MoviePlayer::CanCallHost(SecurityContext* context, int32_t mode) {
    if (!context) return false;
    SecurityContext* known = sandbox.Known(context);
    // A context the table did not make: only a local trusted movie may.
    if (!known) return GetSandboxType(context) == kSandboxLocalTrusted;
    HostCallCheck check;
    check.hasContext = true;
    check.settingsDomain = known->GetDomainFlag();
    check.networkingMode = loading.GetNetworkingMode();
    check.version = known->version;
    check.sandboxType = known->GetSandboxType();
    check.movieUrl = known->GetEffectiveUrl().Text() ? known->GetEffectiveUrl().Text() : "";
    check.mode = mode;
    std::string page;
    if (GetHostPageUrl(&page)) {
        check.hostState = kHostKnown;
        check.hostUrl = page;
        SecurityContext* host = sandbox.Table().FindOrCreateProvisional(page.c_str());
        check.hostHasContext = host != nullptr;
        check.hostSandboxType = host ? host->GetSandboxType() : kSandboxRemote;
    }
    HostCallAnswer answer = DecideHostCall(check);
    if (answer.askLocalAccess) {
        const std::string& first = answer.exchangeUrls ? check.hostUrl : check.movieUrl;
        const std::string& second = answer.exchangeUrls ? check.movieUrl : check.hostUrl;
        sandbox.Table().AskAboutLocalAccess(first.c_str(), second.empty() ? nullptr : second.c_str(), false,
                                                 known->version, known->version);
    }
    return answer.allowed;
}
