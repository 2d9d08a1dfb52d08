#pragma once
// The player's security contexts: the one table that decides every movie's sandbox and
// every check between contexts, the environment it asks (the core globals, the
// player's question to the user), and the movie model's side of it. Every check of the
// player (variables, loads, host commands, links, natives) asks this table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "movie/MovieLoadSecurity.h"
#include "security/SecurityContextTable.h"
#include "security/SecurityEnvironment.h"
#include "security/SecurityScopeGuard.h"

class MoviePlayer;

class PlayerSecurityEnvironment : public SecurityEnvironment {
public:
    explicit PlayerSecurityEnvironment(MoviePlayer& player) : SecurityEnvironment(nullptr), player(player) {}
    CoreGlobals* Globals() const override;
    // The question through the host's three-button box, under a modal pause.
    int32_t AskLocalAccess(const std::string& requester, const std::string& target) override;
    // The player's prompt-allowed byte (PromptFlagScope clears it for a scope).
    bool PromptAllowed() const override;

private:
    MoviePlayer& player;
};

class PlayerSecurity : public MovieLoadSecurity, public SecurityScopeHost {
public:
    explicit PlayerSecurity(MoviePlayer& player) : player(player), environment(player), table(environment) {}
    ~PlayerSecurity();

    SecurityContextTable& Table() { return table; }
    const SecurityContextTable& Table() const { return table; }
    // The context when this player's table made it (others are not read).
    SecurityContext* Known(const SecurityContext* context) const { return table.Known(context); }

    // The movie model's questions.
    SecurityContext* FindOrCreateWithVersion(const std::string& url, int32_t version, bool secondEngine,
                                             int networkChoice) override;
    const void* GetDomain(SecurityContext* context) override;
    int GetSandboxType(SecurityContext* context) override;
    const char* GetOriginUrl(SecurityContext* context) override;
    void SetLoaderDisplayObject(SecurityContext* context, void* displayObject) override;
    void* GetLoaderDisplayObject(SecurityContext* context) override;
    bool GetTrustFlags() override;

    // The player's running contexts as the scope guards switch them.
    SecurityContext* ActiveContext() const override;
    SecurityContext* SecondaryScopeContext() const override;
    void SetActiveContext(SecurityContext* context) override;
    void SetSecondaryScopeContext(SecurityContext* context) override;
    // Scopes entered and left by calls rather than by a block (finalisers, natives);
    // they nest.
    void EnterScope(SecurityContext* context);
    void LeaveScope();

private:
    MoviePlayer& player;
    std::vector<std::unique_ptr<SecurityScopeGuard>> enteredScopes;
    PlayerSecurityEnvironment environment;
    SecurityContextTable table;
};
