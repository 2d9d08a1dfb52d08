#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "vm/VmRuntime.h"

namespace qvx {

// A host for the machine without the player: error texts, the first-entry record, and
// the script timeout with its timer thread (1502, then the uncatchable 1503).
class VmTestHost : public VmRuntime {
public:
    VmTestHost();
    ~VmTestHost() override;

    VmString* ErrorText(int number, const char* const args[6]) override;
    void OnFirstEntry(TryFrame* frame) override;
    void OnInterrupt() override;

    // The timer thread sets the interrupt flag once the limit has passed.
    void ArmTimer(int milliseconds);
    void CancelTimer();

    int firstEntries = 0;
    TryFrame* outermostFrame = nullptr;
    bool timedOutOnce = false;
    bool shuttingDown = false;
    int timeLimitMs = 50;

private:
    void TimerLoop();
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool armed = false;
    std::chrono::steady_clock::time_point due;
    std::thread timer;  // last: it starts once everything it reads is set up
};

// The number an exception record carries; 0 for a non-error value.
int CaughtNumber(VmRuntime& runtime, ExceptionRecord* record);

}  // namespace qvx
