#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "asm-lib/VmAssembler.h"
#include "support/VmTestHost.h"
#include "vm/PoolParser.h"
#include "vm/ScriptPool.h"

namespace qvx::vmtest {

// Names the core file defines, in order: string i+2 and name i+1 for entry i.
inline const char* const kCoreNames[] = {"Object", "Number", "int", "uint", "Boolean", "String", "Namespace",
                                         "Class", "Function", "Array", "Date", "Error", "void"};
constexpr int kCoreClasses = 12;  // "void" is a name only

// A first file that defines the core types, so that later files can use them.
inline std::string CoreLibraryText() {
    std::string t = "version 16 46\nints\nend\nuints\nend\ndoubles\nend\nstrings\n  string \"\"\n";
    for (const char* n : kCoreNames) t += std::string("  string \"") + n + "\"\n";
    t += "end\nnamespaces\n  package 1\nend\nnssets\nend\nnames\n";
    for (int i = 0; i < int(sizeof kCoreNames / sizeof *kCoreNames); ++i) t += "  qname 1 " + std::to_string(i + 2) + "\n";
    t += "end\nmethods\n";
    for (int i = 0; i < 2 * kCoreClasses + 1; ++i) t += "  method\n";
    t += "end\nmetadata\nend\ninstances\n";
    for (int i = 0; i < kCoreClasses; ++i) {
        // Object is dynamic and has no base; the machine types are final and sealed.
        bool machine = i >= 1 && i <= 5;
        t += "  instance name=" + std::to_string(i + 1) + (i ? " base=1" : "") +
             (machine ? " flags=0x03" : "") + " init=" + std::to_string(i) + "\n  end\n";
    }
    t += "end\nclasses\n";
    for (int i = 0; i < kCoreClasses; ++i) t += "  class init=" + std::to_string(kCoreClasses + i) + "\n  end\n";
    t += "end\nscripts\n  script init=" + std::to_string(2 * kCoreClasses) + "\n";
    for (int i = 0; i < kCoreClasses; ++i)
        t += "    trait class name=" + std::to_string(i + 1) + " id=0 class=" + std::to_string(i) + "\n";
    t += "  end\nend\nbodies\nend\n";
    return t;
}

// Runs f inside a try frame: the record a throw brought, or null.
template <typename F>
ExceptionRecord* CatchRecord(VmRuntime& rt, F&& f) {
    TryFrame frame;
    frame.Enter(&rt);
    ExceptionRecord* volatile result = nullptr;
    if (ExceptionRecord* caught = frame.SaveJumpContext()) {
        frame.RestoreForCatch();
        result = caught;
    } else {
        f();
    }
    frame.Leave();
    return result;
}

// The error number f threw, -1 for a thrown non-error, 0 for none.
template <typename F>
int Catch(VmRuntime& rt, F&& f) {
    ExceptionRecord* caught = CatchRecord(rt, static_cast<F&&>(f));
    if (!caught) return 0;
    int number = rt.ErrorNumberOf(caught->value);
    return number ? number : -1;
}

struct Loaded {
    ScriptPool* pool = nullptr;
    int error = 0;
};

inline Loaded Load(VmRuntime& rt, const std::vector<uint8_t>& bytes, VmDomain* domain,
                   const NativeMethodRecord* natives = nullptr) {
    Loaded result;
    ScriptPool* volatile pool = nullptr;
    result.error = Catch(rt, [&] {
        pool = PoolParser::Parse(&rt, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, domain, natives,
                                 nullptr, nullptr);
    });
    result.pool = pool;
    return result;
}

// A runtime with the core file loaded into its own domain, and a child domain for files.
template <class Host>
struct CoreRuntimeOf {
    Host host;
    VmDomain* coreDomain = nullptr;
    VmDomain* domain = nullptr;
    ScriptPool* core = nullptr;
    // The fields above are roots wherever this record lives (test fixtures are on the heap).
    RootRange roots{&host.Heap().Collector(), &coreDomain, 3 * sizeof(void*)};
    CoreRuntimeOf() {
        coreDomain = host.NewDomain(nullptr);
        domain = host.NewDomain(coreDomain);
        core = Load(host, VmAssembler::AssembleOrDie(CoreLibraryText()), coreDomain).pool;
    }
};
using CoreRuntime = CoreRuntimeOf<VmTestHost>;

}  // namespace qvx::vmtest
