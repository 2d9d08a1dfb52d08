#pragma once
#include <cstdint>
#include <string>

#include "vm/ScriptTimeLimit.h"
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
    // Whether the limit passed once and 1502 was thrown, so the next passing is 1503.
    bool TimedOutOnce() const { return limit.timedOutOnce; }

    int firstEntries = 0;
    TryFrame* outermostFrame = nullptr;
    bool shuttingDown = false;
    int timeLimitMs = 50;

private:
    ScriptTimeLimit limit{interruptFlag};
};

// The number an exception record carries; 0 for a non-error value.
int CaughtNumber(VmRuntime& runtime, ExceptionRecord* record);

}  // namespace qvx
