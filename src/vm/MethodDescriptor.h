#pragma once
#include <cstdint>

#include "vm/VmValue.h"

namespace qvx {

class ScriptPool;
class TypeLayout;
class VmRuntime;
struct MethodContext;

// File flags of a method record (bits 0-7 of MethodDescriptor::flags).
constexpr uint32_t kMethodNeedsArguments = 0x01;
constexpr uint32_t kMethodNeedsActivation = 0x02;
constexpr uint32_t kMethodNeedsRest = 0x04;
constexpr uint32_t kMethodHasOptional = 0x08;
constexpr uint32_t kMethodIgnoresRest = 0x10;  // kept for the call rule of extra arguments
constexpr uint32_t kMethodNative = 0x20;
constexpr uint32_t kMethodSetsXmlNamespace = 0x40;
constexpr uint32_t kMethodHasParamNames = 0x80;

// Runtime flags above the file flags.
constexpr uint32_t kMethodFileFlagsMask = 0xFF;
constexpr uint32_t kMethodIsNative = 0x100;
constexpr uint32_t kMethodFinal = 0x200;
constexpr uint32_t kMethodOverride = 0x400;
constexpr uint32_t kMethodMarked = 0x800;        // carries the marker metadata
constexpr uint32_t kMethodBuiltin = 0x1000;      // does not poll the interrupt flag
constexpr uint32_t kMethodInterpretOnly = 0x2000;
constexpr uint32_t kMethodHasHandlers = 0x4000;
constexpr uint32_t kMethodHasBody = 0x8000;
constexpr uint32_t kMethodSignatureResolved = 0x10000;
constexpr uint32_t kMethodBound = 0x20000;       // bound to a layout by a trait
constexpr uint32_t kMethodInitializer = 0x40000;

// A native sees value words: argv[0] the receiver, then the arguments; argc counts the
// receiver. The cookie is the record's (0 unless the record has one).
using NativeMethodFn = VmValue (*)(VmRuntime* runtime, uint32_t cookie, int argc, VmValue* argv);

// Entry points, cdecl: the block holds the receiver and then the arguments in machine
// representation; argc does not count the receiver. A method whose return type is number
// is entered through the double form, every other through the word form.
extern "C" {
typedef uint32_t (*MethodEntry)(MethodContext* env, int argc, uint32_t* block);
typedef double (*NumberMethodEntry)(MethodContext* env, int argc, uint32_t* block);
typedef void (*EntryPoint)();  // either form as stored
}
inline EntryPoint StoredEntry(MethodEntry entry) { return reinterpret_cast<EntryPoint>(entry); }
inline EntryPoint StoredEntry(NumberMethodEntry entry) { return reinterpret_cast<EntryPoint>(entry); }
inline MethodEntry WordEntry(EntryPoint entry) { return reinterpret_cast<MethodEntry>(entry); }
inline NumberMethodEntry NumberEntry(EntryPoint entry) { return reinterpret_cast<NumberMethodEntry>(entry); }

struct NativeMethodRecord {
    int32_t methodIndex;  // -1 ends a table
    uint32_t kind;        // 1 native function, 2 native function with cookie, 4/5 slot accessors
    NativeMethodFn function;
    uint32_t cookie;
    uint32_t extra;
};

struct MethodDescriptor {
    ScriptPool* pool;
    uint32_t index;
    uint32_t flags;
    TypeLayout* owner;            // the layout a trait or an initializer bound it to
    uint32_t dispatchNumber;
    uint32_t paramCount;
    uint32_t optionalCount;
    uint32_t signaturePosition;   // the return type field in the file
    uint32_t optionalPosition;    // the first optional pair, when flag 0x08
    // The body, once read.
    uint32_t maxStack, localCount, initScopeDepth, maxScopeDepth;
    uint32_t codePosition, codeLength;
    uint32_t exceptionCount, exceptionPosition;
    TypeLayout* activation;
    TypeLayout** catchScopes;     // by handler, made on first need
    // The signature, resolved on first call.
    TypeLayout* returnType;       // null: any type
    TypeLayout* receiverType;
    TypeLayout** paramTypes;
    VmValue* optionalValues;
    uint32_t argumentBlockSize;
    const NativeMethodRecord* native;
    // A trampoline until the first call replaces it (null before the first call); called
    // as a NumberMethodEntry when the return type is number, else as a MethodEntry.
    EntryPoint entry;
    // The environment for direct calls and initializers: the first one made for the method
    // in a table of its declaring type.
    MethodContext* context;
};

}  // namespace qvx
