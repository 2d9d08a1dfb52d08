#include "security/SecurityScopeGuard.h"

#include "security/SecurityContext.h"

namespace {

constexpr int32_t kFirstSharedCloneVersion = 7;

}  // namespace

SecurityScopeGuard::SecurityScopeGuard(SecurityScopeHost& host, SecurityContext* context) : host(host) {
    if (!context) return;
    SecurityContext* active = host.ActiveContext();
    // Loaded content is scriptable by anyone and never takes over from the code that runs.
    if (active && context->isLoadedContent) return;
    if (context == active) return;
    savedActive = active;
    savedSecondary = host.SecondaryScopeContext();
    if (context->isClone && active && !host.InSpecialScopeState() &&
        context->GetDomain(SecurityContext::kDomainInForce) == active->GetDomain(SecurityContext::kDomainInForce)) {
        // A clone of the same domain: newer movies keep their scope, older ones take
        // the clone's rules while the old active context stays the secondary one.
        if (active->version >= kFirstSharedCloneVersion) return;
        host.SetActiveContext(context);
        host.SetSecondaryScopeContext(active);
        switched = true;
        return;
    }
    host.SetActiveContext(context);
    host.SetSecondaryScopeContext(context);
    switched = true;
}

SecurityScopeGuard::~SecurityScopeGuard() {
    if (!switched) return;
    if (setPasses) {
        if (SecurityContext* active = host.ActiveContext()) active->scopePass = false;
        if (SecurityContext* secondary = host.SecondaryScopeContext()) secondary->scopePass = false;
    }
    host.SetActiveContext(savedActive);
    host.SetSecondaryScopeContext(savedSecondary);
}

void SecurityScopeGuard::SetScopePasses() {
    if (!switched) return;
    if (SecurityContext* active = host.ActiveContext()) active->scopePass = true;
    if (SecurityContext* secondary = host.SecondaryScopeContext()) secondary->scopePass = true;
    setPasses = true;
}
