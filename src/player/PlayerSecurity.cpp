/*
 * Answers questions about security contexts, for the movie model and for the player's own
 * navigation, script and domain checks, from one context table. Contexts arrive as bare pointers,
 * so most entry points first pass them through Known, which gives null for a pointer this table
 * did not make, and read only what comes back. The null case differs by side: PlayerSecurity falls
 * back to a neutral value, while several MoviePlayer methods hand the question to their PlayerHost
 * base. A navigation check may also put a question to the user, which goes through the environment
 * to the host's dialog.
 */
#include "player/PlayerSecurity.h"

#include "player/MoviePlayer.h"
#include "security/CoreGlobals.h"
#include "security/UrlPolicy.h"

CoreGlobals* PlayerSecurityEnvironment::Globals() const { return player.GetCoreGlobals(); }

// The pause spans the whole dialog call, so the answer waits in a local until the pause is lifted.
// The host's value is returned unchanged.
int32_t PlayerSecurityEnvironment::AskLocalAccess(const std::string& requester, const std::string& target) {
    player.timing.SetModalPause(true);
    int32_t answer = player.ShowHostDialog(requester.c_str(), target.c_str(), nullptr);
    player.timing.SetModalPause(false);
    return answer;
}

bool PlayerSecurityEnvironment::PromptAllowed() const { return player.sandbox.permissions.promptAllowed != 0; }

SecurityContext* PlayerSecurity::FindOrCreateWithVersion(const std::string& url, int32_t version, bool secondEngine,
                                                         int networkChoice) {
    return table.FindOrCreateWithVersion(url.c_str(), version, secondEngine, networkChoice);
}

const void* PlayerSecurity::GetDomain(SecurityContext* context) {
    SecurityContext* known = Known(context);
    return known ? known->GetDomain(SecurityContext::kDomainInForce) : nullptr;
}

// An unknown context counts as remote here, whereas MoviePlayer::GetSandboxType asks the base
// class instead.
int PlayerSecurity::GetSandboxType(SecurityContext* context) {
    SecurityContext* known = Known(context);
    return known ? known->GetSandboxType() : kSandboxRemote;
}

// Never returns null: an unknown context and one without an origin text give the same empty
// result.
const char* PlayerSecurity::GetOriginUrl(SecurityContext* context) {
    SecurityContext* known = Known(context);
    return known && known->originUrl.Text() ? known->originUrl.Text() : "";
}

// For an unknown context the value is dropped without notice, and the getter below answers null.
void PlayerSecurity::SetLoaderDisplayObject(SecurityContext* context, void* displayObject) {
    if (SecurityContext* known = Known(context)) known->loaderDisplayObject = displayObject;
}

void* PlayerSecurity::GetLoaderDisplayObject(SecurityContext* context) {
    SecurityContext* known = Known(context);
    return known ? known->loaderDisplayObject : nullptr;
}

bool PlayerSecurity::GetTrustFlags() {
    LocalTrustFlags* flags = environment.TrustFlags();
    return flags && flags->enforceLocalSandbox;
}

// ---- the player's checks, asked of the one table ----

namespace {

constexpr int32_t kNetworkingSwitchedOff = 2;

// Data requests map to the load mode; every other value is judged as a navigation.
int32_t SchemeModeOf(int32_t navigateMode) {
    return navigateMode == PlayerHost::kNavigateForData ? kSchemeModeLoad : kSchemeModeNavigate;
}

}  // namespace

// Tries the secondary context, then the context of the movie whose rules are running, then the
// current one. Only the first is tested against the table, so callers pass the result through
// Known before reading it, as AllowDomainsForScript does.
SecurityContext* MoviePlayer::ScriptMovieContext() const {
    if (sandbox.Known(secondaryContext)) return secondaryContext;
    if (engine.rulesMovie && engine.rulesMovie->GetSecurityContext()) return engine.rulesMovie->GetSecurityContext();
    return currentContext;
}

int32_t MoviePlayer::GetSandboxType(SecurityContext* context) const {
    SecurityContext* known = sandbox.Known(context);
    return known ? known->GetSandboxType() : PlayerHost::GetSandboxType(context);
}

bool MoviePlayer::IsSettingsDomain(SecurityContext* context) const {
    SecurityContext* known = sandbox.Known(context);
    return known ? known->GetDomainFlag() : PlayerHost::IsSettingsDomain(context);
}

// The match is exact, case included. Clones are skipped, so a URL held by a clone alone counts as
// absent.
bool MoviePlayer::HasSecurityContextFor(const std::string& url) const {
    for (const auto& context : sandbox.Table().Contexts())
        if (!context->isClone && url == (context->originUrl.Text() ? context->originUrl.Text() : "")) return true;
    return false;
}

bool MoviePlayer::CheckNavigationUrl(const char* url, SecurityContext* context, int32_t mode) {
    SecurityContext* known = sandbox.Known(context);
    if (!known) return PlayerHost::CheckNavigationUrl(url, context, mode);
    // Judged as the loader will read it.
    Url resolved;
    loading.ResolveUrlInto(resolved, url);
    SchemeCheck check;
    check.text = url;
    check.resolved = &resolved;
    check.sandboxType = known->GetSandboxType();
    check.settingsDomain = known->GetDomainFlag();
    check.networkingOff = loading.GetNetworkingMode() == kNetworkingSwitchedOff;
    check.mode = SchemeModeOf(mode);
    bool ask = false;
    int32_t result = CheckUrlScheme(check, &ask);
    // The result is already fixed at this point: the user's answer does not change what this call
    // returns.
    if (ask) {
        const char* host = resolved.GetHostName().Text();
        sandbox.Table().AskAboutLocalAccess(known->GetEffectiveUrl().Text(), host ? host : "<unknown>", false,
                                            known->version, known->version);
    }
    return result == kSchemeAllowed;
}

bool MoviePlayer::CheckScriptAccess(SecurityContext* context, bool sameWindow) {
    // Script runs in a page that hosts the player; without one there is nowhere to run
    // it, and nothing is allowed.
    std::string page;
    // The page text itself is not used; what matters is whether the host reports one.
    if (!sandbox.Known(context) || !GetHostPageUrl(&page)) return PlayerHost::CheckScriptAccess(context, sameWindow);
    return CanCallHost(context, sameWindow ? 1 : 0);
}

// Searches from the lowest level up and takes the first movie with exactly this context, skipping
// empty levels. A known context that no level uses gives null.
PlacedObject* MoviePlayer::RootOfContext(SecurityContext* context) {
    if (!sandbox.Known(context)) return PlayerHost::RootOfContext(context);
    for (int32_t i = 0; i < levels.LevelCount(); i++) {
        Movie* movie = levels.LevelAt(i);
        if (movie && movie->GetSecurityContext() == context) return movie->GetOwnObject();
    }
    return nullptr;
}

bool MoviePlayer::AllowDomainsForScript(const std::vector<std::string>& domains, bool insecure) {
    SecurityContext* known = sandbox.Known(ScriptMovieContext());
    return known && sandbox.Table().AllowDomains(known, domains, insecure);
}

const char* MoviePlayer::ScriptSandboxTypeName() const {
    SecurityContext* known = sandbox.Known(ScriptMovieContext());
    return known ? SandboxTypeName(known->GetSandboxType()) : nullptr;
}

// The origin holds only for the span of this Open; clearing it afterwards keeps a later plain Open
// from inheriting it.
void MoviePlayer::OpenAs(const char* path, const char* originUrl) {
    openOrigin = originUrl ? originUrl : "";
    Open(path, true);
    openOrigin.clear();
}
