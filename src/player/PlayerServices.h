#pragma once
// Player services that need no player state of their own: the capabilities record and
// its server text, window-name and target helpers, the menu state record, and the inert
// network and media managers that the tick and the reset service.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
#include "player/CollectedList.h"
#include "player/ExternalCallRecord.h"
#include "player/ScriptValue.h"

struct PlayerCapabilities {
    const char* versionText = "WIN 9,0,45,0";
    uint8_t audio = 1;
    uint8_t streamingAudio = 1;
    uint8_t streamingVideo = 1;
    uint8_t embeddedVideo = 1;
    uint8_t mp3 = 1;
    uint8_t audioEncoder = 1;
    uint8_t videoEncoder = 1;
    uint8_t accessibility = 0;
    uint8_t printing = 1;
    uint8_t screenPlayback = 1;
    uint8_t screenBroadcast = 0;
    uint8_t debugger = 0;
    const char* playerType = "StandAlone";
    uint8_t avHardwareDisabled = 0;
    uint8_t localFileReadDisabled = 0;
    uint8_t windowlessDisabled = 0;
    uint8_t tlsAvailable = 0;

    // machinePart: the platform's further keys (beginning with '&'), or null.
    void BuildServerText(const char* machinePart, std::string& out) const;
};

struct BrowserWindowName {
    std::string target;
    std::string window;
};

// The 38 words the shell enables and checks its menu commands from.
struct MenuState {
    static constexpr int kWords = 38;
    int32_t words[kWords] = {};
};

bool IsSameWindowTarget(const char* text);
bool IsSlashPath(const char16_t* text);
// A URL for the settings page: its "http:" or "https:" prefix kept, the rest escaped
// except ASCII letters, digits, "." and "-".
std::string EscapeSettingsUrl(const std::string& url);
// "_kibra" and eight uppercase hexadecimal digits of the value, lowest byte first.
std::string MakeWindowName(uint32_t value);

// Network streams and sockets arrive with a later issue; until then nothing is pending.
class NetworkManager {
public:
    void Service() {}
    void Reset() { resets++; }
    int32_t resets = 0;
};

class MediaManager {
public:
    // Whether anything arrived.
    bool Service() { return false; }
    void Reset() { resets++; }
    int32_t resets = 0;
};
