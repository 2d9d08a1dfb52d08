#pragma once
#include <cstdint>

#include "vm/MethodDescriptor.h"
#include "vm/TypeLayout.h"

namespace qvx {

class ScriptPool;
class VmDomain;
class VmRuntime;

struct NativeClassRecord {
    int32_t classIndex;  // -1 ends a table
    uint32_t instanceSize;
    uint32_t classSize;      // 0: the size of a plain class object
    VmClassFactory factory;  // null: a generic class object
};

struct NativeScriptRecord {
    int32_t scriptIndex;  // -1 ends a table
    uint32_t size;
};

// Reads a bytecode file into a ScriptPool. Every failure throws a verification error and
// leaves nothing of the file behind in the domain.
class PoolParser {
public:
    static ScriptPool* Parse(VmRuntime* runtime, const uint8_t* bytes, uint32_t length, void* toplevel,
                             VmDomain* domain, const NativeMethodRecord* nativeMethods,
                             const NativeClassRecord* nativeClasses,
                             const NativeScriptRecord* nativeScripts);
};

}  // namespace qvx
