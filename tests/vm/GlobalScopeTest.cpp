#include <gtest/gtest.h>

#include <vector>

#include "VmTestFiles.h"
#include "vm/BuiltinLibrary.h"
#include "vm/DispatchTable.h"
#include "vm/GlobalScope.h"
#include "vm/ScopeChain.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// Three scripts whose initializers are natives that note their run (the cookie is the
// script number). Script 0 defines a, one::a and one::c; script 1 b and two::c; the
// entry script 2 defines d.
const char* kScriptsFile = R"(
version 16 46
ints
end
uints
end
doubles
end
strings
  string ""          ; 1
  string "a"         ; 2
  string "b"         ; 3
  string "c"         ; 4
  string "d"         ; 5
  string "urn:one"   ; 6
  string "urn:two"   ; 7
  string "zz"        ; 8
end
namespaces
  package 1          ; 1
  ns 6               ; 2 one
  ns 7               ; 3 two
end
nssets
  set 2 3            ; 1 one, two
  set 1 2            ; 2 public, one
end
names
  qname 1 2          ; 1 a
  qname 2 2          ; 2 one::a
  qname 2 4          ; 3 one::c
  qname 1 3          ; 4 b
  qname 3 4          ; 5 two::c
  qname 1 5          ; 6 d
  multiname 4 1      ; 7 c in {one, two}
  multiname 2 2      ; 8 a in {public, one}
  qname 1 8          ; 9 zz
  multiname 3 1      ; 10 b in {one, two}: not defined there
  multiname 3 2      ; 11 b in {public, one}
end
methods
  method flags=0x20  ; 0
  method flags=0x20  ; 1
  method flags=0x20  ; 2
end
metadata
end
instances
end
classes
end
scripts
  script init=0
    trait slot name=1
    trait slot name=2
    trait slot name=3
  end
  script init=1
    trait slot name=4
    trait slot name=5
  end
  script init=2
    trait slot name=6
  end
end
bodies
end
)";

struct ScriptRun {
    int script;
    VmValue receiver;
};
std::vector<ScriptRun>* runs = nullptr;

VmValue NoteRun(VmRuntime*, uint32_t cookie, int, VmValue* argv) {
    runs->push_back({static_cast<int>(cookie), argv[0]});
    return MakeIntegerWord(100 + static_cast<int32_t>(cookie));
}
const NativeMethodRecord kNatives[] = {
    {0, 2, NoteRun, 0, 0}, {1, 2, NoteRun, 1, 0}, {2, 2, NoteRun, 2, 0}, {-1, 0, nullptr, 0, 0}};

// A host that counts the global objects it was asked for.
class CountingHost : public VmTestHost {
public:
    VmObject* NewGlobalObject(TypeLayout* scriptType) override {
        ++globalsMade;
        return VmTestHost::NewGlobalObject(scriptType);
    }
    int globalsMade = 0;
};

class GlobalScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        runs = &noted;
        pool = vmtest::Load(rt, VmAssembler::AssembleOrDie(kScriptsFile), core.domain, kNatives).pool;
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override { runs = nullptr; }
    NameRef Name(uint32_t index) {
        NameRef ref;
        pool->DecodeName(index, &ref);
        return ref;
    }
    // The global object FindDefinition gives for a name index, 0 after an error.
    VmValue Find(uint32_t nameIndex, int* error) {
        VmValue found = 0;
        *error = Catch(rt, [&] { found = GlobalScope::Of(&rt, core.domain)->FindDefinition(Name(nameIndex)); });
        return found;
    }
    VmValue RunFile() {
        VmValue result = 0;
        EXPECT_EQ(0, Catch(rt, [&] { result = rt.RunPool(pool, core.domain); }));
        return result;
    }

    vmtest::CoreRuntimeOf<CountingHost> core;
    CountingHost& rt = core.host;
    ScriptPool* pool = nullptr;
    RootRange roots{&rt.Heap().Collector(), &pool, sizeof(void*)};
    std::vector<ScriptRun> noted;
};

TEST_F(GlobalScopeTest, RunPoolRunsOnlyTheLastScriptWithAGlobalObjectFromTheHost) {
    EXPECT_EQ(MakeIntegerWord(102), RunFile());
    ASSERT_EQ(1u, noted.size());
    EXPECT_EQ(2, noted[0].script);
    EXPECT_EQ(1, rt.globalsMade);
    // The receiver is the entry's global object; its methods close over an empty chain
    // that ends in the script's own scope record.
    ASSERT_TRUE(IsObjectValue(noted[0].receiver));
    VmObject* global = PointerOf<VmObject>(noted[0].receiver);
    EXPECT_EQ(pool->scripts[2], global->type);
    ASSERT_NE(nullptr, global->dispatch);
    auto* chain = static_cast<ScopeChain*>(global->dispatch->scope);
    ASSERT_NE(nullptr, chain);
    EXPECT_EQ(0u, chain->count);
    ASSERT_NE(nullptr, chain->domainScope);
    EXPECT_EQ(global, chain->domainScope->GlobalObject());
    EXPECT_EQ(GlobalScope::Of(&rt, core.domain), chain->domainScope->Toplevel());
}

TEST_F(GlobalScopeTest, AScriptRunsOnItsFirstReferenceOnly) {
    RunFile();
    int error = 0;
    VmValue b = Find(4, &error);
    ASSERT_EQ(0, error);
    ASSERT_EQ(2u, noted.size());
    EXPECT_EQ(1, noted[1].script);
    EXPECT_EQ(noted[1].receiver, b);
    EXPECT_EQ(pool->scripts[1], PointerOf<VmObject>(b)->type);
    // Again, and through another name of the same script: no second run.
    EXPECT_EQ(b, Find(5, &error));
    EXPECT_EQ(b, Find(11, &error));
    EXPECT_EQ(0, error);
    EXPECT_EQ(2u, noted.size());
    EXPECT_EQ(2, rt.globalsMade);
    // The entry's own names give its global object without running it again.
    EXPECT_EQ(noted[0].receiver, Find(6, &error));
    EXPECT_EQ(2u, noted.size());
}

TEST_F(GlobalScopeTest, NamesResolveToOneScriptOrFail) {
    RunFile();
    struct Case {
        uint32_t name;
        int script;  // whose global object, or -1
        int error;
        size_t runsAfter;  // initializers run so far: a failed lookup starts none
    };
    const Case cases[] = {
        {7, -1, kErrAmbiguousName, 1},  // c in {one, two}: two scripts
        {9, -1, kErrUndefinedName, 1},  // zz
        {10, -1, kErrUndefinedName, 1}, // b in {one, two}: b is public
        {1, 0, 0, 2},                   // a
        {2, 0, 0, 2},                   // one::a
        {8, 0, 0, 2},                   // a in {public, one}: one script defines both
        {11, 1, 0, 3},                  // b in {public, one}
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        VmValue found = Find(c.name, &error);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(c.runsAfter, noted.size());
        if (c.script < 0) continue;
        ASSERT_TRUE(IsObjectValue(found));
        EXPECT_EQ(pool->scripts[c.script], PointerOf<VmObject>(found)->type);
    }
    EXPECT_EQ(3, rt.globalsMade);
}

TEST_F(GlobalScopeTest, AChildDomainFindsTheNamesOfItsParent) {
    RunFile();
    VmDomain* child = nullptr;
    RootRange childRoot{&rt.Heap().Collector(), &child, sizeof(void*)};
    child = rt.NewDomain(core.domain);
    VmValue found = 0;
    EXPECT_EQ(0, Catch(rt, [&] { found = GlobalScope::Of(&rt, child)->FindDefinition(Name(1)); }));
    ASSERT_TRUE(IsObjectValue(found));
    EXPECT_EQ(pool->scripts[0], PointerOf<VmObject>(found)->type);
    EXPECT_EQ(GlobalScope::Of(&rt, core.domain), GlobalScope::Of(&rt, child)->parent);
}

TEST_F(GlobalScopeTest, AFileWithoutScriptsCannotRun) {
    std::string text = kScriptsFile;
    size_t from = text.find("scripts\n"), to = text.find("bodies\n");
    text.replace(from, to - from, "scripts\nend\n");
    ScriptPool* empty = vmtest::Load(rt, VmAssembler::AssembleOrDie(text), core.domain, kNatives).pool;
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(kErrNoScripts, Catch(rt, [&] { rt.RunPool(empty, core.domain); }));
    EXPECT_EQ(0, rt.globalsMade);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

TEST(GlobalScopeLibrary, CoreClassesAreTheLibraryClassesByNumber) {
    VmTestHost host;
    ASSERT_EQ(0, Catch(host, [&] { host.LoadBuiltins(); }));
    ScriptPool* library = host.Builtins()->pool;
    GlobalScope* toplevel = nullptr;
    ASSERT_EQ(0, Catch(host, [&] { toplevel = GlobalScope::Of(&host, host.NewDomain(host.Builtins()->domain)); }));
    for (int number : {0, 4, 12, 19, 21, 23, 24, 26, 27, 28}) {
        SCOPED_TRACE(number);
        VmValue first = kVmUndefined, second = kVmUndefined;
        ASSERT_EQ(0, Catch(host, [&] {
            first = toplevel->GetCoreClass(number);
            second = toplevel->GetCoreClass(number);
        }));
        ASSERT_TRUE(IsObjectValue(first));
        EXPECT_EQ(library->classes[number], PointerOf<VmObject>(first)->type);
        EXPECT_EQ(first, second);
    }
    for (int number : {-1, BuiltinLibrary::kClassCount}) EXPECT_EQ(kVmUndefined, toplevel->GetCoreClass(number));
    // A file's domain finds the library's names through its parent.
    NameRef error;
    error.flags = kNameQualified;
    error.name = host.InternUtf8("Error");
    error.ns = host.PublicNamespace();
    VmValue read = kVmUndefined;
    ASSERT_EQ(0, Catch(host, [&] { read = host.GetPropertyOf(toplevel->FindDefinition(error), error); }));
    EXPECT_EQ(toplevel->GetCoreClass(4), read);
}

}  // namespace
}  // namespace qvx
