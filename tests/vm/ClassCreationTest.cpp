/*
 * Checks how the runtime creates classes and functions from a parsed file and what constructing
 * them does. The fixture assembles a small file, parses it with the native tables below, runs it,
 * and keeps the script's global object and a scope chain holding it. Tests then call NewClass and
 * NewFunction directly, in place of bytecode. The methods have no bodies: the native Note stands
 * in for them and logs its runs, so a test can read off which initializer ran, on what receiver
 * and with how many arguments. A base class has to be created before the classes that extend it.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "VmTestFiles.h"
#include "vm/DispatchTable.h"
#include "vm/GlobalScope.h"
#include "vm/ScopeChain.h"
#include "vm/ScopeRecord.h"
#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmFunction.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// Base and Other have no base; Derived extends Base; Sub extends Other, whose class
// object a native factory makes. Every initializer is a native noting its run (the
// cookie is the method index); methods 9 to 12 are free for functions. Base has a
// method m and an untyped slot v.
const char* kClassesFile = R"(
version 16 46
ints
end
uints
end
doubles
end
strings
  string ""          ; 1
  string "Base"      ; 2
  string "Derived"   ; 3
  string "Other"     ; 4
  string "Sub"       ; 5
  string "int"       ; 6
  string "m"         ; 7
  string "v"         ; 8
end
namespaces
  package 1          ; 1
end
nssets
end
names
  qname 1 2          ; 1 Base
  qname 1 3          ; 2 Derived
  qname 1 4          ; 3 Other
  qname 1 5          ; 4 Sub
  qname 1 6          ; 5 int
  qname 1 7          ; 6 m
  qname 1 8          ; 7 v
end
methods
  method params=0 flags=0x20  ; 0 Base init, one argument
  method params=0 flags=0x20  ; 1 Derived init, one argument
  method params=0 flags=0x20  ; 2 Other init, one argument
  method params=0 flags=0x20  ; 3 Sub init, one argument
  method flags=0x20  ; 4 Base$ init
  method flags=0x20  ; 5 Derived$ init
  method flags=0x20  ; 6 Other$ init
  method flags=0x20  ; 7 Sub$ init
  method flags=0x20  ; 8 script init
  method params=0,0 flags=0x20  ; 9 two untyped parameters
  method params=5 flags=0x20    ; 10 an int parameter
  method flags=0x20             ; 11 no parameters
  method ret=5 params=0 flags=0x20  ; 12 a typed result
  method flags=0x20  ; 13 Base.m
end
metadata
end
instances
  instance name=1 init=0
    trait method name=6 method=13
    trait slot name=7
  end
  instance name=2 base=1 init=1
  end
  instance name=3 init=2
  end
  instance name=4 base=3 init=3
  end
end
classes
  class init=4
  end
  class init=5
  end
  class init=6
  end
  class init=7
  end
end
scripts
  script init=8
    trait class name=1 class=0
    trait class name=2 class=1
    trait class name=3 class=2
    trait class name=4 class=3
  end
end
bodies
end
)";

// One run of a native. The argument count leaves out the receiver, unlike the count a native is
// given.
struct Noted {
    uint32_t method;
    VmValue receiver;
    int argc;
};
// Natives are plain function pointers and cannot capture the fixture, so they reach its log
// through this pointer. It is valid between SetUp and TearDown.
std::vector<Noted>* noted = nullptr;

// Here argc counts the receiver in argv[0], so one is taken off: an initializer called with one
// argument arrives with 2 and is logged with 1. As the result is undefined, constructing a
// function gives the new object.
VmValue Note(VmRuntime*, uint32_t cookie, int argc, VmValue* argv) {
    noted->push_back({cookie, argv[0], argc - 1});
    return kVmUndefined;
}

// The class object of Other: it counts the instances it makes for itself and its subclasses.
class CountingClass : public VmClass {
public:
    // Adds one to the counter and leaves the real work to VmClass. The instance type is passed on
    // unchanged, so an object made for a subclass still gets the subclass's type.
    VmObject* NewInstance(VmRuntime* runtime, TypeLayout* instanceType, VmObject* prototype) override {
        ++*static_cast<int*>(Extra());
        return VmClass::NewInstance(runtime, instanceType, prototype);
    }
    // Reads the same extra bytes that NewInstance counts in.
    int Made() const { return *static_cast<int*>(Extra()); }
};

// Allocates the class object with room for one int after it, builds the C++ object in place, and
// then gives it its static layout. The counter is not set here, so the exact count a test expects
// needs those bytes to start as zero.
VmClass* MakeCountingClass(VmRuntime* runtime, TypeLayout* staticLayout) {
    auto* cls = new (VmClass::Allocate(runtime, staticLayout, sizeof(int))) CountingClass();
    runtime->InitInstance(cls, staticLayout, nullptr);
    return cls;
}

// Each row gives its method index a second time as the cookie, which is how Note knows who called
// it. A new method in the file needs a row with both numbers. The row with -1 ends the table.
const NativeMethodRecord kNatives[] = {
    {0, 2, Note, 0, 0},   {1, 2, Note, 1, 0},   {2, 2, Note, 2, 0},   {3, 2, Note, 3, 0},   {4, 2, Note, 4, 0},
    {5, 2, Note, 5, 0},   {6, 2, Note, 6, 0},   {7, 2, Note, 7, 0},   {8, 2, Note, 8, 0},   {9, 2, Note, 9, 0},
    {10, 2, Note, 10, 0}, {11, 2, Note, 11, 0}, {12, 2, Note, 12, 0}, {13, 2, Note, 13, 0},
    {-1, 0, nullptr, 0, 0}};
// Gives a factory to class 2, Other, alone. Sub has no row, so its class object is an ordinary
// one.
const NativeClassRecord kNativeClasses[] = {{2, 0, 0, MakeCountingClass}, {-1, 0, 0, nullptr}};

class ClassCreationTest : public ::testing::Test {
protected:
    // The order matters: noted must be set before the file runs, because its initializers call
    // Note, and the global object can be looked up only after the file's script is defined.
    void SetUp() override {
        noted = &runs;
        std::vector<uint8_t> bytes = VmAssembler::AssembleOrDie(kClassesFile);
        ASSERT_EQ(0, Catch(rt, [&] {
            pool = PoolParser::Parse(&rt, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, core.domain,
                                     kNatives, kNativeClasses, nullptr);
            rt.RunPool(pool, core.domain);
            // Base is defined by the file's one script, so looking up that name gives the script's
            // global object.
            NameRef base;
            pool->DecodeName(1, &base);
            global = PointerOf<VmObject>(GlobalScope::Of(&rt, core.domain)->FindDefinition(base));
            // The chain a class created in the script initializer sees: its global object.
            ScopeEntry entry = {TagPointer(global, kTagObject), 0};
            // The new chain reuses the domain scope of the script's own chain, so names resolve in
            // the same domain as in the script. The global object is its single entry and there is
            // no outer chain.
            DomainScope* script = static_cast<ScopeChain*>(global->dispatch->scope)->domainScope;
            chain = ScopeChain::New(&rt, script, nullptr, &entry, 1);
        }));
        // Drops what loading logged, so each test starts from an empty log.
        runs.clear();
    }
    // The log is a member of the fixture, so the pointer must not outlive it.
    void TearDown() override { noted = nullptr; }

    // The class object, or null with the error number.
    VmClass* Create(uint32_t classIndex, VmValue base, int* error) {
        // Stays null when NewClass throws, which is how callers tell a failed creation.
        VmObject* made = nullptr;
        *error = Catch(rt, [&] { made = rt.NewClass(pool, classIndex, base, chain); });
        return static_cast<VmClass*>(made);
    }
    // For creations that should succeed. An error is recorded but does not stop the test, so
    // callers that go on to use the class check it for null.
    VmClass* Create(uint32_t classIndex, VmValue base) {
        int error = 0;
        VmClass* cls = Create(classIndex, base, &error);
        EXPECT_EQ(0, error);
        return cls;
    }
    // Reads by name, as a script would. A class slot whose class has not been created yet gives
    // the null object.
    VmValue GlobalSlot(uint32_t nameIndex) {
        NameRef name;
        pool->DecodeName(nameIndex, &name);
        VmValue value = 0;
        EXPECT_EQ(0, Catch(rt, [&] { value = rt.GetPropertyOf(TagPointer(global, kTagObject), name); }));
        return value;
    }
    // The first element is only a place for the receiver, which constructing fills with the new
    // object. The single argument, 5, matches the one parameter that the instance initializers
    // declare.
    VmValue Construct(VmClass* cls) {
        VmValue argv[2] = {kVmUndefined, MakeIntegerWord(5)};
        VmValue made = 0;
        EXPECT_EQ(0, Catch(rt, [&] { made = cls->Construct(&rt, 1, argv); }));
        return made;
    }
    // Own dynamic names an enumeration of the object visits.
    std::vector<VmValue> Enumerated(VmObject* object) {
        // Index 0 both starts the walk and ends it: NextEnumerationIndex(0) gives the first entry,
        // and a 0 in return means that there are no more.
        std::vector<VmValue> keys;
        for (uint32_t i = object->NextEnumerationIndex(0); i; i = object->NextEnumerationIndex(i))
            keys.push_back(object->EnumerationNameAt(&rt, i));
        return keys;
    }
    // Takes a name index as numbered in the names table above, where 1 is Base, 6 is m and 7 is v.
    NameRef Name(uint32_t index) {
        NameRef name;
        pool->DecodeName(index, &name);
        return name;
    }
    // Builds a public name for text the file's name table does not hold, such as the dynamic
    // properties added by tests.
    NameRef Public(const char* text) {
        NameRef name;
        name.flags = kNameQualified;
        name.name = rt.InternUtf8(text);
        name.ns = rt.PublicNamespace();
        return name;
    }
    // The tagged string under which a prototype stores its constructor, in the form GetOwnProperty
    // takes as a key.
    VmValue ConstructorKey() { return TagPointer(rt.Fixed(VmRuntime::kStrConstructor), kTagString); }

    // Must come before rt, which refers into it, and before roots, which uses its collector.
    vmtest::CoreRuntime core;
    VmRuntime& rt = core.host;
    ScriptPool* pool = nullptr;
    VmObject* global = nullptr;
    ScopeChain* chain = nullptr;
    // Covers pool, global and chain as one block of three pointers starting at pool. They have to
    // stay adjacent; a pointer added to the block needs the count raised as well.
    RootRange roots{&rt.Heap().Collector(), &pool, 3 * sizeof(void*)};
    std::vector<Noted> runs;
};

// The base value is compared with the class the file names as base, so a real class object of
// another type is refused just like a number.
TEST_F(ClassCreationTest, BaseClassValuesAreChecked) {
    // A class without a base is created with the null object as its base value.
    VmClass* base = Create(0, kVmNullObject);
    VmClass* other = Create(2, kVmNullObject);
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, other);
    // Creating Base and Other logged their static initializers. Clearing makes the empty log below
    // speak for the failed attempts only.
    runs.clear();
    struct Case {
        VmValue base;
        int error;
    };
    // A missing base, null or undefined, is reported as a null access, and a value that is present
    // but wrong as a mismatch.
    const Case cases[] = {
        {kVmNullObject, kErrNullAccess},
        {kVmUndefined, kErrNullAccess},
        {TagPointer(other, kTagObject), kErrBaseClassMismatch},  // a class of another type
        {MakeIntegerWord(3), kErrBaseClassMismatch},
        {TagPointer(global, kTagObject), kErrBaseClassMismatch},  // not a class object
    };
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_EQ(nullptr, Create(1, c.base, &error));
        EXPECT_EQ(c.error, error);
    }
    // Nothing ran, and the scope slot stays empty.
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(kVmNullObject, GlobalSlot(2));
    // The failed attempts left nothing behind that blocks the class: with the right base it is
    // created.
    EXPECT_NE(nullptr, Create(1, TagPointer(base, kTagObject)));
}

TEST_F(ClassCreationTest, ANewClassRecordsTheScopesItsMethodsCloseOver) {
    // The record does not come from parsing; creating the class makes it.
    EXPECT_EQ(nullptr, pool->instances[0]->scopeRecord);
    VmClass* base = Create(0, kVmNullObject);
    ASSERT_NE(nullptr, base);
    // Both sides: the creating chain (the global object), then the class itself.
    for (TypeLayout* side : {pool->instances[0], pool->classes[0]}) {
        const ScopeRecord* record = side->scopeRecord;
        ASSERT_NE(nullptr, record);
        // Two entries: the one in the fixture's chain, plus the class object. Fatal, because both
        // are read below.
        ASSERT_EQ(2u, record->count);
        EXPECT_EQ(record->count, record->fullCount);
        EXPECT_EQ(global->type, record->entries[0].type);
        // The static type is expected for the instance side too, since instance methods also close
        // over the class object and not over an instance.
        EXPECT_EQ(pool->classes[0], record->entries[1].type);
        EXPECT_FALSE(record->entries[0].with);
    }
    // A record, once made, is kept.
    const ScopeRecord* first = pool->classes[0]->scopeRecord;
    // Creates the same class a second time. The pointer comparison shows that the existing record
    // was reused and not replaced by an equal one.
    Create(0, kVmNullObject);
    EXPECT_EQ(first, pool->classes[0]->scopeRecord);
}

// The type of a class slot is that class's own static type and not the general class type, so
// another class object does not fit.
TEST_F(ClassCreationTest, AClassSlotHoldsOnlyItsOwnClass) {
    VmClass* base = Create(0, kVmNullObject);
    VmClass* other = Create(2, kVmNullObject);
    ASSERT_NE(nullptr, other);
    // A class trait binds as a constant, and the binding's index is the slot number that slotTypes
    // and WriteSlot take.
    uint32_t binding = rt.FindBinding(global->type, Name(1));  // the script's slot Base
    ASSERT_EQ(kBindConstant, BindingTagOf(binding));
    uint32_t slot = BindingIndex(binding);
    // Declared as Base's static type, so a proved read of it is Base's class.
    EXPECT_EQ(pool->classes[0], global->type->slotTypes[slot]);
    EXPECT_EQ(TagPointer(base, kTagObject), GlobalSlot(1));
    // Writes by slot number to reach the type check directly. The value is a class object, but of
    // Other, so it is refused and the slot keeps Base.
    EXPECT_EQ(kErrCoerce, Catch(rt, [&] { rt.WriteSlot(global, slot, TagPointer(other, kTagObject)); }));
    EXPECT_EQ(TagPointer(base, kTagObject), GlobalSlot(1));
}

TEST_F(ClassCreationTest, ANewClassIsStoredThenItsStaticInitializerRuns) {
    VmClass* base = Create(0, kVmNullObject);
    VmClass* derived = Create(1, TagPointer(base, kTagObject));
    ASSERT_NE(nullptr, derived);
    VmValue self = TagPointer(derived, kTagObject);
    EXPECT_EQ(self, GlobalSlot(2));
    EXPECT_EQ(TagPointer(base, kTagObject), GlobalSlot(1));
    // Entry 0 is method 4, the static initializer of Base, and entry 1 is method 5, that of
    // Derived. Instance initializers do not run when a class is created.
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(5u, runs[1].method);
    EXPECT_EQ(self, runs[1].receiver);
    EXPECT_EQ(0, runs[1].argc);

    // Both sides close over the creating chain extended with the class object.
    EXPECT_EQ(pool->classes[1], derived->dispatch->type);
    EXPECT_EQ(pool->instances[1], derived->InstanceTable()->type);
    EXPECT_EQ(base->InstanceTable(), derived->InstanceTable()->base);
    // Both tables must see the same scopes: the global object first, then the new class, in the
    // domain of the chain it was created with.
    for (DispatchTable* table : {derived->dispatch, derived->InstanceTable()}) {
        auto* scope = static_cast<ScopeChain*>(table->scope);
        ASSERT_EQ(2u, scope->count);
        EXPECT_EQ(TagPointer(global, kTagObject), scope->entries[0].value);
        EXPECT_EQ(self, scope->entries[1].value);
        EXPECT_EQ(chain->domainScope, scope->domainScope);
    }
}

// Prototypes form a chain parallel to the classes. Each has its constructor as an own property
// that enumeration has to skip.
TEST_F(ClassCreationTest, ThePrototypeDelegatesToTheBasePrototypeAndHidesItsConstructor) {
    VmClass* base = Create(0, kVmNullObject);
    VmClass* derived = Create(1, TagPointer(base, kTagObject));
    VmObject* prototype = derived->InstancePrototype();
    ASSERT_NE(nullptr, prototype);
    EXPECT_EQ(base->InstancePrototype(), prototype->prototype);
    // Base extends nothing, so the chain ends at its prototype.
    EXPECT_EQ(nullptr, base->InstancePrototype()->prototype);
    VmValue constructor = 0;
    // The own lookup matters here: Base's prototype has a constructor too, and a lookup along the
    // chain could find that one instead.
    ASSERT_TRUE(prototype->GetOwnProperty(&rt, ConstructorKey(), &constructor));
    EXPECT_EQ(TagPointer(derived, kTagObject), constructor);
    EXPECT_TRUE(Enumerated(prototype).empty());
    // A property set by a script is enumerated beside it.
    VmValue key = TagPointer(rt.InternUtf8("extra"), kTagString);
    Catch(rt, [&] { prototype->SetOwnProperty(&rt, key, kVmTrue); });
    // Exactly one key is expected, so the constructor stays hidden when the prototype also holds
    // enumerable properties.
    EXPECT_EQ(std::vector<VmValue>{key}, Enumerated(prototype));
}

TEST_F(ClassCreationTest, ConstructingMakesAnInstanceAndRunsItsInitializer) {
    VmClass* base = Create(0, kVmNullObject);
    VmClass* derived = Create(1, TagPointer(base, kTagObject));
    // Removes the two static initializer runs, so that what is logged next comes from
    // constructing.
    runs.clear();
    VmValue made = Construct(derived);
    ASSERT_TRUE(IsObjectValue(made));
    VmObject* instance = PointerOf<VmObject>(made);
    EXPECT_EQ(pool->instances[1], instance->type);
    EXPECT_EQ(derived->InstancePrototype(), instance->prototype);
    EXPECT_EQ(derived->InstanceTable(), instance->dispatch);
    // One run, method 1. Base's initializer is absent because constructing starts only the class's
    // own initializer, and calling the base is left to that code; Note does not do it.
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(1u, runs[0].method);
    EXPECT_EQ(made, runs[0].receiver);
    EXPECT_EQ(1, runs[0].argc);
}

// A subclass of a natively made class must have its instances made by the same factory, since they
// may need the base's native layout.
TEST_F(ClassCreationTest, ANativeFactoryMakesTheClassAndItsSubclassesInstances) {
    VmClass* other = Create(2, kVmNullObject);
    VmClass* sub = Create(3, TagPointer(other, kTagObject));
    auto* counting = dynamic_cast<CountingClass*>(other);
    ASSERT_NE(nullptr, counting);
    // The factory applies to the one class in its table row and is not inherited for making class
    // objects.
    EXPECT_EQ(nullptr, dynamic_cast<CountingClass*>(sub));
    Construct(other);
    VmValue made = Construct(sub);
    // One instance of Other and one of Sub, both counted on Other's class object.
    EXPECT_EQ(2, counting->Made());
    ASSERT_TRUE(IsObjectValue(made));
    EXPECT_EQ(pool->instances[3], PointerOf<VmObject>(made)->type);
}

// Makes two function objects from one method, to tell apart what they share and what each has for
// itself.
TEST_F(ClassCreationTest, FunctionsGetAFunctionTypeAndAPrototypeOfTheirOwn) {
    VmObject* made[2] = {};
    ASSERT_EQ(0, Catch(rt, [&] {
        made[0] = rt.NewFunction(pool, 9, chain);
        made[1] = rt.NewFunction(pool, 9, chain);
    }));
    auto* first = dynamic_cast<VmFunction*>(made[0]);
    auto* second = dynamic_cast<VmFunction*>(made[1]);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Method 9 belongs to no class in the file. After NewFunction its owner is the function type
    // made for it.
    MethodDescriptor* method = pool->methods[9];
    // One function type per method, one environment and prototype per function object.
    EXPECT_EQ(first->type, second->type);
    EXPECT_EQ(method->owner, first->type);
    EXPECT_EQ(rt.Core(kCoreFunction), first->type->base);
    EXPECT_TRUE(rt.IsOfType(TagPointer(first, kTagObject), rt.Core(kCoreFunction)));
    // A free function may be called on any receiver, so its receiver type is Object and not its
    // own function type.
    EXPECT_EQ(rt.Core(kCoreObject), method->receiverType);
    // The two contexts differ, though both objects were made over the same chain.
    EXPECT_NE(first->Context(), second->Context());
    EXPECT_EQ(chain, first->Context()->table->scope);
    EXPECT_EQ(first->dispatch, first->Context()->table);
    ASSERT_NE(nullptr, first->PrototypeObject());
    EXPECT_NE(first->PrototypeObject(), second->PrototypeObject());
    VmValue constructor = 0;
    ASSERT_TRUE(first->PrototypeObject()->GetOwnProperty(&rt, ConstructorKey(), &constructor));
    EXPECT_EQ(TagPointer(first, kTagObject), constructor);
    EXPECT_TRUE(Enumerated(first->PrototypeObject()).empty());

    // Calling passes the receiver; constructing makes an object delegating to the prototype.
    VmValue argv[2] = {MakeIntegerWord(1), MakeIntegerWord(2)};
    Catch(rt, [&] { first->Call(&rt, 1, argv); });
    VmValue object = 0;
    Catch(rt, [&] { object = first->Construct(&rt, 1, argv); });
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(MakeIntegerWord(1), runs[0].receiver);
    ASSERT_TRUE(IsObjectValue(object));
    EXPECT_EQ(object, runs[1].receiver);
    EXPECT_EQ(first->PrototypeObject(), PointerOf<VmObject>(object)->prototype);
}

// A function with no declared types accepts more or fewer arguments than it names. One declared
// type, on a parameter or on the result, turns this off for the whole function.
TEST_F(ClassCreationTest, AnUntypedFunctionTakesAnyArgumentCount) {
    struct Case {
        uint32_t method;
        uint32_t optional;    // optional count after binding
        bool takesExtra;
    };
    const Case cases[] = {
        {9, 2, true},    // two untyped parameters: both optional
        {10, 0, false},  // a typed parameter
        {11, 0, true},   // no parameters
        {12, 0, false},  // a typed result
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        // The descriptor takes on these properties when the function is made, so it is read only
        // afterwards.
        ASSERT_EQ(0, Catch(rt, [&] { rt.NewFunction(pool, c.method, chain); }));
        MethodDescriptor* method = pool->methods[c.method];
        EXPECT_EQ(c.optional, method->optionalCount);
        EXPECT_EQ(c.takesExtra, (method->flags & kMethodIgnoresRest) != 0);
        // Missing arguments read as undefined. Method 9, for example, has two such defaults; with
        // a count of 0 the loop reads nothing.
        for (uint32_t i = 0; i < c.optional; ++i) EXPECT_EQ(kVmUndefined, method->optionalValues[i]);
    }
}

TEST_F(ClassCreationTest, AMethodOfAClassCannotBecomeAFunction) {
    // Creating the class ties method 0 to Base as its instance initializer, so the attempt to make
    // a free function of it must fail.
    Create(0, kVmNullObject);
    int error = Catch(rt, [&] { rt.NewFunction(pool, 0, chain); });  // Base's instance initializer
    EXPECT_EQ(kErrFunctionIsMethod, error);
}

// Constructs by receiver and name. The value may come from a slot or a dynamic property; a method
// binding gets an error of its own, because it has no constructible value.
TEST_F(ClassCreationTest, ConstructingAPropertyNeedsAClassOrAFunction) {
    VmClass* base = Create(0, kVmNullObject);
    VmValue instance = Construct(base);
    VmValue self = TagPointer(global, kTagObject);
    VmValue function = 0;
    ASSERT_EQ(0, Catch(rt, [&] {
        function = TagPointer(rt.NewFunction(pool, 11, chain), kTagObject);
        // Dynamic properties of the global object: a function and a number.
        rt.SetPropertyOf(self, Public("f"), function);
        rt.SetPropertyOf(self, Public("n"), MakeIntegerWord(4));
        // The slot v has no declared type, so it can hold a function.
        rt.SetPropertyOf(instance, Name(7), function);  // the slot v
    }));
    struct Case {
        VmValue receiver;
        NameRef name;
        uint32_t runs;  // the initializer or function that ran, 0 for an error
        int error;
    };
    // A name that leads to null, a number or undefined gives the same error. An undefined receiver
    // fails differently, as there is nothing to look the name up in.
    const Case cases[] = {
        {self, Name(1), 0, 0},                      // the class slot Base
        {self, Public("f"), 11, 0},                 // a dynamic property holding a function
        {instance, Name(7), 11, 0},                 // a slot holding a function
        {instance, Name(6), 0, kErrConstructMethod},  // a method
        {self, Name(2), 0, kErrNotConstructible},   // the class slot Derived, still null
        {self, Public("n"), 0, kErrNotConstructible},
        {self, Public("nothing"), 0, kErrNotConstructible},  // undefined
        {kVmUndefined, Name(1), 0, kErrUndefinedAccess},
    };
    for (const Case& c : cases) {
        // The distance from the start of the array gives the row number for failure messages.
        SCOPED_TRACE(&c - cases);
        // Per row, so that the count of one run below is not affected by earlier rows.
        runs.clear();
        VmValue argv[1] = {MakeIntegerWord(5)};  // the one argument the initializers take
        VmValue made = 0;
        EXPECT_EQ(c.error, Catch(rt, [&] { made = rt.ConstructPropertyOf(c.receiver, c.name, 1, argv); }));
        if (c.error) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_EQ(1u, runs.size());
        EXPECT_EQ(c.runs, runs[0].method);
        EXPECT_EQ(made, runs[0].receiver);
        ASSERT_TRUE(IsObjectValue(made));
        VmObject* object = PointerOf<VmObject>(made);
        // In a row without an error, method 0 is Base's initializer and the result is a Base
        // instance. Any other method is a plain function, and constructing that gives an Object.
        EXPECT_EQ(c.runs ? rt.Core(kCoreObject) : pool->instances[0], object->type);
    }
}

// The same operation on a value already at hand. With no name involved, its failures carry another
// error number than those of a property.
TEST_F(ClassCreationTest, ConstructingAValueNeedsAConstructibleObject) {
    VmClass* base = Create(0, kVmNullObject);
    VmValue function = 0;
    ASSERT_EQ(0, Catch(rt, [&] { function = TagPointer(rt.NewFunction(pool, 11, chain), kTagObject); }));
    struct Case {
        VmValue constructor;
        uint32_t runs;  // the initializer or function that ran, for no error
        int error;
    };
    // Unlike the base class check, null and undefined are not told apart from other unsuitable
    // values here.
    const Case cases[] = {
        {TagPointer(base, kTagObject), 0, 0},
        {function, 11, 0},
        {TagPointer(global, kTagObject), 0, kErrNotAConstructor},  // an object that is neither
        {MakeIntegerWord(3), 0, kErrNotAConstructor},
        {TagPointer(rt.InternUtf8("C"), kTagString), 0, kErrNotAConstructor},
        {kVmNullObject, 0, kErrNotAConstructor},
        {kVmUndefined, 0, kErrNotAConstructor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        runs.clear();
        VmValue argv[1] = {MakeIntegerWord(5)};  // the one argument the initializers take
        VmValue made = 0;
        EXPECT_EQ(c.error, Catch(rt, [&] { made = rt.ConstructValue(c.constructor, 1, argv); }));
        // The value is refused before any code runs, so the log must still be empty.
        if (c.error) {
            EXPECT_TRUE(runs.empty());
            continue;
        }
        ASSERT_EQ(1u, runs.size());
        EXPECT_EQ(c.runs, runs[0].method);
        EXPECT_EQ(made, runs[0].receiver);
    }
}

// This is the test a name search makes on one scope entry: does this object answer for the name,
// by a fixed binding, its own property or its prototype chain?
TEST_F(ClassCreationTest, AScopeObjectAnswersForItsBindingsAndItsPrototypeChain) {
    VmClass* base = Create(0, kVmNullObject);
    VmValue instance = Construct(base);
    VmValue self = TagPointer(global, kTagObject);
    VmObject* prototype = base->InstancePrototype();
    Catch(rt, [&] {
        prototype->SetOwnProperty(&rt, TagPointer(rt.InternUtf8("onProto"), kTagString), kVmTrue);
        // Stored under the integer 3, whereas the lookup below uses the text "3". The two must
        // meet, so the name has to be turned into an integer key.
        prototype->SetOwnProperty(&rt, MakeIntegerWord(3), kVmTrue);
        rt.SetPropertyOf(self, Public("own"), kVmTrue);
    });
    NameRef attribute = Public("own");
    // The same text and namespace as an existing property. The attribute flag alone makes the
    // lookup miss.
    attribute.flags |= kNameAttribute;
    NameRef three = Public("3");
    struct Case {
        VmValue scope;
        NameRef name;
        bool found;
    };
    const Case cases[] = {
        {self, Name(1), true},              // a class slot of the script
        {self, Public("own"), true},        // a dynamic property
        {self, attribute, false},           // an attribute name never names a property
        {self, Public("onProto"), false},   // the global object's chain lacks it
        {instance, Name(6), true},          // a method binding
        {instance, Public("onProto"), true},  // found on the prototype: the instance answers
        {instance, three, true},            // an index name, stored as an integer key
        {instance, Public("own"), false},
        {MakeIntegerWord(1), Public("own"), false},  // not an object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        VmValue found = 0;
        // A miss is not an error here: the call gives the null object, so a search can go on to
        // the next scope.
        EXPECT_EQ(0, Catch(rt, [&] { found = rt.FindScopeObject(c.scope, c.name); }));
        // A hit gives back the scope value itself even when the name was found on its prototype,
        // since the instance is then the receiver to use.
        EXPECT_EQ(c.found ? c.scope : kVmNullObject, found);
    }
}

}  // namespace
}  // namespace qvx
