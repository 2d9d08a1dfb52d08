#pragma once
// A file with one class C whose instance initializer (method 0) is the body under test,
// verified and run straight through Interpreter::Run.
#include <cstdlib>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "vm/DispatchTable.h"
#include "vm/Interpreter.h"
#include "vm/Verifier.h"

namespace qvx::vmtest {

// Name indices the signature and handler fields may use.
// 8, 9 and 11 are the public names x, y and k, 10 a runtime name in the public namespace.
enum InterpreterNames { kNameC = 1, kNameInt, kNameNumber, kNameString, kNameObject, kNameArray, kNameBoolean };

// Counts the polls of the interrupt flag, which stays set while `polling` is on, and
// records the default XML namespace each poll sees; may stop the script for good.
class PollingHost : public VmTestHost {
public:
    void OnInterrupt() override {
        ++polls;
        namespaceAtPoll = defaultXmlNamespace;
        if (stopForGood) {
            const char* none[6] = {};
            ThrowUncatchable(NewError(ErrorClass::General, kErrScriptTimeoutFinal, none));
        }
    }
    void StartPolling() { interruptFlag.store(1, std::memory_order_relaxed); }
    int polls = 0;
    VmValue namespaceAtPoll = kVmUndefined;
    bool stopForGood = false;
};

// The core file in its own domain and a child domain for the files under test.
struct InterpreterRuntime {
    PollingHost host;
    VmDomain* coreDomain = nullptr;
    VmDomain* domain = nullptr;
    RootRange roots{&host.Heap().Collector(), &coreDomain, 2 * sizeof(void*)};
    InterpreterRuntime() {
        coreDomain = host.NewDomain(nullptr);
        domain = host.NewDomain(coreDomain);
        Load(host, VmAssembler::AssembleOrDie(CoreLibraryText()), coreDomain);
    }
};

struct MethodUnderTest {
    std::string signature;  // the method record's fields after "method"
    std::string header;     // the body's sizes
    std::string code;
    std::string handlers;
    std::string extraMethods;  // records after method 2, with their bodies in extraBodies
    std::string extraBodies;
    std::string classTraits;   // traits of C's instance
    std::string bodyTraits;    // the activation's traits
    bool instanceReceiver = false;  // the receiver becomes a new instance of C
    uint32_t runtimeFlags = 0;  // added to the method's flags once loaded
    bool verify = true;         // off for frames too large for the verifier's states
};

inline std::string InterpreterFile(const MethodUnderTest& body) {
    return R"(
version 16 46
ints
  int 42
end
uints
end
doubles
  double 2.5
end
strings
  string ""
  string "C"
  string "int"
  string "Number"
  string "String"
  string "Object"
  string "Array"
  string "Boolean"
  string "x"
  string "y"
  string "k"
end
namespaces
  package 1
end
nssets
  set 1
end
names
  qname 1 2
  qname 1 3
  qname 1 4
  qname 1 5
  qname 1 6
  qname 1 7
  qname 1 8
  qname 1 9
  qname 1 10
  multiname.late 1
  qname 1 11
end
methods
  method )" + body.signature + R"(
  method
  method
)" + body.extraMethods + R"(end
metadata
end
instances
  instance name=1 base=5 flags=0x01 init=0
)" + body.classTraits + R"(  end
end
classes
  class init=1
  end
end
scripts
  script init=2
    trait class name=1 id=1 class=0
  end
end
bodies
  body method=0 )" + body.header + R"(
)" + body.bodyTraits + R"(
    code
)" + body.code + R"(
    end
)" + body.handlers + R"(  end
)" + body.extraBodies + R"(end
)";
}

struct RunResult {
    int error = 0;          // the error number thrown, -1 for a thrown non-error value
    bool uncatchable = false;
    VmValue value = kVmUndefined;  // the result, or the thrown value
    std::string text;       // ToString of the value
};

inline std::string TextOf(VmRuntime& rt, VmValue v) {
    VmString* s = rt.ToString(v);
    char* utf8 = s ? s->ToUtf8() : nullptr;
    std::string text = utf8 ? utf8 : "";
    std::free(utf8);
    return text;
}

// Loads the file into a new domain, verifies method 0 and runs it with the
// arguments (the receiver first).
inline RunResult RunMethod(InterpreterRuntime& rt, const MethodUnderTest& body, std::vector<VmValue> argv = {kVmUndefined}) {
    RunResult result;
    // A domain of its own, so that each run's C is the one its names resolve to.
    rt.domain = rt.host.NewDomain(rt.coreDomain);
    Loaded loaded = Load(rt.host, VmAssembler::AssembleOrDie(InterpreterFile(body)), rt.domain);
    if (loaded.error) {
        result.error = loaded.error;
        return result;
    }
    VmValue volatile value = kVmUndefined;
    ExceptionRecord* caught = CatchRecord(rt.host, [&] {
        MethodDescriptor* method = loaded.pool->Method(0);
        method->flags |= body.runtimeFlags;
        if (body.instanceReceiver) argv[0] = TagPointer(rt.host.NewObject(loaded.pool->instances[0], nullptr), kTagObject);
        if (body.verify) Verifier::Verify(&rt.host, method);
        MethodContext env{method, nullptr};
        value = Interpreter::Run(&rt.host, &env, static_cast<int>(argv.size()) - 1, argv.data());
    });
    if (caught) {
        int number = rt.host.ErrorNumberOf(caught->value);
        result.error = number ? number : -1;
        result.uncatchable = !caught->IsCatchable();
        result.value = caught->value;
    } else {
        result.value = value;
    }
    result.text = TextOf(rt.host, result.value);
    return result;
}

}  // namespace qvx::vmtest
