#include "security/AdminConfig.h"

#include <cstring>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool EndsLine(char c) { return c == '\r' || c == '\n'; }

// The value after its blanks and "=" signs.
size_t ValueStart(const std::string& value) {
    size_t i = 0;
    while (i < value.size() && (IsBlank(value[i]) || value[i] == '=')) i++;
    return i;
}

bool IsSubdomainText(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
    return true;
}

// The settings domain: the built-in host without its first label.
const char* SettingsDomain() {
    const char* dot = std::strchr(kBuiltInSettingsHostName, '.');
    return dot ? dot + 1 : kBuiltInSettingsHostName;
}

void SetSettingsHost(AdminSettings& s, const std::string& hostName) {
    s.settingsPageBase = "https://" + hostName + kSettingsPagePath;
    s.settingsHost = "http://" + hostName;
}

bool OnOff(const std::string& v) { return ReadConfigBoolean(v); }

// A boolean that gives 1 when true and 2 when false.
int32_t OneOrTwo(const std::string& v) { return ReadConfigBoolean(v) ? kTriOn : kTriOff; }

constexpr int32_t kMaxTimeoutSeconds = INT32_MAX / 1000;

using Apply = void (*)(AdminSettings&, const std::string& value);

struct ConfigKey {
    const char* name;
    Apply apply;
};

// In the order they are tried; no key is a prefix of a later one.
const ConfigKey kConfigKeys[] = {
    {"SettingsSubdomain",
     [](AdminSettings& s, const std::string& v) {
         std::string sub = ReadConfigText(v);
         if (IsSubdomainText(sub)) SetSettingsHost(s, sub + "." + SettingsDomain());
     }},
    {"AVHardwareDisable", [](AdminSettings& s, const std::string& v) { s.avHardwareDisable = OnOff(v); }},
    {"LocalFileReadDisable", [](AdminSettings& s, const std::string& v) { s.localFileReadDisable = OnOff(v); }},
    {"FileUploadDisable", [](AdminSettings& s, const std::string& v) { s.fileUploadDisable = OnOff(v); }},
    {"FileDownloadDisable", [](AdminSettings& s, const std::string& v) { s.fileDownloadDisable = OnOff(v); }},
    {"AutoUpdateDisable", [](AdminSettings& s, const std::string& v) { s.autoUpdateDisable = OnOff(v); }},
    {"AutoUpdateInterval", [](AdminSettings& s, const std::string& v) { s.autoUpdateInterval = ReadConfigInteger(v); }},
    {"AutoUpdateVersionUrl", [](AdminSettings& s, const std::string& v) { s.autoUpdateVersionUrl = ReadConfigText(v); }},
    {"CodeSignRootCert",
     [](AdminSettings& s, const std::string& v) {
         std::string path = ReadConfigText(v);
         if (!path.empty()) s.codeSignRootCert = path;
     }},
    {"DisableProductDownload", [](AdminSettings& s, const std::string& v) { s.disableProductDownload = OnOff(v); }},
    {"CodeSignLogFile", [](AdminSettings& s, const std::string& v) { s.codeSignLogging = v.empty() ? 0 : 1; }},
    {"ProductDownloadBaseUrl",
     [](AdminSettings& s, const std::string& v) {
         std::string url = ReadConfigText(v);
         if (url.find('[') == std::string::npos) url = "[default]" + url;
         s.productDownloadBaseUrls += url;
     }},
    {"LocalStorageLimit",
     [](AdminSettings& s, const std::string& v) {
         int32_t limit = ReadConfigInteger(v);
         if (limit >= 0 && limit <= AdminSettings::kMaxLocalStorageLimit) s.localStorageLimit = limit;
     }},
    {"LegacyDomainMatching",
     [](AdminSettings& s, const std::string& v) {
         int32_t value = ReadConfigInteger(v);
         if (value == 0) s.legacyDomainMatching = kTriOff;
         if (value == 1) s.legacyDomainMatching = kTriSetOn;
     }},
    {"WindowlessDisable", [](AdminSettings& s, const std::string& v) { s.windowlessDisable = OnOff(v); }},
    {"FullScreenDisable", [](AdminSettings& s, const std::string& v) { s.fullScreenDisable = OnOff(v); }},
    {"CrashLogEnable", [](AdminSettings& s, const std::string& v) { s.crashLogEnable = OnOff(v); }},
    {"LocalFileLegacyAction",
     [](AdminSettings& s, const std::string& v) {
         std::string action = ReadConfigText(v);
         if (TextEqualsNoCase(action.c_str(), "allow")) s.localFileLegacyAction = kTriSetOn;
         if (TextEqualsNoCase(action.c_str(), "deny")) s.localFileLegacyAction = kTriOff;
     }},
    {"AllowUserLocalTrust", [](AdminSettings& s, const std::string& v) { s.allowUserLocalTrust = OnOff(v); }},
    {"Convert8kAnd16kAudio", [](AdminSettings& s, const std::string& v) { s.convert8kAnd16kAudio = OnOff(v); }},
    {"DisableIncrementalGC", [](AdminSettings& s, const std::string& v) { s.disableIncrementalGc = OnOff(v); }},
    {"ThirdPartyStorage", [](AdminSettings& s, const std::string& v) { s.thirdPartyStorage = OneOrTwo(v); }},
    {"ScriptStuckTimeout",
     [](AdminSettings& s, const std::string& v) {
         // Seconds; a negative value would stop every script at once, so it is ignored,
         // and a huge one is held at the largest count of milliseconds.
         int32_t seconds = ReadConfigInteger(v);
         if (seconds < 0) return;
         s.scriptStuckTimeoutMs = (seconds > kMaxTimeoutSeconds ? kMaxTimeoutSeconds : seconds) * 1000;
     }},
    {"DisableDeviceFontEnumeration",
     [](AdminSettings& s, const std::string& v) { s.disableDeviceFontEnumeration = OnOff(v); }},
    {"VL3CSE", [](AdminSettings& s, const std::string& v) { s.secondVmCse = OnOff(v); }},
    {"VL3SSE", [](AdminSettings& s, const std::string& v) { s.secondVmSse2 = OnOff(v); }},
    {"DisableZVM1Loading", [](AdminSettings& s, const std::string& v) { s.disableZvm1Loading = OneOrTwo(v); }},
};

}  // namespace

int32_t ReadConfigInteger(const std::string& value) {
    int32_t out = 0;
    if (!ParseInteger(value.c_str() + ValueStart(value), &out, 10, false)) return 0;
    return out;
}

bool ReadConfigBoolean(const std::string& value) {
    const char* v = value.c_str() + ValueStart(value);
    return MatchPrefix(v, "1") || MatchPrefix(v, "true") || MatchPrefix(v, "yes");
}

std::string ReadConfigText(const std::string& value) {
    size_t start = ValueStart(value);
    size_t end = start;
    while (end < value.size() && !EndsLine(value[end])) end++;
    while (end > start && IsBlank(value[end - 1])) end--;
    return value.substr(start, end - start);
}

AdminSettings::AdminSettings() { SetSettingsHost(*this, kBuiltInSettingsHostName); }

void AdminSettings::ApplyLine(const char* line, size_t length) {
    size_t end = 0;
    while (end < length && line[end] && !EndsLine(line[end])) end++;
    std::string text(line, end);
    for (const ConfigKey& key : kConfigKeys) {
        size_t keyLength = std::strlen(key.name);
        if (keyLength > text.size() || CompareNoCaseN(text.c_str(), key.name, keyLength) != 0) continue;
        key.apply(*this, text.substr(keyLength));
        return;
    }
}

void AdminSettings::ApplyText(const char* text, size_t length) {
    bool skipping = false;
    for (size_t i = 0; i < length && text[i]; i++) {
        char c = text[i];
        if (skipping) {
            if (EndsLine(c)) skipping = false;
        } else if (c == '#') {
            skipping = true;
        } else if (IsAsciiLetter(c)) {
            ApplyLine(text + i, length - i);
            skipping = true;  // the rest of the line
        }
    }
}

std::string AdminSettings::GetDownloadBaseUrl(const char* section) const {
    for (const char* name : {section, "default"}) {
        if (!name) continue;
        size_t at = productDownloadBaseUrls.find("[" + std::string(name) + "]");
        if (at == std::string::npos) continue;
        size_t start = at + std::strlen(name) + 2;
        size_t end = productDownloadBaseUrls.find('[', start);
        return productDownloadBaseUrls.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return std::string();
}
