/*
 * Checks how the runtime's tagged words are built, converted, compared, added and type-tested. The
 * fixture loads a small core file into a fresh runtime before each test, then its helpers make
 * tagged inputs that the tests pass straight to runtime calls. Most tests are tables of inputs and
 * expected results walked by one loop. Where a result is compared as a word, its representation
 * counts as well as its value: an integer word and a boxed double holding the same number are
 * different words.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "VmTestFiles.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

// Copies the text to a std::string before freeing the malloc buffer that ToUtf8 hands over. Null
// strings and failed conversions get marker texts, so a mismatch shows up in the test output
// instead of crashing.
std::string Utf8(VmString* s) {
    if (!s) return "<null>";
    char* text = s->ToUtf8();
    std::string result = text ? text : "<oom>";
    std::free(text);
    return result;
}

class VmValueTest : public ::testing::Test {
protected:
    // Must be declared before rt, because members are initialised in declaration order and rt
    // binds to the host inside it.
    vmtest::CoreRuntime core;
    VmRuntime& rt = core.host;
    VmValue Str(const char* text) { return rt.StringValue(rt.NewStringUtf8(text)); }
    // Boxes the double as it is, even when it holds a whole number. Dbl(1.0) therefore tests a
    // different representation from Int(1), whereas DoubleToValue(3.0) yields an integer word.
    VmValue Dbl(double d) { return rt.NewDouble(d); }
    VmValue Int(int32_t i) { return MakeIntegerWord(i); }
    // Builds an object by hand: a scanned heap block the size of the base object, constructed in
    // place and given a core type. No script constructor runs, which is enough for tests that look
    // at the type or at default conversions.
    VmObject* NewPlain(CoreType type) {
        void* memory = rt.Heap().Allocate(sizeof(VmObject), kVmBlockScanned);
        auto* object = new (memory) VmObject();
        object->type = rt.Core(type);
        return object;
    }
    VmValue Obj(CoreType type) { return TagPointer(NewPlain(type), kTagObject); }
    // Goes through the intern table, and the equality test relies on two calls with the same URI
    // comparing strictly equal.
    VmValue Ns(const char* uri) { return TagPointer(rt.InternNamespace(kNsPublic, rt.NewStringUtf8(uri), kVmUndefined), kTagNamespace); }
};

// The payload is signed 29-bit, so integers run from -2^28 (-268435456) to 2^28 - 1 (268435455).
// One step outside on either side must become a boxed double with the same numeric value.
TEST_F(VmValueTest, IntegerWordsHold29Bits) {
    EXPECT_TRUE(IsIntegerValue(rt.IntToValue(268435455)));
    EXPECT_TRUE(IsDoubleValue(rt.IntToValue(268435456)));
    EXPECT_TRUE(IsIntegerValue(rt.IntToValue(-268435456)));
    EXPECT_TRUE(IsDoubleValue(rt.IntToValue(-268435457)));
    EXPECT_EQ(rt.ToNumber(rt.IntToValue(268435456)), 268435456);
    EXPECT_TRUE(IsIntegerValue(rt.UintToValue((1u << 28) - 1)));
    EXPECT_TRUE(IsDoubleValue(rt.UintToValue(1u << 28)));
    EXPECT_EQ(rt.ToNumber(rt.UintToValue(4294967295u)), 4294967295.0);
    EXPECT_TRUE(IsIntegerValue(rt.DoubleToValue(3.0)));
    EXPECT_TRUE(IsDoubleValue(rt.DoubleToValue(0.5)));
    // An integer word cannot carry the sign of zero, so -0.0 has to stay a double although it is
    // whole. Its text still drops the sign.
    VmValue negativeZero = rt.DoubleToValue(-0.0);
    ASSERT_TRUE(IsDoubleValue(negativeZero));
    EXPECT_TRUE(std::signbit(DoublePayload(negativeZero)));
    EXPECT_EQ(Utf8(rt.ToString(negativeZero)), "0");
    EXPECT_EQ(IntegerPayload(MakeIntegerWord(-5)), -5);
    // The two booleans differ only in bit 3: 5 + 8 = 13.
    EXPECT_EQ(kVmTrue, 13u);
    EXPECT_EQ(kVmFalse, 5u);
}

// The first check compares words, so a value that is already a double must come back as the same
// box, not as a new one with an equal payload. Other inputs that convert to whole numbers give
// integer words.
TEST_F(VmValueTest, ToNumberValueKeepsNumbersAndMakesIntegers) {
    VmValue d = Dbl(2.5);
    EXPECT_EQ(rt.ToNumberValue(d), d);
    EXPECT_EQ(rt.ToNumberValue(kVmTrue), Int(1));
    EXPECT_EQ(rt.ToNumberValue(kVmFalse), Int(0));
    EXPECT_EQ(rt.ToNumberValue(kVmNullString), Int(0));
    EXPECT_EQ(rt.ToNumberValue(Str(" 12 ")), Int(12));
    EXPECT_TRUE(std::isnan(rt.ToNumber(kVmUndefined)));
    // A namespace converts through its URI text, so "42" becomes the number 42.
    EXPECT_EQ(rt.ToNumber(Ns("42")), 42);
}

TEST_F(VmValueTest, ToInt32AndToUint32WrapModulo2To32) {
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is cut toward zero first, then the value wraps modulo 2^32 into the signed
    // range. For example, -2147483649 + 4294967296 = 2147483647, and 4294967296.5 becomes 2^32,
    // which wraps to 0. The literal 9007199254740993 is not representable and rounds to 2^53, a
    // multiple of 2^32, so it also gives 0.
    const struct {
        double value;
        int32_t result;
    } cases[] = {
        {4294967296.5, 0}, {-1.5, -1}, {std::nan(""), 0}, {2147483648.0, INT32_MIN}, {4294967295.0, -1},
        {-2147483649.0, 2147483647}, {1e20, 1661992960}, {inf, 0}, {-inf, 0}, {-0.0, 0}, {3.99, 3},
        {-4294967297.0, -1}, {9007199254740993.0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(rt.ToInt32(Dbl(c.value)), c.result) << c.value;
    EXPECT_EQ(rt.ToInt32(kVmTrue), 1);
    EXPECT_EQ(rt.ToInt32(Int(-7)), -7);
    EXPECT_EQ(rt.ToInt32(Str("0x10")), 16);
    EXPECT_EQ(rt.ToUint32(Int(-1)), 4294967295u);
    EXPECT_EQ(rt.ToUint32(Dbl(4294967296.0 + 5)), 5u);
}

// A non-empty string is true whatever it spells, so "0" is true while the number 0 is false. NaN
// and negative zero are false, and so is each tagged null.
TEST_F(VmValueTest, ToBooleanTable) {
    const struct {
        VmValue value;
        bool result;
    } cases[] = {
        {0, false}, {kVmNullObject, false}, {kVmNullString, false}, {kVmNullNamespace, false},
        {kVmUndefined, false}, {Str(""), false}, {Str("a"), true}, {Str("0"), true}, {Int(0), false},
        {Int(5), true}, {Dbl(std::nan("")), false}, {Dbl(-0.0), false}, {Dbl(0.5), true}, {kVmTrue, true},
        {kVmFalse, false}, {Ns(""), true}, {Obj(kCoreObject), true},
    };
    for (const auto& c : cases) EXPECT_EQ(rt.ToBoolean(c.value), c.result) << c.value;
    EXPECT_EQ(rt.ToBooleanValue(Int(3)), kVmTrue);
}

TEST_F(VmValueTest, ToStringTable) {
    const struct {
        VmValue value;
        const char* text;
    } cases[] = {
        {kVmNullObject, "null"}, {kVmNullString, "null"}, {kVmUndefined, "undefined"}, {kVmTrue, "true"},
        {kVmFalse, "false"}, {Int(-5), "-5"}, {Int(7), "7"}, {Dbl(1e21), "1e+21"}, {Dbl(0.5), "0.5"},
        {Dbl(std::nan("")), "NaN"}, {Ns("urn:x"), "urn:x"}, {Str("é"), "é"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8(rt.ToString(c.value)), c.text);
    // Unlike ToString, which spells out "undefined" and "null", this variant maps both to a null
    // pointer.
    EXPECT_EQ(rt.ToStringOrNull(kVmUndefined), nullptr);
    EXPECT_EQ(rt.ToStringOrNull(kVmNullObject), nullptr);
    // Interned strings with the same text are one object, so the checks compare pointers rather
    // than characters.
    VmString* interned = rt.ToInternedString(Dbl(1.5));
    EXPECT_TRUE(interned->IsInterned());
    EXPECT_EQ(interned, rt.InternUtf8("1.5"));
    EXPECT_EQ(rt.ToInternedString(Int(10)), rt.InternUtf8("10"));
}

// Null words report "object" whatever their tag, including the null string. An object reports
// "function" when its type is the core Function type, which is why one is built by hand here.
TEST_F(VmValueTest, TypeOfTable) {
    VmObject* function = NewPlain(kCoreFunction);
    const struct {
        VmValue value;
        const char* text;
    } cases[] = {
        {kVmNullObject, "object"}, {kVmNullString, "object"}, {kVmUndefined, "undefined"}, {Int(1), "number"},
        {Dbl(0.5), "number"}, {kVmTrue, "boolean"}, {Str("x"), "string"}, {Ns("u"), "object"},
        {Obj(kCoreObject), "object"}, {TagPointer(function, kTagObject), "function"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8(rt.TypeOf(c.value)), c.text);
}

TEST_F(VmValueTest, LooseAndStrictEquality) {
    VmValue object = Obj(kCoreObject);
    // Nulls with different tags are strictly equal, and so are an integer word and a double of
    // equal value. The concatenated "abc" is a separately built string, so that row shows
    // comparison by content. Two distinct plain objects are unequal even though their contents
    // match.
    const struct {
        VmValue a, b;
        bool loose, strict;
    } cases[] = {
        {kVmNullObject, kVmUndefined, true, false},
        {kVmNullObject, kVmNullString, true, true},
        {Int(1), Dbl(1.0), true, true},
        {Str("1"), Int(1), true, false},
        {Dbl(std::nan("")), Dbl(std::nan("")), false, false},
        {kVmTrue, Int(1), true, false},
        {Str("abc"), rt.StringValue(rt.Concat(rt.NewStringUtf8("a"), rt.NewStringUtf8("bc"))), true, true},
        {Int(2), Str("2.0"), true, false},
        {Int(0), Str(""), true, false},
        {object, object, true, true},
        {object, Obj(kCoreObject), false, false},
        {Ns("u"), Ns("u"), true, true},
        {Int(3), Int(4), false, false},
        {kVmUndefined, Int(0), false, false},
        {Dbl(0.0), Dbl(-0.0), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt.Equals(c.a, c.b), MakeBooleanWord(c.loose)) << c.a << " == " << c.b;
        // Loose equality is checked in both operand orders, because each order may take a
        // different conversion path.
        EXPECT_EQ(rt.Equals(c.b, c.a), MakeBooleanWord(c.loose)) << c.b << " == " << c.a;
        EXPECT_EQ(rt.StrictEquals(c.a, c.b), MakeBooleanWord(c.strict)) << c.a << " === " << c.b;
    }
}

// The result has three states: true, false, or undefined when an operand converts to NaN. Two
// strings compare by characters, so "10" < "9" is true, but one number makes the comparison
// numeric, so 10 < "9" is false.
TEST_F(VmValueTest, OrderingOfNumbersAndStrings) {
    const struct {
        VmValue a, b, result;
    } cases[] = {
        {Str("a"), Str("b"), kVmTrue}, {Int(1), Dbl(std::nan("")), kVmUndefined}, {Int(1), Int(2), kVmTrue},
        {Int(2), Int(1), kVmFalse}, {Str("10"), Str("9"), kVmTrue}, {Int(10), Str("9"), kVmFalse},
        {Str("ab"), Str("a"), kVmFalse}, {Str("a"), Str("ab"), kVmTrue}, {Dbl(-0.5), Int(0), kVmTrue},
        {kVmUndefined, Int(1), kVmUndefined}, {kVmNullObject, Int(1), kVmTrue},
    };
    for (const auto& c : cases) EXPECT_EQ(rt.LessThan(c.a, c.b), c.result) << c.a << " < " << c.b;
}

TEST_F(VmValueTest, AddOfMixedKinds) {
    EXPECT_EQ(rt.Add(Int(2), Int(3)), Int(5));
    // The sum 268435455 + 1 = 2^28 no longer fits an integer word and must widen to a double. In
    // the other direction, 0.5 + 0.5 below collapses to the integer word 1.
    VmValue wide = rt.Add(Int(268435455), Int(1));
    ASSERT_TRUE(IsDoubleValue(wide));
    EXPECT_EQ(DoublePayload(wide), 268435456.0);
    EXPECT_EQ(rt.ToNumber(rt.Add(Int(1), Dbl(0.5))), 1.5);
    EXPECT_EQ(rt.Add(Dbl(0.5), Dbl(0.5)), Int(1));
    const struct {
        VmValue a, b;
        const char* text;
    } strings[] = {
        {Str("a"), Int(1), "a1"}, {Int(1), Str("a"), "1a"}, {Str("x"), kVmNullObject, "xnull"},
        {kVmUndefined, Str("y"), "undefinedy"}, {Str("n"), Dbl(0.25), "n0.25"}, {kVmTrue, Str(""), "true"},
        {Obj(kCoreDate), Int(1), "object1"}, {Obj(kCoreObject), Int(2), "object2"},
    };
    for (const auto& c : strings) {
        VmValue sum = rt.Add(c.a, c.b);
        // Stops the test before PointerOf reads the word as a string pointer, which would be
        // invalid for another tag.
        ASSERT_TRUE(IsStringValue(sum));
        EXPECT_EQ(Utf8(PointerOf<VmString>(sum)), c.text);
    }
    // With no string or object involved both sides become numbers: null counts as 0, true as 1 and
    // undefined as NaN.
    EXPECT_EQ(rt.Add(kVmNullObject, Int(1)), Int(1));
    EXPECT_EQ(rt.Add(kVmTrue, Int(1)), Int(2));
    EXPECT_TRUE(std::isnan(rt.ToNumber(rt.Add(kVmUndefined, Int(1)))));
}

// Membership in int and uint depends on the value, not on how it is stored: the double 3.0 is an
// int, 3.5 is not, and 3e9 is above the int maximum of 2147483647. Null belongs to the null type
// but not to Object, and a null type pointer accepts the string tested here.
TEST_F(VmValueTest, TypeTests) {
    TypeLayout* intType = rt.Core(kCoreInt);
    TypeLayout* uintType = rt.Core(kCoreUint);
    TypeLayout* number = rt.Core(kCoreNumber);
    TypeLayout* object = rt.Core(kCoreObject);
    const struct {
        VmValue value;
        TypeLayout* type;
        bool result;
    } cases[] = {
        {Int(-1), uintType, false}, {Int(-1), intType, true}, {Int(1), uintType, true}, {Int(5), number, true},
        {Int(5), object, true}, {Dbl(3.0), intType, true}, {Dbl(3.5), intType, false}, {Dbl(3.5), number, true},
        {Dbl(4294967295.0), uintType, true}, {Dbl(-2.0), uintType, false}, {Dbl(3e9), intType, false},
        {kVmNullObject, object, false}, {kVmNullObject, rt.Core(kCoreNull), true},
        {kVmUndefined, rt.Core(kCoreVoid), true}, {kVmUndefined, object, false}, {Str("s"), rt.Core(kCoreString), true},
        {Str("s"), number, false}, {kVmTrue, rt.Core(kCoreBoolean), true}, {Ns("u"), rt.Core(kCoreNamespace), true},
        {Obj(kCoreArray), object, true}, {Obj(kCoreObject), rt.Core(kCoreArray), false}, {Str("s"), nullptr, true},
    };
    for (const auto& c : cases) EXPECT_EQ(rt.IsOfType(c.value, c.type), c.result) << c.value;
}

}  // namespace
}  // namespace qvx
