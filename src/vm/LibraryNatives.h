#pragma once
// The natives that give scripts the array, number, math, date and global functions: thin
// wrappers that take value words from the calling convention (argv[0] the receiver,
// argc counting it) to ArrayNatives, ArraySort, NumberNatives, MathNatives, DateNatives
// and GlobalNatives. Their method indices come from the library source's labels.

#include <cstdint>

#include "vm/MethodDescriptor.h"
#include "vm/PoolParser.h"
#include "vm/VmValue.h"

namespace qvx {

class LibraryNatives {
public:
    // The records, ended by an index of -1.
    static const NativeMethodRecord* Records();
    static int RecordCount();

    // Static initializers: the array, number and date prototypes' functions, Math's constants.
    static VmValue ArrayStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    static VmValue NumberStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    static VmValue DateStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    static VmValue MathStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
};

}  // namespace qvx
