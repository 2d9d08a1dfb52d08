#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class DomainScope;
class VmRuntime;

constexpr uint32_t kScopeIsWith = 0x01;  // entered by the with-scope instruction

struct ScopeEntry {
    VmValue value;
    uint32_t flags;
};

// The scopes a function or a class's methods close over, outermost first: the creating
// method's own outer chain, then the scope-stack entries live when it was created.
// Collected and immutable once made; lookups that pass its first entry go to the domain.
struct ScopeChain {
    DomainScope* domainScope;
    uint32_t count;
    ScopeEntry entries[1];  // count entries follow

    // The outer chain (may be null) extended by the added entries; throws when out of memory.
    static ScopeChain* New(VmRuntime* runtime, DomainScope* domainScope, const ScopeChain* outer,
                           const ScopeEntry* added, uint32_t addedCount);
};

}  // namespace qvx
