#pragma once
#include <cstdint>

#include "vm/MethodDescriptor.h"
#include "vm/PoolParser.h"
#include "vm/VmValue.h"

namespace qvx {

class ScriptPool;
class VmDomain;
class VmRuntime;

// The file assembled from src/vm/library/ at build time.
extern const unsigned char kBuiltinLibraryFile[];
extern const unsigned int kBuiltinLibraryFileSize;

// The built-in library of a runtime: its pool, parsed with the native tables into a domain
// of its own (the parent of every domain the host makes for its files). Its classes are the
// runtime's class table (VmRuntime::CoreClass), by number, which is the class index in the
// library file. They are all made when the library loads: an error thrown deep in the stack
// must not be what first needs one.
class BuiltinLibrary {
public:
    static constexpr int kClassCount = 30;
    static constexpr const char* kBuiltinNamespaceUri = "http://kibra.example/qvx2/builtin";

    // Parses the library into the runtime, which must not have loaded a file before (the
    // first file defines the core types). Throws what the parser throws.
    static BuiltinLibrary* Load(VmRuntime* runtime);
    // Runs the library's script, which makes the classes (1107 when one is missing).
    void MakeClasses(VmRuntime* runtime);

    // An instance of a library error class with the message and number, made without running
    // script code; null when the class is not made (yet).
    VmValue NewError(VmRuntime* runtime, int classNumber, VmString* message, int number) const;

    // The native tables the file is parsed with, each ended by an index of -1.
    static const NativeMethodRecord* NativeMethods();
    static const NativeClassRecord* NativeClasses();
    static const NativeScriptRecord* NativeScripts();

    // For an instance of Error or of a class derived from it: the number it carries and the
    // number of the nearest library class it is an instance of. False for other values.
    bool DescribeError(const VmRuntime* runtime, VmValue value, int* number, int* classNumber) const;

    ScriptPool* pool;
    VmDomain* domain;
};

}  // namespace qvx
