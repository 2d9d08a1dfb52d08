// Objects converted to numbers and strings call their valueOf and toString.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "VmTestFiles.h"
#include "asm-lib/VmAssembler.h"
#include "vm/BuiltinLibrary.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

VmValue Seven(VmRuntime*, uint32_t, int, VmValue*) { return MakeIntegerWord(7); }
VmValue Text(VmRuntime* rt, uint32_t, int, VmValue*) { return rt->StringValue(rt->InternUtf8("text")); }

// Two free natives to make functions of: one gives 7, the other "text".
const char* const kNativesFile = R"(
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
  seven: method flags=0x20
  text: method flags=0x20
end
metadata
end
instances
end
classes
end
scripts
end
bodies
end
)";

class ObjectPrimitivesTest : public ::testing::Test {
protected:
    // The library has to be loaded first: the file's domain is made from the library's domain, and
    // the prototype read at the end is that of the library's Object class. An ASSERT that fails
    // here stops the test before its body, so the bodies can take the three function values as
    // set.
    void SetUp() override {
        ASSERT_EQ(Catch(host, [&] { host.LoadBuiltins(); }), 0);
        // The first field is the method's index in kNativesFile, 0 for seven and 1 for text. The
        // record with index -1 and no function ends the table.
        static const NativeMethodRecord natives[] = {{0, 1, Seven, 0, 0}, {1, 1, Text, 0, 0}, {-1, 0, nullptr, 0, 0}};
        VmDomain* domain = host.NewDomain(host.Builtins()->domain);
        vmtest::Loaded loaded = vmtest::Load(host, VmAssembler::AssembleOrDie(kNativesFile), domain, natives);
        ASSERT_EQ(loaded.error, 0);
        ASSERT_EQ(Catch(host, [&] {
            seven = TagPointer(host.NewFunction(loaded.pool, 0, nullptr), kTagObject);
            text = TagPointer(host.NewFunction(loaded.pool, 1, nullptr), kTagObject);
            // The Object prototype's valueOf gives back the object it is called on. Set on a test
            // object, it therefore stands for a method whose result is no primitive.
            VmObject* prototype = host.CoreClass(0)->InstancePrototype();
            prototype->GetOwnProperty(&host, Key("valueOf"), &selfFunction);
        }), 0);
        ASSERT_TRUE(IsObjectValue(selfFunction));
    }

    VmValue Key(const char* name) { return host.StringValue(host.InternUtf8(name)); }

    // A plain object of the library's Object class, with the own properties given.
    VmValue Plain(std::initializer_list<std::pair<const char*, VmValue>> own) {
        VmValue made = 0;
        EXPECT_EQ(Catch(host, [&] {
            VmObject* object = host.NewObject(host.Core(kCoreObject), host.CoreClass(0)->InstancePrototype());
            // Own properties are found before those of the prototype, so a valueOf or toString
            // given here hides the library's, while a name left out still reaches it.
            for (const auto& p : own) object->SetOwnProperty(&host, Key(p.first), p.second);
            made = TagPointer(object, kTagObject);
        }), 0);
        return made;
    }

    // Converts through ToString and hands back both outcomes: *error is the caught number, or 0,
    // and the text is empty after an error because s is still null then.
    std::string AsText(VmValue v, int* error) {
        VmString* s = nullptr;
        *error = Catch(host, [&] { s = host.ToString(v); });
        char* utf8 = s ? s->ToUtf8() : nullptr;
        std::string result = utf8 ? utf8 : "";
        // ToUtf8 returns a buffer the caller owns, so it is copied into result before it is freed;
        // free accepts the null of the error case.
        std::free(utf8);
        return result;
    }

    VmTestHost host;
    // The root range below starts at seven and covers three words, so these three must stay
    // together in one declaration, and a further function value needs a larger count.
    VmValue seven = 0, text = 0, selfFunction = 0;
    // Declared after host and the values, because members are initialized in order and this one
    // uses both; in destruction it goes first, while the collector still exists.
    RootRange roots{&host.Heap().Collector(), &seven, 3 * sizeof(VmValue)};
};

TEST_F(ObjectPrimitivesTest, StringsAskToStringFirstAndNumbersValueOf) {
    struct Case {
        const char* name;
        VmValue object;
        const char* string;  // ToString
        double number;       // ToNumber; NaN compares as NaN
        int error;           // for both
    };
    const double nan = std::nan("");
    // A string asks toString, then valueOf; a number asks valueOf, then toString. With seven as
    // valueOf alone the string is still "[object Object]" and the number 7. A plain object's
    // valueOf returns an object, so its number is read from "[object Object]", which gives NaN.
    const Case cases[] = {
        {"Plain", Plain({}), "[object Object]", nan, 0},
        {"OwnValueOf", Plain({{"valueOf", seven}}), "[object Object]", 7, 0},
        {"OwnToString", Plain({{"toString", text}}), "text", nan, 0},
        {"Both", Plain({{"valueOf", seven}, {"toString", text}}), "text", 7, 0},
        {"ValueOfGivesAnObjectSoToString", Plain({{"valueOf", selfFunction}, {"toString", seven}}), "7", 7, 0},
        {"NeitherGivesAPrimitive", Plain({{"valueOf", selfFunction}, {"toString", selfFunction}}), "", 0,
         kErrNoPrimitive},
        {"NotAFunctionIsPassedOver", Plain({{"valueOf", MakeIntegerWord(3)}, {"toString", text}}), "text", nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        std::string s = AsText(c.object, &error);
        EXPECT_EQ(error, c.error);
        if (!c.error) {
            EXPECT_EQ(s, c.string);
        }
        double n = 0;
        EXPECT_EQ(Catch(host, [&] { n = host.ToNumber(c.object); }), c.error);
        if (c.error) continue;
        // NaN is unequal to itself, so EXPECT_EQ would fail on the right answer.
        if (std::isnan(c.number)) EXPECT_TRUE(std::isnan(n)) << n;
        else EXPECT_EQ(n, c.number);
    }
}

TEST_F(ObjectPrimitivesTest, ErrorsAndFunctionsReadAsTheirTexts) {
    struct Case {
        const char* name;
        VmValue value;
        const char* text;
    };
    ExceptionRecord* thrown = vmtest::CatchRecord(host, [&] { host.ThrowError(ErrorClass::Range, kErrRadixRange); });
    ASSERT_NE(thrown, nullptr);
    const Case cases[] = {
        {"MachineError", thrown->value, "RangeError: Error #1003"},
        {"Function", seven, "[object Function]"},
        {"Class", TagPointer(host.CoreClass(19), kTagObject), "[object Class]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int error = 0;
        EXPECT_EQ(AsText(c.value, &error), c.text);
        EXPECT_EQ(error, 0);
    }
    // Addition to a number converts without a hint, valueOf first; to a string, as a string.
    VmValue object = Plain({{"valueOf", seven}});
    VmValue sum = 0, joined = 0;
    ASSERT_EQ(Catch(host, [&] {
        sum = host.Add(MakeIntegerWord(1), object);
        joined = host.Add(Key("a"), object);
    }), 0);
    // 1 + 7 is compared as a whole word, so the sum must come back in the integer form and not as
    // a double 8.
    EXPECT_EQ(sum, MakeIntegerWord(8));
    int error = 0;
    EXPECT_EQ(AsText(joined, &error), "a[object Object]");
}

// Primitives read and call through their core class: its bindings, then its prototype and
// the prototypes after it.
TEST_F(ObjectPrimitivesTest, PrimitivesReadThroughTheirCoreClass) {
    NameRef x = {}, toString = {}, builtinToString = {}, missing = {};
    for (NameRef* ref : {&x, &toString, &builtinToString, &missing}) {
        // Each reference names one namespace. The same string toString is asked for in two of
        // them, which lets one name reach the class's own binding and the other the prototype's
        // property.
        ref->flags = kNameQualified;
        ref->ns = host.PublicNamespace();
    }
    x.name = host.InternUtf8("x");
    toString.name = host.InternUtf8("toString");
    builtinToString.name = toString.name;
    builtinToString.ns = host.InternNamespace(kNsPublic, host.InternUtf8(BuiltinLibrary::kBuiltinNamespaceUri), kVmUndefined);
    missing.name = host.InternUtf8("missing");
    ASSERT_EQ(Catch(host, [&] {
        // Put on Number's prototype alone, so integers and doubles read 5, and the other
        // primitives find no x and read undefined.
        host.CoreClassObject(kCoreNumber)->InstancePrototype()->SetOwnProperty(&host, Key("x"), MakeIntegerWord(5));
    }), 0);
    VmValue s = Key("s");
    VmValue ns = TagPointer(host.PublicNamespace(), kTagNamespace);
    struct Case {
        const char* name;
        VmValue value;
        const char* x;        // ToString of value.x
        const char* text;     // value.toString() through the built-in name
        const char* publicText;  // through the public name: Number's prototype has its own
    };
    const Case cases[] = {
        {"Integer", MakeIntegerWord(3), "5", "[object Number]", "3"},
        {"Double", host.NewDouble(2.5), "5", "[object Number]", "2.5"},
        {"String", s, "undefined", "s", "s"},
        {"Boolean", kVmFalse, "undefined", "[object Boolean]", "[object Boolean]"},
        {"Namespace", ns, "undefined", "[object Namespace]", "[object Namespace]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VmValue read = 0, missingRead = 0, called = 0, calledBuiltin = 0;
        ASSERT_EQ(Catch(host, [&] {
            read = host.GetPropertyOf(c.value, x);
            missingRead = host.GetPropertyOf(c.value, missing);
            called = host.CallPropertyOf(c.value, toString, 0, nullptr);
            calledBuiltin = host.CallPropertyOf(c.value, builtinToString, 0, nullptr);
        }), 0);
        int error = 0;
        EXPECT_EQ(AsText(read, &error), c.x);
        EXPECT_EQ(missingRead, kVmUndefined);
        EXPECT_EQ(AsText(called, &error), c.publicText);
        EXPECT_EQ(AsText(calledBuiltin, &error), c.text);
    }
    // Null and undefined have no class to read through.
    EXPECT_EQ(Catch(host, [&] { host.GetPropertyOf(kVmNullString, x); }), kErrNullAccess);
    EXPECT_EQ(Catch(host, [&] { host.GetPropertyOf(kVmUndefined, x); }), kErrUndefinedAccess);
}

// A machine without the library: objects with nothing to call keep the fixed text.
TEST(ObjectPrimitivesWithoutLibrary, AnObjectWithNothingToCallReadsAsObject) {
    vmtest::CoreRuntime rt;
    VmString* s = nullptr;
    // With a null prototype and no library there is no valueOf or toString to find. ToString then
    // gives "object" without an error, unlike an object whose two methods both return objects,
    // which gives kErrNoPrimitive.
    ASSERT_EQ(Catch(rt.host, [&] { s = rt.host.ToString(TagPointer(rt.host.NewObject(rt.host.Core(kCoreObject), nullptr), kTagObject)); }), 0);
    ASSERT_NE(s, nullptr);
    char* utf8 = s->ToUtf8();
    EXPECT_STREQ(utf8, "object");
    std::free(utf8);
}

}  // namespace
}  // namespace qvx
