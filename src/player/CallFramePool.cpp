/*
 * Hands out fixed-size records for script frames from one block and routes a frame's release back
 * to where it came from. Take pops a free record and writes the pool into the header word before
 * the frame; heap frames get a null there. ScriptFrame's operator delete reads that word, then
 * calls Give or frees the heap block. The first Take makes the block and roots it for the
 * collector.
 */
#include "player/CallFramePool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Assert.h"
#include "player/ScriptFrame.h"

static_assert(sizeof(ScriptFrame) <= CallFramePool::kFrameBytes, "a frame fits in a record");
// 8 header bytes and 320 frame bytes make 328, a multiple of 8, so each record's frame starts
// 8-aligned.
static_assert(CallFramePool::kRecordBytes % 8 == 0 && alignof(ScriptFrame) <= 8, "records keep frames aligned");

CallFramePool::CallFramePool(GarbageCollector* c) : collector(c), root(c, nullptr, 0) {}

CallFramePool::~CallFramePool() {
    // Every frame has ended before the player lets its pool go.
    QVX_ASSERT(InUse() == 0);
    root.Clear();
}

bool CallFramePool::MakeRecords() {
    constexpr size_t kWords = kRecords * kRecordBytes / sizeof(uint64_t);
    records.reset(new (std::nothrow) uint64_t[kWords]);
    if (!records) return false;
    // Cleared before root.Set, so a collection does not scan leftover heap bytes as references.
    std::memset(records.get(), 0, kWords * sizeof(uint64_t));
    // Filled downwards: Take pops from the end, so record 0 goes out first.
    for (uint32_t i = 0; i < kRecords; ++i) freeRecords[i] = uint16_t(kRecords - 1 - i);
    freeCount = kRecords;
    root.Set(records.get(), kWords * sizeof(uint64_t));
    // Set only on success, so after a failed allocation the next Take tries again.
    made = true;
    return true;
}

uint8_t* CallFramePool::RecordFrame(uint32_t index) const {
    return reinterpret_cast<uint8_t*>(records.get()) + size_t(index) * kRecordBytes + kHeaderBytes;
}

void* CallFramePool::Take() {
    if (!made && !MakeRecords()) return nullptr;
    if (freeCount == 0) return nullptr;
    uint8_t* frame = RecordFrame(freeRecords[--freeCount]);
    SetOwner(frame, this);
    return frame;
}

void CallFramePool::Give(void* frame) {
    QVX_ASSERT(Holds(frame) && freeCount < kRecords);
    auto* bytes = static_cast<uint8_t*>(frame);
    // Both addresses lie past a header, so it cancels out: record 2 is 656 bytes on, and 656 / 328
    // = 2.
    auto index = uint32_t((bytes - RecordFrame(0)) / kRecordBytes);
    freeRecords[freeCount++] = uint16_t(index);
}

bool CallFramePool::Holds(const void* frame) const {
    if (!made) return false;
    auto at = reinterpret_cast<uintptr_t>(frame);
    auto first = reinterpret_cast<uintptr_t>(RecordFrame(0));
    return at >= first && at < first + kRecords * kRecordBytes && (at - first) % kRecordBytes == 0;
}

CallFramePool* CallFramePool::OwnerOf(const void* frame) {
    CallFramePool* pool;
    std::memcpy(&pool, static_cast<const uint8_t*>(frame) - kHeaderBytes, sizeof(pool));
    return pool;
}

void CallFramePool::SetOwner(void* frame, CallFramePool* pool) {
    std::memcpy(static_cast<uint8_t*>(frame) - kHeaderBytes, &pool, sizeof(pool));
}

// ---- where frames live ----

void* ScriptFrame::operator new(size_t size, const std::nothrow_t&) noexcept {
    QVX_ASSERT(size <= CallFramePool::kFrameBytes);
    auto* block = static_cast<uint8_t*>(::operator new(size + CallFramePool::kHeaderBytes, std::nothrow));
    if (!block) return nullptr;
    uint8_t* frame = block + CallFramePool::kHeaderBytes;
    CallFramePool::SetOwner(frame, nullptr);
    return frame;
}

void* ScriptFrame::operator new(size_t size) {
    void* frame = operator new(size, std::nothrow);
    QVX_ASSERT(frame);
    // Plain new may not return null, so a failed allocation ends the process here.
    if (!frame) std::abort();
    return frame;
}

void ScriptFrame::operator delete(void* frame) noexcept {
    if (!frame) return;
    if (CallFramePool* pool = CallFramePool::OwnerOf(frame)) {
        pool->Give(frame);
        return;
    }
    ::operator delete(static_cast<uint8_t*>(frame) - CallFramePool::kHeaderBytes);
}

// Runs when a constructor throws under new (std::nothrow).
void ScriptFrame::operator delete(void* frame, const std::nothrow_t&) noexcept { operator delete(frame); }
