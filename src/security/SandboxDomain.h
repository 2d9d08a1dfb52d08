#pragma once
// A sandbox domain: the contexts that may freely script each other. It carries the
// sandbox type, the URL of the first content that made it, whether it is matched by
// whole host (newer rules) or by reduced domain (older rules), the grants its older
// movies made and the user's answer about legacy data access.

#include <cstdint>
#include <string>
#include <vector>

#include "security/Url.h"

// One cross-domain grant of allowDomain or allowInsecureDomain.
struct DomainGrant {
    bool allowAny = false;  // the grant was "*"
    Url url;
    bool allowInsecure = false;  // also admits plain "http:" code into an "https:" domain
};

class SandboxDomain {
public:
    // The user's answer about legacy (reduced-domain) data access.
    enum LegacyDecision : int32_t { kNotAsked = 0, kAsking = 1, kRefused = 2, kAllowed = 3 };

    SandboxDomain(int32_t type, const char* url, bool exact) : sandboxType(type), exactHost(exact) {
        domainUrl.SetRelative(url, nullptr, false);
    }

    // Whether a URL belongs here: the settings domain takes only the settings page, a
    // local domain every local file, others compare hosts (whole or reduced).
    bool Matches(const char* urlText, bool exact, const std::string& settingsPageBase) const;
    bool IsHttps() const;
    // Whether a grant list admits code of domain `from` into domain `to`.
    static bool MatchGrants(const SandboxDomain* from, const SandboxDomain* to,
                            const std::vector<const std::vector<DomainGrant>*>& lists,
                            const std::string& settingsPageBase);

    int32_t sandboxType;
    Url domainUrl;
    bool exactHost;
    bool isSettingsDomain = false;
    std::vector<DomainGrant> olderGrants;
    int32_t legacyDecision = kNotAsked;
    uint8_t exactSettings = 0;
    uint8_t exactSettingsFixed = 0;
};
