// The administrator's settings where the player applies them: the script time limit,
// full screen, the capabilities it reports, local file reading, local storage and device
// fonts.
#include "platform/TlsSession.h"
#include "player/MoviePlayer.h"
#include "security/CoreGlobals.h"

void MoviePlayer::ApplyAdminSettings() {
    if (coreGlobals) SetScriptStuckTimeout(coreGlobals->admin.scriptStuckTimeoutMs);
}

bool MoviePlayer::IsFullScreenDisabled() const { return coreGlobals && coreGlobals->admin.fullScreenDisable; }

void MoviePlayer::FillAdminCapabilities(PlayerCapabilities& capabilities) const {
    // Secure sockets are there when the provider started.
    capabilities.tlsAvailable = SecureSocketProvider::Get().Ready() ? 1 : 0;
    if (!coreGlobals) return;
    const AdminSettings& admin = coreGlobals->admin;
    capabilities.avHardwareDisabled = admin.avHardwareDisable ? 1 : 0;
    capabilities.localFileReadDisabled = admin.localFileReadDisable ? 1 : 0;
    capabilities.windowlessDisabled = admin.windowlessDisable ? 1 : 0;
}

int32_t MoviePlayer::LocalStorageLimit() const { return coreGlobals ? coreGlobals->admin.localStorageLimit : 0; }

bool MoviePlayer::IsDeviceFontEnumerationDisabled() const {
    return coreGlobals && coreGlobals->admin.disableDeviceFontEnumeration;
}

bool MoviePlayer::RefusesLocalFileRead(const char* url) {
    if (!url || !coreGlobals || !coreGlobals->admin.localFileReadDisable) return false;
    Url resolved;
    loading.ResolveUrlInto(resolved, url);
    return resolved.kind == Url::kLocalFile;
}
