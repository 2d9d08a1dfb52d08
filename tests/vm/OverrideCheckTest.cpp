/*
 * Loads a small file in which Derived.m overrides Base.m, once for each pair of signatures, and
 * checks which pairs the runtime accepts. The signatures are pasted into the file's text, which is
 * assembled and loaded into a new runtime for each case. Loading succeeds even for a pair that
 * does not match; the override check runs when ResolveLayout is called on Derived, which then
 * throws kErrIllegalOverride with the Verification error class.
 */
#include <gtest/gtest.h>

#include <string>

#include "VmTestFiles.h"
#include "vm/ScriptPool.h"
#include "vm/TypeLayout.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

// Base.m and its override Derived.m, each with the signature given (method fields).
std::string OverrideFile(const std::string& baseSignature, const std::string& derivedSignature) {
    return R"(
version 16 46
ints
end
uints
end
doubles
end
strings
  string ""
  string "Base"
  string "Derived"
  string "Object"
  string "int"
  string "Number"
  string "m"
end
namespaces
  package 1
end
nssets
end
names
  qname 1 2   ; 1 Base
  qname 1 3   ; 2 Derived
  qname 1 4   ; 3 Object
  qname 1 5   ; 4 int
  qname 1 6   ; 5 Number
  qname 1 7   ; 6 m
end
methods
  method      ; 0 Base init
  method      ; 1 Derived init
  method      ; 2 Base$ init
  method      ; 3 Derived$ init
  method      ; 4 script init
  method flags=0x20 )" + baseSignature + R"(     ; 5 Base.m
  method flags=0x20 )" + derivedSignature + R"(  ; 6 Derived.m
end
metadata
end
instances
  instance name=1 base=3 flags=0x01 init=0
    trait method name=6 disp=1 method=5
  end
  instance name=2 base=1 flags=0x01 init=1
    trait method name=6 disp=1 method=6 attrs=0x20
  end
end
classes
  class init=2
  end
  class init=3
  end
end
scripts
  script init=4
  end
end
bodies
end
)";
}

VmValue Nothing(VmRuntime*, uint32_t, int, VmValue*) { return kVmUndefined; }
// The file has no bodies, so both methods are native; 5 and 6 are their indexes in the methods
// table.
const NativeMethodRecord kNatives[] = {{5, 1, Nothing, 0, 0}, {6, 1, Nothing, 0, 0}, {-1, 0, nullptr, 0, 0}};

TEST(OverrideCheck, AnOverrideKeepsTheSignatureOfTheMethodItOverrides) {
    // ret and params hold name indexes: 3 is Object, 4 int, 5 Number, and 0 or a missing ret is
    // untyped. So "params=4" against "params=0" is int against untyped, refused although the
    // override would accept more values.
    struct Case {
        const char* name;
        const char* base;
        const char* derived;
        int error;
    } cases[] = {
        {"the same signature", "ret=4 params=5,0 opt=0:0", "ret=4 params=5,0 opt=0:0", 0},
        {"another return type", "ret=4 params=5", "ret=5 params=5", kErrIllegalOverride},
        {"a typed return for an untyped one", "params=5", "ret=3 params=5", kErrIllegalOverride},
        {"one parameter more", "params=5", "params=5,5", kErrIllegalOverride},
        {"another parameter type", "params=5,4", "params=5,5", kErrIllegalOverride},
        {"an untyped parameter for a typed one", "params=4", "params=0", kErrIllegalOverride},
        {"an optional parameter more", "params=0,0 opt=0:0", "params=0,0 opt=0:0,0:0", kErrIllegalOverride},
        {"optional where the base has none", "params=0", "params=0 opt=0:0", kErrIllegalOverride},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vmtest::CoreRuntime core;
        vmtest::Loaded loaded = vmtest::Load(core.host, VmAssembler::AssembleOrDie(OverrideFile(c.base, c.derived)),
                                             core.domain, kNatives);
        ASSERT_EQ(loaded.error, 0);
        ScriptPool* pool = loaded.pool;
        // pool is a local pointer, registered as a root for as long as the case uses it.
        RootRange keep(&core.host.Heap().Collector(), &pool, sizeof(pool));
        TypeLayout* derived = pool->instances[1];
        ExceptionRecord* caught = vmtest::CatchRecord(core.host, [&] { core.host.ResolveLayout(derived); });
        // In the first case nothing is thrown, caught is null, and the number read must be 0.
        EXPECT_EQ(CaughtNumber(core.host, caught), c.error);
        if (caught) {
            EXPECT_EQ(core.host.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Verification));
        }
    }
}

}  // namespace
}  // namespace qvx
