#pragma once
#include <cstdint>

#include "vm/MethodDescriptor.h"

namespace qvx {

// A native of the built-in library with its script name, in a class's block of methods in
// Builtins.vmtxt: the block lists its methods in the order of the class's table, so the
// table gives each native its method index. Prototype functions are also set on the
// class's prototype under the name; the others are bound by traits in the file.
struct LibraryMember {
    const char* name;
    NativeMethodFn function;
    bool prototypeFunction;
};

}  // namespace qvx
