/*
 * Finds or makes the security context for a URL and groups contexts into shared sandbox domains.
 * The finders for content, provisional, default and versioned use first send settings page URLs to
 * the one settings context; FindOrCreate then scans the table, confirms a provisional entry
 * through Upgrade, or makes a new context with DecideSandboxType and PlaceInDomains. Clones and
 * dynamic contexts are added beside these and borrow domains from their source. Contexts and
 * domains are only ever appended, so the raw pointers handed out and stored between them hold as
 * long as the table does.
 */
#include "security/SecurityContextTable.h"

// Must come before pcre2.h: it maps the unsuffixed pcre2 names to the 16-bit library, which the
// char16_t pattern and subject need.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cstring>

#include "foundation/Encodings.h"
#include "foundation/StringBuffer.h"
#include "foundation/TextHelpers.h"
#include "security/CoreGlobals.h"
#include "security/SecurityEnvironment.h"
#include "security/UrlPolicy.h"

namespace {

// Contexts below this version also get an older, non-exact domain, and their grants admit insecure
// origins.
constexpr int32_t kFirstNewerRulesVersion = 7;
// From this version a grant belongs to the one context; below it, the grant goes to the domains
// and so reaches every context placed in them.
constexpr int32_t kFirstGrantOwningVersion = 8;
constexpr int32_t kFirstPromptedVersion = 8;
constexpr int32_t kFirstRedecidedVersion = 9;
constexpr int32_t kSettingsVersion = 7;
constexpr size_t kShortestSchemeAndHost = 5;
constexpr const char* kDynamicMark = "/[[DYNAMIC]]/";
constexpr const char* kImportMark = "[[IMPORT]]/";
constexpr const char* kUnknownTarget = "<unknown>";

// Gives "" for a URL without text, so the result can go straight to strcmp or a std::string.
const char* TextOf(const Url& url) { return url.Text() ? url.Text() : ""; }

bool IsLocalUrl(const char* text) {
    Url url;
    url.SetRelative(text, nullptr, false);
    return url.kind == Url::kLocalFile;
}

// Compiled once for the process; PCRE2 code is safe to share between matches.
const pcre2_code* SchemeAndHostPattern() {
    static pcre2_code* code = [] {
        // PCRE2_EXTENDED makes the blanks in the pattern mere spacing. A failed compile leaves a
        // null that is kept for good, and MatchSchemeAndHost then answers false each time.
        static const char16_t kPattern[] = u"^ ( [A-Za-z0-9]+ : /* ) [^/]+ /";
        int error = 0;
        PCRE2_SIZE offset = 0;
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, PCRE2_EXTENDED, &error,
                             &offset, nullptr);
    }();
    return code;
}

std::string LocalPathOrText(const char* text) {
    StringBuffer path;
    if (text && ToCanonicalLocalPath(text, path, false, true) && path.Text()) return path.Text();
    return text ? text : "";
}

}  // namespace

bool MatchSchemeAndHost(const char* url, std::string* schemeAndHost) {
    schemeAndHost->clear();
    const pcre2_code* code = SchemeAndHostPattern();
    char16_t* units = url ? NewUtf16FromUtf8(url) : nullptr;
    if (!code || !units) {
        FreeText(units);
        return false;
    }
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(code, nullptr);
    int found = match ? pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(units), WideStrLen(units), 0, 0, match, nullptr)
                      : -1;
    if (found > 0) {
        PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
        // The offsets count UTF-16 units, so the match is cut from the converted text and not from
        // the UTF-8 input.
        char* text = NewUtf8FromUtf16N(units + ovector[0], ovector[1] - ovector[0]);
        if (text) *schemeAndHost = text;
        FreeText(text);
    }
    pcre2_match_data_free(match);
    FreeText(units);
    // "a:b/" matches but has only four characters: the answer is false although the output string
    // is filled, so callers must go by the return value.
    return schemeAndHost->size() >= kShortestSchemeAndHost;
}

SecurityContextTable::SecurityContextTable(SecurityEnvironment& environment) : environment(environment) {}

// Clears the back pointers before the members go. The contexts are declared after the domains and
// are therefore destroyed first, while the domains they point to still exist.
SecurityContextTable::~SecurityContextTable() {
    for (auto& context : contexts) context->table = nullptr;
}

SecurityContext* SecurityContextTable::Known(const SecurityContext* context) const {
    if (!context) return nullptr;
    // Compares addresses only and never reads through the argument, so a pointer of unknown origin
    // can be tested.
    for (const auto& owned : contexts)
        if (owned.get() == context) return owned.get();
    return nullptr;
}

std::string SecurityContextTable::SettingsPageBase() const { return environment.SettingsPageBase(); }

bool SecurityContextTable::IsSettingsPageUrl(const char* url) const {
    if (!url) return false;
    std::string base = SettingsPageBase();
    // An empty base would be a prefix of every URL and make each one a settings page.
    if (base.empty() || PathClimbsAboveRoot(url, true)) return false;
    StringBuffer normal;
    const char* text = NormalizeUrlPath(url, normal) && normal.Text() ? normal.Text() : url;
    // What follows the base must stay below it, however its dots are written.
    return std::strncmp(text, base.c_str(), base.size()) == 0 && !PathClimbsAboveRoot(text + base.size(), true);
}

SecurityContext* SecurityContextTable::Add(std::unique_ptr<SecurityContext> context) {
    context->table = this;
    contexts.push_back(std::move(context));
    return contexts.back().get();
}

// The order of the tests decides: remote URLs leave first, then a switched-off sandbox, the trust
// files and the user's list grant trust, and only then does the requested type count. A local file
// that asks for the network and is in no list gets the network sandbox even where the legacy
// action would have trusted it.
int32_t SecurityContextTable::DecideSandboxType(const char* url, int32_t version, int32_t requestedType) {
    LocalTrustFlags* flags = environment.TrustFlags();
    // Set before the URL is looked at, so even a decision about a remote URL marks the flags as
    // fixed.
    if (flags) flags->isFixed = 1;
    if (!IsLocalUrl(url)) return kSandboxRemote;
    // Without flags the sandbox is enforced, and the tests below run.
    if (flags && !flags->enforceLocalSandbox) return kSandboxLocalTrusted;
    if (environment.IsTrustedByFiles(url)) return kSandboxLocalTrusted;
    if (environment.AllowsUserLocalTrust() && !environment.IsRestricted() && environment.IsTrustedByUserSettings(url))
        return kSandboxLocalTrusted;
    if (requestedType == kRequestNetwork) return kSandboxLocalWithNetwork;
    // Only versions up to 7 can gain trust from the legacy action; version 8 and later fall
    // through to the file sandbox.
    if (version < kFirstPromptedVersion && environment.LocalFileLegacyAction() == kTriSetOn) return kSandboxLocalTrusted;
    return kSandboxLocalWithFile;
}

// Domains are shared by sandbox type and exactness, and the first match wins. For exact domains
// https and other schemes are kept apart, while a non-exact domain may hold both.
SandboxDomain* SecurityContextTable::FindOrCreateDomain(const char* url, int32_t sandboxType, bool exact) {
    std::string base = SettingsPageBase();
    bool https = MatchPrefixNoCase(url ? url : "", "https:") != nullptr;
    for (auto& domain : domains) {
        if (domain->sandboxType != sandboxType || domain->exactHost != exact) continue;
        if (exact && domain->IsHttps() != https) continue;
        if (domain->Matches(url, exact, base)) return domain.get();
    }
    domains.push_back(std::make_unique<SandboxDomain>(sandboxType, url, exact));
    return domains.back().get();
}

// Version 5 gets an exact and a non-exact domain; version 7 gets the exact one and a null
// olderDomain.
void SecurityContextTable::PlaceInDomains(SecurityContext* context, const char* url, int32_t type, int32_t version) {
    context->newerDomain = FindOrCreateDomain(url, type, true);
    context->olderDomain = version < kFirstNewerRulesVersion ? FindOrCreateDomain(url, type, false) : nullptr;
}

// Turns a provisional context into a confirmed one in place, so pointers already given out see the
// real version and engine.
SecurityContext* SecurityContextTable::Upgrade(SecurityContext* found, const char* url, int32_t version,
                                               bool secondEngine, int32_t requestedType) {
    // A context in the settings domain keeps its version when the new one is below 7.
    if (!found->GetDomainFlag() || version >= kFirstNewerRulesVersion) found->version = version;
    found->exactSettings = version > kFirstNewerRulesVersion;
    found->isProvisional = false;
    found->isSecondEngineMovie = secondEngine;
    int32_t type = found->GetSandboxType();
    // The provisional placement was made before the file's own request was known, so it may still
    // move to the network sandbox. Once confirmed, FindOrCreate refuses the same request instead.
    if (type == kSandboxLocalWithFile && requestedType == kRequestNetwork) {
        PlaceInDomains(found, url, kSandboxLocalWithNetwork, version);
    } else if (type == kSandboxLocalTrusted && version >= kFirstRedecidedVersion) {
        // The guess at version 5 may have been trusted through the legacy action, which a version
        // from 9 on cannot use, so the type is decided again.
        int32_t now = DecideSandboxType(url, version, requestedType);
        if (now != type) {
            found->newerDomain = FindOrCreateDomain(url, now, true);
            found->olderDomain = nullptr;
        }
    }
    return found;
}

SecurityContext* SecurityContextTable::FindOrCreate(const char* url, int32_t version, bool secondEngine,
                                                    bool provisional, int32_t requestedType) {
    if (!url) return nullptr;
    // A version or requested type of 0 makes this a pure lookup: nothing is created or upgraded.
    bool mayCreate = version != 0 && requestedType != 0;
    for (auto& owned : contexts) {
        SecurityContext* context = owned.get();
        // Clones carry their source's URL and would otherwise be found in its place.
        if (context->isClone || std::strcmp(TextOf(context->originUrl), url) != 0) continue;
        // A provisional request takes a confirmed context whatever its version, since its own
        // version is only a guess.
        if (provisional && !context->isProvisional) return context;
        // Must precede the version test: a context guessed as 5 would fail it for a version 9
        // movie, and a second context would be made instead of an upgrade.
        if (mayCreate && !provisional && context->isProvisional)
            return Upgrade(context, url, version, secondEngine, requestedType);
        // Versions do not share a context: the same URL asked for as 6 and then as 9 yields two.
        // Version 0 accepts whichever comes first.
        if (version != 0 && context->version != version) continue;
        if (mayCreate && context->isSecondEngineMovie != secondEngine) continue;
        // The sandbox tests below concern local files alone.
        if (context->originUrl.kind != Url::kLocalFile || requestedType == 0) return context;
        int32_t type = context->GetSandboxType();
        // Plain local content must not join a context that has the network; the search goes on and
        // may end in a new context.
        if (requestedType == kRequestLocal && type == kSandboxLocalWithNetwork) continue;
        // Returning null instead of searching on keeps a file already placed without the network
        // from gaining it through a second context.
        if (requestedType == kRequestNetwork && type == kSandboxLocalWithFile) return nullptr;
        return context;
    }
    if (!mayCreate) return nullptr;
    int32_t type = DecideSandboxType(url, version, requestedType);
    auto context = std::make_unique<SecurityContext>();
    context->originUrl.SetRelative(url, nullptr, false);
    context->version = version;
    context->isSecondEngineMovie = secondEngine;
    context->isProvisional = provisional;
    context->exactSettings = version > kFirstNewerRulesVersion;
    PlaceInDomains(context.get(), url, type, version);
    return Add(std::move(context));
}

SecurityContext* SecurityContextTable::GetSettingsContext() {
    // The pointer is cached after the first success; a null result is tried again on the next
    // call.
    if (settingsContext) return settingsContext;
    std::string base = SettingsPageBase();
    settingsContext = FindOrCreate(base.c_str(), kSettingsVersion, false, false, kRequestLocal);
    if (settingsContext && settingsContext->newerDomain) settingsContext->newerDomain->isSettingsDomain = true;
    return settingsContext;
}

SecurityContext* SecurityContextTable::FindOrCreateForContent(const char* url, int32_t guessedVersion) {
    if (IsSettingsPageUrl(url)) return GetSettingsContext();
    // This lookup ignores version and sandbox, so a miss means no unclone context has the URL. The
    // call below then makes a new one, and isLoadedContent is never set on a movie's existing
    // context.
    if (SecurityContext* found = FindOrCreate(url, 0, false, false, 0)) return found;
    SecurityContext* made =
        FindOrCreate(url, guessedVersion ? guessedVersion : kGuessedVersion, false, false, kRequestLocal);
    if (made) made->isLoadedContent = true;
    return made;
}

SecurityContext* SecurityContextTable::FindOrCreateProvisional(const char* url) {
    if (IsSettingsPageUrl(url)) return GetSettingsContext();
    return FindOrCreate(url, kGuessedVersion, false, true, kRequestLocal);
}

SecurityContext* SecurityContextTable::FindOrCreateDefault(const char* url) {
    if (IsSettingsPageUrl(url)) return GetSettingsContext();
    return FindOrCreate(url, kGuessedVersion, false, false, kRequestLocal);
}

SecurityContext* SecurityContextTable::FindOrCreateWithVersion(const char* url, int32_t version, bool secondEngine,
                                                               int32_t requestedType) {
    if (IsSettingsPageUrl(url)) return GetSettingsContext();
    return FindOrCreate(url, version, secondEngine, false, requestedType);
}

SecurityContext* SecurityContextTable::Clone(SecurityContext* source) {
    if (!source) return nullptr;
    auto clone = std::make_unique<SecurityContext>(*source);
    clone->isClone = true;
    clone->isLoadedContent = false;
    // The copy brought along the source's own cloneSource, so it has to be set anew.
    clone->cloneSource = source;
    return Add(std::move(clone));
}

SecurityContext* SecurityContextTable::MakeDynamic(SecurityContext* source, bool loadedContent) {
    if (!source) return nullptr;
    auto context = std::make_unique<SecurityContext>();
    std::string url = std::string(TextOf(source->originUrl)) + kDynamicMark + std::to_string(dynamicCounter++);
    context->originUrl.SetRelative(url.c_str(), nullptr, false);
    context->version = source->version;
    context->exactSettings = source->version > kFirstNewerRulesVersion;
    context->newerDomain = source->newerDomain;
    context->inheritsFromParent = true;
    context->parent = source;
    context->isLoadedContent = loadedContent;
    return Add(std::move(context));
}

SecurityContext* SecurityContextTable::MakeImported(SecurityContext* importer, const char* importUrl) {
    if (!importer || !importUrl) return nullptr;
    std::string importerHost;
    std::string importHost;
    if (!MatchSchemeAndHost(TextOf(importer->originUrl), &importerHost) || !MatchSchemeAndHost(importUrl, &importHost))
        return FindOrCreate(importUrl, importer->version, importer->isSecondEngineMovie, false, kRequestLocal);
    std::string url = importerHost + kImportMark + (importUrl + importHost.size());
    SecurityContext* context =
        FindOrCreate(url.c_str(), importer->version, importer->isSecondEngineMovie, false, kRequestLocal);
    if (!context) return nullptr;
    context->useSubstituteUrl = true;
    context->substituteUrl.SetRelative(importUrl, nullptr, false);
    return context;
}

void SecurityContextTable::AskAboutLocalAccess(const char* requesterUrl, const char* targetUrl, bool targetIsLocal,
                                               int32_t versionA, int32_t versionB) {
    if (promptState != kPromptNotAsked || !environment.PromptAllowed()) return;
    bool author = false;
    // Two movies below version 8 are asked about unless the legacy action is off, which settles
    // the question for good. If either is newer, only author mode asks, and a refusal there leaves
    // the state open for a later call.
    if (versionA < kFirstPromptedVersion && versionB < kFirstPromptedVersion) {
        if (environment.LocalFileLegacyAction() == kTriOff) {
            promptState = kPromptDone;
            return;
        }
    } else {
        author = environment.IsAuthorPromptMode();
        if (!author) return;
    }
    std::string requester = LocalPathOrText(requesterUrl);
    std::string target = targetUrl ? targetUrl : kUnknownTarget;
    if (target != kUnknownTarget) {
        if (targetIsLocal) {
            target = LocalPathOrText(targetUrl);
        } else {
            StringBuffer raw(targetUrl);
            char* escaped = raw.EscapeToNewText(true);
            if (escaped) target = escaped;
            FreeText(escaped);
        }
    }
    // Set before the call out, so a nested request made while the question is showing returns at
    // the first test.
    promptState = kPromptAsking;
    if (environment.AskLocalAccess(requester, target) == 2) environment.OpenLocalSecuritySettings(requester, author);
    promptState = kPromptDone;
}

bool SecurityContextTable::AllowDomains(SecurityContext* context, const std::vector<std::string>& names,
                                        bool insecure) {
    if (!context || !context->newerDomain || names.empty()) return false;
    // Movies below version 7 allow insecure origins by default, except in the settings domain.
    bool allowInsecure = insecure || (context->version < kFirstNewerRulesVersion && !context->GetDomainFlag());
    bool made = false;
    for (const std::string& name : names) {
        DomainGrant grant;
        grant.allowInsecure = allowInsecure;
        if (name == "*") {
            grant.allowAny = true;
        } else {
            std::string text = name.find(':') == std::string::npos ? "http://" + name : name;
            grant.url.SetRelative(text.c_str(), nullptr, false);
        }
        if (context->version >= kFirstGrantOwningVersion) {
            context->grants.push_back(grant);
        } else {
            context->newerDomain->olderGrants.push_back(grant);
            if (context->olderDomain) context->olderDomain->olderGrants.push_back(grant);
        }
        made = true;
    }
    return made;
}
