// What the player decides about security contexts for the classes that record them:
// interval timers, host callbacks and the host calls.
#include "player/MoviePlayer.h"
#include "player/ScriptObjectHost.h"
#include "security/UrlPolicy.h"

namespace {

ScriptObjectHost* HostOf(const MoviePlayer& player) { return ScriptObjectHost::OfCollector(&player.collector); }

}  // namespace

SecurityContext* MoviePlayer::RunningSecurityContext() const {
    ScriptObjectHost* host = HostOf(*this);
    return host ? host->RunningContext() : nullptr;
}

bool MoviePlayer::ContextCanAccess(SecurityContext* from, SecurityContext* to) const {
    if (from == to) return true;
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
