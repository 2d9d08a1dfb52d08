/*
 * Loads the builtin library into a test host, makes error objects from its class layouts and
 * checks the message, number, class and text they report. SetUp must succeed first, because the
 * layouts are taken from the pool that LoadBuiltins leaves in the host. Construct runs a class's
 * own initializer and Get reads a public property back. Both run inside Catch, which gives 0 for a
 * quiet run and the error number otherwise.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "asm-lib/VmAssembler.h"
#include "vm/BuiltinLibrary.h"
#include "vm/ErrorNatives.h"
#include "vm/ScriptPool.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// ToUtf8 hands over a buffer that is released with free here. A null buffer or a value of another
// type becomes a marker text, so a comparison fails readably instead of building a string from
// null.
std::string Utf8(VmValue v) {
    if (!IsStringValue(v)) return "<not a string>";
    char* text = PointerOf<VmString>(v)->ToUtf8();
    std::string result = text ? text : "<no memory>";
    std::free(text);
    return result;
}

NameRef Public(VmRuntime& rt, const char* name) {
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = rt.InternUtf8(name);
    ref.ns = rt.PublicNamespace();
    return ref;
}

class ErrorClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The assertion ends SetUp on a load error, before Builtins() is read.
        ASSERT_EQ(Catch(host, [&] { host.LoadBuiltins(); }), 0);
        pool = host.Builtins()->pool;
    }

    // An instance of the class, constructed by the class's own constructor.
    VmValue Construct(int classNumber, std::vector<VmValue> args, int* error = nullptr) {
        // The receiver goes to InvokeMethod apart from the arguments, so args holds only what a
        // script would write between the parentheses, and an empty list means a count of 0.
        VmValue made = kVmUndefined;
        TypeLayout* type = pool->instances[classNumber];
        int thrown = Catch(host, [&] {
            VmObject* object = host.NewObject(type, nullptr);
            made = TagPointer(object, kTagObject);
            host.InvokeMethod(type->initializer, made, static_cast<int>(args.size()), args.data());
        });
        // A caller that passes no error pointer expects success, so a throw then counts as a test
        // failure.
        if (error) *error = thrown;
        else EXPECT_EQ(thrown, 0);
        return made;
    }

    // An error here is noted without ending the test and undefined is returned, which Utf8 then
    // shows as not a string.
    VmValue Get(VmValue object, const char* name) {
        VmValue result = kVmUndefined;
        EXPECT_EQ(Catch(host, [&] { result = host.GetPropertyOf(object, Public(host, name)); }), 0) << name;
        return result;
    }

    VmTestHost host;
    ScriptPool* pool = nullptr;
    // Registers the address of pool, not its value, so the pointer SetUp stores later is covered.
    // It must stay declared after host and pool: it uses both when built and is destroyed before
    // them.
    RootRange roots{&host.Heap().Collector(), &pool, sizeof(void*)};
};

TEST_F(ErrorClassesTest, TheConstructorKeepsMessageAndNumber) {
    VmValue boom = host.StringValue(host.InternUtf8("boom"));
    struct Case {
        std::vector<VmValue> args;
        const char* message;
        int number;
    };
    // Arguments are converted: an undefined message becomes empty while null becomes the text
    // "null", the text "12" gives number 12, and 2.9 is cut to 2.
    const Case cases[] = {
        {{}, "", 0},
        {{boom}, "boom", 0},
        {{boom, MakeIntegerWord(1069)}, "boom", 1069},
        {{kVmUndefined, host.StringValue(host.InternUtf8("12"))}, "", 12},
        {{MakeIntegerWord(5), host.NewDouble(2.9)}, "5", 2},
        {{kVmNull, MakeIntegerWord(-1)}, "null", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        VmValue error = Construct(static_cast<int>(ErrorClass::General), c.args);
        EXPECT_EQ(Utf8(Get(error, "message")), c.message);
        EXPECT_EQ(host.ErrorNumberOf(error), c.number);
        EXPECT_EQ(Get(error, "errorNumber"), MakeIntegerWord(c.number));
    }
}

TEST_F(ErrorClassesTest, EveryErrorClassIsConstructedAndReportsItsNumber) {
    // The number is derived from the class, 1012 for class 12 up to 1023 for class 23, so a mix-up
    // between classes shows.
    for (int number = 12; number <= 23; ++number) {
        SCOPED_TRACE(number);
        VmValue error = Construct(number, {host.StringValue(host.InternUtf8("m")), MakeIntegerWord(1000 + number)});
        EXPECT_EQ(host.ErrorClassOf(error), number);
        EXPECT_EQ(host.ErrorNumberOf(error), 1000 + number);
        EXPECT_EQ(Utf8(Get(error, "message")), "m");
    }
    EXPECT_EQ(host.ErrorClassOf(Construct(static_cast<int>(ErrorClass::General), {})),
              static_cast<int>(ErrorClass::General));
}

TEST_F(ErrorClassesTest, TheNumberIsReadOnlyAndTheMessageWritable) {
    VmValue error = Construct(static_cast<int>(ErrorClass::Range), {kVmUndefined, MakeIntegerWord(1002)});
    EXPECT_EQ(Catch(host, [&] { host.SetPropertyOf(error, Public(host, "errorNumber"), MakeIntegerWord(7)); }),
              kErrReadOnly);
    // The refused write must leave the constructed number in place.
    EXPECT_EQ(host.ErrorNumberOf(error), 1002);
    VmValue text = host.StringValue(host.InternUtf8("changed"));
    EXPECT_EQ(Catch(host, [&] { host.SetPropertyOf(error, Public(host, "message"), text); }), 0);
    EXPECT_EQ(Utf8(Get(error, "message")), "changed");
    // Error objects are dynamic: scripts may add to them.
    EXPECT_EQ(Catch(host, [&] { host.SetPropertyOf(error, Public(host, "extra"), MakeIntegerWord(1)); }), 0);
}

TEST_F(ErrorClassesTest, ToStringJoinsNameAndMessage) {
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = host.InternUtf8("toString");
    // toString is looked up in the builtin namespace, so Public(), which uses the plain public
    // one, would not build this name.
    ref.ns = host.InternNamespace(kNsPublic, host.InternUtf8(BuiltinLibrary::kBuiltinNamespaceUri), kVmUndefined);
    TypeLayout* errorType = host.Core(kCoreError);
    uint32_t binding = host.FindBinding(errorType, ref);
    // The binding packs a tag and an index. The index may be used on methods only once the tag
    // says method.
    ASSERT_EQ(BindingTagOf(binding), kBindMethod);
    MethodDescriptor* toString = errorType->methods[BindingIndex(binding)];
    auto text = [&](const char* s) { return host.StringValue(host.InternUtf8(s)); };
    struct Case {
        VmValue name;  // 0: left undefined
        VmValue message;
        const char* expected;
    };
    // The separator appears only when both parts have text: "Oops" and "m" give "Oops: m", but an
    // empty part leaves the other alone. Numbers are turned into text first.
    const Case cases[] = {
        {0, text("m"), "Error: m"},
        {0, kVmUndefined, "Error"},
        {text("Oops"), text("m"), "Oops: m"},
        {text(""), text("m"), "m"},
        {text("Oops"), text(""), "Oops"},
        {MakeIntegerWord(5), MakeIntegerWord(6), "5: 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case needs a fresh object, since a name set by one case would otherwise carry over
        // to those that expect the default "Error".
        VmValue error = Construct(static_cast<int>(ErrorClass::General), {});
        VmValue result = kVmUndefined;
        ASSERT_EQ(Catch(host, [&] {
            if (c.name) host.SetPropertyOf(error, Public(host, "name"), c.name);
            host.SetPropertyOf(error, Public(host, "message"), c.message);
            result = host.InvokeMethod(toString, error, 0, nullptr);
        }), 0);
        EXPECT_EQ(Utf8(result), c.expected);
    }
    // Called on what is not an object; the call makes an undefined receiver null.
    struct Bad {
        VmValue receiver;
        int error;
    };
    for (const Bad& b : {Bad{kVmNull, kErrNullAccess}, Bad{kVmUndefined, kErrNullAccess},
                         Bad{MakeIntegerWord(3), kErrCoerce}})
        EXPECT_EQ(Catch(host, [&] { host.InvokeMethod(toString, b.receiver, 0, nullptr); }), b.error);
}

TEST_F(ErrorClassesTest, ASubclassOfAFileReportsTheNearestLibraryClass) {
    const char* file = R"(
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
  init: method
  cinit: method
  main: method
end
metadata
end
instances
  Mine: instance name=::Mine base=::TypeError init=init
  end
end
classes
  class init=cinit
  end
end
scripts
  script init=main
    trait class name=::Mine class=Mine
  end
end
bodies
end
)";
    // The new domain has the library's domain as parent, which is where the base TypeError is
    // found.
    VmDomain* domain = host.NewDomain(host.Builtins()->domain);
    vmtest::Loaded user = vmtest::Load(host, VmAssembler::AssembleOrDie(file), domain);
    ASSERT_EQ(user.error, 0);
    VmValue mine = kVmUndefined;
    ASSERT_EQ(Catch(host, [&] {
        VmObject* object = host.NewObject(user.pool->instances[0], nullptr);
        // The file has no method bodies, so the object's fields are filled by the native directly
        // and its init method is not invoked.
        ErrorNatives::Initialize(&host, object, host.InternUtf8("mine"), 2001);
        mine = TagPointer(object, kTagObject);
    }), 0);
    EXPECT_EQ(host.ErrorClassOf(mine), static_cast<int>(ErrorClass::Type));
    EXPECT_EQ(host.ErrorNumberOf(mine), 2001);
}

TEST_F(ErrorClassesTest, OtherValuesCarryNoErrorNumber) {
    VmValue plain = kVmUndefined;
    ASSERT_EQ(Catch(host, [&] { plain = TagPointer(host.NewObject(host.Core(kCoreObject), nullptr), kTagObject); }), 0);
    // The integer and the string both look like error number 1069, yet only an error object may
    // report one.
    for (VmValue v : {plain, MakeIntegerWord(1069), host.StringValue(host.InternUtf8("1069")), kVmNull, kVmUndefined}) {
        EXPECT_EQ(host.ErrorNumberOf(v), 0) << v;
        EXPECT_EQ(host.ErrorClassOf(v), 0) << v;
    }
}

}  // namespace
}  // namespace qvx
