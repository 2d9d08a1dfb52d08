#pragma once
#include <cstdint>

#include "vm/VmNamespace.h"

namespace qvx {

class DispatchTable;
class ScriptPool;
class TypeLayout;
struct ScopeRecord;
class VmClass;
class VmHeap;
class VmRuntime;
struct MethodDescriptor;

// Makes the class object of a native class instead of a generic VmClass (the built-in
// library's classes with native state or behaviour).
using VmClassFactory = VmClass* (*)(VmRuntime* runtime, TypeLayout* staticLayout);

// Binding words: the low 3 bits tell what the name is bound to.
enum BindingTag : uint32_t {
    kBindNone = 0,
    kBindMethod = 1,     // dispatch number × 8 + 1
    kBindVariable = 2,   // slot × 8 + 2
    kBindConstant = 3,   // slot × 8 + 3
    kBindAccessor = 4,   // pointer to an AccessorPair
    kBindInterface = 5,
};
constexpr uint32_t kBindingTagMask = 7;
inline uint32_t BindingTagOf(uint32_t binding) { return binding & kBindingTagMask; }
inline uint32_t BindingIndex(uint32_t binding) { return binding >> 3; }

struct AccessorPair {
    uint32_t getter;  // method bindings, 0 for a missing half
    uint32_t setter;
};

// The pair an accessor binding points at.
inline AccessorPair* AccessorPairOf(uint32_t binding) {
    return reinterpret_cast<AccessorPair*>(static_cast<uintptr_t>(binding & ~kBindingTagMask));
}

// A bucket of a class's interface method table that several interface methods share:
// the dispatch number serving each, by the interface method's identity.
struct InterfaceBucket {
    struct Entry {
        const MethodDescriptor* interfaceMethod;
        uint32_t dispatch;
    };
    uint32_t count;
    uint32_t capacity;
    Entry entries[1];  // capacity entries follow
};

constexpr uint32_t kInterfaceBucketCount = 7;
inline uint32_t InterfaceBucketOf(const VmString* name) {
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(name) >> 3) % kInterfaceBucketCount);
}
inline InterfaceBucket* InterfaceBucketRecord(uint32_t bucketWord) {
    return reinterpret_cast<InterfaceBucket*>(static_cast<uintptr_t>(bucketWord & ~kBindingTagMask));
}

struct BindingEntry {
    VmString* name;
    VmNamespace* ns;
    uint32_t binding;
};

// Open addressing on the name pointer; probe step 7, 8, 9 ...
class BindingTable {
public:
    bool Init(VmHeap& heap, uint32_t declared);
    uint32_t Find(const VmString* name, const VmNamespace* ns) const;
    // False when out of memory.
    bool Set(VmHeap& heap, VmString* name, VmNamespace* ns, uint32_t binding);
    uint32_t Count() const { return count; }
    uint32_t Capacity() const { return capacity; }
    const BindingEntry* Entries() const { return entries; }

private:
    uint32_t Slot(const VmString* name, const VmNamespace* ns) const;
    BindingEntry* entries = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

// Every base and implemented interface of a layout, keyed by pointer >> 3.
class SupertypeSet {
public:
    bool Init(VmHeap& heap, uint32_t expected);
    bool Contains(const TypeLayout* type) const;
    // Grows when full; false when out of memory.
    bool Add(VmHeap& heap, const TypeLayout* type);
    uint32_t Capacity() const { return capacity; }
    uint32_t Count() const { return count; }
    const TypeLayout* const* Entries() const { return entries; }

private:
    void Insert(const TypeLayout* type);
    const TypeLayout** entries = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};

// A slot as its trait declared it; values and types are decoded when the slots are laid out.
struct SlotDeclaration {
    uint32_t slot;
    uint32_t typeName;
    uint32_t valueIndex;
    uint8_t valueKind;
    bool constant;
    bool isClass;
    uint32_t classIndex;  // the class a class trait holds
};

enum TypeLayoutFlags : uint32_t {
    kTypeDynamic = 0x01,
    kTypeNoTraits = 0x02,
    kTypeFinal = 0x04,
    kTypeMachine = 0x08,
    kTypeInterface = 0x10,
    kTypeMark = 0x20,
    kTypeNumeric = 0x40,
    kTypeHasInterfaceTable = 0x80,
};
enum TypeLayoutFlags2 : uint32_t {
    kTypeCore = 0x01,
    kTypeRoot = 0x02,
    kTypeInherited = 0x04,
    kTypeSlotsLaidOut = 0x100,
    kTypeResolved = 0x200,
    kTypeFunctionBinding = 0x400,  // made for a method first used by the new-function instruction
};

class TypeLayout {
public:
    bool IsSubtypeOf(const TypeLayout* other) const {
        return this == other || supertypes.Contains(other);
    }
    bool IsInterface() const { return (flags & kTypeInterface) != 0; }

    VmRuntime* runtime;
    TypeLayout* base;
    VmNamespace* ns;
    VmString* name;
    uint32_t flags;
    uint32_t flags2;
    TypeLayout* instanceLayout;  // for a class's static layout
    uint32_t traitsPosition;
    TypeLayout** slotTypes;
    uint32_t slotCount;
    uint32_t methodCount;
    MethodDescriptor** methods;  // by dispatch number
    uint32_t dynamicTableOffset;
    uint32_t instanceSize;
    // Where a native object's own state begins: after the slots, and after the property
    // table of a dynamic type (set with the first instance).
    uint32_t nativeStateOffset;
    ScriptPool* pool;
    VmNamespace* protectedNamespace;
    BindingTable bindings;
    SupertypeSet supertypes;
    // Declared state kept for the lazy steps.
    TypeLayout** interfaces;
    uint32_t interfaceCount;
    SlotDeclaration* slotDeclarations;
    uint32_t slotDeclarationCount;
    uint32_t* slotOffsets;  // byte offsets from the first slot, once laid out
    uint8_t* slotInitCode;
    uint32_t slotInitLength;
    uint32_t slotInitCapacity;
    MethodDescriptor* initializer;
    // Interface method buckets: 0 empty, dispatch number × 8 + 1 for one method, an
    // InterfaceBucket pointer with the interface-dispatch tag when several share one.
    uint32_t interfaceBuckets[kInterfaceBucketCount];
    VmClassFactory classFactory;  // a static layout's, from the native class table
    ScopeRecord* scopeRecord;     // the scopes its methods close over, once recorded
    DispatchTable* dispatchTable;  // the first table made for the type (direct calls use it)
};

}  // namespace qvx
