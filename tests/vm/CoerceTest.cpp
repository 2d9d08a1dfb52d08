/*
 * Checks how the runtime converts a value to a declared type, both the words it produces and the
 * error it raises when it refuses. A table drives the first test: each row goes through the Coerce
 * helper, which turns a raised error into a number, and the result is compared as a word, a text
 * or a number. The second test looks at the raised error itself. The objects come from the pool
 * that the invocation fixture prepares, so SetUp stops a test when that pool is null.
 */
#include <gtest/gtest.h>

#include <string>

#include "InvocationFile.h"

namespace qvx {
namespace {

using namespace invocationtest;

class CoerceTest : public ::testing::Test, public InvocationFixture {
protected:
    void SetUp() override { ASSERT_NE(pool, nullptr); }
    // Returns the error number that Catch reports, 0 when the coercion succeeds. The result starts
    // at 0 and is assigned only after rt.Coerce returns, so a refused coercion leaves 0 in *out
    // and no value of an earlier call.
    int Coerce(VmValue value, TypeLayout* type, VmValue* out) {
        volatile VmValue result = 0;
        int number = vmtest::Catch(rt, [&] { result = rt.Coerce(value, type); });
        *out = result;
        return number;
    }
};

TEST_F(CoerceTest, EachTypeConvertsOrRefuses) {
    VmValue point = TagPointer(New(kPoint), kTagObject);
    VmValue sub = TagPointer(New(kSubPoint), kTagObject);
    VmValue other = TagPointer(New(kOther), kTagObject);
    // A null layout stands for the any type, which hands the word back unchanged, even undefined.
    TypeLayout* any = nullptr;
    TypeLayout* string = rt.Core(kCoreString);
    TypeLayout* root = rt.Core(kCoreObject);
    TypeLayout* voidType = rt.Core(kCoreVoid);
    TypeLayout* ns = rt.Core(kCoreNamespace);
    VmValue publicNs = TagPointer(rt.PublicNamespace(), kTagNamespace);
    // Two rows show the integer rules: int drops the fraction toward zero, so -3.9 gives -3, and
    // uint takes -1 modulo 2^32, which is 4294967295.
    struct Case {
        const char* name;
        VmValue value;
        TypeLayout* type;
        int error;
        VmValue word;       // the expected word, unless text or number is given
        const char* text = nullptr;
        double number = 0;
        bool isNumber = false;
    } cases[] = {
        {"any keeps undefined", kVmUndefined, any, 0, kVmUndefined},
        {"any keeps an object", other, any, 0, other},
        {"undefined to string is the null string", kVmUndefined, string, 0, kVmNullString},
        {"null to string is the null string", kVmNull, string, 0, kVmNullString},
        {"a number to string is its text", MakeIntegerWord(12), string, 0, 0, "12"},
        {"undefined to the root type is null", kVmUndefined, root, 0, kVmNullObject},
        {"the root type keeps a number", MakeIntegerWord(5), root, 0, MakeIntegerWord(5)},
        {"boolean of the empty text", Text(""), rt.Core(kCoreBoolean), 0, kVmFalse},
        {"boolean of a number", MakeIntegerWord(2), rt.Core(kCoreBoolean), 0, kVmTrue},
        {"number of a text", Text("3.5"), rt.Core(kCoreNumber), 0, 0, nullptr, 3.5, true},
        {"int truncates", rt.NewDouble(-3.9), rt.Core(kCoreInt), 0, MakeIntegerWord(-3)},
        {"uint wraps", MakeIntegerWord(-1), rt.Core(kCoreUint), 0, 0, nullptr, 4294967295.0, true},
        {"undefined to void stays undefined", kVmUndefined, voidType, 0, kVmUndefined},
        {"null to void is undefined", kVmNull, voidType, 0, kVmUndefined},
        {"undefined to a class is null", kVmUndefined, Type(kPoint), 0, kVmNullObject},
        {"null to the namespace type", kVmNull, ns, 0, kVmNullNamespace},
        {"an instance of the class", point, Type(kPoint), 0, point},
        {"an instance of a subclass", sub, Type(kPoint), 0, sub},
        {"an unrelated class", other, Type(kPoint), kErrCoerce, 0},
        {"a base class instance to the subclass", point, Type(kSubPoint), kErrCoerce, 0},
        {"a primitive to a class", MakeIntegerWord(5), Type(kPoint), kErrCoerce, 0},
        {"a text to the namespace type", Text("x"), ns, kErrCoerce, 0},
        {"a namespace to the namespace type", publicNs, ns, 0, publicNs},
        {"a boolean to string is its text", kVmTrue, string, 0, 0, "true"},
        {"a text to a class", Text("x"), Type(kPoint), kErrCoerce, 0},
        {"an object to the root type is itself", other, root, 0, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VmValue result = 0;
        ASSERT_EQ(Coerce(c.value, c.type, &result), c.error);
        // A refused row has no result to compare. Rows with a text or a number are compared by
        // content, so their word stays 0 and is not looked at.
        if (c.error) continue;
        if (c.text) EXPECT_EQ(Utf8(result), c.text);
        else if (c.isNumber) EXPECT_EQ(rt.ToNumber(result), c.number);
        else EXPECT_EQ(result, c.word);
    }
}

TEST_F(CoerceTest, FailedCoercionIsATypeError) {
    VmValue other = TagPointer(New(kOther), kTagObject);
    ExceptionRecord* caught = vmtest::CatchRecord(rt, [&] { rt.Coerce(other, Type(kPoint)); });
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(rt.ErrorNumberOf(caught->value), kErrCoerce);
    EXPECT_EQ(rt.ErrorClassOf(caught->value), static_cast<int>(ErrorClass::Type));
}

}  // namespace
}  // namespace qvx
