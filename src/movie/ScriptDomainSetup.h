#pragma once
// Sets up the second-engine script domain of a movie that a second-engine loader loads
// from another domain. The owner runs it inside a try frame, so that an error thrown
// while the domain is made is reported instead of escaping into the receiver.

class Movie;
class SecurityContext;

class ScriptDomainSetup {
public:
    virtual ~ScriptDomainSetup() = default;

    // The one inert instance, for a movie that is given none.
    static ScriptDomainSetup inert;
    virtual void SetUpScriptDomain(Movie& movie, SecurityContext* context) {
        (void)movie;
        (void)context;
    }
};

inline ScriptDomainSetup ScriptDomainSetup::inert;
