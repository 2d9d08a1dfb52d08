#pragma once
// The player's two running contexts while script runs: the active one, whose rules
// apply, and the secondary one, the movie whose code runs. A SecurityScopeGuard makes a
// context both for a scope and puts the saved ones back when the scope ends, whichever
// way it ends.

class SecurityContext;

// What the guard switches: the player's two contexts.
class SecurityScopeHost {
public:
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
