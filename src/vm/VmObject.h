#pragma once
#include <cstddef>
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class DispatchTable;
class TypeLayout;
class ValueHashTable;
class VmRuntime;
struct MethodDescriptor;

// Base of every script object. The fixed slots follow the fields below.
class VmObject {
public:
    virtual ~VmObject() = default;
    // valueOf and toString of the object; the base answers as a plain object does.
    virtual VmValue NumberPrimitive(VmRuntime* runtime);
    virtual VmValue StringPrimitive(VmRuntime* runtime);
    // The embedded table of dynamic properties, null for a sealed type.
    virtual ValueHashTable* DynamicProperties();
    // Own dynamic properties by key (an integer word for an index below 2^28, else an
    // interned string), past the type's bindings; the base uses the property table.
    virtual bool GetOwnProperty(VmRuntime* runtime, VmValue key, VmValue* value);
    virtual bool HasOwnProperty(VmRuntime* runtime, VmValue key);
    virtual void SetOwnProperty(VmRuntime* runtime, VmValue key, VmValue value);
    virtual void DeleteOwnProperty(VmRuntime* runtime, VmValue key);
    // Fast paths by index; false sends the access down the name path.
    virtual bool GetOwnIndex(uint32_t index, VmValue* value);
    virtual bool SetOwnIndex(VmRuntime* runtime, uint32_t index, VmValue value);
    // Own enumeration: indices from 1, 0 when none follows the given one.
    virtual uint32_t NextEnumerationIndex(uint32_t index);
    virtual VmValue EnumerationNameAt(VmRuntime* runtime, uint32_t index);
    virtual VmValue EnumerationValueAt(uint32_t index);
    // Calling the object itself (argv[0] the receiver, argc not counting it) and
    // constructing with it; a plain object is neither a function nor a class.
    virtual VmValue Call(VmRuntime* runtime, int argc, VmValue* argv);
    virtual VmValue Construct(VmRuntime* runtime, int argc, VmValue* argv);
    // Start of the fixed slots.
    uint8_t* Slots() { return reinterpret_cast<uint8_t*>(this) + kSlotBase; }
    // Where the native state of an object begins: after its slots and, for a dynamic type,
    // its property table (the extra bytes of VmRuntime::AllocateInstance, less
    // kNativeStateAlign).
    uint8_t* NativeState() const;
    static constexpr size_t kNativeStateAlign = 8;
    static constexpr uint32_t kSlotBase = 24;

    uint32_t countWord = 0;
    DispatchTable* dispatch = nullptr;
    TypeLayout* type = nullptr;  // the layout the object was made from
    VmObject* prototype = nullptr;
};

// The error the machine throws while the built-in library's error classes do not exist (as
// the library itself loads, or in a machine that never loads it); once they do, errors are
// instances of them. It carries the class number, the number and the text.
class VmErrorObject : public VmObject {
public:
    VmValue StringPrimitive(VmRuntime* runtime) override;

    int errorClass = 0;
    int errorNumber = 0;
    VmString* message = nullptr;
};

}  // namespace qvx
