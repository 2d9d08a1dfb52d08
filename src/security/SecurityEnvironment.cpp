/*
 * Answers the context table's trust and settings questions from the core globals. Each method asks
 * the virtual Globals() afresh, so a subclass that overrides it redirects them all, and each copes
 * with a null result.
 */
#include "security/SecurityEnvironment.h"

#include "security/CoreGlobals.h"

LocalTrustFlags* SecurityEnvironment::TrustFlags() {
    CoreGlobals* g = Globals();
    return g ? g->GetTrustFlags() : nullptr;
}

bool SecurityEnvironment::IsTrustedByFiles(const char* url) {
    CoreGlobals* g = Globals();
    return g && g->IsTrustedLocalPath(url) == CoreGlobals::kTrustedLocalPath;
}

bool SecurityEnvironment::AllowsUserLocalTrust() const {
    CoreGlobals* g = Globals();
    // Without globals this says yes, while the trust files answer no.
    return !g || g->admin.allowUserLocalTrust;
}

int32_t SecurityEnvironment::LocalFileLegacyAction() const {
    CoreGlobals* g = Globals();
    return g ? g->admin.localFileLegacyAction : int32_t(kTriUnset);
}

std::string SecurityEnvironment::SettingsPageBase() const {
    CoreGlobals* g = Globals();
    return g ? g->admin.settingsPageBase : AdminSettings().settingsPageBase;
}

bool SecurityEnvironment::IsAuthorPromptMode() {
    CoreGlobals* g = Globals();
    return g && g->IsAuthorPromptMode();
}
