// What the player decides about security contexts for the classes that record them:
// interval timers, host callbacks and the host calls.
#include "player/MoviePlayer.h"
#include "player/ScriptObjectHost.h"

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

bool MoviePlayer::CanCallHost(SecurityContext* context, int32_t mode) const {
    (void)mode;  // the modes differ only in comparing the movie with a hosting page
    if (!context) return false;
    // A local trusted movie may; every other one is compared with the page that hosts
    // the player, and the standalone player has none.
    return GetSandboxType(context) == kSandboxLocalTrusted;
}
