/*
 * Builds core classes one at a time from an assembled core file and checks how values, class
 * objects, functions and scripts are tied to them through dispatch tables and prototypes. SetUp
 * parses and runs the core file with its methods bound to a native function that returns
 * undefined, and leaves a domain, a pool and a scope chain but no classes. Each test then makes
 * the classes it needs, Object first, because Make uses it as the base of the others. The order
 * matters: an object made before a class exists may lack the link to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "VmTestFiles.h"
#include "vm/DispatchTable.h"
#include "vm/GlobalScope.h"
#include "vm/ScopeChain.h"
#include "vm/VmClass.h"
#include "vm/VmFunction.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

VmValue Nothing(VmRuntime*, uint32_t, int, VmValue*) { return kVmUndefined; }

// The core file with native initializers and one free method at the end, so that its
// classes can be made without an interpreter.
std::string NativeCoreText(int* methods) {
    std::string text = vmtest::CoreLibraryText();
    *methods = 0;
    // The search resumes at the replaced spot without matching it again, because the new line has
    // a space after "method" where the pattern wants a line break. The 9 characters replaced are
    // the whole pattern, line break included.
    for (size_t at = text.find("  method\n"); at != std::string::npos; at = text.find("  method\n", at)) {
        text.replace(at, 9, "  method flags=0x20\n");
        ++*methods;
    }
    // The pattern marks where the method list ends and the metadata begins, and only its first 3
    // characters are replaced. The added method is therefore the last one, with index *methods -
    // 1.
    text.replace(text.find("end\nmetadata"), 3, "  method flags=0x20\nend");
    ++*methods;
    return text;
}

// Class indices of the core file.
enum : uint32_t { kObjectIndex = 0, kNumberIndex = 1, kBooleanIndex = 4, kStringIndex = 5, kNamespaceIndex = 6,
                  kClassIndex = 7, kFunctionIndex = 8 };

class CoreClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        int count = 0;
        std::vector<uint8_t> bytes = VmAssembler::AssembleOrDie(NativeCoreText(&count));
        // One record per method, led by its index, and a closing record with index -1, hence count
        // + 1 entries. With 10 methods the records 0 to 9 come first, the closing one sits at 10
        // and freeMethod is 9.
        natives.resize(count + 1);
        for (int i = 0; i < count; ++i) natives[i] = {i, 1, Nothing, 0, 0};
        natives[count] = {-1, 0, nullptr, 0, 0};
        freeMethod = static_cast<uint32_t>(count - 1);
        ASSERT_EQ(0, Catch(rt, [&] {
            domain = rt.NewDomain(nullptr);
            core = PoolParser::Parse(&rt, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, domain,
                                     natives.data(), nullptr, nullptr);
            rt.RunPool(core, domain);
            // The chain needs a script's global object and domain scope. Both are reached through
            // the definition of name 1, so this lookup follows RunPool. The global object becomes
            // the chain's single entry.
            NameRef object;
            core->DecodeName(1, &object);
            VmValue global = GlobalScope::Of(&rt, domain)->FindDefinition(object);
            ScopeEntry entry = {global, 0};
            DomainScope* script = static_cast<ScopeChain*>(PointerOf<VmObject>(global)->dispatch->scope)->domainScope;
            chain = ScopeChain::New(&rt, script, nullptr, &entry, 1);
        }));
    }
    // Any class but Object takes objectClass as its base, so the caller must store the result of
    // Make(kObjectIndex) there first. If making the class raises an error, the expectation fails
    // and the result is null.
    VmClass* Make(uint32_t index) {
        VmObject* made = nullptr;
        VmValue base = index == kObjectIndex ? kVmNullObject : TagPointer(objectClass, kTagObject);
        EXPECT_EQ(0, Catch(rt, [&] { made = rt.NewClass(core, index, base, chain); }));
        return static_cast<VmClass*>(made);
    }
    // The table starts as null and stays so when the lookup raises, which is what the null and
    // undefined rows expect.
    DispatchTable* TableOf(VmValue value, int* error) {
        DispatchTable* table = nullptr;
        *error = Catch(rt, [&] { table = rt.DispatchTableOf(value); });
        return table;
    }

    VmTestHost rt;
    VmDomain* domain = nullptr;
    ScriptPool* core = nullptr;
    ScopeChain* chain = nullptr;
    VmClass* objectClass = nullptr;
    // Registers domain, core, chain and objectClass as one block of collector roots, which is why
    // the size is four pointers. Those members must stay adjacent and in this place; another
    // rooted pointer needs a larger size. The runtime is declared before the range because this
    // initializer uses its heap, and it is destroyed after it.
    RootRange roots{&rt.Heap().Collector(), &domain, 4 * sizeof(void*)};
    std::vector<NativeMethodRecord> natives;
    uint32_t freeMethod = 0;
};

TEST_F(CoreClassesTest, PrimitivesAreServedByTheirCoreClassesInstanceTables) {
    VmValue text = rt.StringValue(rt.InternUtf8("x"));
    VmValue ns = TagPointer(rt.PublicNamespace(), kTagNamespace);
    // Before the classes exist, a table of the core type itself.
    int error = 0;
    DispatchTable* early = TableOf(text, &error);
    ASSERT_EQ(0, error);
    EXPECT_EQ(rt.Core(kCoreString), early->type);

    objectClass = Make(kObjectIndex);
    VmClass* number = Make(kNumberIndex);
    VmClass* boolean = Make(kBooleanIndex);
    VmClass* string = Make(kStringIndex);
    VmClass* nsClass = Make(kNamespaceIndex);
    EXPECT_EQ(string, rt.CoreClassObject(kCoreString));
    EXPECT_EQ(objectClass, rt.CoreClassObject(kCoreObject));
    VmValue plain = 0;
    Catch(rt, [&] { plain = TagPointer(rt.NewObject(rt.Core(kCoreObject), nullptr), kTagObject); });
    VmValue made = 0;
    Catch(rt, [&] { made = string->Construct(&rt, 0, &made); });
    struct Case {
        VmValue value;
        DispatchTable* table;
        int error;
    };
    const Case cases[] = {
        {text, string->InstanceTable(), 0},
        {ns, nsClass->InstanceTable(), 0},
        {kVmTrue, boolean->InstanceTable(), 0},
        {MakeIntegerWord(7), number->InstanceTable(), 0},  // integers are numbers
        {rt.NewDouble(1.5), number->InstanceTable(), 0},
        {made, PointerOf<VmObject>(made)->dispatch, 0},     // an object's own
        {plain, objectClass->InstanceTable(), 0},           // made outside its class
        {kVmNullObject, nullptr, kErrNullAccess},
        {kVmNullString, nullptr, kErrNullAccess},
        {kVmUndefined, nullptr, kErrUndefinedAccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(c.table, TableOf(c.value, &error));
        EXPECT_EQ(c.error, error);
    }
    // The object made outside its class keeps the table it was given.
    EXPECT_EQ(objectClass->InstanceTable(), PointerOf<VmObject>(plain)->dispatch);
}

TEST_F(CoreClassesTest, ObjectsDelegateToTheirCoreClassesPrototypes) {
    objectClass = Make(kObjectIndex);
    VmClass* classClass = Make(kClassIndex);
    VmClass* functionClass = Make(kFunctionIndex);
    VmClass* string = Make(kStringIndex);
    VmObject* objectPrototype = objectClass->InstancePrototype();
    EXPECT_EQ(nullptr, objectPrototype->prototype);
    EXPECT_EQ(objectPrototype, string->InstancePrototype()->prototype);
    // Class objects made once the class of classes exists delegate to its prototype.
    EXPECT_EQ(classClass->InstancePrototype(), string->prototype);
    EXPECT_EQ(classClass->InstancePrototype(), functionClass->prototype);
    // The Object class was made before the class of classes, so its own prototype is still null.
    EXPECT_EQ(nullptr, objectClass->prototype);
    // A function delegates to the function prototype, its own prototype to the object one.
    VmObject* function = nullptr;
    ASSERT_EQ(0, Catch(rt, [&] { function = rt.NewFunction(core, freeMethod, chain); }));
    EXPECT_EQ(functionClass->InstancePrototype(), function->prototype);
    EXPECT_EQ(objectPrototype, static_cast<VmFunction*>(function)->PrototypeObject()->prototype);
    // A function's table inherits the environments of the function class's instances.
    EXPECT_EQ(functionClass->InstanceTable(), function->dispatch->base);
}

TEST_F(CoreClassesTest, ScriptsInheritTheEnvironmentsOfTheObjectClass) {
    objectClass = Make(kObjectIndex);
    const char* text =
        "version 16 46\nints\nend\nuints\nend\ndoubles\nend\nstrings\nend\nnamespaces\nend\nnssets\nend\n"
        "names\nend\nmethods\n  method flags=0x20\nend\nmetadata\nend\ninstances\nend\nclasses\nend\n"
        "scripts\n  script init=0\n  end\nend\nbodies\nend\n";
    std::vector<uint8_t> bytes = VmAssembler::AssembleOrDie(text);
    const NativeMethodRecord one[] = {{0, 1, Nothing, 0, 0}, {-1, 0, nullptr, 0, 0}};
    ASSERT_EQ(0, Catch(rt, [&] {
        ScriptPool* pool = PoolParser::Parse(&rt, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr,
                                             domain, one, nullptr, nullptr);
        rt.RunPool(pool, domain);
    }));
    // The list has the newest script first: the head belongs to the pool just run, and its next is
    // the core file's script.
    DomainScope* newest = GlobalScope::Of(&rt, domain)->scripts;
    ASSERT_NE(nullptr, newest->GlobalObject());
    EXPECT_EQ(objectClass->InstanceTable(), newest->GlobalObject()->dispatch->base);
    // The core file's script ran before the class existed: a table of its own.
    ASSERT_NE(nullptr, newest->next);
    EXPECT_EQ(nullptr, newest->next->GlobalObject()->dispatch->base);
}

}  // namespace
}  // namespace qvx
