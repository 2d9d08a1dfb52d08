/*
 * Builds the immutable list of closed-over scopes by copying the outer chain's entries and then
 * the added ones into one block, so a chain never points back to its outer chain.
 */
#include "vm/ScopeChain.h"

#include "vm/VmRuntime.h"

namespace qvx {

ScopeChain* ScopeChain::New(VmRuntime* runtime, DomainScope* domainScope, const ScopeChain* outer,
                            const ScopeEntry* added, uint32_t addedCount) {
    uint32_t outerCount = outer ? outer->count : 0;
    uint64_t count = uint64_t(outerCount) + addedCount;
    // The 64-bit sum cannot wrap, and this bound keeps the byte size within 32 bits;
    // sizeof(ScopeChain) already holds one entry.
    if (count > UINT32_MAX / sizeof(ScopeEntry)) runtime->ThrowOutOfMemory();
    size_t extra = count > 1 ? (count - 1) * sizeof(ScopeEntry) : 0;
    void* memory = runtime->Heap().AllocWithExtra(sizeof(ScopeChain), extra, kVmBlockScanned);
    if (!memory) runtime->ThrowOutOfMemory();
    auto* chain = static_cast<ScopeChain*>(memory);
    // Fresh memory: plain stores are safe until the next allocation.
    chain->domainScope = domainScope;
    chain->count = static_cast<uint32_t>(count);
    for (uint32_t i = 0; i < outerCount; ++i) chain->entries[i] = outer->entries[i];
    for (uint32_t i = 0; i < addedCount; ++i) chain->entries[outerCount + i] = added[i];
    return chain;
}

}  // namespace qvx
