/*
 * Runs the built-in library's functions the way a script does, by looking up a public name on a
 * receiver, and compares what comes back with expected text or an error number. The fixture loads
 * the library into a host of its own, and its small helpers make the argument values, find the
 * receiver, make the call and turn the outcome into text. Most tests walk a table of calls in
 * order, and rows that share a receiver see the changes made by earlier rows, so those rows cannot
 * be reordered freely. The generator test uses two hosts instead, and swaps a process-wide seed
 * source that it must put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "VmTestFiles.h"
#include "vm/BuiltinLibrary.h"
#include "vm/GlobalScope.h"
#include "vm/MathNatives.h"
#include "vm/VmArray.h"
#include "vm/VmClass.h"
#include "vm/VmRuntime.h"

namespace qvx {
namespace {

using vmtest::Catch;

// The library's functions as scripts reach them: by public name on arrays, numbers, the
// Math and Date classes and the global object.
class LibraryNativesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Catch(host, [&] { host.LoadBuiltins(); }), 0);
        ASSERT_NE(host.Builtins(), nullptr);
    }
    // The name is interned in this host, so the reference belongs to this host's machine.
    NameRef Public(const char* text) {
        NameRef ref;
        ref.flags = kNameQualified;
        ref.name = host.InternUtf8(text);
        ref.ns = host.PublicNamespace();
        return ref;
    }
    VmValue Str(const char* text) { return host.StringValue(host.NewStringUtf8(text)); }
    VmValue Int(int32_t i) { return MakeIntegerWord(i); }
    // The object that defines parseInt serves as the receiver for the other global functions as
    // well. If the lookup throws, the result stays 0, which callers must rule out before using it.
    VmValue Global() {
        volatile VmValue global = 0;
        Catch(host, [&] { global = GlobalScope::Of(&host, host.Builtins()->domain)->FindDefinition(Public("parseInt")); });
        return global;
    }
    VmValue Class(int number) { return TagPointer(host.CoreClass(number), kTagObject); }
    // receiver.name(args) as text, or "error N".
    std::string Call(VmValue receiver, const char* name, std::vector<VmValue> args) {
        // The call and the conversion to text are caught separately. A throw from the call becomes
        // "error 1003" or the like, while a throw from the conversion leaves text null and gives
        // "<no text>", which matches no expected value.
        volatile VmValue result = 0;
        int error = Catch(host, [&] {
            result = host.CallPropertyOf(receiver, Public(name), static_cast<int>(args.size()), args.data());
        });
        if (error) return "error " + std::to_string(error);
        char* text = nullptr;
        Catch(host, [&] { text = host.ToString(result)->ToUtf8(); });
        std::string out = text ? text : "<no text>";
        std::free(text);
        return out;
    }
    // A failed creation leaves the pointer null, and the tagged value is then a null object.
    VmValue Array(std::vector<VmValue> values) {
        VmArray* volatile array = nullptr;
        Catch(host, [&] { array = VmArray::NewFrom(&host, values.data(), static_cast<uint32_t>(values.size())); });
        return TagPointer(array, kTagObject);
    }

    VmTestHost host;
};

// Positions in the library's class table, as CoreClass takes them.
constexpr int kDateClass = 11;
constexpr int kMathClass = 29;

TEST_F(LibraryNativesTest, ScriptsReachTheNativesByTheirNames) {
    // One array serves the first thirteen rows, and they change it. Plain sort compares as text
    // and leaves 1,10,3; sort with 16 compares as numbers and leaves 1,3,10. slice and concat
    // return new arrays, so push(7) makes the length 4, not 5. After reverse, splice(1, 2) takes
    // out 10,3 and leaves 7,1; shift takes the 7, unshift(0) makes the length 2, and pop returns
    // the 1.
    VmValue numbers = Array({Int(3), Int(10), Int(1)});
    VmValue global = Global();
    ASSERT_TRUE(IsObjectValue(global));
    // With no arguments min starts from Infinity and nothing lowers it. round(-0.5) goes up to
    // zero, which prints as "0" without a sign.
    VmValue math = Class(kMathClass);
    // The parse and UTC rows name the same instant: 14:30 at +0100 is 13:30 UTC, and months count
    // from 0, so month 1 is February. The time "10am" without a space is not accepted and gives
    // NaN.
    VmValue date = Class(kDateClass);
    // A radix drops the fraction, so -255.9 in base 16 is "-ff", and 37 is past the largest radix,
    // 36. decodeURI leaves "%26" as it is because "&" is reserved in a URI, while
    // decodeURIComponent decodes it. "%E0%A4%A" ends in the middle of an escape and throws, but
    // unescape keeps a stray "%" as text.
    struct Case {
        VmValue receiver;
        const char* name;
        std::vector<VmValue> args;
        const char* expected;
    } cases[] = {
        {numbers, "join", {Str("-")}, "3-10-1"},
        {numbers, "sort", {}, "1,10,3"},
        {numbers, "sort", {Int(0x10)}, "1,3,10"},
        {numbers, "indexOf", {Int(10)}, "2"},
        {numbers, "slice", {Int(1)}, "3,10"},
        {numbers, "concat", {Int(4)}, "1,3,10,4"},
        {numbers, "push", {Int(7)}, "4"},
        {numbers, "toString", {}, "1,3,10,7"},
        {numbers, "reverse", {}, "7,10,3,1"},
        {numbers, "splice", {Int(1), Int(2)}, "10,3"},
        {numbers, "shift", {}, "7"},
        {numbers, "unshift", {Int(0)}, "2"},
        {numbers, "pop", {}, "1"},
        {Int(255), "toString", {Int(16)}, "ff"},
        {host.NewDouble(-255.9), "toString", {Int(16)}, "-ff"},
        {Int(255), "toString", {Int(37)}, "error 1003"},
        {host.NewDouble(2.5), "toFixed", {Int(0)}, "3"},
        {host.NewDouble(123.456), "toExponential", {Int(2)}, "1.23e+2"},
        {host.NewDouble(123.456), "toPrecision", {Int(4)}, "123.5"},
        {Int(1), "toFixed", {Int(21)}, "error 1002"},
        {math, "pow", {Int(2), Int(-2)}, "0.25"},
        {math, "max", {Int(1), Int(5), Int(3)}, "5"},
        {math, "min", {}, "Infinity"},
        {math, "round", {host.NewDouble(-0.5)}, "0"},
        {math, "abs", {Int(-4)}, "4"},
        {math, "floor", {host.NewDouble(2.5)}, "2"},
        {date, "parse", {Str("2/20/2007 14:30 +0100")}, "1171978200000"},
        {date, "UTC", {Int(2007), Int(1), Int(20), Int(13), Int(30)}, "1171978200000"},
        {date, "parse", {Str("2/20/2007 10am")}, "NaN"},
        {global, "parseInt", {Str("0x1A")}, "26"},
        {global, "parseInt", {Str("z"), Int(36)}, "35"},
        {global, "parseFloat", {Str("3.5e2x")}, "350"},
        {global, "isNaN", {Str("x")}, "true"},
        {global, "isFinite", {Int(1)}, "true"},
        {global, "encodeURIComponent", {Str("a b&")}, "a%20b%26"},
        {global, "encodeURI", {Str("a b&")}, "a%20b&"},
        {global, "decodeURIComponent", {Str("%26")}, "&"},
        {global, "decodeURI", {Str("%26")}, "%26"},
        {global, "decodeURI", {Str("%E0%A4%A")}, "error 1052"},
        {global, "escape", {Str("a b")}, "a%20b"},
        {global, "unescape", {Str("%u0041%")}, "A%"},
    };
    // A failed row does not stop the loop, so one wrong array change can make later array rows
    // fail too.
    for (const Case& c : cases) EXPECT_EQ(Call(c.receiver, c.name, c.args), c.expected) << c.name;
}

TEST_F(LibraryNativesTest, DatesConstructReadAndWrite) {
    VmValue date = Class(kDateClass);
    // Arguments are taken by value so that the call gets an array it may write to. A constructor
    // that throws fails the test and yields 0.
    auto construct = [&](std::vector<VmValue> args) {
        volatile VmValue made = 0;
        EXPECT_EQ(Catch(host, [&] { made = host.ConstructValue(date, static_cast<int>(args.size()), args.data()); }), 0);
        return static_cast<VmValue>(made);
    };
    // The machine's tests run in UTC.
    VmValue feb = construct({Int(2007), Int(1), Int(20), Int(14), Int(30)});
    // The offset is taken off: 14:30 at +0100 is stored as 13:30 UTC, one hour before feb.
    VmValue parsed = construct({Str("2/20/2007 14:30 +0100")});
    VmValue fromNumber = construct({host.NewDouble(1171978200000.0)});
    // One millisecond past the largest time a date can hold, so the date is made but is invalid.
    VmValue far = construct({host.NewDouble(8.64e15 + 1)});
    // The feb rows follow one another. setMinutes(0) moves 14:30 back to 14:00, setMonth(NaN)
    // makes the date invalid, and getDate then gives NaN. setFullYear(2000) revives it by starting
    // from time zero, which gives 1 January 2000 at midnight, 946684800000. setTime(1.5) drops the
    // fraction. The last row calls a date method on a number and must throw.
    struct Case {
        VmValue receiver;
        const char* name;
        std::vector<VmValue> args;
        const char* expected;
    } cases[] = {
        {feb, "getTime", {}, "1171981800000"},
        {feb, "getFullYear", {}, "2007"},
        {feb, "getMonth", {}, "1"},
        {feb, "getDay", {}, "2"},
        {feb, "getUTCHours", {}, "14"},
        {feb, "getTimezoneOffset", {}, "0"},
        {feb, "toString", {}, "Tue Feb 20 14:30:00 GMT+0000 2007"},
        {feb, "toUTCString", {}, "Tue Feb 20 14:30:00 2007 GMT"},
        {feb, "toLocaleTimeString", {}, "2:30:00 PM"},
        {feb, "setMinutes", {Int(0)}, "1171980000000"},
        {feb, "setMonth", {host.NaNValue()}, "NaN"},
        {feb, "getDate", {}, "NaN"},
        {feb, "setFullYear", {Int(2000)}, "946684800000"},
        {feb, "setTime", {host.NewDouble(1.5)}, "1"},
        {parsed, "valueOf", {}, "1171978200000"},
        {fromNumber, "getUTCMinutes", {}, "30"},
        {far, "toString", {}, "Invalid Date"},
        {Int(3), "getTime", {}, "error 1006"},
    };
    for (const Case& c : cases) EXPECT_EQ(Call(c.receiver, c.name, c.args), c.expected) << c.name;
    volatile double number = 0;
    // Without a hint the date must become its number here. Had it become its text, "Tue Feb 20
    // ...", ToNumber would give NaN.
    ASSERT_EQ(Catch(host, [&] { number = host.ToNumber(host.ToPrimitive(fromNumber)); }), 0);
    EXPECT_EQ(number, 1171978200000.0);
    volatile VmValue text = 0;
    // Called without new, the class returns text and not a date object.
    EXPECT_EQ(Catch(host, [&] { text = host.CallValue(date, 0, nullptr); }), 0);
    EXPECT_TRUE(IsStringValue(text));
}

TEST_F(LibraryNativesTest, TheArrayClassMakesArrays) {
    constexpr int kArrayClass = 10;
    VmValue array = Class(kArrayClass);
    // A single number is a length, so 3 gives three empty elements that join to ",,". A single
    // string or several arguments are the elements themselves. Calling the class does the same as
    // constructing with it, and a fraction or a negative length throws.
    struct Case {
        bool construct;
        std::vector<VmValue> args;
        const char* expected;  // the joined elements, or "error N"
        uint32_t length;
    } cases[] = {
        {true, {}, "", 0},
        {true, {Int(3)}, ",,", 3},
        {true, {Int(3), Int(4)}, "3,4", 2},
        {true, {Str("3")}, "3", 1},
        {false, {Int(2)}, ",", 2},
        {false, {Int(1), Str("x")}, "1,x", 2},
        {true, {host.NewDouble(1.5)}, "error 1005", 0},
        {true, {Int(-1)}, "error 1005", 0},
    };
    for (const Case& c : cases) {
        volatile VmValue made = 0;
        // The row is const, so the call gets a copy it may write to.
        std::vector<VmValue> args = c.args;
        int error = Catch(host, [&] {
            made = c.construct ? host.ConstructValue(array, static_cast<int>(args.size()), args.data())
                               : host.CallValue(array, static_cast<int>(args.size()), args.data());
        });
        // No array exists after a throw, so the checks below are skipped. A row that should have
        // thrown but did not fails at the join instead.
        if (error) {
            EXPECT_EQ("error " + std::to_string(error), c.expected);
            continue;
        }
        // join has to come before push, which changes the array. push returns the new length, so
        // an array of length 3 must answer 4; this catches a wrong length that the joined text
        // might hide.
        EXPECT_EQ(Call(made, "join", {}), c.expected);
        EXPECT_EQ(Call(made, "push", {Int(9)}), std::to_string(c.length + 1));
    }
}

TEST_F(LibraryNativesTest, CallingOrConstructingMathFails) {
    VmValue math = Class(kMathClass);
    VmValue args[1] = {kVmUndefined};
    // The two ways of using the class have separate error numbers, so a mix-up between them fails.
    EXPECT_EQ(Catch(host, [&] { host.CallValue(math, 0, args); }), kErrMathNotCallable);
    EXPECT_EQ(Catch(host, [&] { host.ConstructValue(math, 0, args); }), kErrMathNotConstructible);
}

TEST_F(LibraryNativesTest, MathHasItsConstantsAndARandomDraw) {
    VmValue math = Class(kMathClass);
    // The starting -1 lies outside the accepted range, so a draw that never arrived cannot pass.
    volatile double pi = 0, random = -1;
    ASSERT_EQ(Catch(host, [&] {
        pi = host.ToNumber(host.GetPropertyOf(math, Public("PI")));
        random = host.ToNumber(host.CallPropertyOf(math, Public("random"), 0, nullptr));
    }), 0);
    EXPECT_EQ(pi, M_PI);
    EXPECT_TRUE(random >= 0 && random < 1);
}

uint32_t SeedOne() { return 1; }
uint32_t SeedTwo() { return 2; }

// Draws through the script-visible function, so the generator used is the one kept by that host's
// math class. A failed call returns -1, which no draw can equal.
double DrawOf(VmTestHost& host) {
    volatile double draw = -1;
    NameRef random;
    random.flags = kNameQualified;
    random.ns = host.PublicNamespace();
    random.name = host.InternUtf8("random");
    VmValue math = TagPointer(host.CoreClass(kMathClass), kTagObject);
    EXPECT_EQ(Catch(host, [&] { draw = host.ToNumber(host.CallPropertyOf(math, random, 0, nullptr)); }), 0);
    return draw;
}

// Each math class object keeps its own generator, seeded as the class is made: draws in one
// machine do not move another's sequence, and a seed read later changes nothing.
TEST(LibraryMath, EachMathClassDrawsFromItsOwnGenerator) {
    // Must be set before the libraries load, because the seed is read while the math class is
    // being made.
    RandomState::SetSeedSourceForTesting(SeedOne);
    VmTestHost first, second;
    ASSERT_EQ(Catch(first, [&] { first.LoadBuiltins(); }), 0);
    ASSERT_EQ(Catch(second, [&] { second.LoadBuiltins(); }), 0);
    // A generator that waited until its first draw to read the seed would now get 2 and leave the
    // expected sequence.
    RandomState::SetSeedSourceForTesting(SeedTwo);
    // The reference sequence comes straight from the native, with no host involved. The same steps
    // from the same seed give identical doubles, so exact comparison is right.
    RandomState expected;
    expected.Seed(SeedOne());
    std::vector<double> sequence;
    for (int i = 0; i < 3; ++i) sequence.push_back(MathNatives::Random(&expected));
    std::vector<double> drawn;
    for (int i = 0; i < 3; ++i) drawn.push_back(DrawOf(first));
    EXPECT_EQ(drawn, sequence);
    drawn.clear();
    // The first host has already drawn three numbers. A generator shared between hosts would give
    // the fourth to sixth here, not the first three again.
    for (int i = 0; i < 3; ++i) drawn.push_back(DrawOf(second));
    EXPECT_EQ(drawn, sequence);
    // The source is shared by the whole process, so leaving it set would fix the seeds of later
    // tests.
    RandomState::SetSeedSourceForTesting(nullptr);
}

TEST_F(LibraryNativesTest, AURIErrorNamesTheFunction) {
    VmValue global = Global();
    // The bytes encode U+DC00. Without a high surrogate before it, it stands for no character and
    // encodeURI has nothing to encode.
    std::vector<VmValue> args = {Str("\xed\xb0\x80")};  // a lone low surrogate
    // The record is needed here because Call keeps just the error number, and this test also reads
    // the thrown object's text.
    ExceptionRecord* caught = vmtest::CatchRecord(host, [&] {
        host.CallPropertyOf(global, Public("encodeURI"), 1, args.data());
    });
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(host.ErrorNumberOf(caught->value), kErrUriMalformed);
    char* text = host.ToString(caught->value)->ToUtf8();
    EXPECT_STREQ(text, "URIError: Error #1052: encodeURI");
    std::free(text);
}

}  // namespace
}  // namespace qvx
