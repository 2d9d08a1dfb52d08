#pragma once
// Fixed-size records handed out from chunks and reused, for the many short-lived
// edge records of a frame. Nothing is allocated per record once the chunks exist.

#include <cstddef>
#include <cstdint>
#include <new>

template <typename T, uint32_t kPerChunk = 128>
class RecordPool {
public:
    RecordPool() = default;
    ~RecordPool() { Destroy(); }
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;

    // A zeroed record, or null when memory runs out.
    T* Allocate() {
        if (!freeList && !AddChunk()) return nullptr;
        Slot* s = freeList;
        freeList = s->next;
        inUse++;
        return new (s->bytes) T();
    }

    void Free(T* record) {
        if (!record) return;
        record->~T();
        Slot* s = reinterpret_cast<Slot*>(record);
        s->next = freeList;
        freeList = s;
        inUse--;
    }

    // Releases every chunk; records handed out become invalid.
    void Destroy() {
        while (chunks) {
            Chunk* c = chunks;
            chunks = c->next;
            delete c;
        }
        freeList = nullptr;
        inUse = 0;
    }


private:
    union Slot {
        Slot* next;
        alignas(T) unsigned char bytes[sizeof(T)];
    };
    struct Chunk {
        Chunk* next;
        Slot slots[kPerChunk];
    };

    bool AddChunk() {
        Chunk* c = new (std::nothrow) Chunk;
        if (!c) return false;
        c->next = chunks;
        chunks = c;
        for (uint32_t i = 0; i < kPerChunk; i++) {
            c->slots[i].next = freeList;
            freeList = &c->slots[i];
        }
        return true;
    }

    Chunk* chunks = nullptr;
    Slot* freeList = nullptr;
    uint32_t inUse = 0;
};
