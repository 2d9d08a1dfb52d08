/*
 * Decides which URLs belong to a domain and whether one domain may script another. MatchGrants
 * tries identity, the settings domain and secure same-host access before it walks the grant lists,
 * using Matches for each URL comparison.
 */
#include "security/SandboxDomain.h"

#include "foundation/TextHelpers.h"
#include "security/UrlPolicy.h"

bool SandboxDomain::Matches(const char* urlText, bool exact, const std::string& settingsPageBase) const {
    const char* text = urlText ? urlText : "";
    bool isSettingsPage = settingsPageBase == text;
    // Both must hold or neither: the settings page belongs to no other domain, and the settings
    // domain takes no other page.
    if (isSettingsDomain || isSettingsPage) return isSettingsDomain && isSettingsPage;
    if (domainUrl.kind == Url::kLocalFile) {
        Url url;
        url.SetRelative(text, nullptr, false);
        return url.kind == Url::kLocalFile;
    }
    return DomainMatch(text, domainUrl.Text(), exact);
}

bool SandboxDomain::IsHttps() const { return MatchPrefixNoCase(domainUrl.Text() ? domainUrl.Text() : "", "https:"); }

bool SandboxDomain::MatchGrants(const SandboxDomain* from, const SandboxDomain* to,
                                const std::vector<const std::vector<DomainGrant>*>& lists,
                                const std::string& settingsPageBase) {
    if (from == to) return true;
    if (!to || !from) return false;
    if (from->isSettingsDomain) return true;
    if (to->isSettingsDomain) return false;
    if (from->exactHost && from->IsHttps() && from->Matches(to->domainUrl.Text(), true, settingsPageBase)) return true;
    // Plain http code of an exact-host domain entering an https one needs a grant with
    // allowInsecure, even when the grant is "*".
    bool onlyInsecure = from->exactHost && to->IsHttps() && !from->IsHttps();
    for (const std::vector<DomainGrant>* list : lists) {
        for (const DomainGrant& grant : *list) {
            if (onlyInsecure && !grant.allowInsecure) continue;
            if (grant.allowAny) return true;
            // A grant naming a URL helps remote code only; local sandboxes need "*".
            if (from->sandboxType == kSandboxRemote && from->Matches(grant.url.Text(), from->exactHost, settingsPageBase))
                return true;
        }
    }
    return false;
}
