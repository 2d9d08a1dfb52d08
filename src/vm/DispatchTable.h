#pragma once
#include <cstdint>

namespace qvx {

class DispatchTable;
class TypeLayout;
class VmDomain;
class VmRuntime;
struct MethodDescriptor;

// A method as called through one dispatch table.
struct MethodContext {
    MethodDescriptor* method;
    DispatchTable* table;
};

// The methods of one type in a domain, by dispatch number, filled on first use.
class DispatchTable {
public:
    static constexpr int kInterfaceBuckets = 7;

    // Null when out of memory.
    static DispatchTable* New(VmRuntime* runtime, TypeLayout* type, DispatchTable* base, void* scope,
                              VmDomain* domain);
    // The environment of a dispatch number (filling the table first); null past the count.
    MethodContext* Entry(VmRuntime* runtime, uint32_t dispatch);
    bool IsFilled() const { return filled; }

    TypeLayout* type;
    DispatchTable* base;
    void* scope;  // the scope chain the type's methods close over
    VmDomain* domain;
    bool filled;
    MethodContext* interfaceTable[kInterfaceBuckets];
    uint32_t count;
    MethodContext* entries[1];  // count entries follow

private:
    void Fill(VmRuntime* runtime);
};

}  // namespace qvx
