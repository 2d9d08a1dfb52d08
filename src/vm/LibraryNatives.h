#pragma once
// The natives that give scripts the array, number, math, date and global functions: thin
// wrappers that take value words from the calling convention (argv[0] the receiver,
// argc counting it) to ArrayNatives, ArraySort, NumberNatives, MathNatives, DateNatives
// and GlobalNatives. Each class's natives are a table of members, by the labels of the
// library source's methods.

#include <cstdint>

#include "vm/LibraryMembers.h"
#include "vm/VmValue.h"

namespace qvx {

class LibraryNatives {
public:
    static const LibraryMember* ArrayMembers(int* count);
    static const LibraryMember* NumberMembers(int* count);
    static const LibraryMember* MathMembers(int* count);
    // Date's initializer, its static methods and its prototype functions.
    static const LibraryMember* DateMembers(int* count);
    static const LibraryMember* GlobalMembers(int* count);

    // Date's static initializer: the prototype, a date object, gets the instances' table
    // and the prototype functions. Math's: its constants.
    static VmValue DateStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    static VmValue MathStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
};

}  // namespace qvx
