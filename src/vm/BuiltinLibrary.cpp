#include "vm/BuiltinLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/ErrorNatives.h"
#include "vm/ObjectNatives.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"

namespace qvx {

namespace {

// The natives see the receiver in argv[0]; a missing argument reads as undefined.
VmValue Arg(int argc, VmValue* argv, int i) { return i < argc ? argv[i] : kVmUndefined; }

VmValue HasOwnProperty(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ObjectNatives::HasOwnProperty(rt, Arg(argc, argv, 0), Arg(argc, argv, 1));
}
VmValue PropertyIsEnumerable(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ObjectNatives::PropertyIsEnumerable(rt, Arg(argc, argv, 0), Arg(argc, argv, 1));
}
VmValue SetPropertyIsEnumerable(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ObjectNatives::SetPropertyIsEnumerable(rt, Arg(argc, argv, 0), Arg(argc, argv, 1), Arg(argc, argv, 2));
}
VmValue IsPrototypeOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ObjectNatives::IsPrototypeOf(rt, Arg(argc, argv, 0), Arg(argc, argv, 1));
}

constexpr uint32_t kNativeFunction = 1;

// By method index in Builtins.vmtxt, where the native methods come first.
const NativeMethodRecord kNativeMethods[] = {
    // Object: the built-in namespace's methods, then the same natives as prototype functions.
    {0, kNativeFunction, HasOwnProperty, 0, 0},
    {1, kNativeFunction, PropertyIsEnumerable, 0, 0},
    {2, kNativeFunction, SetPropertyIsEnumerable, 0, 0},
    {3, kNativeFunction, IsPrototypeOf, 0, 0},
    {4, kNativeFunction, HasOwnProperty, 0, 0},
    {5, kNativeFunction, PropertyIsEnumerable, 0, 0},
    {6, kNativeFunction, SetPropertyIsEnumerable, 0, 0},
    {7, kNativeFunction, IsPrototypeOf, 0, 0},
    // Error.messageOf, then the constructors of Error and of the error classes 12-23.
    {8, kNativeFunction, ErrorNatives::MessageOf, 0, 0},
    {9, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {10, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {11, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {12, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {13, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {14, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {15, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {16, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {17, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {18, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {19, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {20, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {21, kNativeFunction, ErrorNatives::Construct, 0, 0},
    {-1, 0, nullptr, 0, 0},
};

// No class of the library keeps native state yet, and its one script is plain.
const NativeClassRecord kNativeClasses[] = {{-1, 0, 0, nullptr}};
const NativeScriptRecord kNativeScripts[] = {{-1, 0}};

}  // namespace

const NativeMethodRecord* BuiltinLibrary::NativeMethods() { return kNativeMethods; }
const NativeClassRecord* BuiltinLibrary::NativeClasses() { return kNativeClasses; }
const NativeScriptRecord* BuiltinLibrary::NativeScripts() { return kNativeScripts; }

BuiltinLibrary* BuiltinLibrary::Load(VmRuntime* rt) {
    if (rt->poolsLoaded != 0) {
        // The core types are those of the first file: a host that loads another file first
        // has no library to give its files.
        std::fprintf(stderr, "qvx: the built-in library must be the runtime's first file\n");
        std::abort();
    }
    VmHeap& heap = rt->Heap();
    auto* library = static_cast<BuiltinLibrary*>(heap.Allocate(sizeof(BuiltinLibrary), kVmBlockScanned));
    VmDomain* domain = rt->NewDomain(nullptr);
    if (!library || !domain) rt->ThrowOutOfMemory();
    VmHeap::Store(library->domain, domain);
    ScriptPool* pool = PoolParser::Parse(rt, kBuiltinLibraryFile, kBuiltinLibraryFileSize, nullptr, domain,
                                         kNativeMethods, kNativeClasses, kNativeScripts);
    VmHeap::Store(library->pool, pool);
    // Library code never polls the interrupt flag: its methods, initializers and functions.
    for (uint32_t i = 0; i < pool->methodCount; ++i) pool->methods[i]->flags |= kMethodBuiltin;
    return library;
}

bool BuiltinLibrary::DescribeError(const VmRuntime* rt, VmValue value, int* number, int* classNumber) const {
    if (!IsObjectValue(value)) return false;
    const VmObject* object = PointerOf<VmObject>(value);
    const TypeLayout* type = object->type;
    const TypeLayout* error = rt->Core(kCoreError);
    if (!type || !error || !type->IsSubtypeOf(error)) return false;
    int32_t stored = 0;
    // An instance has its slots laid out; the read needs no conversion, the slot is an int.
    if (type->slotOffsets)
        std::memcpy(&stored, const_cast<VmObject*>(object)->Slots() + type->slotOffsets[ErrorNatives::kNumberSlot],
                    sizeof stored);
    *number = stored;
    *classNumber = -1;
    for (const TypeLayout* t = type; t && *classNumber < 0; t = t->base) {
        if (t->pool != pool) continue;
        for (uint32_t c = 0; c < pool->classCount; ++c)
            if (pool->instances[c] == t) *classNumber = static_cast<int>(c);
    }
    return true;
}

void VmRuntime::LoadBuiltins() {
    if (!builtins) VmHeap::Store(builtins, BuiltinLibrary::Load(this));
}

}  // namespace qvx
