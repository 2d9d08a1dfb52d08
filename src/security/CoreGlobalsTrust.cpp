// The core globals' share of the administrator's settings and of local trust.
#include <new>

#include "foundation/GarbageCollector.h"
#include "platform/OsServices.h"
#include "platform/SecurityLocations.h"
#include "security/ConfigFileRead.h"
#include "security/CoreGlobals.h"

bool CoreGlobals::ReadAdminConfig(const std::string& folder) {
    if (folder.empty()) return false;
    OsServices os;
    std::string text;
    if (!ReadTextFileAsUtf8(os, folder + "/" + kAdminConfigFileName, &text)) return false;
    admin.ApplyText(text.data(), text.size());
    return true;
}

// Starts from default settings, so nothing from an earlier set-up lingers. The system folder's
// file is tried just when the one in its own folder cannot be read; the trust folder is the own
// folder in both cases.
void CoreGlobals::RunConfigurationStep() {
    admin = AdminSettings();
    SecurityLocations where = CurrentSecurityLocations();
    std::string ownFolder = where.systemFolder + "/" + kAdminFolderName;
    // Only one file is ever applied.
    if (!ReadAdminConfig(ownFolder)) ReadAdminConfig(where.systemFolder);
    SetTrustFolder(ownFolder);
    // A one-way switch: a later set-up without the setting does not turn the default on again.
    if (admin.disableIncrementalGc) GarbageCollector::incrementalByDefault = false;
}

void CoreGlobals::SetTrustFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(coreLock);
    adminTrustFolder = folder;
}

void CoreGlobals::ForgetTrust() {
    std::lock_guard<std::mutex> hold(coreLock);
    adminTrustedPaths.Clear();
    userTrustedPaths.Clear();
    trustFilesLoaded = false;
    authorPromptMode = 0;
}

// The caller holds coreLock, which is not recursive, so nothing called here may take it again. The
// loaded flag is set first: a folder that could not be read is not tried again until ForgetTrust.
void CoreGlobals::LoadTrustFiles() {
    trustFilesLoaded = true;
    OsServices os;
    ReadTrustFolder(os, adminTrustFolder, adminTrustedPaths, &authorPromptMode);
    std::string userData = CurrentSecurityLocations().userDataFolder;
    if (!userData.empty()) ReadTrustFolder(os, userData + "/" + kUserTrustFolderName, userTrustedPaths, &authorPromptMode);
}

int32_t CoreGlobals::IsTrustedLocalPath(const char* url) {
    std::lock_guard<std::mutex> hold(coreLock);
    if (!trustFilesLoaded) LoadTrustFiles();
    std::string path;
    if (!CanonicalTrustPath(url, &path)) return 0;
    if (adminTrustedPaths.Covers(path)) return kTrustedLocalPath;
    // The user's list counts just while the administrator's settings allow it; the administrator's
    // list needs no such leave.
    if (admin.allowUserLocalTrust && userTrustedPaths.Covers(path)) return kTrustedLocalPath;
    return 0;
}

bool CoreGlobals::IsAuthorPromptMode() {
    std::lock_guard<std::mutex> hold(coreLock);
    if (!trustFilesLoaded) LoadTrustFiles();
    return authorPromptMode != 0;
}
