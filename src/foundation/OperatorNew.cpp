// The replacement operator new and delete: the GeneralHeap, or malloc when the build
// routes allocation there for the sanitizers.

#include <cstdint>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "foundation/GeneralHeap.h"
#include "foundation/NothrowFailures.h"
#include "foundation/PageHeap.h"
#include "foundation/SpinLock.h"

// Named by the link options of the foundation library (and the heaps' Global() live
// here too), so that this object is taken from the static archive into every program
// and its operators replace the standard library's.
extern "C" int QvxOperatorNewLinked;
int QvxOperatorNewLinked = 1;

// Built on first use. The acquire load pairs with the release store below, so a thread that sees
// the pointer also sees the finished heap, and later calls take no lock.
PageHeap& PageHeap::Global() {
    static SpinLock initLock;
    // Static storage, because allocating the heap with operator new would lead back into the heap
    // being built.
    alignas(PageHeap) static unsigned char storage[sizeof(PageHeap)];
    static PageHeap* instance;
    PageHeap* heap = __atomic_load_n(&instance, __ATOMIC_ACQUIRE);
    if (!heap) {
        SpinLockGuard guard(initLock);
        // Read again under the lock: another thread may have built the heap while this one waited.
        heap = instance;
        if (!heap) {
            // Placement in static storage: never destroyed, so static destructors that
            // still free memory find it intact.
            heap = new (storage) PageHeap(kInitialPages);
            __atomic_store_n(&instance, heap, __ATOMIC_RELEASE);
        }
    }
    return *heap;
}

GeneralHeap& GeneralHeap::Global() {
    static SpinLock initLock;
    alignas(GeneralHeap) static unsigned char storage[sizeof(GeneralHeap)];
    static GeneralHeap* instance;
    GeneralHeap* heap = __atomic_load_n(&instance, __ATOMIC_ACQUIRE);
    if (!heap) {
        // Fetched before the lock is taken, so the page heap's start-up lock is not nested inside
        // this one.
        PageHeap& pages = PageHeap::Global();
        SpinLockGuard guard(initLock);
        heap = instance;
        if (!heap) {
            heap = new (storage) GeneralHeap(&pages);
            // Done before the pointer is published, so other threads do not meet a heap without
            // its caches.
            heap->EnableThreadCaches();
            __atomic_store_n(&instance, heap, __ATOMIC_RELEASE);
        }
    }
    return *heap;
}

bool NothrowFailures::armed = false;

namespace {

uint32_t gSuccessesBeforeFailure = 0;
uint32_t gFailuresLeft = 0;
// Guards the two counters. The armed flag is also read without it, which keeps the unarmed case
// down to one relaxed load per nothrow allocation.
SpinLock gFailuresLock;

}  // namespace

// Replaces any earlier setting. Arm(2, 1) lets two allocations through, fails the third and then
// disarms itself; zero failures disarm at once, whatever the successes.
void NothrowFailures::Arm(uint32_t successes, uint32_t failures) {
    SpinLockGuard guard(gFailuresLock);
    gSuccessesBeforeFailure = successes;
    gFailuresLeft = failures;
    __atomic_store_n(&armed, failures != 0, __ATOMIC_RELAXED);
}

void NothrowFailures::Disarm() { Arm(0, 0); }

bool NothrowFailures::TakeOne() {
    SpinLockGuard guard(gFailuresLock);
    if (gSuccessesBeforeFailure) {
        --gSuccessesBeforeFailure;
        return false;
    }
    // Due reads the flag before the lock is held, so a thread can arrive after another has taken
    // the last failure. Its allocation then goes ahead.
    if (!gFailuresLeft) return false;
    if (--gFailuresLeft == 0) __atomic_store_n(&armed, false, __ATOMIC_RELAXED);
    return true;
}

namespace {

// Writes a fixed message straight to standard error, because formatted output might itself
// allocate.
[[noreturn]] void OutOfMemory() {
    static const char message[] = "qvxplayer: out of memory (operator new could not allocate)\n";
    ssize_t ignored = write(2, message, sizeof(message) - 1);
    (void)ignored;
    abort();
}

#ifdef QVX_SYSTEM_MALLOC

// malloc(0) may return null, which Throwing would take for running out of memory.
void* RawAllocate(size_t size) { return malloc(size ? size : 1); }
void RawFree(void* p) { free(p); }
void* RawAllocateAligned(size_t size, size_t align) {
    void* p = nullptr;
    // posix_memalign rejects alignments smaller than a pointer.
    if (align < sizeof(void*)) align = sizeof(void*);
    return posix_memalign(&p, align, size ? size : 1) == 0 ? p : nullptr;
}
void RawFreeAligned(void* p) { free(p); }

#else

void* RawAllocate(size_t size) { return GeneralHeap::Global().Allocate(size); }
void RawFree(void* p) { GeneralHeap::Global().Free(p); }

// Pool items are 8-aligned; stricter alignments take room for the offset and keep the
// original block address in the word below the aligned one.
void* RawAllocateAligned(size_t size, size_t align) {
    if (align <= 8) return RawAllocate(size);
    // The second test keeps size + align from wrapping to a small block.
    if (align > 4096 || size > SIZE_MAX - align) return nullptr;
    void* block = RawAllocate(size + align);
    if (!block) return nullptr;
    // Adding the whole alignment before rounding down leaves at least 8 bytes in front, room for
    // the saved address. A block at 0x1008 with align 64 gives 0x1040, 56 bytes in; one at 0x1000
    // gives 0x1040 too, 64 bytes in, and size bytes still fit.
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(block) + align) & ~uintptr_t(align - 1);
    reinterpret_cast<void**>(aligned)[-1] = block;
    return reinterpret_cast<void*>(aligned);
}
// The alignment must be the one used to allocate: up to 8 there is no saved address, and the word
// before p is not this block's to read.
void RawFreeAligned(void* p, size_t align) {
    if (!p) return;
    if (align <= 8) {
        RawFree(p);
        return;
    }
    RawFree(static_cast<void**>(p)[-1]);
}
// Tells FreeAligned which signature this build has.
#define QVX_ALIGNED_FREE_TAKES_ALIGN 1

#endif

// Despite the name nothing is thrown: on failure the process ends, so callers of plain new do not
// see std::bad_alloc or null.
void* Throwing(size_t size) {
    void* p = RawAllocate(size);
    if (!p) OutOfMemory();
    return p;
}

void* ThrowingAligned(size_t size, std::align_val_t align) {
    void* p = RawAllocateAligned(size, size_t(align));
    if (!p) OutOfMemory();
    return p;
}

void FreeAligned(void* p, std::align_val_t align) {
#ifdef QVX_ALIGNED_FREE_TAKES_ALIGN
    RawFreeAligned(p, size_t(align));
#else
    (void)align;
    RawFreeAligned(p);
#endif
}

}  // namespace

void* operator new(size_t size) { return Throwing(size); }
void* operator new[](size_t size) { return Throwing(size); }
// The nothrow forms ask for a planned failure before touching the heap. A real shortage also comes
// back as null, so callers must test the result.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return NothrowFailures::Due() ? nullptr : RawAllocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return NothrowFailures::Due() ? nullptr : RawAllocate(size);
}
void operator delete(void* p) noexcept { RawFree(p); }
void operator delete[](void* p) noexcept { RawFree(p); }
// The size is not needed; the block is found from its address alone.
void operator delete(void* p, size_t) noexcept { RawFree(p); }
void operator delete[](void* p, size_t) noexcept { RawFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { RawFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { RawFree(p); }

void* operator new(size_t size, std::align_val_t align) { return ThrowingAligned(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return ThrowingAligned(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return NothrowFailures::Due() ? nullptr : RawAllocateAligned(size, size_t(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return NothrowFailures::Due() ? nullptr : RawAllocateAligned(size, size_t(align));
}
// Memory from the aligned forms must come back through these, since its address may lie inside the
// heap's block rather than at its start.
void operator delete(void* p, std::align_val_t align) noexcept { FreeAligned(p, align); }
void operator delete[](void* p, std::align_val_t align) noexcept { FreeAligned(p, align); }
void operator delete(void* p, size_t, std::align_val_t align) noexcept { FreeAligned(p, align); }
void operator delete[](void* p, size_t, std::align_val_t align) noexcept { FreeAligned(p, align); }
void operator delete(void* p, std::align_val_t align, const std::nothrow_t&) noexcept { FreeAligned(p, align); }
void operator delete[](void* p, std::align_val_t align, const std::nothrow_t&) noexcept { FreeAligned(p, align); }
