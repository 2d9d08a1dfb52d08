/*
 * Decides what a movie may do with a URL, judging by its sandbox type, and whether it may call
 * into its host. CheckUrlScheme tests the raw text first and only then the resolved Url, so a bad
 * scheme is refused before its location is considered. The domain tests reduce both texts with
 * ReduceUrlToDomain and compare the results; DecideHostCall uses the same comparison when movie
 * and host are both remote. An answer can also ask for local access instead of settling the
 * matter. Nothing is remembered between calls.
 */
#include "security/UrlPolicy.h"

#include <cstring>

#include "foundation/TextHelpers.h"
#include "security/Url.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); }

bool MatchesAnyNoCase(const char* text, const char* const* prefixes, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (MatchPrefixNoCase(text, prefixes[i])) return true;
    return false;
}

template <size_t N>
bool MatchesAnyNoCase(const char* text, const char* const (&prefixes)[N]) {
    return MatchesAnyNoCase(text, prefixes, N);
}

const char* const kAlwaysBlocked[] = {"shell:", "local:", "vshelp:"};
const char* const kLocalHelpSchemes[] = {"its:", "ms-its:", "ms-itss:", "mk:", "ms-help:", "res:"};
const char* const kNetworkServiceSchemes[] = {"telnet:", "news:", "gopher:", "imap:",
                                              "nntp:",   "snews:", "wais:", "pop3:"};

int32_t DecideBySandbox(const SchemeCheck& check, bool* askLocalAccess) {
    const Url* url = check.resolved;
    // A text that names no place, such as a relative one left unresolved, gives the sandbox
    // nothing to judge.
    if (!url || !url->NamesLocation()) return kSchemeAllowed;
    // A remote share has its own kind, so the cases below treat it as network.
    bool localFile = url->kind == Url::kLocalFile;
    switch (check.sandboxType) {
        case kSandboxLocalTrusted:
            return kSchemeAllowed;
        case kSandboxLocalWithFile:
            if (localFile) return kSchemeAllowed;
            *askLocalAccess = true;
            // The refusal is returned together with the request for local access, so a caller has
            // to look at both.
            return kSchemeNetworkRefused;
        case kSandboxLocalWithNetwork:
            if (!localFile) return kSchemeAllowed;
            // Local files are refused differently by mode: a load gets kSchemeLocalRefused,
            // navigation and kSchemeModeOther pass, and the remaining modes get kSchemeRefused.
            if (check.mode == kSchemeModeLoad) return kSchemeLocalRefused;
            return check.mode == kSchemeModeNavigate || check.mode == kSchemeModeOther ? kSchemeAllowed
                                                                                        : kSchemeRefused;
        default:
            // Sandbox types without a case of their own are treated like remote.
            return localFile ? kSchemeLocalRefused : kSchemeAllowed;
    }
}

// Drops a trailing ":" with digits after it.
void DropPort(std::string& host) {
    size_t colon = host.rfind(':');
    if (colon == std::string::npos) return;
    // An empty port also counts: "h:" and "h:80" both become "h", while "h:8x" stays whole.
    for (size_t i = colon + 1; i < host.size(); i++)
        if (!IsAsciiDigit(host[i])) return;
    host.erase(colon);
}

void DropFirstLabelOfLongHost(std::string& host) {
    size_t labels = 1;
    bool letter = false;
    for (char c : host) {
        if (c == '.') labels++;
        if (IsAsciiLetter(c)) letter = true;
    }
    if (labels >= 3 && letter && host.find('%') == std::string::npos) host.erase(0, host.find('.') + 1);
}

}  // namespace

const char* SandboxTypeName(int32_t type) {
    switch (type) {
        case kSandboxLocalWithFile:
            return "localWithFile";
        case kSandboxLocalWithNetwork:
            return "localWithNetwork";
        case kSandboxLocalTrusted:
            return "localTrusted";
        default:
            return "remote";
    }
}

// The null at the end stops the loops here and in ReduceUrlToDomain, so it must stay last.
const char* const UrlSchemeTable::kNetworkSchemes[] = {"http://", "https://", "ftp://", "rtmp://", nullptr};

bool UrlSchemeTable::MatchesAnyPrefixNoCase(const char* text) {
    if (!text) return false;
    for (const char* const* p = kNetworkSchemes; *p; p++)
        if (MatchPrefixNoCase(text, *p)) return true;
    return false;
}

bool HasNonSchemeColon(const char* text) {
    if (!text) return false;
    bool otherBefore = false;
    for (const char* p = text; *p; p++) {
        char c = *p;
        // The first ':' decides: "http:" has only letters before it and gives false, while "a.b:c"
        // gives true because of the dot.
        if (c == ':') return otherBefore;
        // A delimiter before any ':' means the text has no scheme, so "a/b:c" gives false. c is
        // never NUL here, which strchr would otherwise find.
        if (std::strchr("=;/#? ", c)) return false;
        if (!IsAsciiAlnum(c) && c != '-') otherBefore = true;
    }
    return false;
}

int32_t CheckUrlScheme(const SchemeCheck& check, bool* askLocalAccess) {
    *askLocalAccess = false;
    const char* text = check.text ? check.text : "";
    // The settings domain is exempt from this test only; the tests below apply to it as well.
    if (!check.settingsDomain && check.networkingOff) return kSchemeNetworkingOff;
    if (HasNonSchemeColon(text) || MatchesAnyNoCase(text, kAlwaysBlocked)) return kSchemeBlocked;
    // The remaining sandbox types skip this test, so a help scheme there is left to the later
    // steps.
    bool remoteOrNetwork = check.sandboxType == kSandboxRemote || check.sandboxType == kSandboxLocalWithNetwork;
    if (remoteOrNetwork && MatchesAnyNoCase(text, kLocalHelpSchemes)) return kSchemeLocalRefused;
    if (check.sandboxType == kSandboxLocalWithFile && MatchesAnyNoCase(text, kNetworkServiceSchemes))
        return kSchemeNetworkRefused;
    // The only step that uses the resolved Url, and the only one that can set askLocalAccess.
    return DecideBySandbox(check, askLocalAccess);
}

std::string ReduceUrlToDomain(const char* text, bool exact) {
    if (!text) return std::string();
    std::string domain;
    const char* rest = nullptr;
    for (const char* const* p = UrlSchemeTable::kNetworkSchemes; *p && !rest; p++) rest = MatchPrefixNoCase(text, *p);
    if (!rest) rest = MatchPrefixNoCase(text, "xmlsocket://");
    if (rest) {
        domain = rest;
    } else {
        Url url;
        url.SetRelative(text, nullptr, false);
        if (url.kind == Url::kRemoteShare) return ReduceUrlToDomain(("http://" + std::string(url.host.Text() ? url.host.Text() : "") + "/").c_str(), exact);
        domain = text;
    }
    // The path goes first, so that the port test sees only the host part. The closing dot goes
    // after the port, so "h.:80" also becomes "h".
    size_t slash = domain.find('/');
    if (slash != std::string::npos) domain.erase(slash);
    DropPort(domain);
    if (!domain.empty() && domain.back() == '.') domain.pop_back();
    if (!exact) DropFirstLabelOfLongHost(domain);
    return domain;
}

bool SameUrlDomain(const char* a, const char* b, bool exact) {
    std::string da = ReduceUrlToDomain(a, exact);
    std::string db = ReduceUrlToDomain(b, exact);
    // Two empty domains do not count as the same.
    return !da.empty() && TextEqualsNoCase(da.c_str(), db.c_str());
}

bool DomainMatch(const char* url, const char* domainUrl, bool exact) {
    if (!url) return false;
    // Without this check two file URLs would match, since ReduceUrlToDomain gives "file" for both.
    bool comparable = UrlSchemeTable::MatchesAnyPrefixNoCase(url);
    if (!comparable) {
        Url parsed;
        parsed.SetRelative(url, nullptr, false);
        comparable = parsed.kind == Url::kRemoteShare;
    }
    return comparable && SameUrlDomain(url, domainUrl, exact);
}

bool IsScriptOrDataUrl(const char* text) {
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon) return false;
    std::string scheme;
    // Other characters are left out of the scheme before comparing, so "java script:" is still
    // recognised, and the test on the ending covers "vbscript:" too.
    for (const char* p = text; p < colon; p++)
        if (IsAsciiAlnum(*p)) scheme += *p;
    const char* kScript = "script";
    size_t n = std::strlen(kScript);
    // The size test comes first, because the pointer would otherwise start before a shorter
    // scheme.
    bool endsWithScript = scheme.size() >= n && CompareNoCase(scheme.c_str() + scheme.size() - n, kScript) == 0;
    return endsWithScript || MatchPrefixNoCase(scheme.c_str(), "data") != nullptr;
}

namespace {

// The last step of the host-call decision, by the movie's type (row) and the host's
// (column): the letter for "sameDomain" and the letter for "always".
enum HostLetter : char { kNo = 'N', kYes = 'Y', kAsk = 'D', kAskExchanged = 'A' };

HostLetter HostTableLetter(int32_t movieType, int32_t hostType, int32_t setting) {
    static const char kTable[3][3][3] = {
        // host: local with file, local trusted, remote
        {"DD", "NY", "DD"},  // movie local with file
        {"NN", "NY", "NY"},  // local with network
        {"NA", "NY", "NN"},  // remote
    };
    // A trusted movie is answered before the table is used, so the last row stands for remote.
    int row = movieType == kSandboxLocalWithFile ? 0 : movieType == kSandboxLocalWithNetwork ? 1 : 2;
    // DecideHostCall turns away local-with-network hosts beforehand; here they would land in the
    // remote column.
    int column = hostType == kSandboxLocalWithFile ? 0 : hostType == kSandboxLocalTrusted ? 1 : 2;
    return HostLetter(kTable[row][column][setting == kHostAccessSameDomain ? 0 : 1]);
}

HostCallAnswer Answer(bool allowed) {
    HostCallAnswer answer;
    answer.allowed = allowed;
    return answer;
}

// Leaves `allowed` at its default and only raises the request for local access.
HostCallAnswer AskAnswer(bool exchange) {
    HostCallAnswer answer;
    answer.askLocalAccess = true;
    answer.exchangeUrls = exchange;
    return answer;
}

}  // namespace

HostCallAnswer DecideHostCall(const HostCallCheck& c) {
    if (!c.hasContext) return Answer(false);
    if (c.settingsDomain) return Answer(true);
    // Stands before the trusted case, so a nonzero networking mode refuses trusted movies too.
    if (c.networkingMode != 0) return Answer(false);
    int32_t setting = c.accessSetting;
    // Without a setting, movies of version 8 and later get the stricter "sameDomain", older ones
    // "always".
    if (setting == kHostAccessNotGiven) setting = c.version >= 8 ? kHostAccessSameDomain : kHostAccessAlways;
    if (setting == kHostAccessNever) return Answer(false);
    if (c.sandboxType == kSandboxLocalTrusted) return Answer(true);
    if (c.hostState == kHostRefused) return Answer(false);
    // A host without a URL cannot be compared, so this must come before the tests that use its
    // context, URL or type.
    if (c.hostState == kHostNoUrl) return c.sandboxType == kSandboxLocalWithFile ? AskAnswer(false) : Answer(true);
    if (!c.hostHasContext) return Answer(false);
    if (c.movieUrl == c.hostUrl) {
        if (c.mode != 0) return Answer(true);
        // Trusted movies have already been answered, so in mode 0 an equal URL helps a remote
        // movie but neither local type.
        return Answer(c.sandboxType != kSandboxLocalWithFile && c.sandboxType != kSandboxLocalWithNetwork);
    }
    if (c.sandboxType == kSandboxRemote && c.hostSandboxType == kSandboxRemote) {
        if (setting == kHostAccessAlways) return Answer(true);
        if (!UrlSchemeTable::MatchesAnyPrefixNoCase(c.movieUrl.c_str()) ||
            !UrlSchemeTable::MatchesAnyPrefixNoCase(c.hostUrl.c_str()))
            return Answer(false);
        // One way only: a movie from http may not reach an https host, while an https movie with
        // an http host goes on to the domain test.
        if (MatchPrefixNoCase(c.hostUrl.c_str(), "https:") && !MatchPrefixNoCase(c.movieUrl.c_str(), "https:"))
            return Answer(false);
        return Answer(SameUrlDomain(c.movieUrl.c_str(), c.hostUrl.c_str(), true));
    }
    if (c.mode == 1) {
        // Mode 1 is settled without the table and so never asks for local access.
        if (setting == kHostAccessAlways) return Answer(true);
        return Answer(setting == kHostAccessSameDomain && c.sandboxType == c.hostSandboxType);
    }
    if (c.hostSandboxType == kSandboxLocalWithNetwork) return Answer(false);
    // A remote movie in a local-with-file host reads "NA": "sameDomain" gives 'N' and is refused,
    // "always" gives 'A' and asks with the URLs exchanged.
    switch (HostTableLetter(c.sandboxType, c.hostSandboxType, setting)) {
        case kYes:
            return Answer(true);
        case kAsk:
            return AskAnswer(false);
        case kAskExchanged:
            return AskAnswer(true);
        default:
            return Answer(false);
    }
}
