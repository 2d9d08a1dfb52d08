#pragma once
// The one table of a player that finds or makes security contexts and sandbox domains,
// decides each new context's sandbox type and puts the local-access question. The table
// owns its contexts and domains until it ends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/SandboxDomain.h"
#include "security/SecurityContext.h"

class SecurityEnvironment;

class SecurityContextTable {
public:
    // The requested types: plain local content, and local content that asks for the
    // network in its file attributes.
    static constexpr int32_t kRequestLocal = 1;
    static constexpr int32_t kRequestNetwork = 2;
    // The version guessed for content before its own is known.
    static constexpr int32_t kGuessedVersion = 5;
    enum PromptState : int32_t { kPromptNotAsked = 0, kPromptAsking = 1, kPromptDone = 2 };

    explicit SecurityContextTable(SecurityEnvironment& environment);
    ~SecurityContextTable();
    SecurityContextTable(const SecurityContextTable&) = delete;
    SecurityContextTable& operator=(const SecurityContextTable&) = delete;

    // The context of a URL: null when it may not be made (a version or requested type of
    // 0 only looks) or when local content asks for the network after it was placed
    // without (the caller must not load it).
    SecurityContext* FindOrCreate(const char* url, int32_t version, bool secondEngine, bool provisional,
                                  int32_t requestedType);
    SecurityContext* FindOrCreateForContent(const char* url, int32_t guessedVersion);
    SecurityContext* FindOrCreateProvisional(const char* url);
    SecurityContext* FindOrCreateDefault(const char* url);
    SecurityContext* FindOrCreateWithVersion(const char* url, int32_t version, bool secondEngine,
                                             int32_t requestedType);
    SecurityContext* GetSettingsContext();
    // Whether the URL is the settings page's: it begins with the page base after its
    // dot segments are resolved, and it does not climb out of it.
    bool IsSettingsPageUrl(const char* url) const;

    SecurityContext* Clone(SecurityContext* source);
    // Code made at run time from another context's data.
    SecurityContext* MakeDynamic(SecurityContext* source, bool loadedContent);
    // Characters imported from another movie.
    SecurityContext* MakeImported(SecurityContext* importer, const char* importUrl);

    int32_t DecideSandboxType(const char* url, int32_t version, int32_t requestedType);
    SandboxDomain* FindOrCreateDomain(const char* url, int32_t sandboxType, bool exact);

    // The local-access question; at most once per table.
    void AskAboutLocalAccess(const char* requesterUrl, const char* targetUrl, bool targetIsLocal, int32_t versionA,
                             int32_t versionB);
    int32_t PromptStateNow() const { return promptState; }

    // allowDomain and allowInsecureDomain of a context: true when a grant was made.
    bool AllowDomains(SecurityContext* context, const std::vector<std::string>& domains, bool insecure);

    SecurityEnvironment& Environment() { return environment; }
    // The context when the table made it, else null: callers holding context pointers of
    // unknown origin ask before they read one.
    SecurityContext* Known(const SecurityContext* context) const;
    std::string SettingsPageBase() const;
    const std::vector<std::unique_ptr<SecurityContext>>& Contexts() const { return contexts; }

private:
    SecurityContext* Add(std::unique_ptr<SecurityContext> context);
    SecurityContext* Upgrade(SecurityContext* found, const char* url, int32_t version, bool secondEngine,
                             int32_t requestedType);
    void PlaceInDomains(SecurityContext* context, const char* url, int32_t type, int32_t version);

    SecurityEnvironment& environment;
    SecurityContext* settingsContext = nullptr;
    std::vector<std::unique_ptr<SandboxDomain>> domains;
    std::vector<std::unique_ptr<SecurityContext>> contexts;
    int32_t promptState = kPromptNotAsked;
    int32_t dynamicCounter = 0;
};

// The scheme and host of a URL as "^([A-Za-z0-9]+:/*)[^/]+/" finds them; false when
// there is no such match longer than four characters.
bool MatchSchemeAndHost(const char* url, std::string* schemeAndHost);
