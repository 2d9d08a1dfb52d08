#pragma once
// One decision about reading data of another domain, or opening a socket to another
// host, that may wait for policy files. The requester brings what the decision needs
// of its context (sandbox type, settings-domain flag, deciding URL) as values, so a
// check never points into a context that may go first; the completion routine hears
// the answer once.

#include <cstdint>
#include <functional>
#include <string>

struct SecurityCheck {
    // Kinds: 0 compares domains in their reduced form; the others exactly, and kind 2
    // (movies of the older rules) ends in the legacy decision when no policy answers.
    static constexpr int32_t kKindReduced = 0;
    static constexpr int32_t kKindExact = 1;
    static constexpr int32_t kKindLegacy = 2;
    // Answers of a synchronous check.
    static constexpr int32_t kAllowed = 1;
    static constexpr int32_t kUndecided = 3;
    static constexpr int32_t kRefused = 4;

    int32_t sandboxType = 0;       // the requester's (UrlPolicy.h SandboxType)
    bool settingsDomain = false;   // the requester is the player's settings page
    std::string requesterUrl;      // the requester's deciding URL
    std::string targetUrl;         // a network URL, or "xmlsocket://host:port"
    int32_t kind = kKindExact;
    bool socketMaster = false;     // a socket's policy comes from the socket's own port
    bool lowPort = false;          // set by the decision: a socket port below 1024
    // A synchronous check completes at once with allowed, refused or undecided.
    bool synchronous = false;
    int32_t result = kUndecided;
    // Called once with the answer (not for a synchronous check left undecided).
    std::function<void(bool allowed)> done;

    bool IsExact() const { return kind != kKindReduced; }
};
