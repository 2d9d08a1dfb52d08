#pragma once
// The capture service of the core globals: the list into which each microphone object
// links itself while it lives, under the service's lock, so that a changed setting (the
// default microphone, echo suppression, gain) reaches every one of them.

#include <cstdint>
#include <mutex>

class CoreGlobals;

class CaptureClient {
public:
    virtual ~CaptureClient() = default;
    // A capture setting changed; called under the service's lock.
    virtual void OnCaptureSettingsChanged() = 0;

private:
    friend class CaptureService;
    CaptureClient* next = nullptr;
    bool linked = false;
};

class CaptureService {
public:
    explicit CaptureService(CoreGlobals* globals) : globals(globals) {}
    // Clients still linked are let go (unlinked), never called again.
    ~CaptureService();
    CaptureService(const CaptureService&) = delete;
    CaptureService& operator=(const CaptureService&) = delete;

    CoreGlobals* Globals() const { return globals; }
    // Linking a client twice or unlinking one never linked changes nothing.
    void Link(CaptureClient* client);
    void Unlink(CaptureClient* client);
    int32_t Count();
    void NotifySettingsChanged();

private:
    CoreGlobals* const globals;
    std::mutex lock;
    CaptureClient* head = nullptr;
};
