#pragma once
// The engine's action stack: a growable array of values that the collector scans as a
// root. Entries hold no reference counts; those above the count are undefined.

#include <cstdint>

#include "foundation/Assert.h"
#include "foundation/GarbageCollector.h"
#include "player/ScriptValue.h"

class OutOfMemoryFlag;

class ValueStack : public RootRange {
public:
    static constexpr uint32_t kFirstCapacity = 128;
    // A script cannot hold more values than this: a push beyond it fails as a failed
    // growth does.
    static constexpr uint32_t kMaxValues = 1000000;

    ValueStack(GarbageCollector* collector, OutOfMemoryFlag* outOfMemory);
    ~ValueStack() override;

    // A push that cannot grow the stack (out of memory, or at kMaxValues) drops the value
    // and raises the flag.
    void Push(const ScriptValue& value) {
        QVX_ASSERT(count <= capacity && capacity <= capacityLimit);
        if (count < capacity)
            values[count++] = value;
        else
            PushGrowing(value);
    }
    void Pop(ScriptValue* out) {
        if (count == 0) {
            out->word = ScriptValue::kUndefinedWord;
            return;
        }
        --count;
        *out = values[count];
        values[count].word = ScriptValue::kUndefinedWord;
    }
    void Drop() {
        if (count == 0) return;
        --count;
        values[count].word = ScriptValue::kUndefinedWord;
    }
    bool Grow(uint32_t newCapacity);
    // Empties the root range, clears every entry of the block, frees it and leaves the
    // stack with no capacity (it grows again on the next push).
    void Release();

    // Growth beyond this fails as an allocation would (tests of the failure path); at most
    // kMaxValues.
    void SetCapacityLimit(uint32_t entries) { capacityLimit = entries < kMaxValues ? entries : kMaxValues; }

    uint32_t Count() const { return count; }
    uint32_t Capacity() const { return capacity; }
    ScriptValue& At(uint32_t index) {
        QVX_ASSERT(index < capacity);
        return values[index];
    }
    ScriptValue& Top() {
        QVX_ASSERT(count > 0);
        return values[count - 1];
    }

private:
    void PushGrowing(const ScriptValue& value);

    uint32_t count = 0;
    uint32_t capacity = 0;
    ScriptValue* values = nullptr;
    OutOfMemoryFlag* outOfMemory;
    uint32_t capacityLimit = kMaxValues;
};
