#pragma once
// The security context of a movie or of loaded content: its origin URL, its file
// version and flags, and the sandbox domains it belongs to. Every cross-movie operation
// asks CanAccess; reading loaded content's data asks CheckDataAccess.

#include <cstdint>
#include <string>
#include <vector>

#include "security/SandboxDomain.h"
#include "security/Url.h"

class SecurityContextTable;

class SecurityContext {
public:
    // GetDomain kinds.
    static constexpr int kDomainInForce = 0;
    static constexpr int kOlderDomain = 1;
    static constexpr int kNewerDomain = 2;
    // CheckDataAccess answers.
    static constexpr int32_t kDataAllowed = 1;
    static constexpr int32_t kDataRefused = 2;
    static constexpr int32_t kDataLocalRefused = 6;

    // The context that decides for this one (through parents it inherits from), and the
    // URL it decides by.
    const SecurityContext* Deciding() const;
    const Url& GetEffectiveUrl() const;
    bool UsesNewerRules() const;
    SandboxDomain* GetDomain(int kind) const;
    int32_t GetSandboxType() const;
    bool GetDomainFlag() const { return newerDomain && newerDomain->isSettingsDomain; }
    bool IsHttpsOrigin() const;

    // Whether code of this context may script objects of the other.
    bool CanAccess(const SecurityContext* other) const;
    // At once when neither is a second-engine movie and both are older than version 9.
    bool CanAccessUnlessBothOld(const SecurityContext* other) const;
    int32_t CheckDataAccess(const SecurityContext* other) const;

    // The domain name of settings and shared objects: "local" for local files.
    std::string GetDomainName(bool exact);
    // "localhost" for a local file, else the origin reduced to its domain.
    std::string GetHostUrl(bool exact) const;

    Url originUrl;
    bool isLoadedContent = false;
    bool isClone = false;
    bool isProvisional = false;
    bool scopePass = false;
    int32_t version = 0;
    bool isSecondEngineMovie = false;
    bool useSubstituteUrl = false;
    bool inheritsFromParent = false;
    SecurityContext* parent = nullptr;
    Url substituteUrl;
    bool hasFixedDataAnswer = false;
    int32_t fixedDataAnswer = 0;
    SecurityContext* cloneSource = this;
    SandboxDomain* newerDomain = nullptr;
    SandboxDomain* olderDomain = nullptr;
    SecurityContextTable* table = nullptr;
    std::vector<DomainGrant> grants;
    uint8_t exactSettings = 0;
    uint8_t exactSettingsFixed = 0;
    // The display object of the loader that loaded the context's movie (not owned).
    void* loaderDisplayObject = nullptr;

    // The domain name of a URL by this context's settings rule ("local" for local files).
    std::string DomainNameOf(const Url& url, bool exact);

private:
    bool CanAccessDomains(const SecurityContext* other) const;
};

// The requesting movie's domain as dialogs show it in their caption: the domain of its
// effective URL, "localhost" for local files; empty without a context.
std::string HostForDialog(SecurityContext* context);
