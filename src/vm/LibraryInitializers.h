#pragma once
#include <cstdint>

#include "vm/LibraryMembers.h"
#include "vm/VmValue.h"

namespace qvx {

class VmClass;
class VmObject;
class VmRuntime;

// The built-in library's script and static initializers, as natives: the library makes
// its classes and their prototypes' functions without running script code. Native
// calling form: argv[0] the receiver (the global object, or the class object), argc
// counts it.
class LibraryInitializers {
public:
    // The script: every class in number order, each after its base, into the global
    // object's class slots.
    static VmValue MakeClasses(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // A class whose prototype gets nothing.
    static VmValue Nothing(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // Object: the prototype's hasOwnProperty, propertyIsEnumerable, setPropertyIsEnumerable,
    // isPrototypeOf, toString and valueOf functions, not enumerable.
    static VmValue ObjectStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // Function: the prototype's call and apply functions, not enumerable.
    static VmValue FunctionStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // Error: the prototype's toString function and its name "Error", not enumerable.
    static VmValue ErrorStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);
    // A class derived from Error: the prototype's name, the class's own, not enumerable.
    static VmValue ErrorClassStatic(VmRuntime* rt, uint32_t cookie, int argc, VmValue* argv);

    // For a static initializer (argv[0] the class): the prototype functions among a class's
    // members.
    static void SetPrototypeFunctions(VmRuntime* rt, int argc, VmValue* argv, const LibraryMember* members, int count);
    // A property of the object that a for-in loop does not visit.
    static void SetHiddenProperty(VmRuntime* rt, VmObject* object, const char* name, VmValue value);
    // The static initializer of a class whose prototype gets the functions of its member table.
    template <const LibraryMember* (*Members)(int*)>
    static VmValue MembersStatic(VmRuntime* rt, uint32_t, int argc, VmValue* argv) {
        int count = 0;
        const LibraryMember* members = Members(&count);
        SetPrototypeFunctions(rt, argc, argv, members, count);
        return kVmUndefined;
    }

    // Method indices in Builtins.vmtxt of the functions the prototypes get.
    static constexpr uint32_t kProtoHasOwnProperty = 4;
    static constexpr uint32_t kProtoPropertyIsEnumerable = 5;
    static constexpr uint32_t kProtoSetPropertyIsEnumerable = 6;
    static constexpr uint32_t kProtoIsPrototypeOf = 7;
    static constexpr uint32_t kProtoErrorToString = 23;
    static constexpr uint32_t kProtoObjectToString = 29;
    static constexpr uint32_t kProtoObjectValueOf = 30;
    static constexpr uint32_t kProtoFunctionCall = 33;
    static constexpr uint32_t kProtoFunctionApply = 34;
    // The static initializer of class number c is method kFirstStatic + c; the script's follows.
    static constexpr int kFirstStatic = 35;
};

}  // namespace qvx
