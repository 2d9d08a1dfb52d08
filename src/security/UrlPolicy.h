#pragma once
// The plain tests on URL texts that the sandbox asks before the player opens, loads or
// navigates to a URL for a movie: whether the scheme is allowed for the movie's sandbox,
// which domain a URL belongs to, and whether a movie may call into its host. Nothing
// here keeps state; the callers bring the sandbox types and ask the user when told to.

#include <cstdint>
#include <string>

class Url;

// The sandbox types of contexts.
enum SandboxType : int32_t {
    kSandboxRemote = 0,
    kSandboxLocalWithFile = 1,
    kSandboxLocalWithNetwork = 2,
    kSandboxLocalTrusted = 3,
};
// "remote", "localWithFile", "localWithNetwork" or "localTrusted".
const char* SandboxTypeName(int32_t type);
inline bool IsLocalSandboxType(int32_t type) { return type >= kSandboxLocalWithFile && type <= kSandboxLocalTrusted; }

// The network scheme prefixes, in their order.
struct UrlSchemeTable {
    static const char* const kNetworkSchemes[];
    // Whether the text begins, ignoring case, with one of the network schemes.
    static bool MatchesAnyPrefixNoCase(const char* text);
};

// Results of CheckUrlScheme; only kSchemeAllowed lets the caller go on.
enum UrlSchemeResult : int32_t {
    kSchemeRefused = 0,
    kSchemeAllowed = 1,
    kSchemeLocalRefused = 6,    // a remote or local-with-network movie asked for local content
    kSchemeNetworkRefused = 7,  // a local-with-file movie asked for the network
    kSchemeBlocked = 8,         // a blocked or malformed scheme
    kSchemeNetworkingOff = 9,
};

// Request modes: a load of data or a movie, and the other requests.
inline constexpr int32_t kSchemeModeLoad = 1;
inline constexpr int32_t kSchemeModeNavigate = 2;
inline constexpr int32_t kSchemeModeOther = 3;

struct SchemeCheck {
    const char* text = "";             // the URL as the movie gave it
    const Url* resolved = nullptr;     // the text resolved against the running movie
    int32_t sandboxType = kSandboxRemote;
    bool settingsDomain = false;
    bool networkingOff = false;        // the player's networking is switched off
    int32_t mode = kSchemeModeLoad;
};

// Whether a ":" ends a "scheme" that holds a character other than letters, digits and
// "-"; "=", ";", "/", "#", "?" or a blank before any ":" give no verdict (false).
bool HasNonSchemeColon(const char* text);
// The scheme gate. *askLocalAccess is set when the local-access question is to be put
// (a local-with-file movie reaching for the network).
int32_t CheckUrlScheme(const SchemeCheck& check, bool* askLocalAccess);

// The URL cut to its domain: the host without scheme, path, port and trailing dot; in
// legacy form (not exact) a host of three labels or more that holds a letter loses its
// first label.
std::string ReduceUrlToDomain(const char* text, bool exact);
// Both reduced, compared ignoring case; a reduction to nothing matches nothing.
bool SameUrlDomain(const char* a, const char* b, bool exact);
// The comparison sandbox domains use: only network URLs and files on other machines'
// shares match.
bool DomainMatch(const char* url, const char* domainUrl, bool exact);
// The scheme, with everything but letters and digits removed, ends with "script" or
// begins with "data".
bool IsScriptOrDataUrl(const char* text);

// Host calls. The access setting of the player: "always", "never", "sameDomain".
enum HostAccessSetting : int32_t {
    kHostAccessNotGiven = 0,
    kHostAccessAlways = 1,
    kHostAccessNever = 2,
    kHostAccessSameDomain = 3,
};
// What the player knows about the program that hosts it.
enum HostState : int32_t {
    kHostKnown = 0,   // the host gave its URL
    kHostNoUrl = 1,   // the host gave none
    kHostRefused = 2,
};

struct HostCallCheck {
    bool hasContext = false;
    bool settingsDomain = false;
    int32_t networkingMode = 0;  // 0: all networking
    int32_t accessSetting = kHostAccessNotGiven;
    int32_t version = 0;
    int32_t sandboxType = kSandboxRemote;
    std::string movieUrl;
    int32_t hostState = kHostNoUrl;
    bool hostHasContext = false;
    int32_t hostSandboxType = kSandboxRemote;
    std::string hostUrl;
    int32_t mode = 0;
};

struct HostCallAnswer {
    bool allowed = false;
    // Put the local-access question: about the movie's URL and the host's, or the two
    // exchanged.
    bool askLocalAccess = false;
    bool exchangeUrls = false;
};

HostCallAnswer DecideHostCall(const HostCallCheck& check);
