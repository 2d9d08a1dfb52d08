#pragma once
// The one process-wide record every player of the process shares. This holds what the
// platform layer keeps there: its set-up and release around the first acquisition and
// the last release, the system-version flag, the device fonts' table of names already
// looked up, the local-trust switch and the pseudo-random generator's state; and the
// services of the network and capture, made by the first acquisition.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/NumberText.h"
#include "platform/SoundLock.h"
#include "security/AdminConfig.h"
#include "security/TrustFiles.h"

class CaptureService;
class CharsetTable;
class NetworkService;
class ProxyService;
class StringKeyHashTable;
class TransferRegistry;

// The memory system's start, before the first object: the collector's growth threshold
// and the heaps behind operator new. There is no matching shutdown: the heaps outlive
// main, since static destructors and workers still running free memory into them.
void InitMemory();
// The tuning values InitMemory sets.
constexpr uint32_t kPageHeapStartPages = 256;
constexpr uint32_t kCollectorGrowthPages = 512;

// The switch that puts local content into the local sandboxes (1) or trusts it (0).
struct LocalTrustFlags {
    uint8_t enforceLocalSandbox = 0;
    uint8_t isSet = 0;
    uint8_t isFixed = 0;
    // Stores the value unless it was fixed; it counts as set either way.
    void Set(uint8_t value) {
        if (!isFixed) enforceLocalSandbox = value;
        isSet = 1;
    }
};

class CoreGlobals {
public:
    CoreGlobals();
    ~CoreGlobals();
    CoreGlobals(const CoreGlobals&) = delete;
    CoreGlobals& operator=(const CoreGlobals&) = delete;

    // The record the platform set up, for code that has no player at hand; null outside
    // a set-up.
    static CoreGlobals* Current();

    // Players hold the record between these; the first acquisition sets up the platform
    // part and the last release tears it down. A release without an acquisition does
    // nothing.
    void Acquire();
    void Release();
    int32_t UseCount() const { return useCount; }

    // The platform's share of the first acquisition and the last release. Both may be
    // called again: a second set-up changes nothing, a second release finds nothing left.
    void PlatformSetup();
    void PlatformRelease();
    bool IsPlatformSetUp() const { return platformSetUp; }

    LocalTrustFlags* GetTrustFlags();
    // The character-set names of loaded text, made on first request (null when memory
    // runs out) and freed at the last release.
    CharsetTable* GetCharsetTable();

    // Names the device fonts have looked up, with the flag each was found with. The table
    // is made on the first insertion; false when out of memory.
    bool AddFontName(const char* name, uint8_t flag);
    // False when the name was never added.
    bool FindFontName(const char* name, uint8_t* flag) const;

    // The one generator state of the process: the random action, the math natives and
    // the window names all step it. It lives as long as the process, so that players
    // made without a record share it too; it is seeded on first use.
    static RandomState* RandomGenerator();

    // The sound lock and the mixer's service-busy flag: the mixer of the process takes
    // them, and its service timer holds the lock while it refills the device.
    SoundLock& GetSoundLock() { return soundLock; }

    // The services, present while the record is acquired (null before, after, or when
    // memory ran out). The last release first closes the registry of transfers, so a
    // worker that still reports delivers nothing, then deletes the network, capture and
    // proxy services in that order.
    TransferRegistry* GetRequestRegistry() const { return requestRegistry.get(); }
    NetworkService* GetNetworkService() const { return networkService.get(); }
    CaptureService* GetCaptureService() const { return captureService.get(); }
    ProxyService* GetProxyService() const { return proxyService.get(); }

    uint8_t isWindows2000OrLater = 0;
    int32_t processorSpeedMhz = 0;

    // The administrator's settings and local trust (CoreGlobalsTrust.cpp). The
    // configuration is read once, by the first set-up; the trust files on the first
    // question about trust.
    static constexpr int32_t kTrustedLocalPath = 3;
    AdminSettings admin;
    // Applies "qpt.cfg" of the folder; false when the folder is empty or the file cannot
    // be read.
    bool ReadAdminConfig(const std::string& folder);
    void SetTrustFolder(const std::string& folder);
    const std::string& TrustFolder() const { return adminTrustFolder; }
    // kTrustedLocalPath when the URL or path names a trusted local file, else 0.
    int32_t IsTrustedLocalPath(const char* url);
    bool IsAuthorPromptMode();
    // The core lock: it guards the trust lists and the settings worker threads read.
    std::mutex& CoreLock() { return coreLock; }

private:
    // Reads the configuration from the system folder's own folder, else the system
    // folder itself, and sets the trust folder.
    void RunConfigurationStep();
    void CreateServices();
    void DestroyServices();
    void LoadTrustFiles();
    void ForgetTrust();

    std::mutex coreLock;
    std::string adminTrustFolder;
    TrustedPathList adminTrustedPaths;
    TrustedPathList userTrustedPaths;
    bool trustFilesLoaded = false;
    uint8_t authorPromptMode = 0;

    int32_t useCount = 0;
    bool platformSetUp = false;
    SoundLock soundLock;
    std::unique_ptr<LocalTrustFlags> trustFlags;
    std::unique_ptr<StringKeyHashTable> fontNames;
    std::unique_ptr<CharsetTable> charsetTable;
    std::unique_ptr<TransferRegistry> requestRegistry;
    std::unique_ptr<NetworkService> networkService;
    std::unique_ptr<CaptureService> captureService;
    std::unique_ptr<ProxyService> proxyService;
};
