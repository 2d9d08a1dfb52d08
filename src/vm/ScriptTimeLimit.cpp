/*
 * Runs one watchdog thread that sleeps on a condition variable and sets the interrupt flag when an
 * armed deadline passes. Arm, Cancel and the destructor change the shared state under the lock
 * that Loop also holds, so a cancelled deadline does not fire once Cancel has returned. Expire
 * builds its two stages out of Cancel and Arm.
 */
#include "vm/ScriptTimeLimit.h"

#include "vm/VmErrors.h"
#include "vm/VmRuntime.h"

namespace qvx {

ScriptTimeLimit::ScriptTimeLimit(std::atomic<uint32_t>& interruptFlag) : flag(interruptFlag) {
    thread = std::thread([this] { Loop(); });
}

ScriptTimeLimit::~ScriptTimeLimit() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    wake.notify_all();
    thread.join();
}

void ScriptTimeLimit::Arm(int milliseconds) {
    {
        std::lock_guard<std::mutex> guard(lock);
        armed = true;
        due = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    }
    wake.notify_all();
}

void ScriptTimeLimit::Cancel() {
    std::lock_guard<std::mutex> guard(lock);
    armed = false;
    flag.store(0, std::memory_order_relaxed);
}

void ScriptTimeLimit::Expire(VmRuntime* runtime, int milliseconds) {
    Cancel();
    if (!timedOutOnce) {
        timedOutOnce = true;
        Arm(milliseconds);
        runtime->ThrowError(ErrorClass::General, kErrScriptTimeout);
    }
    timedOutOnce = false;
    const char* none[6] = {};
    runtime->ThrowUncatchable(runtime->NewError(ErrorClass::General, kErrScriptTimeoutFinal, none));
}

void ScriptTimeLimit::Loop() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stop) {
        if (!armed) {
            wake.wait(guard);
            continue;
        }
        // A timeout can race with Cancel or a new Arm, so armed and due are read again once the
        // lock is held.
        if (wake.wait_until(guard, due) == std::cv_status::timeout && armed &&
            std::chrono::steady_clock::now() >= due) {
            armed = false;
            // The only word another thread writes while scripts run.
            flag.store(1, std::memory_order_relaxed);
        }
    }
}

}  // namespace qvx
