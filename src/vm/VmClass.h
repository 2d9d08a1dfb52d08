#pragma once
#include <cstddef>
#include <cstdint>

#include "vm/TypeLayout.h"
#include "vm/VmObject.h"
#include "vm/VmValue.h"

namespace qvx {

class DispatchTable;
class VmRuntime;
struct MethodContext;

// A class object: its dispatch table and layout describe the static side; it holds the
// prototype object and the dispatch table of its instances. Constructing it makes an
// instance and runs the instance initializer on it.
class VmClass : public VmObject {
public:
    // What a class object keeps after its property table.
    struct State {
        VmObject* prototype;           // the instances' delegate
        DispatchTable* instanceTable;
        MethodContext* initializer;    // the instance initializer through instanceTable
        VmClass* allocator;            // the nearest native class on the base chain, or null
    };

    // A generic class object of a class's static layout. Native classes allocate their
    // own kind with Allocate and construct it in place, then call InitInstance.
    static VmClass* New(VmRuntime* runtime, TypeLayout* staticLayout);
    // Memory for a class object of the static layout with `extra` bytes after its state.
    static void* Allocate(VmRuntime* runtime, TypeLayout* staticLayout, size_t extra);

    VmValue Construct(VmRuntime* runtime, int argc, VmValue* argv) override;
    // The conversion call: one argument coerced to the instance type (1034), any other
    // count 1112. A native class with a call of its own overrides it.
    VmValue Call(VmRuntime* runtime, int argc, VmValue* argv) override;
    // An object of the instance type before its initializer runs; native classes make
    // their own kind (an array class an array), and subclasses of them inherit it.
    virtual VmObject* NewInstance(VmRuntime* runtime, TypeLayout* instanceType, VmObject* prototype);

    State* GetState() const;
    // The bytes a native class asked Allocate for.
    void* Extra() const { return GetState() + 1; }
    TypeLayout* InstanceType() const;
    VmObject* InstancePrototype() const { return GetState()->prototype; }
    DispatchTable* InstanceTable() const { return GetState()->instanceTable; }
};

}  // namespace qvx
