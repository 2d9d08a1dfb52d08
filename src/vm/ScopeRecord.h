#pragma once
#include <cstdint>

namespace qvx {

class TypeLayout;
class VmRuntime;
struct ScopeChain;

// The types of the scopes a type's methods close over, outermost first, recorded the first
// time the code that makes its class or its functions is verified or run; the verifier
// proves scope lookups from it. Entries from `count` on are scopes the type's initializer
// pushes itself (a script's global object), which its pushes must match.
struct ScopeRecord {
    struct Entry {
        TypeLayout* type;  // null: any type
        bool with;
    };
    uint32_t count;      // the outer scopes
    uint32_t fullCount;  // count and the scopes the initializer pushes
    Entry entries[1];    // fullCount entries follow

    // The outer record (may be null) extended by `added` outer entries and `pushed` further
    // entries, which the caller fills; throws when out of memory.
    static ScopeRecord* New(VmRuntime* runtime, const ScopeRecord* outer, uint32_t added, uint32_t pushed);
    // A record of a chain the machine runs with, extended by a last outer entry (may be null).
    static ScopeRecord* OfChain(VmRuntime* runtime, const ScopeChain* chain, TypeLayout* last);
    // Keeps the first record a type gets.
    static void Record(TypeLayout* type, ScopeRecord* record);
};

}  // namespace qvx
