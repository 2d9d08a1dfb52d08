#include "vm/VmHeap.h"

#include <cstdlib>

namespace qvx {

struct VmHeap::BlockHeader {
    BlockHeader* prev;
    BlockHeader* next;
    uint32_t size;
    uint32_t flags;  // VmBlockFlags, plus the mark in bit 31
};

static constexpr uint32_t kMarkBit = 0x80000000u;

VmHeap::~VmHeap() {
    BlockHeader* block = first;
    while (block) {
        BlockHeader* next = block->next;
        std::free(block);
        block = next;
    }
}

void* VmHeap::Allocate(size_t size, uint32_t flags) {
    if (size > kMaxBlockSize) return nullptr;
    auto* block = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (!block) return nullptr;
    block->size = static_cast<uint32_t>(size);
    block->flags = flags & ~kMarkBit;
    block->next = first;
    if (first) first->prev = block;
    first = block;
    ++liveBlocks;
    return block + 1;
}

void* VmHeap::AllocWithExtra(size_t size, size_t extra, uint32_t flags) {
    if (size + extra < size) return nullptr;
    return Allocate(size + extra, flags);
}

void* VmHeap::AllocArray(size_t count, size_t elementSize, uint32_t flags) {
    if (elementSize != 0 && count > SIZE_MAX / elementSize) return nullptr;
    return Allocate(count * elementSize, flags);
}

void VmHeap::FreeObject(void* memory) {
    if (!memory) return;
    BlockHeader* block = static_cast<BlockHeader*>(memory) - 1;
    if (block->prev) block->prev->next = block->next;
    else first = block->next;
    if (block->next) block->next->prev = block->prev;
    --liveBlocks;
    std::free(block);
}

void VmHeap::SetMarked(const void* memory, bool marked) {
    auto* block = const_cast<BlockHeader*>(static_cast<const BlockHeader*>(memory) - 1);
    block->flags = marked ? (block->flags | kMarkBit) : (block->flags & ~kMarkBit);
}

bool VmHeap::IsMarked(const void* memory) {
    return (static_cast<const BlockHeader*>(memory)[-1].flags & kMarkBit) != 0;
}

void VmHeap::ClearMarks() {
    for (BlockHeader* block = first; block; block = block->next) block->flags &= ~kMarkBit;
}

}  // namespace qvx
