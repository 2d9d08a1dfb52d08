#pragma once
// What the security-context table asks of the rest of the process: the local-trust
// switch, the trust answers, the administrator's settings, the user's settings (which
// the settings manager will keep) and the one question the table may put to the user.
// The core globals' answers are the defaults; a player overrides the user's side.

#include <cstdint>
#include <string>

struct LocalTrustFlags;
class CoreGlobals;

class SecurityEnvironment {
public:
    explicit SecurityEnvironment(CoreGlobals* globals) : globals(globals) {}
    virtual ~SecurityEnvironment() = default;

    // The core globals the answers come from; null: every setting at its initial value.
    virtual CoreGlobals* Globals() const { return globals; }

    // The switch that keeps local content in the local sandboxes; null without globals
    // (then local content stays in its sandboxes).
    virtual LocalTrustFlags* TrustFlags();
    // Whether the administrator's or the user's trust files name the path.
    virtual bool IsTrustedByFiles(const char* url);
    // Whether the user's own settings list the path among the trusted ones.
    virtual bool IsTrustedByUserSettings(const char* /*url*/) { return false; }
    virtual bool AllowsUserLocalTrust() const;
    // The player's restricted state, in which the user's trust does not count.
    virtual bool IsRestricted() const { return false; }
    // The administrator's local-file legacy action (2 deny, 3 allow, 0 unset), else the
    // user's.
    virtual int32_t LocalFileLegacyAction() const;
    virtual std::string SettingsPageBase() const;
    virtual bool IsAuthorPromptMode();

    // The local-access question: false while the player may not ask. The answer 2 means
    // the user chose the settings.
    virtual bool PromptAllowed() const { return true; }
    virtual int32_t AskLocalAccess(const std::string& requester, const std::string& target) {
        (void)requester;
        (void)target;
        return 0;
    }
    // Opens the local-security settings page for the path.
    virtual void OpenLocalSecuritySettings(const std::string& path, bool authorMode) {
        (void)path;
        (void)authorMode;
    }

protected:
    CoreGlobals* globals;
};
