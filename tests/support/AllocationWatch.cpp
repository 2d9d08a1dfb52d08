/*
 * Records the largest size passed to the sanitizer's malloc hook while a flag is up. Flag and size
 * are process-wide atomics shared by the hook, which may run on any thread, and by the watch
 * object. The constructor installs the hooks and starts the recording, the destructor stops it.
 */
#include "support/AllocationWatch.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#define QVX_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVX_ALLOCATION_HOOKS 1
#endif
#endif

namespace {

std::atomic<bool> gWatching{false};
std::atomic<size_t> gLargest{0};

#ifdef QVX_ALLOCATION_HOOKS
void OnAllocate(const volatile void*, size_t size) {
    if (!gWatching.load(std::memory_order_relaxed)) return;
    size_t seen = gLargest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has stored one at least as large.
    while (size > seen && !gLargest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
void OnFree(const volatile void*) {}
#endif

}  // namespace

#ifdef QVX_ALLOCATION_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*allocate)(const volatile void*, size_t),
                                                         void (*free)(const volatile void*));
#endif

namespace {

// The runtime has a few hook slots and no way to give one back: one install serves all.
bool InstallHooks() {
#ifdef QVX_ALLOCATION_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
    return installed;
#else
    return false;
#endif
}

}  // namespace

AllocationWatch::AllocationWatch() {
    InstallHooks();
    // Cleared before the flag goes up, so that no size recorded by this watch is wiped.
    gLargest = 0;
    gWatching = true;
}

AllocationWatch::~AllocationWatch() { gWatching = false; }

bool AllocationWatch::Available() { return InstallHooks(); }

size_t AllocationWatch::Largest() const { return gLargest.load(); }
