#include "player/ValueStack.h"

#include <new>

#include "player/OutOfMemory.h"

ValueStack::ValueStack(GarbageCollector* collector, OutOfMemoryFlag* flag)
    : RootRange(collector, nullptr, 0), outOfMemory(flag) {}

ValueStack::~ValueStack() { Release(); }

void ValueStack::Release() {
    Clear();
    if (values) {
        // The word before the first value holds the block's capacity.
        const uint32_t blockCapacity = reinterpret_cast<uint32_t*>(values)[-1];
        for (uint32_t i = 0; i < blockCapacity; ++i) values[i].word = 0;
        ::operator delete(reinterpret_cast<uint32_t*>(values) - 1);
    }
    values = nullptr;
    count = 0;
    capacity = 0;
}

bool ValueStack::Grow(uint32_t newCapacity) {
    if (newCapacity <= capacity || newCapacity > capacityLimit) return false;
    auto* block = static_cast<uint32_t*>(::operator new(size_t(newCapacity) * 4 + 4, std::nothrow));
    if (!block) return false;
    // The capacity lives in the word before the first value.
    block[0] = newCapacity;
    auto* fresh = reinterpret_cast<ScriptValue*>(block + 1);
    for (uint32_t i = 0; i < newCapacity; ++i) fresh[i].word = ScriptValue::kUndefinedWord;
    for (uint32_t i = 0; i < count; ++i) fresh[i] = values[i];
    Set(fresh, size_t(newCapacity) * 4);
    if (values) {
        for (uint32_t i = 0; i < capacity; ++i) values[i].word = 0;
        ::operator delete(reinterpret_cast<uint32_t*>(values) - 1);
    }
    values = fresh;
    capacity = newCapacity;
    return true;
}

void ValueStack::PushGrowing(const ScriptValue& value) {
    // Doubling, except that the last step stops at the limit.
    uint32_t wanted = capacity ? capacity * 2 : kFirstCapacity;
    if (wanted > capacityLimit) wanted = capacityLimit;
    if (count + 1 > capacity && !Grow(wanted)) {
        // Keep what is there; the value is lost and the player stops the script.
        if (outOfMemory) outOfMemory->Raise();
        return;
    }
    values[count++] = value;
}
