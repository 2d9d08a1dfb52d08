/*
 * Hands out collected memory and refuses impossible sizes with null. AllocWithExtra and AllocArray
 * check their arithmetic first and then share the limit in Allocate. Pin keeps blocks alive by
 * listing them in a scanned array that doubles when full.
 */
#include "vm/VmHeap.h"

#include <cstring>

namespace qvx {

namespace {
// Larger requests are refused like a failed allocation.
constexpr size_t kMaxBlockSize = 256u * 1024u * 1024u;
}  // namespace

VmHeap::VmHeap() = default;

VmHeap::~VmHeap() = default;

void* VmHeap::Allocate(size_t size, uint32_t flags) {
    if (size > kMaxBlockSize) return nullptr;
    return collector.Allocate(size, CollectorFlags(flags));
}

void* VmHeap::AllocWithExtra(size_t size, size_t extra, uint32_t flags) {
    // An unsigned sum that wraps comes out smaller than size.
    if (size + extra < size) return nullptr;
    return Allocate(size + extra, flags);
}

void* VmHeap::AllocArray(size_t count, size_t elementSize, uint32_t flags) {
    // Dividing keeps the test itself from overflowing; a zero element size would divide by zero.
    if (elementSize != 0 && count > SIZE_MAX / elementSize) return nullptr;
    return Allocate(count * elementSize, flags);
}

void VmHeap::FreeObject(void* block) { collector.FreeObject(block); }

void VmHeap::Pin(const void* block) {
    if (pinnedCount == pinnedCapacity) {
        uint32_t capacity = pinnedCapacity ? pinnedCapacity * 2 : 256;
        auto* grown = static_cast<const void**>(Allocate(capacity * sizeof(void*), kVmBlockScanned));
        if (!grown) return;  // the block stays reachable through whoever holds it
        if (pinned) {
            // A plain copy is enough, since nothing is allocated between making the array and
            // filling it.
            std::memcpy(grown, pinned, pinnedCount * sizeof(void*));
            FreeObject(pinned);
        }
        pinned = grown;
        pinnedCapacity = capacity;
    }
    Store(pinned[pinnedCount++], block);
}

}  // namespace qvx
