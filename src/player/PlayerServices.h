#pragma once
// Player services that need no player state of their own: the capabilities record and
// its server text, window-name and target helpers, the menu state record, and the inert
// network and media managers that the tick and the reset service.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/GarbageCollector.h"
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
bool HasNonSchemeColon(const char* text);
bool IsSlashPath(const char16_t* text);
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

// A list of collected objects the player keeps for others: the listed pointers are
// scanned while listed. Storage for 128 items is taken at once and kept over Clear.
class CollectedList {
public:
    static constexpr size_t kInitialCapacity = 128;
    explicit CollectedList(GarbageCollector* collector);
    CollectedList(const CollectedList&) = delete;
    CollectedList& operator=(const CollectedList&) = delete;

    void Append(void* item);
    // The first entry of the item goes; false when it was not listed.
    bool Remove(void* item);
    void Clear();
    // Clear, and the storage goes too.
    void Free();
    size_t Count() const { return items.size(); }
    void* Get(size_t index) const { return index < items.size() ? items[index] : nullptr; }

private:
    void Rooted() { root.Set(items.data(), items.size() * sizeof(void*)); }
    std::vector<void*> items;
    RootRange root;
};

// A pending call of the host's script bridge: two texts (FreeText, owned), three values
// (scanned while the record lives) and the next record.
struct ExternalCallRecord {
    explicit ExternalCallRecord(GarbageCollector* collector) : root(collector, values, sizeof values) {}
    ~ExternalCallRecord();
    ExternalCallRecord(const ExternalCallRecord&) = delete;
    ExternalCallRecord& operator=(const ExternalCallRecord&) = delete;

    char* name = nullptr;
    char* text = nullptr;
    ScriptValue values[3];
    ExternalCallRecord* next = nullptr;

private:
    RootRange root;
};
