#pragma once
// A file of native methods with typed signatures for the invocation tests, and the
// natives that record what they were given.
#include <cstdint>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "vm/DispatchTable.h"
#include "vm/VmRuntime.h"

namespace qvx::invocationtest {

// Method indexes of the file.
enum : uint32_t {
    kPointM = 7,        // Point.m(), native Record
    kTwoParams = 8,     // (a, b = 2.5)
    kTwoWithRest = 9,   // the same, flag 0x04
    kTwoWithArgs = 10,  // the same, flag 0x01
    kTwoIgnoring = 11,  // the same, flag 0x10
    kTyped = 12,        // (Number, int, uint, Boolean, String, Object, Point)
    kGiveNumber = 13,   // the Give native under each return type
    kGiveInt = 14,
    kGiveUint = 15,
    kGiveBoolean = 16,
    kGiveString = 17,
    kGivePoint = 18,
    kGiveVoid = 19,
    kGiveAny = 20,
    kPointSize = 21,    // Point.size getter, native Give
    kTypedPoint = 22,   // (Point), native Record
    kGiveRoot = 23,     // Give under the root type
};

// Pool class indexes.
enum : uint32_t { kPoint = 0, kOther = 1, kSubPoint = 2 };

inline const char* const kInvocationFile = R"(
version 16 46
ints
end
uints
end
doubles
  double 2.5         ; 1
end
strings
  string ""          ; 1
  string "Point"     ; 2
  string "Other"     ; 3
  string "Object"    ; 4
  string "Number"    ; 5
  string "int"       ; 6
  string "uint"      ; 7
  string "Boolean"   ; 8
  string "String"    ; 9
  string "void"      ; 10
  string "m"         ; 11
  string "SubPoint"  ; 12
  string "size"      ; 13
end
namespaces
  package 1          ; 1
end
nssets
end
names
  qname 1 2          ; 1 Point
  qname 1 3          ; 2 Other
  qname 1 4          ; 3 Object
  qname 1 5          ; 4 Number
  qname 1 6          ; 5 int
  qname 1 7          ; 6 uint
  qname 1 8          ; 7 Boolean
  qname 1 9          ; 8 String
  qname 1 10         ; 9 void
  qname 1 11         ; 10 m
  qname 1 12         ; 11 SubPoint
  qname 1 13         ; 12 size
end
methods
  method             ; 0 Point init
  method             ; 1 Other init
  method             ; 2 SubPoint init
  method             ; 3 Point$ init
  method             ; 4 Other$ init
  method             ; 5 SubPoint$ init
  method             ; 6 script init
  method flags=0x20                              ; 7 Point.m
  method params=0,0 opt=1:0x06 flags=0x20        ; 8
  method params=0,0 opt=1:0x06 flags=0x24        ; 9
  method params=0,0 opt=1:0x06 flags=0x21        ; 10
  method params=0,0 opt=1:0x06 flags=0x30        ; 11
  method params=4,5,6,7,8,3,1 flags=0x20         ; 12
  method ret=4 flags=0x20                        ; 13
  method ret=5 flags=0x20                        ; 14
  method ret=6 flags=0x20                        ; 15
  method ret=7 flags=0x20                        ; 16
  method ret=8 flags=0x20                        ; 17
  method ret=1 flags=0x20                        ; 18
  method ret=9 flags=0x20                        ; 19
  method flags=0x20                              ; 20
  method ret=4 flags=0x20                        ; 21
  method params=1 flags=0x20                     ; 22
  method ret=3 flags=0x20                        ; 23
end
metadata
end
instances
  instance name=1 base=3 flags=0x01 init=0
    trait method name=10 method=7
    trait getter name=12 method=21
  end
  instance name=2 base=3 flags=0x01 init=1
  end
  instance name=11 base=1 flags=0x01 init=2
  end
end
classes
  class init=3
  end
  class init=4
  end
  class init=5
  end
end
scripts
  script init=6
  end
end
bodies
end
)";

// What the last Record call saw, and what Give returns.
struct NativeLog {
    int calls = 0;
    int argc = 0;
    std::vector<VmValue> argv;
    VmValue give = kVmUndefined;
};
inline NativeLog& Log() {
    static NativeLog log;
    return log;
}

inline VmValue Record(VmRuntime*, uint32_t, int argc, VmValue* argv) {
    NativeLog& log = Log();
    ++log.calls;
    log.argc = argc;
    log.argv.assign(argv, argv + argc);
    return argc > 1 ? argv[argc - 1] : kVmUndefined;
}

inline VmValue Give(VmRuntime*, uint32_t, int, VmValue*) { return Log().give; }

inline const NativeMethodRecord kNatives[] = {
    {kPointM, 1, Record, 0, 0},       {kTwoParams, 1, Record, 0, 0},  {kTwoWithRest, 1, Record, 0, 0},
    {kTwoWithArgs, 1, Record, 0, 0},  {kTwoIgnoring, 1, Record, 0, 0}, {kTyped, 1, Record, 0, 0},
    {kGiveNumber, 1, Give, 0, 0},     {kGiveInt, 1, Give, 0, 0},      {kGiveUint, 1, Give, 0, 0},
    {kGiveBoolean, 1, Give, 0, 0},    {kGiveString, 1, Give, 0, 0},   {kGivePoint, 1, Give, 0, 0},
    {kGiveVoid, 1, Give, 0, 0},       {kGiveAny, 1, Give, 0, 0},      {kPointSize, 1, Give, 0, 0},
    {kTypedPoint, 1, Record, 0, 0},   {kGiveRoot, 1, Give, 0, 0},     {-1, 0, nullptr, 0, 0}};

// The file loaded over the core types, with helpers to call its methods.
class InvocationFixture {
public:
    InvocationFixture() {
        Log() = NativeLog();
        pool = vmtest::Load(rt, VmAssembler::AssembleOrDie(kInvocationFile), core.domain, kNatives).pool;
    }

    // Calls a method directly: args[0] is the receiver. (By reference: a throw skips the
    // destructors of what the throwing code made.)
    VmValue CallMethod(uint32_t index, std::vector<VmValue>& args) {
        MethodContext* context = rt.ContextFor(pool->methods[index]);
        return context->Call(&rt, static_cast<int>(args.size()) - 1, args.data());
    }
    // The error number the call threw, 0 for none; the result in *result.
    int TryCall(uint32_t index, std::vector<VmValue> args, VmValue* result = nullptr) {
        volatile VmValue got = 0;
        int number = vmtest::Catch(rt, [&] { got = CallMethod(index, args); });
        if (result) *result = got;
        return number;
    }
    VmObject* New(uint32_t classIndex) {
        VmObject* volatile made = nullptr;
        vmtest::Catch(rt, [&] { made = rt.NewObject(pool->instances[classIndex], nullptr); });
        return made;
    }
    VmValue Text(const char* text) { return rt.StringValue(rt.NewStringUtf8(text)); }
    std::string Utf8(VmValue value) {
        if (!IsStringValue(value)) return "<not a string>";
        char* text = PointerOf<VmString>(value)->ToUtf8();
        std::string result = text ? text : "";
        std::free(text);
        return result;
    }
    TypeLayout* Type(uint32_t classIndex) { return pool->instances[classIndex]; }

    vmtest::CoreRuntime core;
    VmRuntime& rt = core.host;
    ScriptPool* pool = nullptr;
    RootRange roots{&rt.Heap().Collector(), &pool, sizeof(void*)};
};

}  // namespace qvx::invocationtest
