/*
 * Answers where the security settings lie, from a process-wide override when one is set and
 * otherwise from the environment, read anew on each call. One lock guards the override, and
 * callers receive copies.
 */
#include "platform/SecurityLocations.h"

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

std::mutex overrideLock;
std::unique_ptr<SecurityLocations> overridden;

std::string SystemUserDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only absolute paths count; a relative one is passed over for the next choice.
    if (data && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share";
    return std::string();
}

}  // namespace

SecurityLocations CurrentSecurityLocations() {
    std::lock_guard<std::mutex> hold(overrideLock);
    if (overridden) return *overridden;
    return SecurityLocations{"/etc", SystemUserDataFolder()};
}

void OverrideSecurityLocations(const SecurityLocations* locations) {
    std::lock_guard<std::mutex> hold(overrideLock);
    // Keeps a copy, so the caller's structure need not outlive the call.
    overridden.reset(locations ? new SecurityLocations(*locations) : nullptr);
}
