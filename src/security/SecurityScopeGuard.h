#pragma once
// The player's two running contexts while script runs: the active one, whose rules
// apply, and the secondary one, the movie whose code runs. A SecurityScopeGuard makes a
// context both for a scope and puts the saved ones back when the scope ends, whichever
// way it ends.

#include <cstdint>

class SecurityContext;

// Two bytes of the player that small scopes switch: the first permission byte, and the
// prompt-allowed byte (while it is 0 no trust question reaches the user).
struct PlayerPermissionBytes {
    uint8_t first = 0;
    uint8_t promptAllowed = 1;
};

// What the guard switches: the player's two contexts.
class SecurityScopeHost {
public:
    PlayerPermissionBytes permissions;

    virtual SecurityContext* ActiveContext() const = 0;
    virtual SecurityContext* SecondaryScopeContext() const = 0;
    virtual void SetActiveContext(SecurityContext* context) = 0;
    virtual void SetSecondaryScopeContext(SecurityContext* context) = 0;
    // The player's special state, in which a clone always gets its own scope.
    virtual bool InSpecialScopeState() const { return false; }

protected:
    ~SecurityScopeHost() = default;
};

class SecurityScopeGuard {
public:
    // A null context changes nothing.
    SecurityScopeGuard(SecurityScopeHost& host, SecurityContext* context);
    ~SecurityScopeGuard();
    SecurityScopeGuard(const SecurityScopeGuard&) = delete;
    SecurityScopeGuard& operator=(const SecurityScopeGuard&) = delete;

    // Sets the scope pass on the active and secondary contexts until the scope ends.
    void SetScopePasses();
    bool Switched() const { return switched; }

private:
    SecurityScopeHost& host;
    SecurityContext* savedActive = nullptr;
    SecurityContext* savedSecondary = nullptr;
    bool switched = false;
    bool setPasses = false;
};

// The guards of the same shape for the player's bytes and its active context: each sets
// its value for the scope and puts back what it found.
class PermissionByteScope {
public:
    PermissionByteScope(uint8_t& byte, uint8_t value) : byte(byte), saved(byte) { byte = value; }
    ~PermissionByteScope() { byte = saved; }
    PermissionByteScope(const PermissionByteScope&) = delete;
    PermissionByteScope& operator=(const PermissionByteScope&) = delete;

private:
    uint8_t& byte;
    const uint8_t saved;
};

class PlayerFlagScope : public PermissionByteScope {
public:
    PlayerFlagScope(SecurityScopeHost& host, uint8_t value) : PermissionByteScope(host.permissions.first, value) {}
};

class PromptFlagScope : public PermissionByteScope {
public:
    PromptFlagScope(SecurityScopeHost& host, uint8_t value) : PermissionByteScope(host.permissions.promptAllowed, value) {}
};

class ActiveContextClearScope {
public:
    explicit ActiveContextClearScope(SecurityScopeHost& host) : host(host), saved(host.ActiveContext()) {
        host.SetActiveContext(nullptr);
    }
    ~ActiveContextClearScope() { host.SetActiveContext(saved); }
    ActiveContextClearScope(const ActiveContextClearScope&) = delete;
    ActiveContextClearScope& operator=(const ActiveContextClearScope&) = delete;

private:
    SecurityScopeHost& host;
    SecurityContext* const saved;
};
