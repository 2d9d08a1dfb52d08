// The string class's natives through their script names, and the integer and number forms.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "LibraryCallFixture.h"
#include "vm/StringNatives.h"

namespace qvx {
namespace {

constexpr int kStringClass = 9;
const double kNaN = std::nan("");

// An argument of a table row.
struct A {
    // The kind decides which other fields count: number for kNumber, text for kText, text and
    // flags for kRegExp, none for the rest.
    enum Kind { kNumber, kText, kUndefined, kNull, kRegExp } kind;
    double number;
    const char* text;
    const char* flags;
};
A Num(double d) { return {A::kNumber, d, nullptr, nullptr}; }
A Str(const char* s) { return {A::kText, 0, s, nullptr}; }
A Re(const char* pattern, const char* flags) { return {A::kRegExp, 0, pattern, flags}; }
const A kUndef = {A::kUndefined, 0, nullptr, nullptr};
const A kNullArg = {A::kNull, 0, nullptr, nullptr};
constexpr int kRegExpClass = 24;

// Turns table rows into calls on the runtime and their results back into text, so that one string
// comparison serves strings, numbers, arrays, null and errors.
class StringNativesTest : public vmtest::LibraryCallFixture {
protected:
    // Makes the runtime value for one argument. Rows hold plain C++ data, and strings and regular
    // expressions come into being only here, when the row runs.
    VmValue Value(const A& a) {
        switch (a.kind) {
            case A::kNumber: return N(a.number);
            case A::kText: return S(a.text);
            case A::kUndefined: return kVmUndefined;
            // The pattern and flags go to the class's constructor as two strings, so Re("an", "g")
            // becomes a construct call with "an" and "g".
            case A::kRegExp: return Construct(kRegExpClass, {S(a.text), S(a.flags)}).value;
            default: return kVmNull;
        }
    }
    // receiver.method(args) as text (arrays as their quoted elements).
    std::string Run(const char* receiver, const char* method, const std::vector<A>& args) {
        // Arguments are converted in row order, before the receiver string is made.
        std::vector<VmValue> values;
        for (const A& a : args) values.push_back(Value(a));
        VmValue self = S(receiver);
        vmtest::Called c = {kVmUndefined, 0};
        // The argument count is fixed in each braced list, hence one case per count. The default
        // case reads exactly three values, so a row may carry at most three arguments.
        switch (values.size()) {
            case 0: c = Call(self, method); break;
            case 1: c = Call(self, method, {values[0]}); break;
            case 2: c = Call(self, method, {values[0], values[1]}); break;
            default: c = Call(self, method, {values[0], values[1], values[2]}); break;
        }
        // A thrown error becomes text such as "error 1125", so an unexpected throw shows up as a
        // mismatch in its own row and the remaining rows still run.
        if (c.error) return "error " + std::to_string(c.error);
        // Brackets mark an array, which keeps an empty one, "[]", distinct from an empty string. A
        // null result is no object here and comes out as "<null>".
        if (IsObjectValue(c.value)) return "[" + Elements(c.value) + "]";
        return Text(c.value);
    }
    // Gives the string behind a value without a check, so the caller must know that the value is a
    // string.
    VmString* Str16(VmValue v) { return PointerOf<VmString>(v); }

    // receiver.method(args) gives expected.
    struct Row {
        const char* receiver;
        const char* method;
        std::vector<A> args;
        const char* expected;
    };
    // Takes the table by reference to array, so the row count N is deduced and a new row needs no
    // other change.
    template <size_t N>
    void Check(const Row (&rows)[N]) {
        for (const Row& r : rows) {
            // All rows share one expectation; the trace names the receiver and method of the one
            // that failed.
            SCOPED_TRACE(std::string(r.receiver) + "." + r.method);
            EXPECT_EQ(Run(r.receiver, r.method, r.args), r.expected);
        }
    }
};

// Pins the results at the bounds, including those where this machine departs from ECMA-262: a
// change that brings them closer to the standard would fail here.
TEST_F(StringNativesTest, MethodsFollowTheirEdgeCases) {
    // Some results need care. A negative substr length counts back from the text's length:
    // substr(1, -5) on six units takes 6 - 5 = 1 unit, "b", and -6 leaves none. lastIndexOf finds
    // nothing from -1 but starts at the end for NaN. Searching for null does not look for the text
    // "null". With a string pattern, replace inserts "$&$$" as it stands. Splitting an empty text
    // by an empty separator still gives one empty piece.
    const Row rows[] = {
        {"abc", "charAt", {Num(3)}, ""},
        {"abc", "charAt", {Num(-1)}, ""},
        {"abc", "charAt", {Num(1.9)}, "b"},
        {"abc", "charAt", {}, "a"},
        {"abc", "charCodeAt", {Num(3)}, "NaN"},
        {"abc", "charCodeAt", {Num(0)}, "97"},
        {"abc", "charCodeAt", {Num(kNaN)}, "97"},
        {"abc", "indexOf", {Str(""), Num(5)}, "3"},
        {"abc", "indexOf", {Str("b"), Num(-2)}, "1"},
        {"abcbc", "indexOf", {Str("bc"), Num(2)}, "3"},
        {"abc", "indexOf", {Str("abcd")}, "-1"},
        {"a null", "indexOf", {kNullArg}, "-1"},
        {"abca", "lastIndexOf", {Str("a"), Num(-1)}, "-1"},
        {"abca", "lastIndexOf", {Str("a"), Num(kNaN)}, "3"},
        {"abca", "lastIndexOf", {Str("a")}, "3"},
        {"abca", "lastIndexOf", {Str("a"), Num(2)}, "0"},
        {"abcabc", "lastIndexOf", {Str("bc"), Num(100)}, "4"},
        {"abc", "lastIndexOf", {Str(""), Num(1)}, "1"},
        {"abcdef", "substring", {Num(4), Num(1)}, "bcd"},
        {"abcdef", "substring", {Num(-3), Num(2)}, "ab"},
        {"abcdef", "substring", {Num(2)}, "cdef"},
        {"abcdef", "substring", {Num(kNaN), Num(2)}, "ab"},
        {"abc", "slice", {Num(-5), Num(2)}, "ab"},
        {"abc", "slice", {Num(2), Num(1)}, ""},
        {"abc", "slice", {Num(-1), Num(3)}, "c"},
        {"abc", "slice", {Num(1)}, "bc"},
        {"abcdef", "substr", {Num(1), Num(-5)}, "b"},
        {"abcdef", "substr", {Num(-2), Num(134217727)}, "ef"},
        {"abcdef", "substr", {Num(2)}, "cdef"},
        {"abcdef", "substr", {Num(2), Num(2)}, "cd"},
        {"abcdef", "substr", {Num(1), Num(-6)}, ""},
        {"banana", "replace", {Str("a"), Str("o")}, "bonana"},
        {"banana", "replace", {Str("an"), Str("$&$$")}, "b$&$$ana"},
        {"a,b,c", "split", {Str(","), Num(2)}, R"(["a","b"])"},
        {"a,b,c", "split", {Str(",")}, R"(["a","b","c"])"},
        {"a,b,c", "split", {Str(","), Num(0)}, "[]"},
        {"", "split", {Str(",")}, R"([""])"},
        {"", "split", {Str("")}, R"([""])"},
        {"aaaa", "split", {Str("aa")}, R"(["","",""])"},
        {"abc", "split", {Str(""), Num(2)}, R"(["a","b"])"},
        {"abc", "split", {Str("")}, R"(["a","b","c"])"},
        {"a,b,", "split", {Str(",")}, R"(["a","b",""])"},
        {"abc", "split", {Str("x")}, R"(["abc"])"},
        {"a", "localeCompare", {Str("b")}, "-1"},
        {"b", "localeCompare", {Str("a")}, "1"},
        {"a", "localeCompare", {Str("a")}, "0"},
        {"a", "localeCompare", {Str("ab")}, "-1"},
        {"ab", "concat", {Str("c"), Num(1)}, "abc1"},
        {"Hello, World", "toUpperCase", {}, "HELLO, WORLD"},
        {"Hello, World", "toLowerCase", {}, "hello, world"},
        {"ÀÉÎ", "toLowerCase", {}, "àéî"},
        {"ǅ", "toLowerCase", {}, "ǆ"},
        {"straße", "toUpperCase", {}, "STRAßE"},
        // The micro sign's capital is beyond a byte: the byte table leaves it, while after
        // a unit of 255 or more the pair table maps it.
        {"µ", "toUpperCase", {}, "µ"},
        {"Āµ", "toUpperCase", {}, "ĀΜ"},
        {"abc", "toString", {}, "abc"},
        {"abc", "valueOf", {}, "abc"},
    };
    Check(rows);
}

// Rows computed once by tests/vm/node/string_rows.js: calls whose results the third edition
// of ECMA-262 defines as this machine does (the departures are in the table above).
TEST_F(StringNativesTest, MethodsAgreeWithEcma262Rows) {
    // With a regular expression, replace expands dollar codes: /n/ first matches "banana" at 2, so
    // $` is "ba" and $' is "ana", giving "ba[ba|ana]ana". Split adds captured groups to the array,
    // and they count towards the limit: with (\d) and limit 4, "a1b2c3" stops after "a", "1", "b",
    // "2". Match lists every match with the g flag, but the first match and its groups without it;
    // no match gives null.
    const Row rows[] = {
        {"abcdef", "charAt", {Num(0)}, "a"},
        {"abcdef", "charAt", {Num(5)}, "f"},
        {"abcdef", "charAt", {Num(6)}, ""},
        {"abcdef", "charAt", {Num(-1)}, ""},
        {"abcdef", "charAt", {Num(2.7)}, "c"},
        {"abcdef", "charCodeAt", {Num(1)}, "98"},
        {"abcdef", "charCodeAt", {Num(6)}, "NaN"},
        {"abcdef", "charCodeAt", {Num(-0.5)}, "97"},
        {"abcabc", "indexOf", {Str("c")}, "2"},
        {"abcabc", "indexOf", {Str("c"), Num(3)}, "5"},
        {"abcabc", "indexOf", {Str("c"), Num(6)}, "-1"},
        {"abcabc", "indexOf", {Str(""), Num(4)}, "4"},
        {"abcabc", "indexOf", {Str(""), Num(99)}, "6"},
        {"abcabc", "indexOf", {Str("bca"), Num(-5)}, "1"},
        {"abcabc", "indexOf", {Str("cab"), Num(3)}, "-1"},
        {"abcabc", "lastIndexOf", {Str("c")}, "5"},
        {"abcabc", "lastIndexOf", {Str("c"), Num(4)}, "2"},
        {"abcabc", "lastIndexOf", {Str("c"), Num(2)}, "2"},
        {"abcabc", "lastIndexOf", {Str("c"), Num(1)}, "-1"},
        {"abcabc", "lastIndexOf", {Str("abc"), Num(99)}, "3"},
        {"abcabc", "lastIndexOf", {Str(""), Num(2)}, "2"},
        {"abcabc", "lastIndexOf", {Str("x")}, "-1"},
        {"abcdef", "substring", {Num(1), Num(4)}, "bcd"},
        {"abcdef", "substring", {Num(4), Num(1)}, "bcd"},
        {"abcdef", "substring", {Num(-2), Num(99)}, "abcdef"},
        {"abcdef", "substring", {Num(3)}, "def"},
        {"abcdef", "substring", {Num(2.9), Num(4.2)}, "cd"},
        {"abcdef", "slice", {Num(1), Num(4)}, "bcd"},
        {"abcdef", "slice", {Num(-4), Num(-1)}, "cde"},
        {"abcdef", "slice", {Num(4), Num(1)}, ""},
        {"abcdef", "slice", {Num(-99), Num(2)}, "ab"},
        {"abcdef", "slice", {Num(2)}, "cdef"},
        {"abcdef", "slice", {Num(-2)}, "ef"},
        {"abcdef", "substr", {Num(1), Num(3)}, "bcd"},
        {"abcdef", "substr", {Num(-3), Num(2)}, "de"},
        {"abcdef", "substr", {Num(4), Num(99)}, "ef"},
        {"abcdef", "substr", {Num(3)}, "def"},
        {"abcdef", "substr", {Num(-99), Num(2)}, "ab"},
        {"abcdef", "substr", {Num(9), Num(2)}, ""},
        {"Mixed Case 123", "toUpperCase", {}, "MIXED CASE 123"},
        {"Mixed Case 123", "toLowerCase", {}, "mixed case 123"},
        {"banana", "replace", {Str("an"), Str("[]")}, "b[]ana"},
        {"banana", "replace", {Str("nab"), Str("x")}, "banana"},
        {"banana", "replace", {Re("an", "g"), Str("<$&>")}, "b<an><an>a"},
        {"banana", "replace", {Re("(a)(n)", ""), Str("$2$1")}, "bnaana"},
        {"banana", "replace", {Re("a", "g"), Str("$$")}, "b$n$n$"},
        {"banana", "replace", {Re("n", ""), Str("[$`|$']")}, "ba[ba|ana]ana"},
        {"2007-02-20", "replace", {Re("(\\d+)-(\\d+)-(\\d+)", ""), Str("$3.$2.$1")}, "20.02.2007"},
        {"aaa", "replace", {Re("a", ""), Str("b")}, "baa"},
        {"a,b,,c", "split", {Str(",")}, "[\"a\",\"b\",\"\",\"c\"]"},
        {"a,b,,c", "split", {Str(","), Num(3)}, "[\"a\",\"b\",\"\"]"},
        {"a, b,c", "split", {Re(",\\s*", "")}, "[\"a\",\"b\",\"c\"]"},
        {"a1b2c3", "split", {Re("\\d", "")}, "[\"a\",\"b\",\"c\",\"\"]"},
        {"a1b2c3", "split", {Re("(\\d)", "")}, "[\"a\",\"1\",\"b\",\"2\",\"c\",\"3\",\"\"]"},
        {"a1b2c3", "split", {Re("(\\d)", ""), Num(4)}, "[\"a\",\"1\",\"b\",\"2\"]"},
        {"abc", "split", {Str("abc")}, "[\"\",\"\"]"},
        {"abc", "split", {Str("")}, "[\"a\",\"b\",\"c\"]"},
        {"one two", "split", {Str(" "), Num(1)}, "[\"one\"]"},
        {"a1b22c333", "match", {Re("\\d+", "g")}, "[\"1\",\"22\",\"333\"]"},
        {"a1b22c333", "match", {Re("(\\d)(\\d)", "")}, "[\"22\",\"2\",\"2\"]"},
        {"abc", "match", {Re("\\d", "g")}, "<null>"},
        {"abc", "search", {Re("c", "")}, "2"},
        {"abc", "search", {Re("x", "")}, "-1"},
        {"ab", "concat", {Str("cd"), Num(1), kNullArg}, "abcd1null"},
    };
    Check(rows);
}

// Compares the value words themselves, not their text, so equality here means that the very same
// string came back and no copy was made.
TEST_F(StringNativesTest, ResultsShareTheReceiverOrTheFixedStrings) {
    // No unit of this text has another case, so both conversions can hand back the receiver.
    VmValue digits = S("123 !?");
    vmtest::Called upper = Call(digits, "toUpperCase");
    vmtest::Called lower = Call(digits, "toLowerCase");
    EXPECT_EQ(upper.value, digits);
    EXPECT_EQ(lower.value, digits);
    VmValue banana = S("banana");
    // Neither call changes anything: "x" does not occur in the text, and 0 to 6 covers all six
    // units.
    EXPECT_EQ(Call(banana, "replace", {S("x"), S("y")}).value, banana);
    EXPECT_EQ(Call(banana, "substring", {N(0), N(6)}).value, banana);
    // One unit below 128 is the runtime's own string.
    EXPECT_EQ(Call(banana, "charAt", {N(1)}).value, host.StringValue(host.OneChar(u'a')));
    // A piece shares the receiver's buffer.
    VmString* piece = Str16(Call(banana, "slice", {N(1), N(4)}).value);
    // The kind is checked because the text "ana" would look the same in a copied string.
    EXPECT_EQ(piece->GetKind(), VmString::kSlice);
}

TEST_F(StringNativesTest, LengthFromCharCodeAndTheClassAsConversion) {
    EXPECT_EQ(Text(Get(S("abc"), "length")), "3");
    EXPECT_EQ(Text(Get(S(""), "length")), "0");
    // fromCharCode belongs to the class, so the class object itself, tagged as an object value, is
    // the receiver.
    VmValue cls = TagPointer(host.CoreClass(kStringClass), kTagObject);
    // Codes are truncated to an integer and reduced to 16 bits: 65536 + 98 becomes 98, "b"; -1
    // becomes 0xFFFF; 99.7 becomes 99, "c".
    vmtest::Called codes = Call(cls, "fromCharCode", {N(97), N(65536 + 98), N(-1), N(99.7)});
    ASSERT_EQ(codes.error, 0);
    // The length is checked before the units, because CharAt is then used for positions 0 to 3.
    EXPECT_EQ(Text(Get(codes.value, "length")), "4");
    VmString* s = Str16(codes.value);
    EXPECT_EQ(s->CharAt(0), u'a');
    EXPECT_EQ(s->CharAt(1), u'b');
    EXPECT_EQ(s->CharAt(2), u'\xFFFF');
    EXPECT_EQ(s->CharAt(3), u'c');
    EXPECT_EQ(Text(Call(cls, "fromCharCode").value), "");

    // A missing argument and an undefined one differ: no argument gives "", while undefined gives
    // the text "undefined". Arguments after the first are ignored, so ("x", "y") gives "x".
    struct Case {
        bool construct;
        std::vector<A> args;
        const char* expected;
    } cases[] = {
        {false, {}, ""}, {true, {}, ""}, {false, {Num(12)}, "12"}, {true, {Num(0.5)}, "0.5"},
        {false, {kNullArg}, "null"}, {true, {kUndef}, "undefined"}, {false, {Str("x"), Str("y")}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<VmValue> v;
        for (const A& a : c.args) v.push_back(Value(a));
        // Picks the call by argument count, then by construct. The two-argument arm makes a plain
        // call whatever construct says, so a case with two arguments must have construct false.
        vmtest::Called r = v.empty() ? (c.construct ? Construct(kStringClass, {}) : CallClass(kStringClass, {}))
                           : v.size() == 1 ? (c.construct ? Construct(kStringClass, {v[0]}) : CallClass(kStringClass, {v[0]}))
                                           : CallClass(kStringClass, {v[0], v[1]});
        ASSERT_EQ(r.error, 0);
        // Constructing gives a plain string value too, not an object around one.
        EXPECT_TRUE(IsStringValue(r.value));
        EXPECT_EQ(Text(r.value), c.expected);
    }
}

// The replacement function is called with the matched text, its position and the whole receiver,
// and what it returns goes into the result.
TEST_F(StringNativesTest, ReplaceCallsAFunctionWithTheTextItsPositionAndTheReceiver) {
    std::vector<std::string> seen;
    VmValue receiverSeen = 0;
    VmValue fn = Function([&](VmRuntime*, int argc, VmValue* argv) {
        receiverSeen = argv[0];
        // argv[0] is the function's own receiver and is not counted in argc, so the arguments run
        // from 1 to argc inclusive.
        for (int i = 1; i <= argc; ++i) seen.push_back(Text(argv[i]));
        return S("<$1>");
    });
    // The returned "<$1>" is inserted as it stands: dollar codes are not expanded in a function's
    // result.
    EXPECT_EQ(Text(Call(S("banana"), "replace", {S("an"), fn}).value), "b<$1>ana");
    // Exactly three entries also show that the function ran once, for the first "an" at 1 and not
    // for the one at 3.
    EXPECT_EQ(seen, (std::vector<std::string>{"an", "1", "banana"}));
    // The undefined receiver reaches a function's body as its null.
    EXPECT_TRUE(IsNullValue(receiverSeen) || receiverSeen == kVmUndefined) << receiverSeen;
    // An error the function throws passes through.
    VmValue thrower = Function([&](VmRuntime* rt, int, VmValue*) -> VmValue {
        // ThrowError does not return, so the lambda needs its return type spelled out and has no
        // return statement.
        rt->ThrowError(ErrorClass::Range, 1125);
    });
    EXPECT_EQ(Call(S("banana"), "replace", {S("an"), thrower}).error, 1125);
}

// Both forms of each position operation agree over values around the bounds of "abcdef".
TEST_F(StringNativesTest, IntegerAndNumberFormsGiveTheSameResults) {
    // The natives are called directly here, with raw string pointers used across many calls that
    // make new strings; both strings are therefore passed to Keep first.
    VmString* s = host.NewStringUtf8("abcdef");
    VmString* needle = host.NewStringUtf8("c");
    VmValue keepS = Keep(host.StringValue(s)), keepNeedle = Keep(host.StringValue(needle));
    (void)keepS;
    (void)keepNeedle;
    // The values sit on both sides of each bound of a six-unit text (-7, -6, -5 and 5, 6, 7), then
    // far outside it, up to the limits of int32_t.
    const int32_t positions[] = {INT32_MIN, -16777217, -7, -6, -5, -1, 0, 1, 2, 3, 5, 6, 7, 16777216,
                                 StringNatives::kToTheEnd, INT32_MAX};
    // A null result gets a text of its own, so a form that returns null matches only another null.
    auto text = [&](VmString* r) { return r ? Text(host.StringValue(r)) : std::string("<null>"); };
    for (int32_t a : positions) {
        SCOPED_TRACE(a);
        // A double holds every int32_t exactly, so both forms start from the same number and any
        // difference lies in the operation. The argument's type selects the overload.
        double da = a;
        EXPECT_EQ(text(StringNatives::CharAt(&host, s, a)), text(StringNatives::CharAt(&host, s, da)));
        EXPECT_EQ(Text(StringNatives::CharCodeAt(&host, s, a)), Text(StringNatives::CharCodeAt(&host, s, da)));
        EXPECT_EQ(StringNatives::IndexOf(s, needle, a), StringNatives::IndexOf(s, needle, da));
        EXPECT_EQ(StringNatives::LastIndexOf(s, needle, a), StringNatives::LastIndexOf(s, needle, da));
        // Pairs each of the 16 positions with every other and itself, 256 pairs for each
        // operation, which includes starts beyond ends and two negatives.
        for (int32_t b : positions) {
            // Nested inside the trace of a, so a failure reports both numbers.
            SCOPED_TRACE(b);
            double db = b;
            EXPECT_EQ(text(StringNatives::Substring(&host, s, a, b)), text(StringNatives::Substring(&host, s, da, db)));
            EXPECT_EQ(text(StringNatives::Slice(&host, s, a, b)), text(StringNatives::Slice(&host, s, da, db)));
            EXPECT_EQ(text(StringNatives::Substr(&host, s, a, b)), text(StringNatives::Substr(&host, s, da, db)));
        }
    }
    // Fractions and the values no integer form can carry truncate or clamp.
    EXPECT_EQ(text(StringNatives::Substr(&host, s, 1.9, -4.9)), "bc");  // 1 and -4
    // Both values lie far beyond any integer; they clamp to 0 and 6 rather than wrap.
    EXPECT_EQ(text(StringNatives::Slice(&host, s, -1e300, 1e300)), "abcdef");
    // NaN counts as 0 and infinity as the length, so the whole text comes back.
    EXPECT_EQ(text(StringNatives::Substring(&host, s, kNaN, INFINITY)), "abcdef");
}

// A native that loops for long must notice the time limit itself, since no script code runs
// between its steps.
TEST_F(StringNativesTest, SplittingALongTextIsStoppedByTheTimeLimit) {
    // An empty separator makes one piece per unit, so this split has 100000 pieces to produce.
    std::string long_(100000, 'x');
    VmValue subject = S(long_.c_str());
    host.ArmTimer(1);
    // The limit of 1 ms has long passed when the split starts, so the outcome does not depend on
    // how fast the machine splits.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    vmtest::Called split = Call(subject, "split", {S("")});
    // Cancelled before the check, so the timer is off whether or not the expectation holds.
    host.CancelTimer();
    EXPECT_EQ(split.error, 1502);
}

}  // namespace
}  // namespace qvx
