/*
 * Supplies what the script machine expects of a host so tests can run it alone: a stack limit
 * taken from the constructing thread, error texts, a count of first entries and a time limit.
 * ArmTimer starts the limit, and OnInterrupt later lets it expire, or cancels it when shuttingDown
 * is set.
 */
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

VmTestHost::VmTestHost() {
    // The limit belongs to the constructing thread's stack, so scripts should run on that thread;
    // a base of 0 leaves stackLimit alone.
    if (uintptr_t base = StackAllocationBase()) stackLimit = base + kStackReserve;
}

VmTestHost::~VmTestHost() = default;

VmString* VmTestHost::ErrorText(int number, const char* const args[6]) {
    std::string text = "Error #" + std::to_string(number);
    // Null arguments are skipped but the separator follows the index: {null, "b"} for 5 gives
    // "Error #5, b".
    for (int i = 0; i < 6; ++i)
        if (args[i]) text += std::string(i ? ", " : ": ") + args[i];
    return NewStringUtf8(text.c_str());
}

void VmTestHost::OnFirstEntry(TryFrame* frame) {
    ++firstEntries;
    outermostFrame = frame;
}

void VmTestHost::OnInterrupt() {
    if (shuttingDown) {
        limit.Cancel();
        return;
    }
    limit.Expire(this, timeLimitMs);
}

void VmTestHost::ArmTimer(int milliseconds) { limit.Arm(milliseconds); }

void VmTestHost::CancelTimer() { limit.Cancel(); }

int CaughtNumber(VmRuntime& runtime, ExceptionRecord* record) {
    return record ? runtime.ErrorNumberOf(record->value) : 0;
}

}  // namespace qvx
