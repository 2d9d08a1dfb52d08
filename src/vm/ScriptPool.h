#pragma once
#include <cstdint>

#include "vm/MethodDescriptor.h"
#include "vm/TypeLayout.h"
#include "vm/VmNamespace.h"
#include "vm/VmValue.h"

namespace qvx {

class VmDomain;
class VmObject;
class VmRuntime;

// Name kinds of the constant pool.
enum NameKind : uint8_t {
    kNameKindQName = 0x07,
    kNameKindQNameA = 0x0D,
    kNameKindRtqName = 0x0F,
    kNameKindRtqNameA = 0x10,
    kNameKindRtqNameL = 0x11,
    kNameKindRtqNameLA = 0x12,
    kNameKindMultiname = 0x09,
    kNameKindMultinameA = 0x0E,
    kNameKindMultinameL = 0x1B,
    kNameKindMultinameLA = 0x1C,
};

// Value kinds of optional parameters and slot values.
enum ValueKind : uint8_t {
    kValueString = 0x01,
    kValueInt = 0x03,
    kValueUint = 0x04,
    kValuePrivateNs = 0x05,
    kValueDouble = 0x06,
    kValueNamespace = 0x08,
    kValueFalse = 0x0A,
    kValueTrue = 0x0B,
    kValueNull = 0x0C,
    kValuePackageNs = 0x16,
    kValueInternalNs = 0x17,
    kValueProtectedNs = 0x18,
    kValueExplicitNs = 0x19,
    kValueStaticProtectedNs = 0x1A,
};

enum TraitKind : uint8_t {
    kTraitSlot = 0,
    kTraitMethod = 1,
    kTraitGetter = 2,
    kTraitSetter = 3,
    kTraitClass = 4,
    kTraitFunction = 5,
    kTraitConst = 6,
};

// One handler of a method body, as the file gives it.
struct ExceptionHandlerInfo {
    uint32_t start, end, target, typeName, variableName;
};

// One loaded bytecode file.
class ScriptPool {
public:
    int32_t Integer(uint32_t index) const { return ints[index]; }
    uint32_t Unsigned(uint32_t index) const { return uints[index]; }
    VmValue Double(uint32_t index) const { return doubles[index]; }
    VmString* String(uint32_t index) const { return strings[index]; }
    VmNamespace* Namespace(uint32_t index) const { return namespaces[index]; }

    // Decodes a name entry (1032 for an index of 0 or past the table).
    void DecodeName(uint32_t index, NameRef* out);
    // The type a name index stands for: null for index 0 (any type); 1014 for an unknown
    // name, 1022 for void where it is not allowed.
    TypeLayout* ResolveType(uint32_t nameIndex, bool voidAllowed);
    // 1027 at or past the method count, 1046 for an index with no method.
    MethodDescriptor* Method(uint32_t index);
    // 1060 at or past the class count, 1059 for a class not yet read.
    TypeLayout* Class(uint32_t index);
    // Resolves return, parameter and optional values on first call (1014, 1022, 1102).
    void ResolveSignature(MethodDescriptor* method);
    // Lays out the slots of a type and writes its slot-initialization code (1102).
    void LayOutSlots(TypeLayout* type);
    // The same for a type whose bases are laid out already.
    void LayOutOwnSlots(TypeLayout* type);
    // Decodes a value by kind for a declared type (1032, 1102, 1107).
    VmValue DecodeValue(uint32_t valueIndex, uint8_t valueKind, TypeLayout* declared);
    // The handler that takes an exception thrown at the offset, or -1 (a record that
    // cannot be caught matches none).
    int FindHandler(const MethodDescriptor* method, uint32_t offset, VmValue thrown, bool catchable);
    bool ReadHandler(const MethodDescriptor* method, uint32_t which, ExceptionHandlerInfo* out);
    // The type of the catch scope of a handler (below the method's handler count): the
    // root type for a handler without a variable, else a type with that one slot, the same
    // each time.
    TypeLayout* CatchScopeType(MethodDescriptor* method, uint32_t handler);
    // Sets the slots of a new object of the type that its slot-initialization code gives
    // values other than their zero state (the type's own slots, not its bases').
    void InitializeSlots(TypeLayout* type, VmObject* object);
    // A new catch scope of that type, its variable undefined.
    VmObject* NewCatchScope(MethodDescriptor* method, uint32_t handler);

    VmRuntime* runtime;
    VmDomain* domain;  // this file's definitions; its parent is the domain it loaded into
    const uint8_t* bytes;  // a copy the pool keeps for the lazy decoding
    uint32_t length;
    uint32_t intCount, uintCount, doubleCount, stringCount, nsCount, nssetCount, nameCount;
    int32_t* ints;
    uint32_t* uints;
    VmValue* doubles;
    VmString** strings;
    VmNamespace** namespaces;
    NamespaceSet** nssets;
    uint32_t* namePositions;
    uint32_t metadataCount;
    uint32_t* metadataPositions;
    uint32_t methodCount;
    MethodDescriptor** methods;
    uint32_t classCount;
    uint32_t classesRead;
    TypeLayout** instances;
    TypeLayout** classes;
    uint32_t scriptCount;
    TypeLayout** scripts;
    MethodDescriptor** staticInitializers;
    MethodDescriptor** scriptInitializers;
    uint32_t bodyCount;
    bool hasNativeTables;
};

}  // namespace qvx
