#pragma once

#include <cstdint>

#include "foundation/GarbageCollector.h"
#include "player/ScriptValue.h"

// The interned strings of one DefineConstants action: count values after the record.
class ConstantPool : public CollectedObject {
public:
    // Null when memory runs out; every entry starts undefined.
    static ConstantPool* New(GarbageCollector* collector, uint32_t count);
    uint32_t Count() const { return count; }
    ScriptValue* Values() { return reinterpret_cast<ScriptValue*>(this + 1); }
    const ScriptValue& At(uint32_t i) { return Values()[i]; }

private:
    explicit ConstantPool(uint32_t n) : count(n) {}
    uint32_t count;
};
