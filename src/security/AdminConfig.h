#pragma once
// The administrator's settings: the values one "qpt.cfg" of `key = value` lines gives,
// each with its value before any file is read. The reader applies a file's text line by
// line; values outside their accepted set leave the earlier value.

#include <cstddef>
#include <cstdint>
#include <string>

// The settings host of the player's maker; the settings domain is the host without its
// first label.
inline constexpr const char* kBuiltInSettingsHostName = "www.kibraplayer.example";
inline constexpr const char* kSettingsPagePath = "/support/kibraplayer/sys/";
// The configuration's file name, and its folder below the system folder.
inline constexpr const char* kAdminConfigFileName = "qpt.cfg";
inline constexpr const char* kAdminFolderName = "Tarnovel/Kibra";

// Tri-state settings: 0 while no line set them.
enum AdminTriState : int32_t {
    kTriUnset = 0,
    kTriOn = 1,         // ThirdPartyStorage, DisableZVM1Loading
    kTriOff = 2,        // the same two; also LegacyDomainMatching off, LocalFileLegacyAction deny
    kTriSetOn = 3,      // LegacyDomainMatching on, LocalFileLegacyAction allow
};

struct AdminSettings {
    static constexpr int32_t kMaxLocalStorageLimit = 5;

    AdminSettings();

    // Applies the text of a whole file (UTF-8): keys may be indented, "#" skips to the
    // end of its line, the scan ends at the length or the first zero byte.
    void ApplyText(const char* text, size_t length);
    // Applies one line that begins at a letter: the first key that is a prefix of it,
    // ignoring case, takes the value after it. A line that matches no key is ignored.
    void ApplyLine(const char* line, size_t length);
    // The product-download base URL of a section (else of "default"); empty when
    // neither is there.
    std::string GetDownloadBaseUrl(const char* section) const;

    int32_t convert8kAnd16kAudio = 0;
    std::string settingsPageBase;
    std::string settingsHost;
    int32_t avHardwareDisable = 0;
    int32_t localFileReadDisable = 0;
    int32_t fileUploadDisable = 0;
    int32_t fileDownloadDisable = 0;
    int32_t autoUpdateDisable = 0;
    int32_t autoUpdateInterval = -1;
    std::string autoUpdateVersionUrl;
    std::string codeSignRootCert;
    int32_t disableProductDownload = 0;
    uint8_t codeSignLogging = 0;
    std::string productDownloadBaseUrls;
    int32_t localStorageLimit = 0;
    int32_t legacyDomainMatching = kTriUnset;
    int32_t localFileLegacyAction = kTriUnset;
    uint8_t allowUserLocalTrust = 1;
    int32_t thirdPartyStorage = kTriUnset;
    int32_t disableZvm1Loading = kTriUnset;
    int32_t windowlessDisable = 0;
    int32_t fullScreenDisable = 0;
    int32_t scriptStuckTimeoutMs = 0;
    int32_t disableDeviceFontEnumeration = 0;
    // The process-wide switches the same file sets: the crash log, incremental
    // collection, and the second engine's code generation.
    bool crashLogEnable = false;
    bool disableIncrementalGc = false;
    bool secondVmCse = false;
    bool secondVmSse2 = false;
};

// Value readers of one line's value (the text just after its key): blanks and "=" are
// passed over first.
int32_t ReadConfigInteger(const std::string& value);
bool ReadConfigBoolean(const std::string& value);
// The rest of the line with trailing blanks removed.
std::string ReadConfigText(const std::string& value);
