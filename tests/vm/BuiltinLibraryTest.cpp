/*
 * Checks the library of built-in classes that a runtime loads at start. The fixture loads it into
 * a fresh host and keeps the library and its pool, and the tests then compare the pool's classes,
 * flags, natives and bodies with fixed tables. Other tests call natives through the binding a name
 * resolves to, so lookup, argument passing and result are covered together. Code that may raise a
 * script exception runs inside Catch, which turns it into an error number, with 0 for none.
 * Loading has to come first, since the core types and class numbers used here come from it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "asm-lib/VmAssembler.h"
#include "support/SourceTree.h"
#include "vm/BuiltinLibrary.h"
#include "vm/Verifier.h"
#include "vm/ScriptPool.h"
#include "vm/ValueHashTable.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// Gives a std::string that gtest can print and compare. ToUtf8 hands over a malloc'd buffer, so it
// is copied and then freed here. A null string and a failed conversion get different marker texts,
// so a failed comparison shows which of the two happened.
std::string Utf8(VmString* s) {
    if (!s) return "<null>";
    char* text = s->ToUtf8();
    std::string result = text ? text : "<no memory>";
    std::free(text);
    return result;
}

// Streams the whole text in one go. If the file cannot be opened, no error is raised here and the
// result is an empty string, so the failure shows up in the caller.
std::string LibrarySource() {
    std::ifstream in(test::SourceTreePath("src/vm/library/Builtins.vmtxt"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BuiltinLibraryTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests can use library and pool
    // without checking them again.
    void SetUp() override {
        ASSERT_EQ(Catch(host, [&] { host.LoadBuiltins(); }), 0);
        library = host.Builtins();
        ASSERT_NE(library, nullptr);
        pool = library->pool;
    }

    // Resolves a name the way the runtime does, through FindBinding, instead of searching the
    // method table. A null uri selects the public namespace. A name that is unbound, or bound to
    // something other than a method such as a slot, gives null, so tests can also assert that a
    // method is absent.
    MethodDescriptor* MethodBound(TypeLayout* type, const char* uri, const char* name) {
        NameRef ref;
        ref.flags = kNameQualified;
        ref.name = host.InternUtf8(name);
        ref.ns = uri ? host.InternNamespace(kNsPublic, host.InternUtf8(uri), kVmUndefined) : host.PublicNamespace();
        uint32_t binding = host.FindBinding(type, ref);
        if (BindingTagOf(binding) != kBindMethod) return nullptr;
        return type->methods[BindingIndex(binding)];
    }

    // Declared first so that it is destroyed last: members are destroyed in reverse order, and
    // roots refers to this host's collector.
    VmTestHost host;
    BuiltinLibrary* library = nullptr;
    ScriptPool* pool = nullptr;
    // Registers library and pool as one range of two pointers starting at library. The two fields
    // must stay next to each other in this order; a field put between them would push pool out of
    // the range.
    RootRange roots{&host.Heap().Collector(), &library, 2 * sizeof(void*)};
};

// Fails when the library's source text was changed but the bytes built into the program were not
// made again from it.
TEST_F(BuiltinLibraryTest, TheBuildEmbedsTheAssembledSource) {
    std::vector<uint8_t> assembled = VmAssembler::AssembleOrDie(LibrarySource());
    // Copied into a vector so that the comparison covers the length as well as the bytes.
    std::vector<uint8_t> embedded(kBuiltinLibraryFile, kBuiltinLibraryFile + kBuiltinLibraryFileSize);
    EXPECT_EQ(embedded, assembled);
}

// Class numbers are positions in the pool that the runtime's own enums also use, so moving a class
// in the library source would silently change which class a number means. This table pins number,
// name and base together.
TEST_F(BuiltinLibraryTest, ClassNumbersNameTheStandardClassesAndTheirBases) {
    struct Case {
        int number;
        const char* name;
        const char* base;  // null for the root
    };
    const Case cases[] = {
        {0, "Object", nullptr},      {1, "Class", "Object"},          {2, "Function", "Object"},
        {3, "Namespace", "Object"},  {4, "Error", "Object"},          {5, "Boolean", "Object"},
        {6, "Number", "Object"},     {7, "int", "Object"},            {8, "uint", "Object"},
        {9, "String", "Object"},     {10, "Array", "Object"},         {11, "Date", "Object"},
        {12, "System", "Error"},     {13, "Security", "Error"},       {14, "EvalError", "Error"},
        {15, "RangeError", "Error"}, {16, "ReferenceError", "Error"}, {17, "SyntaxError", "Error"},
        {18, "Definition", "Error"}, {19, "TypeError", "Error"},      {20, "URIError", "Error"},
        {21, "Verification", "Error"}, {22, "Uninitialized", "Error"}, {23, "Argument", "Error"},
        {24, "RegExp", "Object"},    {25, "Vector", "Object"},        {26, "XML", "Object"},
        {27, "XMLList", "Object"},   {28, "QName", "Object"},     {29, "Math", "Object"},
    };
    // Fatal, because the numbers in the table index pool->instances below.
    ASSERT_EQ(pool->classCount, uint32_t(BuiltinLibrary::kClassCount));
    // A class added to the library without a row here fails at this line, so the table cannot fall
    // behind.
    ASSERT_EQ(std::size(cases), size_t(BuiltinLibrary::kClassCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypeLayout* type = pool->instances[c.number];
        EXPECT_EQ(Utf8(type->name), c.name);
        EXPECT_EQ(type->ns, host.PublicNamespace());
        // A missing base becomes the text "<null>" and fails as a mismatch instead of crashing.
        // Object, number 0, takes the other branch and must have no base at all.
        if (c.base) EXPECT_EQ(Utf8(type->base ? type->base->name : nullptr), c.base);
        else EXPECT_EQ(type->base, nullptr);
        // The library's own domain defines each name as that class.
        EXPECT_EQ(library->domain->FindType(type->name, host.PublicNamespace()), type);
    }
    // The machine's error class numbers are error classes.
    for (ErrorClass e : {ErrorClass::General, ErrorClass::System, ErrorClass::Evaluation, ErrorClass::Range,
                         ErrorClass::Reference, ErrorClass::Type, ErrorClass::Uri, ErrorClass::Verification,
                         ErrorClass::Argument})
        EXPECT_TRUE(pool->instances[static_cast<int>(e)]->IsSubtypeOf(host.Core(kCoreError))) << static_cast<int>(e);
}

// Ties three things together: the CoreType constant, the class number in the pool, and the flags
// that tell the runtime how values of that type are handled.
TEST_F(BuiltinLibraryTest, CoreTypesAreTheLibraryClassesWithTheirKinds) {
    struct Case {
        CoreType core;
        int number;
        bool machine, numeric, core_, dynamic;
    };
    // The four booleans follow the field order machine, numeric, core_, dynamic. Boolean, for
    // example, is a machine type but not numeric, while int is both, and neither takes dynamic
    // properties.
    const Case cases[] = {
        {kCoreObject, 0, true, false, true, true},     {kCoreClass, 1, false, false, true, true},
        {kCoreFunction, 2, false, false, true, true},  {kCoreNamespace, 3, false, false, true, false},
        {kCoreError, 4, false, false, false, true},    {kCoreBoolean, 5, true, false, true, false},
        {kCoreNumber, 6, true, true, true, false},     {kCoreInt, 7, true, true, true, false},
        {kCoreUint, 8, true, true, true, false},       {kCoreString, 9, false, false, true, false},
        {kCoreArray, 10, false, false, false, true},   {kCoreDate, 11, false, false, false, true},
        {kCoreRegExp, 24, false, false, false, true},  {kCoreVector, 25, false, false, false, true},
        {kCoreXml, 26, false, false, true, false},     {kCoreXmlList, 27, false, false, true, false},
        {kCoreQName, 28, false, false, true, false},
    };
    for (const Case& c : cases) {
        TypeLayout* type = host.Core(c.core);
        // Must stop the test here, since the next line reads the type's name.
        ASSERT_NE(type, nullptr) << c.number;
        SCOPED_TRACE(Utf8(type->name));
        EXPECT_EQ(type, pool->instances[c.number]);
        EXPECT_EQ((type->flags & kTypeMachine) != 0, c.machine);
        EXPECT_EQ((type->flags & kTypeNumeric) != 0, c.numeric);
        // The core flag lives in the second flag word, unlike the other three. Testing it against
        // flags would read an unrelated bit.
        EXPECT_EQ((type->flags2 & kTypeCore) != 0, c.core_);
        EXPECT_EQ((type->flags & kTypeDynamic) != 0, c.dynamic);
    }
    // Every static side derives from the class of classes.
    for (uint32_t c = 0; c < pool->classCount; ++c) EXPECT_EQ(pool->classes[c]->base, host.Core(kCoreClass)) << c;
}

// Checks the link between the assembled file and the table of native records in both directions,
// since either can be edited without the other.
TEST_F(BuiltinLibraryTest, EveryMethodIsBuiltInAndEveryNativeHasItsFunction) {
    for (uint32_t i = 0; i < pool->methodCount; ++i) {
        MethodDescriptor* m = pool->methods[i];
        EXPECT_TRUE(m->flags & kMethodBuiltin) << i;
        // A native flagged in the file has a record with a function; no record names a
        // method the file does not mark native.
        if (m->flags & kMethodIsNative) {
            ASSERT_NE(m->native, nullptr) << i;
            EXPECT_NE(m->native->function, nullptr) << i;
        }
    }
    // The record table has no count; a negative methodIndex ends it.
    for (const NativeMethodRecord* r = BuiltinLibrary::NativeMethods(); r->methodIndex >= 0; ++r) {
        // Fatal, because a record pointing past the end of the pool would make the next lines read
        // outside the method array.
        ASSERT_LT(uint32_t(r->methodIndex), pool->methodCount);
        EXPECT_TRUE(pool->methods[r->methodIndex]->flags & kMethodIsNative) << r->methodIndex;
        // Compares addresses, so the method has to point at this very record. Two records for one
        // method index would also fail here, as the method can point at only one of them.
        EXPECT_EQ(pool->methods[r->methodIndex]->native, r) << r->methodIndex;
    }
    // Samples two initializers reached through their own arrays: that of the first script and the
    // static one of class 4, Error.
    for (MethodDescriptor* init : {pool->scriptInitializers[0], pool->staticInitializers[4]})
        EXPECT_TRUE(init->flags & kMethodBuiltin);
}

// Runs the verifier over the bytecode of the whole library, so a mistake in the source text is
// found here and not when a script first calls the method.
TEST_F(BuiltinLibraryTest, EveryBodyVerifies) {
    for (uint32_t i = 0; i < pool->methodCount; ++i) {
        MethodDescriptor* m = pool->methods[i];
        // No method of the library lacks both a body and a native.
        if (m->flags & kMethodIsNative) continue;
        // Fatal, since there would be no code to hand to the verifier.
        ASSERT_TRUE(m->flags & kMethodHasBody) << "method " << i;
        // Not fatal, so one run lists all the methods that fail, with the error number the
        // verifier raised for each.
        EXPECT_EQ(Catch(host, [&] { Verifier::Verify(&host, m); }), 0) << "method " << i;
    }
}

// A fixed public binding on Object would win over a property a script puts on a prototype, so
// these names have to be bound in the built-in namespace alone.
TEST_F(BuiltinLibraryTest, ObjectMethodsLiveInTheBuiltinNamespaceOnly) {
    TypeLayout* object = host.Core(kCoreObject);
    for (const char* name : {"hasOwnProperty", "propertyIsEnumerable", "setPropertyIsEnumerable", "isPrototypeOf"}) {
        SCOPED_TRACE(name);
        MethodDescriptor* m = MethodBound(object, BuiltinLibrary::kBuiltinNamespaceUri, name);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(m->flags & kMethodIsNative);
        // The public name is the prototype function's, not a fixed binding.
        EXPECT_EQ(MethodBound(object, nullptr, name), nullptr);
        // The prototype function is a second native of the same function, bound to no class
        // (only to the function type its function object made).
        bool twin = false;
        // Looks for another method whose record holds the same C++ function. Leaving out m itself
        // matters: it always matches its own function, and the twin would then be found in every
        // case.
        for (uint32_t i = 0; i < pool->methodCount; ++i) {
            MethodDescriptor* other = pool->methods[i];
            if (other != m && other->native && other->native->function == m->native->function) {
                EXPECT_TRUE(!other->owner || (other->owner->flags2 & kTypeFunctionBinding));
                twin = true;
            }
        }
        EXPECT_TRUE(twin);
    }
}

// Runs the natives on objects with a known chain: plain owns the property a, and child owns
// nothing but has plain as its prototype.
TEST_F(BuiltinLibraryTest, ObjectNativesAnswerThroughTheirBindings) {
    TypeLayout* object = host.Core(kCoreObject);
    VmObject* plain = nullptr;
    VmObject* child = nullptr;
    VmValue a = host.StringValue(host.InternUtf8("a"));
    VmValue b = host.StringValue(host.InternUtf8("b"));
    ASSERT_EQ(Catch(host, [&] {
        plain = host.NewObject(object, nullptr);
        child = host.NewObject(object, plain);
        plain->SetOwnProperty(&host, a, MakeIntegerWord(1));
    }), 0);
    // Looks the method up again on each call and passes the receiver apart from the arguments. If
    // the call throws, the failure is recorded under the method's name and the result stays
    // undefined.
    auto call = [&](const char* name, VmValue receiver, std::vector<VmValue> args) {
        VmValue result = kVmUndefined;
        MethodDescriptor* m = MethodBound(object, BuiltinLibrary::kBuiltinNamespaceUri, name);
        EXPECT_EQ(Catch(host, [&] {
            result = host.InvokeMethod(m, receiver, static_cast<int>(args.size()), args.data());
        }), 0) << name;
        return result;
    };
    VmValue plainValue = TagPointer(plain, kTagObject), childValue = TagPointer(child, kTagObject);
    EXPECT_EQ(call("hasOwnProperty", plainValue, {a}), kVmTrue);
    EXPECT_EQ(call("hasOwnProperty", childValue, {a}), kVmFalse) << "own properties only";
    EXPECT_EQ(call("hasOwnProperty", plainValue, {b}), kVmFalse);
    // The receiver is the supposed prototype and the argument is the value whose chain is walked,
    // so swapping the two turns true into false.
    EXPECT_EQ(call("isPrototypeOf", plainValue, {childValue}), kVmTrue);
    EXPECT_EQ(call("isPrototypeOf", childValue, {plainValue}), kVmFalse);
    // A primitive's chain starts at its core class's prototype.
    VmValue numberPrototype = TagPointer(host.CoreClassObject(kCoreNumber)->InstancePrototype(), kTagObject);
    VmValue objectPrototype = TagPointer(host.CoreClass(0)->InstancePrototype(), kTagObject);
    VmValue text = host.StringValue(host.InternUtf8("s"));
    // The integer 5 and the double 0.5 are different kinds of value but share the Number
    // prototype.
    EXPECT_EQ(call("isPrototypeOf", numberPrototype, {MakeIntegerWord(5)}), kVmTrue);
    EXPECT_EQ(call("isPrototypeOf", numberPrototype, {host.NewDouble(0.5)}), kVmTrue);
    // A string reaches the Object prototype through the String prototype, and so never meets the
    // Number prototype.
    EXPECT_EQ(call("isPrototypeOf", objectPrototype, {text}), kVmTrue);
    EXPECT_EQ(call("isPrototypeOf", numberPrototype, {text}), kVmFalse);
    EXPECT_EQ(call("isPrototypeOf", plainValue, {MakeIntegerWord(5)}), kVmFalse);
    // Null and undefined have no chain to walk. The answer is false without an error, even for the
    // root prototype.
    EXPECT_EQ(call("isPrototypeOf", objectPrototype, {kVmNullObject}), kVmFalse);
    EXPECT_EQ(call("isPrototypeOf", objectPrototype, {kVmUndefined}), kVmFalse);
    // These three calls depend on their order: a new property starts enumerable, the setter clears
    // that and returns undefined, and the last call sees the change.
    EXPECT_EQ(call("propertyIsEnumerable", plainValue, {a}), kVmTrue);
    EXPECT_EQ(call("setPropertyIsEnumerable", plainValue, {a, kVmFalse}), kVmUndefined);
    EXPECT_EQ(call("propertyIsEnumerable", plainValue, {a}), kVmFalse);
}

// Covers objects as well as values that have no object of their own, since both methods accept any
// receiver.
TEST_F(BuiltinLibraryTest, ObjectToStringNamesTheReceiversClassAndValueOfGivesItBack) {
    TypeLayout* object = host.Core(kCoreObject);
    MethodDescriptor* toString = MethodBound(object, BuiltinLibrary::kBuiltinNamespaceUri, "toString");
    MethodDescriptor* valueOf = MethodBound(object, BuiltinLibrary::kBuiltinNamespaceUri, "valueOf");
    ASSERT_NE(toString, nullptr);
    ASSERT_NE(valueOf, nullptr);
    VmValue plain = 0, error = 0;
    ASSERT_EQ(Catch(host, [&] {
        plain = TagPointer(host.NewObject(object, nullptr), kTagObject);
        error = TagPointer(host.NewObject(host.Core(kCoreError), nullptr), kTagObject);
    }), 0);
    VmValue function = 0;
    VmObject* objectPrototype = host.CoreClass(0)->InstancePrototype();
    // Takes an existing function object, the prototype's own valueOf, as the receiver for the
    // FunctionObject row.
    ASSERT_TRUE(objectPrototype->GetOwnProperty(&host, host.StringValue(host.InternUtf8("valueOf")), &function));
    struct Case {
        const char* name;
        VmValue receiver;
        const char* text;
        VmValue value = 0;  // what valueOf gives, when not the receiver
    };
    const Case cases[] = {
        {"PlainObject", plain, "[object Object]"},
        {"ErrorInstance", error, "[object Error]"},
        {"ClassObject", TagPointer(host.CoreClass(19), kTagObject), "[object Class]"},
        {"FunctionObject", function, "[object Function]"},
        {"String", host.StringValue(host.InternUtf8("s")), "[object String]"},
        {"Integer", MakeIntegerWord(5), "[object Number]"},
        {"Double", host.NewDouble(0.5), "[object Number]"},
        {"Boolean", kVmTrue, "[object Boolean]"},
        {"Namespace", TagPointer(host.PublicNamespace(), kTagNamespace), "[object Namespace]"},
        {"Null", kVmNullObject, "[object null]"},
        // The call converts an undefined receiver to the root type's null.
        {"Undefined", kVmUndefined, "[object null]", kVmNullObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VmValue text = kVmUndefined, same = kVmUndefined;
        ASSERT_EQ(Catch(host, [&] {
            text = host.InvokeMethod(toString, c.receiver, 0, nullptr);
            same = host.InvokeMethod(valueOf, c.receiver, 0, nullptr);
        }), 0);
        ASSERT_TRUE(IsStringValue(text));
        EXPECT_EQ(Utf8(PointerOf<VmString>(text)), c.text);
        // A zero value in a row means that the receiver itself is expected. Only the Undefined row
        // sets it, because there null comes back in place of undefined. The value words are
        // compared, so a different object of the same class would fail.
        EXPECT_EQ(same, c.value ? c.value : c.receiver);
    }
    // Error overrides the built-in namespace's toString: one dispatch number, its own native.
    MethodDescriptor* errorToString = MethodBound(host.Core(kCoreError), BuiltinLibrary::kBuiltinNamespaceUri, "toString");
    ASSERT_NE(errorToString, nullptr);
    EXPECT_NE(errorToString, toString);
    EXPECT_EQ(errorToString->dispatchNumber, toString->dispatchNumber);
}

// Calling or constructing the function class makes an empty function; source text is 1066.
TEST_F(BuiltinLibraryTest, TheFunctionClassMakesFunctions) {
    // The class object, not the type: Call and Construct below are made on it directly.
    VmClass* functionClass = host.CoreClassObject(kCoreFunction);
    ASSERT_NE(functionClass, nullptr);
    VmValue source = host.StringValue(host.InternUtf8("return 1"));
    struct Case {
        const char* name;
        bool construct;
        std::vector<VmValue> args;
        int error;
    };
    const Case cases[] = {
        {"Called", false, {}, 0},
        {"Constructed", true, {}, 0},
        {"CalledWithText", false, {source}, kErrFunctionFromText},
        {"ConstructedWithText", true, {source}, kErrFunctionFromText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first element is the receiver, and argc leaves it out. With source text the array is
        // {undefined, source} while argc is 1.
        std::vector<VmValue> argv = {kVmUndefined};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        int argc = static_cast<int>(c.args.size());
        VmValue made = kVmUndefined;
        // Keeps the whole exception record, because both the error number and the class of the
        // thrown error are checked. A null record means that nothing was thrown.
        ExceptionRecord* caught = vmtest::CatchRecord(host, [&] {
            made = c.construct ? functionClass->Construct(&host, argc, argv.data())
                               : functionClass->Call(&host, argc, argv.data());
        });
        EXPECT_EQ(caught ? host.ErrorNumberOf(caught->value) : 0, c.error);
        if (c.error) {
            EXPECT_EQ(host.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Evaluation));
            // After an error made was never assigned, so there is no function to examine.
            continue;
        }
        ASSERT_TRUE(IsObjectValue(made));
        EXPECT_TRUE(host.IsOfType(made, host.Core(kCoreFunction)));
        EXPECT_EQ(PointerOf<VmObject>(made)->prototype, functionClass->InstancePrototype());
        // It does nothing when called.
        VmValue result = MakeIntegerWord(1);
        // Serves as an argument array holding just the receiver, to go with an argc of 0.
        VmValue self = kVmUndefined;
        ASSERT_EQ(Catch(host, [&] { result = PointerOf<VmObject>(made)->Call(&host, 0, &self); }), 0);
        EXPECT_EQ(result, kVmUndefined);
    }
}

// messageOf is a static method, so it is looked up on the class side of Error, pool->classes, and
// not on the instance type.
TEST_F(BuiltinLibraryTest, MessageOfGivesTheHostTextOfANumber) {
    MethodDescriptor* messageOf = MethodBound(pool->classes[static_cast<int>(ErrorClass::General)], nullptr, "messageOf");
    ASSERT_NE(messageOf, nullptr);
    struct Case {
        std::vector<VmValue> args;
        const char* message;
    };
    VmValue x = host.StringValue(host.InternUtf8("x"));
    // The first argument is the number and the rest fill the text. It may be a string, as "1063"
    // shows. That row passes seven further values but six appear, so the seventh is dropped. With
    // no arguments the number counts as 0.
    const Case cases[] = {
        {{MakeIntegerWord(1069)}, "Error #1069"},
        {{MakeIntegerWord(1034), x, MakeIntegerWord(5)}, "Error #1034: x, 5"},
        {{host.StringValue(host.InternUtf8("1063")), x, x, x, x, x, x, x}, "Error #1063: x, x, x, x, x, x"},
        {{}, "Error #0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        VmValue result = kVmUndefined;
        // The cases are const, while the call needs an argument array it may write to.
        std::vector<VmValue> args = c.args;
        ASSERT_EQ(Catch(host, [&] {
            result = host.InvokeMethod(messageOf, kVmNull, static_cast<int>(args.size()), args.data());
        }), 0);
        ASSERT_TRUE(IsStringValue(result));
        EXPECT_EQ(Utf8(PointerOf<VmString>(result)), c.message);
    }
}

// Uses a plain VmRuntime instead of the fixture's host, whose hook does supply texts. The script
// must still get a string, of length 0, and not null.
TEST(BuiltinLibrary, MessageOfIsEmptyWhenTheHostHasNoText) {
    VmRuntime bare;  // its error-text hook gives nothing
    ASSERT_EQ(Catch(bare, [&] { bare.LoadBuiltins(); }), 0);
    ScriptPool* pool = bare.Builtins()->pool;
    // Built by hand, since MethodBound belongs to the fixture and looks names up in its host.
    NameRef ref;
    ref.flags = kNameQualified;
    ref.name = bare.InternUtf8("messageOf");
    ref.ns = bare.PublicNamespace();
    TypeLayout* errorStatic = pool->classes[static_cast<int>(ErrorClass::General)];
    MethodDescriptor* messageOf = errorStatic->methods[BindingIndex(bare.FindBinding(errorStatic, ref))];
    VmValue number = MakeIntegerWord(1069);
    VmValue result = kVmUndefined;
    ASSERT_EQ(Catch(bare, [&] { result = bare.InvokeMethod(messageOf, kVmNull, 1, &number); }), 0);
    ASSERT_TRUE(IsStringValue(result));
    EXPECT_EQ(PointerOf<VmString>(result)->Length(), 0u);
}

// Loading again must keep the same library, because types and pools already in use point into it.
// The second half loads a user file whose class derives from a library class.
TEST_F(BuiltinLibraryTest, LoadsOnceAndLaterFilesBuildOnItsTypes) {
    // Read before the second load, so that an equal count afterwards shows that no pool was parsed
    // again.
    uint32_t loaded = host.poolsLoaded;
    ASSERT_EQ(Catch(host, [&] { host.LoadBuiltins(); }), 0);
    EXPECT_EQ(host.Builtins(), library);
    EXPECT_EQ(host.poolsLoaded, loaded);

    // A file of the host's domain derives from a library class and types a slot with one.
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
  Oops: instance name=::Oops base=::RangeError init=init
    trait slot name=::count type=::int
  end
end
classes
  class init=cinit
  end
end
scripts
  script init=main
    trait class name=::Oops class=Oops
  end
end
bodies
end
)";
    // A child of the library's domain. Lookup goes from child to parent, which is how ::RangeError
    // and ::int in the file resolve and why the library cannot see Oops.
    VmDomain* domain = host.NewDomain(library->domain);
    vmtest::Loaded user = vmtest::Load(host, VmAssembler::AssembleOrDie(file), domain);
    ASSERT_EQ(user.error, 0);
    TypeLayout* oops = user.pool->instances[0];
    EXPECT_TRUE(oops->IsSubtypeOf(host.Core(kCoreError)));
    // Pointer equality: the base is the library's own RangeError type and not a second type of the
    // same name.
    EXPECT_EQ(oops->base, pool->instances[static_cast<int>(ErrorClass::Range)]);
    // Its methods are the file's own: they poll.
    EXPECT_FALSE(user.pool->methods[0]->flags & kMethodBuiltin);
    // The library domain knows nothing of the host's file.
    EXPECT_EQ(library->domain->FindType(oops->name, host.PublicNamespace()), nullptr);
    EXPECT_EQ(domain->FindType(oops->name, host.PublicNamespace()), oops);
}

}  // namespace
}  // namespace qvx
