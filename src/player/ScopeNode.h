#pragma once

#include <cstdint>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"

class ActionObject;

// One link of a scope chain: a counted record naming its scope object, the next (outer)
// node, and for with and catch blocks the code range that keeps the node in the chain.
class ScopeNode : public CountedObject {
public:
    static constexpr int32_t kMaxChain = 16;

    // The chain with a node for the object in front of it; the chain unchanged when it
    // already holds kMaxChain nodes or memory runs out.
    static ScopeNode* Push(GarbageCollector* collector, ScopeNode* chain, ActionObject* object,
                           const uint8_t* blockStart = nullptr, const uint8_t* blockEnd = nullptr);
    static int32_t Length(const ScopeNode* chain);
    ~ScopeNode() override;

    ActionObject* Object() const { return object; }
    ScopeNode* Next() const { return next; }
    bool HasBlockRange() const { return blockStart != nullptr; }
    // The end address itself still counts as inside.
    bool BlockContains(const uint8_t* position) const { return position >= blockStart && position <= blockEnd; }

private:
    ScopeNode() = default;
    ActionObject* object = nullptr;  // counted
    ScopeNode* next = nullptr;       // counted
    const uint8_t* blockStart = nullptr;
    const uint8_t* blockEnd = nullptr;
};

// A counted slot for a scope chain (frames and functions hold their chain this way).
void AssignScopeChain(ScopeNode** slot, ScopeNode* chain);
