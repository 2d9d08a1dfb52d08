// Errors the machine raises are instances of the library's error classes, and the library's
// classes are the runtime's one class table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "asm-lib/VmAssembler.h"
#include "vm/BuiltinLibrary.h"
#include "vm/DispatchTable.h"
#include "vm/GlobalScope.h"
#include "vm/Interpreter.h"
#include "vm/ScriptPool.h"
#include "vm/ValueHashTable.h"
#include "vm/Verifier.h"
#include "vm/VmClass.h"
#include "vm/VmFunction.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;
using vmtest::CatchRecord;

std::string Text(VmRuntime& rt, VmValue v) {
    VmString* s = nullptr;
    Catch(rt, [&] { s = rt.ToString(v); });
    char* utf8 = s ? s->ToUtf8() : nullptr;
    std::string text = utf8 ? utf8 : "<none>";
    std::free(utf8);
    return text;
}

NameRef Public(VmRuntime& rt, const char* name) {
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = rt.InternUtf8(name);
    ref.ns = rt.PublicNamespace();
    return ref;
}

// Raises a chosen error from the interrupt hook, inside whatever script code polls.
class RaisingHost : public VmTestHost {
public:
    // The flag is cleared first because ThrowError does not return. Left set, it would raise again
    // at the next poll, possibly inside the handler that caught the first error.
    void OnInterrupt() override {
        interruptFlag.store(0, std::memory_order_relaxed);
        ThrowError(raise, number);
    }
    // The test sets these two before it raises the interrupt flag.
    ErrorClass raise = ErrorClass::General;
    int number = 0;
};

// Holds a host with the library loaded and the library's script pool, whose instances array is
// indexed by class number. Tests use it to compare the runtime's class objects with the types the
// library file defines.
class MachineErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Catch(host, [&] { host.LoadBuiltins(); }), 0);
        pool = host.Builtins()->pool;
    }

    VmValue Get(VmValue object, const char* name) {
        VmValue result = kVmUndefined;
        EXPECT_EQ(Catch(host, [&] { result = host.GetPropertyOf(object, Public(host, name)); }), 0) << name;
        return result;
    }

    // The value ThrowError threw.
    VmValue Raised(ErrorClass errorClass, int number) {
        // If nothing was thrown, the failure is recorded and undefined comes back, so callers
        // check for an object before reading through the value.
        ExceptionRecord* caught = CatchRecord(host, [&] { host.ThrowError(errorClass, number); });
        EXPECT_NE(caught, nullptr);
        return caught ? caught->value : kVmUndefined;
    }

    // True for a class further up the chain as well: a RangeError is also of type Error.
    bool IsOf(VmValue value, int classNumber) {
        bool result = false;
        EXPECT_EQ(Catch(host, [&] { result = host.IsOfType(value, pool->instances[classNumber]); }), 0);
        return result;
    }

    RaisingHost host;
    ScriptPool* pool = nullptr;
    // Covers the address of the pool variable, not its value at this moment, so the pointer that
    // SetUp stores later is protected too. It is declared after host and pool because it needs
    // both when made, and is destroyed before them.
    RootRange roots{&host.Heap().Collector(), &pool, sizeof(void*)};
};

// One error to raise and what to expect of it. The enum's values double as class numbers, so a
// cast turns either class into an index into the class table.
struct ErrorCase {
    ErrorClass errorClass;
    int number;
    const char* name;     // the class's script name, which its prototype's name gives
    ErrorClass sibling;   // another class that must not take it
};

// Error is never a sibling here, since each of these errors is an instance of it and the check
// that the sibling does not match would fail.
const ErrorCase kErrorCases[] = {
    {ErrorClass::General, kErrScriptTimeout, "Error", ErrorClass::Type},
    {ErrorClass::System, kErrOutOfMemory, "System", ErrorClass::Argument},
    {ErrorClass::Evaluation, 1066, "EvalError", ErrorClass::Range},
    {ErrorClass::Range, kErrRadixRange, "RangeError", ErrorClass::Evaluation},
    {ErrorClass::Reference, kErrUndefinedName, "ReferenceError", ErrorClass::Type},
    {ErrorClass::Type, kErrNullAccess, "TypeError", ErrorClass::Reference},
    {ErrorClass::Uri, 1052, "URIError", ErrorClass::Verification},
    {ErrorClass::Verification, kErrMalformed, "Verification", ErrorClass::Uri},
    {ErrorClass::Argument, kErrArgumentCount, "Argument", ErrorClass::System},
};

TEST_F(MachineErrorsTest, ThrownErrorsAreInstancesOfTheirClassWithMessageAndNumber) {
    // In the General row this equals the row's own class number, so the two positive type checks
    // below are the same check.
    const int error = static_cast<int>(ErrorClass::General);
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.name);
        int number = static_cast<int>(c.errorClass);
        VmValue thrown = Raised(c.errorClass, c.number);
        ASSERT_TRUE(IsObjectValue(thrown));
        EXPECT_TRUE(IsOf(thrown, number));
        EXPECT_TRUE(IsOf(thrown, error));
        EXPECT_FALSE(IsOf(thrown, static_cast<int>(c.sibling)));
        // Made as the class makes its instances: its dispatch table and prototype.
        VmClass* cls = host.CoreClass(number);
        ASSERT_NE(cls, nullptr);
        // Compared by address: an error the machine makes must share the very table and prototype
        // that the class gives its instances, or a script's changes to the prototype would not
        // reach it.
        EXPECT_EQ(PointerOf<VmObject>(thrown)->dispatch, cls->InstanceTable());
        EXPECT_EQ(PointerOf<VmObject>(thrown)->prototype, cls->InstancePrototype());
        // What scripts read: the host's text, the number, the class's name.
        std::string message = "Error #" + std::to_string(c.number);
        EXPECT_EQ(Text(host, Get(thrown, "message")), message);
        // Compares the tagged words, so the number must be stored as an integer; the same value
        // held as a double would fail.
        EXPECT_EQ(Get(thrown, "errorNumber"), MakeIntegerWord(c.number));
        EXPECT_EQ(Text(host, Get(thrown, "name")), c.name);
        // The toString its prototypes give it.
        VmValue toString = Get(thrown, "toString");
        ASSERT_TRUE(IsObjectValue(toString));
        VmValue text = kVmUndefined;
        ASSERT_EQ(Catch(host, [&] {
            // argv[0] is the receiver and is not counted, hence a count of 0. For the range row
            // the text is "RangeError: Error #1003".
            VmValue argv[1] = {thrown};
            text = PointerOf<VmObject>(toString)->Call(&host, 0, argv);
        }), 0);
        EXPECT_EQ(Text(host, text), std::string(c.name) + ": " + message);
        EXPECT_EQ(host.ErrorNumberOf(thrown), c.number);
        EXPECT_EQ(host.ErrorClassOf(thrown), number);
    }
}

TEST_F(MachineErrorsTest, NewErrorGivesTheSameInstancesUnthrown) {
    // Six null entries mean no text to fill into the message, which leaves the bare "Error #1503".
    const char* none[6] = {};
    VmValue made = kVmUndefined;
    ASSERT_EQ(Catch(host, [&] { made = host.NewError(ErrorClass::General, kErrScriptTimeoutFinal, none); }), 0);
    EXPECT_TRUE(IsOf(made, static_cast<int>(ErrorClass::General)));
    EXPECT_EQ(Text(host, Get(made, "message")), "Error #1503");
    EXPECT_EQ(host.ErrorNumberOf(made), kErrScriptTimeoutFinal);
}

// A library-less machine (the loader's own tests) still reports numbers and classes.
TEST(MachineErrorsWithoutLibrary, ErrorsKeepTheirNumberAndClass) {
    // LoadBuiltins is left out on purpose, so there are no error classes to make instances of. The
    // number and class must still be readable, but the text has no class name in front: "Error
    // #1003", not "RangeError: Error #1003".
    VmTestHost bare;
    ExceptionRecord* caught = CatchRecord(bare, [&] { bare.ThrowError(ErrorClass::Range, kErrRadixRange); });
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(bare.ErrorNumberOf(caught->value), kErrRadixRange);
    EXPECT_EQ(bare.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Range));
    EXPECT_EQ(Text(bare, caught->value), "Error #1003");
}

// A script's handlers select the machine's errors by class: the sibling class's handler,
// listed first, passes it on, its own class's and Error's take it.
TEST_F(MachineErrorsTest, ScriptHandlersCatchEachClassByType) {
    for (const ErrorCase& c : kErrorCases) {
        // Each error is run twice, first with its own class as the second handler's type and then
        // with Error, which must take it as a base class.
        for (bool byBase : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byBase ? " as Error" : ""));
            std::string taker = byBase ? "Error" : c.name;
            std::string sibling = Text(host, host.StringValue(pool->instances[static_cast<int>(c.sibling)]->name));
            // The returned value tells what happened: 0 means nothing was raised, 1 means the
            // sibling's handler took the error, and the error object itself means the right
            // handler did. Handlers are tried in the order listed, so the sibling's comes first;
            // if it were second, a wrong match there would never be seen.
            std::string file = R"(
version 16 46
ints
end
uints
end
doubles
end
strings
end
namespaces
end
nssets
end
names
end
methods
  main: method
end
metadata
end
instances
end
classes
end
scripts
  script init=main
  end
end
bodies
  body method=main stack=2 locals=1 scope=0 maxscope=1
    code
      start:
      br inside
      inside:
      push.i8 0
      ret
      end:
      wrong:
      drop
      push.i8 1
      ret
      right:
      ret
    end
    handler from=start to=end target=wrong type=::)" + sibling + R"( var=0
    handler from=start to=end target=right type=::)" + taker + R"( var=0
  end
end
)";
            // A new child of the library's domain for each run, so the handler types named in the
            // file resolve to the library's own classes.
            VmDomain* domain = host.NewDomain(host.Builtins()->domain);
            vmtest::Loaded loaded = vmtest::Load(host, VmAssembler::AssembleOrDie(file), domain);
            ASSERT_EQ(loaded.error, 0);
            host.raise = c.errorClass;
            host.number = c.number;
            // Set last, after the error to raise has been chosen and the file has loaded, so that
            // the interrupt is left for the script's code.
            host.interruptFlag.store(1, std::memory_order_relaxed);
            VmValue result = kVmUndefined;
            int thrown = Catch(host, [&] {
                // The method is run directly through the interpreter, so the test verifies it
                // first. The count is 0 and the single value passed is the receiver.
                MethodDescriptor* method = loaded.pool->Method(0);
                Verifier::Verify(&host, method);
                MethodContext env{method, nullptr};
                VmValue receiver = kVmUndefined;
                result = Interpreter::Run(&host, &env, 0, &receiver);
            });
            // Zero here means the error did not escape: a handler inside the script took it.
            ASSERT_EQ(thrown, 0);
            // Also rejects the plain 0 and 1 results, which do not carry the raised number.
            EXPECT_EQ(host.ErrorNumberOf(result), c.number) << Text(host, result);
            EXPECT_TRUE(IsOf(result, static_cast<int>(c.errorClass)));
        }
    }
}

TEST_F(MachineErrorsTest, TheClassTableIsTheLibrarysClassesByNumber) {
    GlobalScope* toplevel = nullptr;
    ASSERT_EQ(Catch(host, [&] { toplevel = GlobalScope::Of(&host, host.Builtins()->domain); }), 0);
    for (int c = 0; c < BuiltinLibrary::kClassCount; ++c) {
        // Names the class number in any failure, since the checks in the loop look alike for each
        // class.
        SCOPED_TRACE(c);
        VmClass* cls = host.CoreClass(c);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->InstanceType(), pool->instances[c]);
        // The runtime's table and the global scope must give one and the same object, not two
        // equal ones; a second copy would have its own prototype and static properties.
        EXPECT_EQ(toplevel->GetCoreClass(c), TagPointer(cls, kTagObject));
        // The global's class slot holds the same object scripts find by name.
        NameRef name = Public(host, "");
        name.name = pool->instances[c]->name;
        VmValue found = kVmUndefined;
        // FindDefinition gives the object that holds the name, and the property is then read from
        // that object.
        ASSERT_EQ(Catch(host, [&] { found = host.GetPropertyOf(toplevel->FindDefinition(name), name); }), 0);
        EXPECT_EQ(found, TagPointer(cls, kTagObject));
    }
    // The numbers just below and just above the table. Both lookups must answer with null, as a
    // pointer in one case and as a null object value in the other.
    for (int outside : {-1, BuiltinLibrary::kClassCount}) {
        EXPECT_EQ(host.CoreClass(outside), nullptr);
        EXPECT_EQ(toplevel->GetCoreClass(outside), kVmNullObject);
    }
    // Each core type's class object is its entry in the table; the machine's own have none.
    for (int t = 0; t < kCoreTypeCount; ++t) {
        SCOPED_TRACE(t);
        VmClass* cls = host.CoreClassObject(static_cast<CoreType>(t));
        // Null and void are types without a class, so a null pointer is the right answer for these
        // two.
        if (t == kCoreNull || t == kCoreVoid) {
            EXPECT_EQ(cls, nullptr);
            continue;
        }
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->InstanceType(), host.Core(static_cast<CoreType>(t)));
    }
}

TEST_F(MachineErrorsTest, LibraryPrototypesCarryTheirFunctionsAndNamesHidden) {
    // The number picks the class whose prototype is read. With function false, the value is
    // expected to be the class's name as its definition spells it.
    struct Case {
        int number;
        const char* property;
        bool function;     // else a name: the class's own
    };
    const Case cases[] = {
        {0, "hasOwnProperty", true},  {0, "propertyIsEnumerable", true}, {0, "setPropertyIsEnumerable", true},
        {0, "isPrototypeOf", true},   {0, "toString", true},             {0, "valueOf", true},
        {2, "call", true},            {2, "apply", true},                {4, "toString", true},             {4, "name", false},
        {12, "name", false},          {16, "name", false},               {19, "name", false},
        {23, "name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + c.property);
        VmObject* prototype = host.CoreClass(c.number)->InstancePrototype();
        VmString* key = host.InternUtf8(c.property);
        VmValue value = kVmUndefined;
        // Looks at the prototype's own properties, so an inherited one does not count. Error's
        // prototype, number 4, must have its own toString, although it would also find Object's.
        ASSERT_TRUE(prototype->GetOwnProperty(&host, TagPointer(key, kTagString), &value));
        if (c.function) {
            ASSERT_TRUE(IsObjectValue(value));
            EXPECT_NE(dynamic_cast<VmFunction*>(PointerOf<VmObject>(value)), nullptr);
        } else {
            EXPECT_EQ(Text(host, value), Text(host, host.StringValue(pool->instances[c.number]->name)));
        }
        ASSERT_NE(prototype->DynamicProperties(), nullptr);
        // The property must exist but stay out of enumeration, or a for-in loop over an ordinary
        // object would list the library's functions.
        EXPECT_FALSE(prototype->DynamicProperties()->IsEnumerable(TagPointer(key, kTagString)));
    }
    // Error classes' prototypes delegate to Error's, which delegates to Object's.
    VmObject* errorPrototype = host.CoreClass(4)->InstancePrototype();
    // The chain runs from class 19 to 4 to 0. It is what lets an error of a derived class find
    // Error's toString before it reaches Object's.
    EXPECT_EQ(host.CoreClass(19)->InstancePrototype()->prototype, errorPrototype);
    EXPECT_EQ(errorPrototype->prototype, host.CoreClass(0)->InstancePrototype());
}

}  // namespace
}  // namespace qvx
