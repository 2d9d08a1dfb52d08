#include "support/VmTestHost.h"

#include <pthread.h>

#include <cstdio>

namespace qvx {

namespace {

// Room the stack-overflow error needs below the last frame the machine allows.
constexpr uintptr_t kStackReserve = 256 * 1024;

// The lowest address of the calling thread's stack, 0 when unknown.
uintptr_t StackAllocationBase() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* base = nullptr;
    size_t size = 0;
    int ok = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return ok == 0 ? reinterpret_cast<uintptr_t>(base) : 0;
}

}  // namespace

// Started in the body: the thread reads members that are initialised after `timer`.
VmTestHost::VmTestHost() {
    if (uintptr_t base = StackAllocationBase()) stackLimit = base + kStackReserve;
    timer = std::thread([this] { TimerLoop(); });
}

VmTestHost::~VmTestHost() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    wake.notify_all();
    timer.join();
}

VmString* VmTestHost::ErrorText(int number, const char* const args[6]) {
    std::string text = "Error #" + std::to_string(number);
    for (int i = 0; i < 6; ++i)
        if (args[i]) text += std::string(i ? ", " : ": ") + args[i];
    return NewStringUtf8(text.c_str());
}

void VmTestHost::OnFirstEntry(TryFrame* frame) {
    ++firstEntries;
    outermostFrame = frame;
}

void VmTestHost::OnInterrupt() {
    CancelTimer();
    interruptFlag.store(0, std::memory_order_relaxed);
    if (shuttingDown) return;
    if (!timedOutOnce) {
        timedOutOnce = true;
        ArmTimer(timeLimitMs);
        ThrowError(ErrorClass::General, kErrScriptTimeout);
    }
    timedOutOnce = false;
    const char* none[6] = {};
    ThrowUncatchable(NewError(ErrorClass::General, kErrScriptTimeoutFinal, none));
}

void VmTestHost::ArmTimer(int milliseconds) {
    {
        std::lock_guard<std::mutex> guard(lock);
        armed = true;
        due = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    }
    wake.notify_all();
}

void VmTestHost::CancelTimer() {
    std::lock_guard<std::mutex> guard(lock);
    armed = false;
}

void VmTestHost::TimerLoop() {
    std::unique_lock<std::mutex> guard(lock);
    while (!stop) {
        if (!armed) {
            wake.wait(guard);
            continue;
        }
        if (wake.wait_until(guard, due) == std::cv_status::timeout && armed &&
            std::chrono::steady_clock::now() >= due) {
            armed = false;
            // The only word another thread writes while scripts run.
            interruptFlag.store(1, std::memory_order_relaxed);
        }
    }
}

int CaughtNumber(VmRuntime& runtime, ExceptionRecord* record) {
    return record ? runtime.ErrorNumberOf(record->value) : 0;
}

}  // namespace qvx
