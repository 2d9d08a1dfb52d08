#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class TypeLayout;
class VmRuntime;
struct MethodDescriptor;

// How a value of a declared type travels in an argument block or as a return value.
enum class MachineKind : uint8_t {
    kWord,       // any type, the root object type, void: the value word itself
    kNumber,     // an 8-byte double
    kInteger,    // a signed 32-bit integer
    kUnsigned,   // an unsigned 32-bit integer
    kBoolean,    // 0 or 1
    kString,     // the string's address, 0 for null
    kNamespace,  // the namespace's address, 0 for null
    kObject,     // the object's address, 0 for null
};

// The argument block of a call: the receiver, then the arguments, each in the machine
// representation of its declared type; arguments past the parameters as value words.
class ArgumentBlock {
public:
    static MachineKind KindOf(const VmRuntime* runtime, const TypeLayout* type);
    static bool IsNumber(const VmRuntime* runtime, const TypeLayout* type) {
        return KindOf(runtime, type) == MachineKind::kNumber;
    }
    // The bytes a call with argc arguments needs (the signature resolved); a receiver
    // of the number type takes 8 like any number.
    static uint64_t Size(const VmRuntime* runtime, const MethodDescriptor* method, int argc);
    // Converts the receiver and arguments (argv[0] the receiver) into the block of Size bytes.
    static void Fill(VmRuntime* runtime, const MethodDescriptor* method, int argc, const VmValue* argv,
                     uint32_t* block, uint64_t bytes);
    // Turns a filled block back into value words in place; returns it as argv[0..argc].
    static VmValue* ToValues(VmRuntime* runtime, const MethodDescriptor* method, int argc, uint32_t* block);
    // A value converted to a word of the kind (not number); 1034 when it does not fit.
    static uint32_t ToWord(VmRuntime* runtime, MachineKind kind, TypeLayout* type, VmValue value);
    // A word of the kind (not number) as a value word.
    static VmValue FromWord(VmRuntime* runtime, MachineKind kind, uint32_t word);
};

}  // namespace qvx
