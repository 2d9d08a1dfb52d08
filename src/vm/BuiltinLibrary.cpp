#include "vm/BuiltinLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "BuiltinMethodIndex.h"

#include "foundation/Assert.h"

#include "vm/ArrayNatives.h"
#include "vm/DateObject.h"
#include "vm/ErrorNatives.h"
#include "vm/FunctionNatives.h"
#include "vm/GlobalScope.h"
#include "vm/LibraryInitializers.h"
#include "vm/LibraryNatives.h"
#include "vm/MathNatives.h"
#include "vm/ObjectNatives.h"
#include "vm/PrototypeNatives.h"
#include "vm/RegExpNatives.h"
#include "vm/ScriptPool.h"
#include "vm/StringNatives.h"
#include "vm/VmClass.h"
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

VmValue ObjectToString(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ObjectNatives::ToString(rt, Arg(argc, argv, 0));
}
VmValue ObjectValueOf(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
    return ObjectNatives::ValueOf(rt, Arg(argc, argv, 0));
}

constexpr uint32_t kNativeFunction = 1;
constexpr int kFunctionClass = 2;
constexpr int kNumberClass = 6;
constexpr int kStringClass = 9;
constexpr int kArrayClass = 10;
constexpr int kDateClass = 11;
constexpr int kRegExpClass = 24;
constexpr int kMathClass = 29;
constexpr int kNativeMethodCount = LibraryInitializers::kFirstStatic + BuiltinLibrary::kClassCount + 1;
// The natives after the constructors: RegExp's initializer, then the member tables of the
// classes with natives.
constexpr int kMemberNativeCount = 1 + StringNatives::kMemberCount + RegExpNatives::kMemberCount;
constexpr int kLibraryNativeRoom = 128;
using MemberTable = const LibraryMember* (*)(int* count);
constexpr MemberTable kMemberTables[] = {StringNatives::Members,        RegExpNatives::Members,
                                         LibraryNatives::ArrayMembers,  LibraryNatives::NumberMembers,
                                         LibraryNatives::MathMembers,   LibraryNatives::DateMembers,
                                         LibraryNatives::GlobalMembers};

// The static initializer of a class by its number.
NativeMethodFn StaticInitializer(int number) {
    if (number == 0) return LibraryInitializers::ObjectStatic;
    if (number == kFunctionClass) return LibraryInitializers::FunctionStatic;
    if (number == static_cast<int>(ErrorClass::General)) return LibraryInitializers::ErrorStatic;
    if (number >= static_cast<int>(ErrorClass::System) && number <= static_cast<int>(ErrorClass::Argument))
        return LibraryInitializers::ErrorClassStatic;
    if (number == kStringClass) return LibraryInitializers::MembersStatic<StringNatives::Members>;
    if (number == kRegExpClass) return RegExpNatives::StaticInit;
    if (number == kArrayClass) return LibraryInitializers::MembersStatic<LibraryNatives::ArrayMembers>;
    if (number == kNumberClass) return LibraryInitializers::MembersStatic<LibraryNatives::NumberMembers>;
    if (number == kDateClass) return LibraryNatives::DateStatic;
    if (number == kMathClass) return LibraryNatives::MathStatic;
    return LibraryInitializers::Nothing;
}

// By method index in Builtins.vmtxt, where the native methods come first; the natives of
// the classes' member tables follow.
struct NativeTable {
    NativeMethodRecord records[kNativeMethodCount + kMemberNativeCount + kLibraryNativeRoom + 1];
    NativeTable() {
        const NativeMethodFn fixed[LibraryInitializers::kFirstStatic] = {
            // Object: the built-in namespace's methods, then the same natives as prototype functions.
            HasOwnProperty, PropertyIsEnumerable, SetPropertyIsEnumerable, IsPrototypeOf,
            HasOwnProperty, PropertyIsEnumerable, SetPropertyIsEnumerable, IsPrototypeOf,
            // Error.messageOf, then the constructors of Error and of the error classes 12-23.
            ErrorNatives::MessageOf, ErrorNatives::Construct, ErrorNatives::Construct, ErrorNatives::Construct,
            ErrorNatives::Construct, ErrorNatives::Construct, ErrorNatives::Construct, ErrorNatives::Construct,
            ErrorNatives::Construct, ErrorNatives::Construct, ErrorNatives::Construct, ErrorNatives::Construct,
            ErrorNatives::Construct, ErrorNatives::Construct,
            // Error's toString: the built-in namespace's method, then the prototype function.
            ErrorNatives::ToString, ErrorNatives::ToString,
            // The prototype property of classes and of functions.
            PrototypeNatives::ClassPrototype, PrototypeNatives::FunctionPrototype,
            PrototypeNatives::SetFunctionPrototype,
            // Object's toString and valueOf: the built-in namespace's methods, then the functions.
            ObjectToString, ObjectValueOf, ObjectToString, ObjectValueOf,
            // Function's call and apply: the built-in namespace's methods, then the functions.
            FunctionNatives::Call, FunctionNatives::Apply, FunctionNatives::Call, FunctionNatives::Apply,
        };
        int i = 0;
        for (; i < LibraryInitializers::kFirstStatic; ++i) records[i] = {i, kNativeFunction, fixed[i], 0, 0};
        for (int c = 0; c < BuiltinLibrary::kClassCount; ++c, ++i)
            records[i] = {i, kNativeFunction, StaticInitializer(c), 0, 0};
        records[i] = {i, kNativeFunction, LibraryInitializers::MakeClasses, 0, 0};
        ++i;
        records[i++] = {int32_t(kMethod_RegExpInit), kNativeFunction, RegExpNatives::Construct, 0, 0};
        for (MemberTable members : kMemberTables) i = AddMembers(i, members);
        records[i] = {-1, 0, nullptr, 0, 0};
    }
    int AddMembers(int at, MemberTable members) {
        int count = 0;
        const LibraryMember* table = members(&count);
        QVX_ASSERT(at + count < int(std::size(records)));
        for (int k = 0; k < count; ++k) records[at++] = {table[k].method, kNativeFunction, table[k].function, table[k].cookie, 0};
        return at;
    }
};

const NativeTable kNativeTable;
const NativeMethodRecord* const kNativeMethods = kNativeTable.records;

// The function class makes functions when called or constructed, the string class
// converts, the array class makes arrays, the regular-expression class makes objects with a
// pattern, the date class date objects; calling or constructing Math fails. The library's
// one script is plain.
const NativeClassRecord kNativeClasses[] = {{kFunctionClass, 0, 0, FunctionNatives::NewFunctionClass},
                                            {kStringClass, 0, 0, StringNatives::NewStringClass},
                                            {kArrayClass, 0, 0, ArrayNatives::NewArrayClass},
                                            {kRegExpClass, 0, 0, RegExpNatives::NewRegExpClass},
                                            {kDateClass, 0, 0, DateClass::New},
                                            {kMathClass, 0, 0, MathNatives::NewMathClass},
                                            {-1, 0, 0, nullptr}};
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

static_assert(BuiltinLibrary::kClassCount == VmRuntime::kCoreClassCount, "the class table holds every library class");

void BuiltinLibrary::MakeClasses(VmRuntime* rt) {
    // The script's native makes every class; NewClass enters each into the class table.
    // The entry script runs through the one record its toplevel has of it (entered here
    // unless the toplevel entered the library's scripts when it was made), so that no
    // second record runs it again.
    if (pool->scriptCount == 0) rt->ThrowError(ErrorClass::Verification, kErrNoScripts);
    GlobalScope* toplevel = GlobalScope::Of(rt, domain);
    DomainScope* entry = nullptr;
    for (DomainScope* s = toplevel->scripts; s && !entry; s = s->next)
        if (s->pool == pool && s->script + 1 == pool->scriptCount) entry = s;
    for (uint32_t s = 0; !entry && s < pool->scriptCount; ++s) {
        DomainScope* added = toplevel->AddScript(pool, s);
        if (s + 1 == pool->scriptCount) entry = added;
    }
    toplevel->InitializeScript(entry);
    for (int c = 0; c < kClassCount; ++c)
        if (!rt->CoreClass(c)) rt->ThrowError(ErrorClass::Verification, kErrMalformed);
}

VmValue BuiltinLibrary::NewError(VmRuntime* rt, int classNumber, VmString* message, int number) const {
    VmClass* cls = rt->CoreClass(classNumber);
    const TypeLayout* error = rt->Core(kCoreError);
    if (!cls || !error || !cls->InstanceType()->IsSubtypeOf(error)) return kVmNull;
    // What constructing the class does, with its native constructor's effect.
    VmClass::State* state = cls->GetState();
    VmClass* maker = state->allocator ? state->allocator : cls;
    VmObject* instance = maker->NewInstance(rt, cls->InstanceType(), state->prototype);
    if (!instance) return kVmNull;
    VmHeap::Store(instance->dispatch, state->instanceTable);
    ErrorNatives::Initialize(rt, instance, message, number);
    return TagPointer(instance, kTagObject);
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

VmClass* VmRuntime::CoreClassObject(CoreType which) const {
    // Few classes come before the ones asked for most (Object, Class, Function).
    const TypeLayout* type = coreTypes[which];
    for (VmClass* cls : coreClasses)
        if (type && cls && cls->InstanceType() == type) return cls;
    return nullptr;
}

VmClass* VmRuntime::PrimitiveClass(VmValue value) const {
    if (IsNullValue(value)) return nullptr;
    switch (TagOf(value)) {
        case kTagInteger: case kTagDouble: return CoreClassObject(kCoreNumber);
        case kTagBoolean: return CoreClassObject(kCoreBoolean);
        case kTagString: return CoreClassObject(kCoreString);
        case kTagNamespace: return CoreClassObject(kCoreNamespace);
        default: return nullptr;
    }
}

void VmRuntime::LoadBuiltins() {
    if (builtins) return;
    // Known before the classes are made, so that what their making throws is read as errors.
    VmHeap::Store(builtins, BuiltinLibrary::Load(this));
    builtins->MakeClasses(this);
}

}  // namespace qvx
