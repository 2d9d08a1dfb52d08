#pragma once
// Preallocated records for script frames. A call takes a record and gives it back when
// its frame ends, so calls do not go through the general heap, and the records are
// rooted once, as one range, instead of each frame linking and unlinking a root of its
// own. Frames past the last record (deep recursion) come from the heap as before. The
// records are made on the first call and never grow: kRecords of them per player.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/GarbageCollector.h"

class CallFramePool {
public:
    static constexpr uint32_t kRecords = 64;
    // Bytes of one record's frame; ScriptFrame.cpp asserts that a frame fits.
    static constexpr size_t kFrameBytes = 320;

    explicit CallFramePool(GarbageCollector* collector);
    ~CallFramePool();
    CallFramePool(const CallFramePool&) = delete;
    CallFramePool& operator=(const CallFramePool&) = delete;

    // Room for one frame, or null when every record is taken (or none could be made).
    void* Take();
    // Gives back a record that Take gave out. The frame's destructor has cleared the
    // values it held, so nothing it held stays reachable through the pool's root.
    void Give(void* frame);
    // Whether the address is the frame room of one of the records.
    bool Holds(const void* frame) const;
    // The pool whose record holds the frame, or null for a frame from the heap. Every
    // frame's room is preceded by a header word that tells (ScriptFrame's operator new).
    static CallFramePool* OwnerOf(const void* frame);
    static void SetOwner(void* frame, CallFramePool* pool);
    static constexpr size_t kHeaderBytes = 8;
    static constexpr size_t kRecordBytes = kHeaderBytes + kFrameBytes;
    uint32_t InUse() const { return made ? kRecords - freeCount : 0; }

private:
    bool MakeRecords();

    GarbageCollector* collector;
    bool made = false;
    uint8_t* RecordFrame(uint32_t index) const;
    std::unique_ptr<uint64_t[]> records;  // kRecords * kRecordBytes bytes
    uint16_t freeRecords[kRecords] = {};
    uint32_t freeCount = 0;
    RootRange root;
};
