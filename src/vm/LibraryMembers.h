#pragma once
#include <cstdint>

#include "vm/MethodDescriptor.h"

namespace qvx {

// A native of the built-in library: its script name, the method it is (by the method's
// label in Builtins.vmtxt, from BuiltinMethodIndex.h), its function and the cookie the
// function gets. Each class keeps its natives in one table of these; the library's native
// records are made from the tables. Prototype functions are also set on the class's
// prototype under the name; the others are bound by traits in the file.
struct LibraryMember {
    const char* name;
    int32_t method;
    NativeMethodFn function;
    uint32_t cookie;
    bool prototypeFunction;
};

}  // namespace qvx
