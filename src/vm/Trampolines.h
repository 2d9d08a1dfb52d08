#pragma once
#include <cstdint>

#include "vm/MethodDescriptor.h"

namespace qvx {

class VmRuntime;

// The first-call entries of methods and the entries they install.
class Trampolines {
public:
    // The entry a method starts with, its signature resolved: the native trampoline for a
    // native, the verify trampoline for the others, in the form its return type calls.
    static EntryPoint InitialEntry(const VmRuntime* runtime, const MethodDescriptor* method);
    // Whether the entry is still a first-call one.
    static bool IsTrampoline(EntryPoint entry);
};

}  // namespace qvx
