#pragma once
#include <cstdint>

#include "vm/MethodDescriptor.h"
#include "vm/TypeLayout.h"
#include "vm/VmValue.h"

namespace qvx {

class BoundMethodTable;
class DispatchTable;
class VmArray;
class VmDomain;
class VmObject;
class VmRuntime;

// A method as called through one dispatch table (its environment).
struct MethodContext {
    // The call from the value world: argv[0] the receiver, then argc arguments. Checks the
    // count (1063), coerces each to its declared type into a block in machine
    // representation and returns the result as a value word.
    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv);
    // The bound method for the receiver: the same object while it lives.
    VmObject* BindTo(VmRuntime* runtime, VmValue receiver);
    // The callee of an arguments object: for a method bound to a type its bound method for
    // the receiver, otherwise the function object the environment belongs to.
    VmObject* Callee(VmRuntime* runtime, VmValue receiver);
    // The arguments object of a call (argv[0] the receiver, then argc arguments): an array
    // of the arguments with "callee" set and not enumerable.
    VmArray* NewArguments(VmRuntime* runtime, int argc, const VmValue* argv);

    MethodDescriptor* method;
    DispatchTable* table;
    EntryPoint entry = nullptr;  // the descriptor's, copied when it changes
    BoundMethodTable* boundMethods = nullptr;
    VmObject* function = nullptr;  // the function object made with this environment, if any
};

// Calls an environment with value words, the receiver first (argc does not count it).
VmValue CallContext(VmRuntime* runtime, MethodContext* context, int argc, VmValue* argv);

// The methods of one type in a domain, by dispatch number, filled on first use.
class DispatchTable {
public:
    static constexpr int kInterfaceBuckets = kInterfaceBucketCount;

    // Null when out of memory.
    static DispatchTable* New(VmRuntime* runtime, TypeLayout* type, DispatchTable* base, void* scope,
                              VmDomain* domain);
    // An environment of the method for calls through the table (entries, initializers,
    // functions): 1107 when the table's type is not the method's declaring type or one
    // derived from it; throws when out of memory.
    static MethodContext* NewContext(VmRuntime* runtime, MethodDescriptor* method, DispatchTable* table);
    // The environment of a dispatch number (filling the table first); null past the count.
    MethodContext* Entry(VmRuntime* runtime, uint32_t dispatch);
    bool IsFilled() const { return filled; }
    // The environment serving an interface method of the type's interfaces, found by the
    // method's name (its bucket) and, in a shared bucket, by its identity; null for none.
    MethodContext* InterfaceMethod(VmRuntime* runtime, const MethodDescriptor* interfaceMethod,
                                   const VmString* name);

    TypeLayout* type;
    DispatchTable* base;
    void* scope;  // the scope chain the type's methods close over
    VmDomain* domain;
    bool filled;
    MethodContext* interfaceTable[kInterfaceBuckets];  // a single bucket's environment
    uint32_t count;
    MethodContext* entries[1];  // count entries follow

private:
    void Fill(VmRuntime* runtime);
};

}  // namespace qvx
