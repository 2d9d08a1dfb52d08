/*
 * Answers whether one running context may script another or read its data. Questions are first
 * moved to the deciding context, found by following inheritance up the parents, whose version then
 * picks the newer or the older sandbox domain. CanAccess compares two such contexts through
 * CanAccessDomains, and CheckDataAccess falls back on it for anything but loaded content. Where a
 * local access needs the user's word, the table is told to ask and the current call is still
 * refused.
 */
#include "security/SecurityContext.h"

#include "foundation/TextHelpers.h"
#include "security/SecurityContextTable.h"
#include "security/UrlPolicy.h"

namespace {

constexpr int32_t kFirstNewerRulesVersion = 7;
constexpr int32_t kFirstGrantOwningVersion = 8;
constexpr int32_t kFirstNewAccessVersion = 6;
constexpr int32_t kFirstStrictOldVersion = 9;

std::string BaseOf(const SecurityContext* context) {
    return context->table ? context->table->SettingsPageBase() : std::string();
}

}  // namespace

const SecurityContext* SecurityContext::Deciding() const {
    const SecurityContext* context = this;
    // Parents are made before their children, so the walk ends; the bound guards it.
    for (int steps = 0; context->inheritsFromParent && context->parent && steps < 1024; steps++)
        context = context->parent;
    return context;
}

// URL and substitute both come from the deciding context, so an inheriting child is judged by its
// parent's URL, not its own.
const Url& SecurityContext::GetEffectiveUrl() const {
    const SecurityContext* deciding = Deciding();
    return deciding->useSubstituteUrl ? deciding->substituteUrl : deciding->originUrl;
}

bool SecurityContext::UsesNewerRules() const {
    return (newerDomain && newerDomain->isSettingsDomain) || version >= kFirstNewerRulesVersion;
}

// A kind other than the two named ones means the domain in force, chosen by this context's
// version.
SandboxDomain* SecurityContext::GetDomain(int kind) const {
    if (kind == kNewerDomain) return newerDomain;
    if (kind == kOlderDomain) return olderDomain;
    return UsesNewerRules() ? newerDomain : olderDomain;
}

// A context without a domain counts as remote.
int32_t SecurityContext::GetSandboxType() const {
    SandboxDomain* domain = Deciding()->GetDomain(kDomainInForce);
    return domain ? domain->sandboxType : kSandboxRemote;
}

bool SecurityContext::IsHttpsOrigin() const {
    return MatchPrefixNoCase(originUrl.Text() ? originUrl.Text() : "", "https:") != nullptr;
}

bool SecurityContext::CanAccess(const SecurityContext* other) const {
    if (!other) return false;
    const SecurityContext* a = Deciding();
    const SecurityContext* t = other->Deciding();
    // Contexts that inherit from the same deciding context reach each other without any domain
    // test.
    if (a == t || this == other) return true;
    if (t->hasFixedDataAnswer || other->hasFixedDataAnswer) return false;
    return a->CanAccessDomains(t);
}

bool SecurityContext::CanAccessDomains(const SecurityContext* t) const {
    // One side under the newer rules puts both under them: versions 6 and 8 are compared by their
    // newer domains, versions 5 and 6 by their older ones.
    bool newer = (newerDomain && newerDomain->isSettingsDomain) || version >= kFirstNewerRulesVersion ||
                 t->UsesNewerRules();
    int kind = newer ? kNewerDomain : kOlderDomain;
    SandboxDomain* dA = GetDomain(kind);
    SandboxDomain* dT = t->GetDomain(kind);
    if (!dA || !dT) return false;
    if (dA == dT) {
        // Sharing a domain is not enough for a provisional local-with-file context: unless
        // scopePass is set, the question is raised and this call refused.
        if (dA->sandboxType == kSandboxLocalWithFile && isProvisional && !scopePass) {
            if (table) table->AskAboutLocalAccess(originUrl.Text(), t->originUrl.Text(), true, version, t->version);
            return false;
        }
        return true;
    }
    // Both sides must be below version 6: 5 reaching 4 passes, 5 reaching 6 goes on to the tests
    // below. A version of 0 on the asking side does not qualify.
    if (version != 0 && version < kFirstNewAccessVersion && t->version < kFirstNewAccessVersion) return true;
    if (dA->isSettingsDomain) return true;
    if (dT->isSettingsDomain) return false;
    if (t->isLoadedContent) return true;
    int32_t from = dA->sandboxType;
    int32_t to = dT->sandboxType;
    if (from == kSandboxLocalTrusted) return true;
    if (from == kSandboxLocalWithFile && to == kSandboxRemote) {
        if (table) table->AskAboutLocalAccess(originUrl.Text(), t->originUrl.Text(), false, version, t->version);
        return false;
    }
    if (from == kSandboxLocalWithFile && to == kSandboxLocalWithNetwork) return false;
    if (from == kSandboxLocalWithNetwork && to == kSandboxLocalWithFile) return false;
    std::vector<const std::vector<DomainGrant>*> lists{&t->grants};
    // A target below version 8 is also opened by the grants kept on its older domain, which movies
    // there share. From version 8 on, only its own grants count.
    if (t->version < kFirstGrantOwningVersion) lists.push_back(&dT->olderGrants);
    bool granted = SandboxDomain::MatchGrants(dA, dT, lists, BaseOf(this));
    if (from == kSandboxRemote && to == kSandboxLocalWithFile) {
        // Even a matching grant only leads to the question.
        if (granted && table) table->AskAboutLocalAccess(originUrl.Text(), t->originUrl.Text(), true, version, t->version);
        return false;
    }
    return granted;
}

// Versions 8 and 8 pass without a domain test; a 9 on either side, or a second-engine movie, leads
// to CanAccess.
bool SecurityContext::CanAccessUnlessBothOld(const SecurityContext* other) const {
    if (other && !isSecondEngineMovie && !other->isSecondEngineMovie && version < kFirstStrictOldVersion &&
        other->version < kFirstStrictOldVersion)
        return true;
    return CanAccess(other);
}

int32_t SecurityContext::CheckDataAccess(const SecurityContext* other) const {
    if (!other) return kDataRefused;
    // A fixed answer overrides every later test, including those for the same context.
    if (other->hasFixedDataAnswer) return other->fixedDataAnswer;
    if (!other->isLoadedContent) return CanAccess(other) ? kDataAllowed : kDataRefused;
    if (GetSandboxType() == kSandboxLocalWithNetwork && other->GetSandboxType() != kSandboxRemote)
        return kDataLocalRefused;
    // Without policy files, loaded content is readable from its own host only.
    const Url& own = GetEffectiveUrl();
    // Local files have no host to compare, so two of them are matched by kind before the host
    // test.
    if (own.kind == Url::kLocalFile && other->originUrl.kind == Url::kLocalFile) return kDataAllowed;
    return SameUrlDomain(own.Text(), other->originUrl.Text(), true) ? kDataAllowed : kDataRefused;
}

std::string SecurityContext::GetDomainName(bool exact) { return DomainNameOf(originUrl, exact); }

// Not const, because asking for a name can write: with exact false and GetDomainFlag() false,
// exactSettingsFixed becomes 1 and exactSettings chooses between whole host and reduced domain.
std::string SecurityContext::DomainNameOf(const Url& url, bool exact) {
    if (url.kind == Url::kLocalFile) return "local";
    if (!exact && !GetDomainFlag()) {
        exactSettingsFixed = 1;
        exact = exactSettings != 0;
    }
    return ReduceUrlToDomain(url.Text(), exact);
}

// Names the effective URL, not the origin, and shows "local" as "localhost". A null context gives
// an empty text.
std::string HostForDialog(SecurityContext* context) {
    if (!context) return "";
    std::string domain = context->DomainNameOf(context->GetEffectiveUrl(), false);
    return domain == "local" ? "localhost" : domain;
}

// Takes exact as given and leaves exactSettingsFixed alone, unlike GetDomainName, so it can be
// const.
std::string SecurityContext::GetHostUrl(bool exact) const {
    if (originUrl.kind == Url::kLocalFile) return "localhost";
    return ReduceUrlToDomain(originUrl.Text(), exact);
}
