// Value conversions by version: text to number, values to text, booleans, names, the
// comparisons, and objects through their toString and valueOf methods.
#include <climits>
#include <cmath>

#include "player/ClipProperties.h"
#include "player/MoviePlayer.h"
#include "player/ValueConversion.h"
#include "player/ScriptTestPlayer.h"

namespace {

// One row of the table: the text, the rules it is read under and the number it should give.
// `oldRules` is held apart from `codeVersion` because the rules carry both. `strict` matters where
// old rules meet text that is no number: "abc" then gives NaN instead of 0, while "12abc" gives 12
// either way.
struct TextNumberCase {
    const char* text;
    int32_t codeVersion;
    bool oldRules;
    bool strict;
    double expected;  // NaN: not a number
};

// NaN is unequal to everything, itself included, so no EXPECT_EQ can match it. Tables that use it
// as an expected value need a separate isnan check.
const double kNaN = std::nan("");

TEST(TextToNumber, ReadsByTheRulesOfTheRunningCode) {
    // Version 6 code reads a leading 0 as octal, so "012" is 1*8+2 = 10, but version 5 gives 12.
    // "09" holds a digit octal lacks and falls back to decimal 9. Hex "0x1F" is 1*16+15 = 31 from
    // version 6 and NaN at 5. A prefix without digits, or with a bad digit as in "0xFG", spoils
    // the whole text rather than giving a partial number.
    const TextNumberCase cases[] = {
        {"0x1F", 6, false, false, 31},      {"0x1F", 5, false, false, kNaN},  {"-0x10", 7, false, false, -16},
        {"012", 6, false, false, 10},       {"012", 5, false, false, 12},     {"09", 6, false, false, 9},
        {"12abc", 5, false, false, kNaN},   {"12abc", 4, true, false, 12},    {"12abc", 4, true, true, 12},  {"abc", 4, true, true, kNaN},
        {"", 6, false, false, kNaN},        {"", 4, true, false, 0},          {"abc", 4, true, false, 0},
        {"  12", 7, false, false, 12},      {"1e3", 6, false, false, 1000},   {"0x", 6, false, false, kNaN},
        {"0xFG", 6, false, false, kNaN},    {"-3.5", 5, false, false, -3.5},  {"0", 6, false, false, 0},
        {"0x1F", 0, false, false, 31},  // no code runs: the newest rules
    };
    for (const TextNumberCase& c : cases) {
        ScriptRules rules;
        // The rules are filled by hand, so this conversion is tested without a player. Both
        // version fields get the same number, which leaves no doubt about which version a row
        // speaks for.
        rules.codeVersion = c.codeVersion;
        rules.oldRules = c.oldRules;
        rules.scopeVersion = c.codeVersion;
        double d = TextToNumber(c.text, rules, c.strict);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(d)) << c.text << " v" << c.codeVersion << " gave " << d;
        else
            EXPECT_EQ(d, c.expected) << c.text << " v" << c.codeVersion;
    }
}

using Conversions = ScriptPlayerTest;

TEST_F(Conversions, ValuesToTextByVersion) {
    struct Case {
        int32_t version;
        ScriptValue value;
        const char* expected;
    };
    // The values in the table are all built while version 6 is set; just the conversion below runs
    // under the version of the row. The same undefined value can therefore give "" at 6 and
    // "undefined" at 7.
    SetVersion(6);
    ScriptValue undefined;
    const Case cases[] = {
        {6, undefined, ""},
        {7, undefined, "undefined"},
        {4, Boolean(true), "1"},
        {4, Boolean(false), "0"},
        {6, Boolean(true), "true"},
        {6, Null(), "null"},
        {6, Number(-5), "-5"},
        {6, Number(0.1), "0.1"},
        {6, Number(1e21), "1e+21"},
        {6, Number(kNaN), "NaN"},
        {6, Number(-INFINITY), "-Infinity"},
        {6, String("text"), "text"},
    };
    for (const Case& c : cases) {
        // This must come before the conversion, since the text depends on the version in force
        // when the value is converted, not when it was made.
        SetVersion(c.version);
        EXPECT_EQ(Text(c.value), c.expected) << "version " << c.version;
    }
}

TEST_F(Conversions, BooleansOfStringsFollowTheMovieCaseRule) {
    struct Case {
        int32_t version;
        const char* text;
        bool expected;
    };
    // At version 6 a string counts as true when it reads as a number other than 0: "2" does, while
    // "0", "abc" (NaN) and "" do not. At version 7 the length decides, so "0" and "abc" become
    // true and just the empty string stays false.
    const Case cases[] = {
        {6, "0", false}, {7, "0", true}, {6, "", false}, {7, "", false},
        {6, "2", true},  {6, "abc", false}, {7, "abc", true},
    };
    for (const Case& c : cases) {
        SetVersion(c.version);
        EXPECT_EQ(player.script.ToBoolean(String(c.text)), c.expected) << c.text << " v" << c.version;
    }
    // Values that are not strings. -0.5 must be true, which would break if the number were cut to
    // an integer before the test. An object is true without regard to its content.
    SetVersion(7);
    EXPECT_FALSE(player.script.ToBoolean(Number(kNaN)));
    EXPECT_FALSE(player.script.ToBoolean(Number(0)));
    EXPECT_TRUE(player.script.ToBoolean(Number(-0.5)));
    EXPECT_FALSE(player.script.ToBoolean(Null()));
    EXPECT_TRUE(player.script.ToBoolean(ObjectValue(NewObject())));
}

TEST_F(Conversions, NumbersOfUndefinedAndNullDependOnVersionAndStrictness) {
    ScriptValue undefined;
    // Version 6 reads undefined as 0 unless asked strictly; version 7 gives NaN even when not
    // strict. Callers that must tell a missing value from 0 in older code have to pass true.
    SetVersion(6);
    EXPECT_EQ(player.script.ToNumberFull(undefined, false), 0);
    EXPECT_EQ(player.script.ToNumberFull(Null(), false), 0);
    EXPECT_TRUE(std::isnan(player.script.ToNumberFull(undefined, true)));
    SetVersion(7);
    EXPECT_TRUE(std::isnan(player.script.ToNumberFull(undefined, false)));
    EXPECT_EQ(player.script.ToNumberFull(Boolean(true), false), 1);
    // Pre-5 code reads what is no number as 0 unless asked strictly.
    SetVersion(4);
    EXPECT_EQ(player.script.ToNumberFull(String("x"), false), 0);
    EXPECT_TRUE(std::isnan(player.script.ToNumberFull(String("x"), true)));
    // 4294967297 is 2^32 + 1. The conversion wraps modulo 2^32 and gives 1; clamping to the
    // largest int32 would fail here.
    EXPECT_EQ(player.script.ToInt32(Number(4294967297.0)), 1);
}

TEST_F(Conversions, NamesOfNumbersAndOtherValues) {
    SetVersion(7);
    // As a name, NaN is "0" at version 7 but "NaN" at version 6, so names cannot simply reuse the
    // text conversion for every number.
    EXPECT_EQ(Text(player.script.InternNumber(kNaN)), "0");
    EXPECT_EQ(Text(player.script.ToInternedName(ScriptValue())), "undefined");
    SetVersion(6);
    EXPECT_EQ(Text(player.script.InternNumber(kNaN)), "NaN");
    EXPECT_EQ(Text(player.script.ToInternedName(ScriptValue())), "");
    EXPECT_EQ(Text(player.script.InternNumber(2.5)), "2.5");
    EXPECT_EQ(Text(player.script.ToInternedName(Boolean(false))), "false");
    EXPECT_EQ(Text(player.script.InternInteger(-7)), "-7");
    // Names are interned: the same text is the same string.
    EXPECT_EQ(player.script.InternInteger(42), player.script.Intern("42"));
    EXPECT_EQ(player.script.ToInternedName(Number(3)), player.script.Intern("3"));
    EXPECT_EQ(player.script.ToInternedName(String("abc")), player.script.Intern("abc"));
}

// Find itself grows the cache, even when it finds nothing. From 100 entries a quarter more makes
// 125, so 124 is the last integer that still triggers the growth. The lookup returns null because
// growing adds empty room, not names.
TEST(IntegerNameCache, GrowsByAQuarterOnlyForTheNextIntegers) {
    GarbageCollector collector;
    IntegerNameCache cache(&collector);
    EXPECT_EQ(cache.Capacity(), 100u);
    EXPECT_EQ(cache.Find(124), nullptr);
    EXPECT_EQ(cache.Capacity(), 125u);
    cache.Find(1000);  // far beyond: no growth
    EXPECT_EQ(cache.Capacity(), 125u);
    // A negative number has no slot in the cache, so it must leave the capacity as it is.
    cache.Find(-1);
    EXPECT_EQ(cache.Capacity(), 125u);
}

TEST_F(Conversions, IntegerNamesAreTheirDecimalTextsInterned) {
    // Within the cache, at its growth edges, beyond its largest entry and below zero.
    const int32_t numbers[] = {0, 7, 99, 100, 124, 125, 99999, 999999, 1000000, -1, -268435456, INT32_MIN, INT32_MAX};
    // One player runs through all three versions, so names made in one round can still be around
    // in the next. They must then still be the very string that Intern returns under the new
    // version.
    for (int version : {5, 6, 7}) {
        SetVersion(version);
        for (int32_t n : numbers) {
            ScriptString* name = player.script.InternInteger(n);
            EXPECT_EQ(Text(name), std::to_string(n)) << n;
            EXPECT_EQ(name, player.script.Intern(std::to_string(n).c_str())) << n;
            // The second request may be answered from what the first one stored; either way it
            // must yield the same pointer.
            EXPECT_EQ(player.script.InternInteger(n), name) << n;
            // The string carries its integer along, and a null pointer would mean it does not.
            // ASSERT ends the test here because the next line dereferences the pointer.
            ASSERT_NE(name->CachedInteger(), nullptr) << n;
            EXPECT_EQ(*name->CachedInteger(), n);
        }
    }
}

TEST_F(Conversions, IntegerNamesHeldElsewhereSurviveACollection) {
    SetVersion(6);
    ScriptValue held;
    held.SetInternedStringObject(player.script.InternInteger(77));
    // The collector does not know about local variables, so the bytes of `held` are registered as
    // a root while `root` lives. Without this the collection below could free the name and leave
    // `held` dangling. `root` is declared after `held` and is thus destroyed before it.
    RootRange root(&player.collector, &held, sizeof held);
    player.collector.Collect();
    EXPECT_EQ(player.script.InternInteger(77), held.GetString());
    EXPECT_EQ(Text(held.GetString()), "77");
}

// The answer has three outcomes: 1, 0 and kCompareUndefined when either side becomes NaN, so it
// must not be used as a plain bool. Two strings compare by characters, and "10" comes before "9"
// because '1' < '9'. With one number involved both sides become numbers, and 10 < 9 gives 0.
// Booleans count as 0 and 1.
TEST_F(Conversions, LessThanComparesStringsAsTextAndOthersAsNumbers) {
    SetVersion(6);
    EXPECT_EQ(player.script.LessThan(String("10"), String("9")), 1);
    EXPECT_EQ(player.script.LessThan(String("10"), Number(9)), 0);
    EXPECT_EQ(player.script.LessThan(Number(-3), Number(2)), 1);
    EXPECT_EQ(player.script.LessThan(Number(2.5), Number(2.25)), 0);
    EXPECT_EQ(player.script.LessThan(Number(kNaN), Number(1)), kCompareUndefined);
    EXPECT_EQ(player.script.LessThan(String("x"), Number(1)), kCompareUndefined);
    EXPECT_EQ(player.script.LessThan(Boolean(false), Boolean(true)), 1);
}

TEST_F(Conversions, AbstractAndStrictEquality) {
    SetVersion(7);
    ActionObject* o = NewObject();
    ActionObject* other = NewObject();
    struct Case {
        ScriptValue a, b;
        bool equal, strict;
    };
    // Loose equality turns booleans and strings into numbers, so true equals "1" through 1 == 1.
    // Undefined and null equal each other but are not converted, hence neither undefined == 0 nor
    // null == false holds. Strings match by text, objects by identity, and strict equality also
    // demands the same type.
    const Case cases[] = {
        {ScriptValue(), Null(), true, false},
        {Number(1), String("1"), true, false},
        {Boolean(true), Number(1), true, false},
        {Boolean(true), String("1"), true, false},
        {Number(3), Number(3.0), true, true},
        {String("a"), String("a"), true, true},
        {Number(kNaN), Number(kNaN), false, false},
        {ScriptValue(), Number(0), false, false},
        {Null(), Boolean(false), false, false},
        {ObjectValue(o), ObjectValue(o), true, true},
        {ObjectValue(o), ObjectValue(other), false, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(player.script.Equals(c.a, c.b), c.equal) << "case " << i;
        // Loose equality converts its operands, so both orders are tried to show that the result
        // does not depend on which side gets converted.
        EXPECT_EQ(player.script.Equals(c.b, c.a), c.equal) << "case " << i << " reversed";
        EXPECT_EQ(player.script.StrictEquals(c.a, c.b), c.strict) << "case " << i;
    }
}

// Native methods to hang on test objects; each leaves its answer in the result of the call.
void ReturnFortyTwo(NativeCall& call) { call.SetResultNumber(42); }
void ReturnSeven(NativeCall& call) { call.result.SetString(call.player->strings, "seven", 7); }
// Hands back the object it was called on, so a conversion that asks this method gets no primitive
// value.
void ReturnThis(NativeCall& call) { call.result.Assign(call.thisValue); }

TEST_F(Conversions, ObjectsConvertThroughTheirMethods) {
    SetVersion(7);
    ActionObject* o = NewObject();
    // Adding a method returns null when it fails; the checks below would then test an object
    // without the method.
    ASSERT_NE(o->AddNativeMethodByText("valueOf", ReturnFortyTwo, 0, 0), nullptr);
    ASSERT_NE(o->AddNativeMethodByText("toString", ReturnSeven, 0, 0), nullptr);
    ScriptValue v = ObjectValue(o);
    // Numbers, equality with a number and ordering go through valueOf and see 42, while text goes
    // through toString. The two methods answer differently on purpose, so the result reveals which
    // one was asked.
    EXPECT_EQ(player.script.ToNumber(v), 42);
    EXPECT_EQ(Text(v), "seven");
    EXPECT_TRUE(player.script.Equals(v, Number(42)));
    EXPECT_EQ(player.script.LessThan(v, Number(50)), 1);
    // The default hint asks valueOf, except for Date objects.
    ScriptValue primitive;
    EXPECT_TRUE(player.script.ToPrimitive(v, &primitive, kHintDefault));
    EXPECT_EQ(primitive.GetNumber(), 42);
    // Changing the kind turns the same object into a Date for the conversion. With the same hint
    // and the same methods, the answer moves from 42 to "seven".
    o->SetKind(8);
    EXPECT_TRUE(player.script.ToPrimitive(v, &primitive, kHintDefault));
    EXPECT_EQ(Text(primitive), "seven");
    // Calling script methods from native code uses the action stack; each conversion must leave it
    // as it found it.
    EXPECT_EQ(player.actionStack.Count(), 0u);
}

TEST_F(Conversions, ObjectsWithoutUsableMethods) {
    SetVersion(7);
    ActionObject* plain = NewObject();
    EXPECT_EQ(Text(ObjectValue(plain)), "[type Object]");
    ActionObject* function = NewObject();
    // A native handler is what makes an object count as a function here, which changes its default
    // text from Object to Function.
    function->SetNativeHandler(ReturnFortyTwo);
    EXPECT_EQ(Text(ObjectValue(function)), "[type Function]");
    ActionObject* selfish = NewObject();
    selfish->AddNativeMethodByText("valueOf", ReturnThis, 0, 0);
    ScriptValue primitive;
    // ToPrimitive reports failure when the method yields only the object again. Its callers turn
    // that into an ordinary result: NaN as a number, and false for equality.
    EXPECT_FALSE(player.script.ToPrimitive(ObjectValue(selfish), &primitive, kHintNumber));
    EXPECT_TRUE(std::isnan(player.script.ToNumber(ObjectValue(selfish))));
    EXPECT_FALSE(player.script.Equals(ObjectValue(selfish), Number(1)));
    // The failing conversions have to clean the stack up as well.
    EXPECT_EQ(player.actionStack.Count(), 0u);
}

TEST_F(Conversions, TypeNames) {
    SetVersion(7);
    ActionObject* function = NewObject();
    function->SetNativeHandler(ReturnFortyTwo);
    struct Case {
        ScriptValue value;
        const char* name;
    };
    // Whole and fractional numbers share one type name, and null has its own name instead of
    // "object".
    const Case cases[] = {
        {Number(1), "number"},     {Number(0.5), "number"},        {ScriptValue(), "undefined"},
        {Null(), "null"},          {Boolean(true), "boolean"},     {String("s"), "string"},
        {ObjectValue(NewObject()), "object"}, {ObjectValue(function), "function"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(player.script.TypeName(c.value)), c.name);
}

// Strings are of a legacy or a modern kind, and a conversion returns the kind that fits the
// version running now. A legacy string met by version 6 code is therefore replaced by a modern one
// with the same text, "12.5", and the legacy one is not altered.
TEST_F(Conversions, ScriptStringsFollowTheLegacyRuleOfTheRunningCode) {
    SetVersion(5);
    ScriptStringRef legacy;
    player.script.ValueToScriptString(&legacy, Number(12.5));
    ASSERT_NE(legacy.Get(), nullptr);
    EXPECT_TRUE(legacy.Get()->IsLegacy());
    SetVersion(6);
    ScriptStringRef modern;
    ScriptValue legacyValue;
    legacyValue.SetStringObject(legacy.Get());
    player.script.ValueToScriptString(&modern, legacyValue);
    EXPECT_FALSE(modern.Get()->IsLegacy());
    EXPECT_EQ(Text(modern.Get()), "12.5");
    // A string of the right kind is the very same string.
    ScriptStringRef same;
    ScriptValue modernValue;
    modernValue.SetStringObject(modern.Get());
    // No conversion is needed here, so the pointer must be the same; a copy would have equal text
    // and still fail.
    player.script.ValueToScriptString(&same, modernValue);
    EXPECT_EQ(same.Get(), modern.Get());
}

// The chain is instance, then derived, then base. A class is represented by an object whose
// "prototype" property is compared with the links of that chain.
TEST_F(Conversions, InstancesByPrototypeChainAndInterfaces) {
    SetVersion(7);
    ActionObject* base = NewObject();
    ActionObject* derived = NewObject();
    derived->SetProto(ObjectValue(base), 0);
    ActionObject* instance = NewObject();
    instance->SetProto(ObjectValue(derived), 0);
    ActionObject* baseClass = NewObject();
    baseClass->SetPropertyByText("prototype", ObjectValue(base), 0);
    ActionObject* derivedClass = NewObject();
    derivedClass->SetPropertyByText("prototype", ObjectValue(derived), 0);
    EXPECT_TRUE(player.script.IsInstanceOf(ObjectValue(instance), ObjectValue(baseClass)));
    EXPECT_TRUE(player.script.IsInstanceOf(ObjectValue(instance), ObjectValue(derivedClass)));
    EXPECT_FALSE(player.script.IsInstanceOf(ObjectValue(base), ObjectValue(derivedClass)));
    // The search begins at the prototype of the object, not at the object itself. For `derived`
    // that is `base`, so it does not match its own class.
    EXPECT_FALSE(player.script.IsInstanceOf(ObjectValue(derived), ObjectValue(derivedClass)))
        << "the chain starts above";
    // An interface the prototype implements, and the interface that one extends.
    ActionObject* outer = NewObject();
    ActionObject* inner = NewObject();
    ActionObject* innerList[] = {inner};
    // Interfaces are given as prototype objects. `outer` lists `inner`, and `derived` lists
    // `outer`, so the check on `innerClass` must go from instance to derived to outer to inner,
    // following interfaces of interfaces.
    ASSERT_TRUE(outer->SetInterfaces(innerList, 1));
    ActionObject* outerList[] = {outer};
    ASSERT_TRUE(derived->SetInterfaces(outerList, 1));
    ActionObject* innerClass = NewObject();
    innerClass->SetPropertyByText("prototype", ObjectValue(inner), 0);
    EXPECT_TRUE(player.script.IsInstanceOf(ObjectValue(instance), ObjectValue(innerClass)));
    // A primitive is never an instance, and a class object that was given no "prototype" matches
    // nothing.
    EXPECT_FALSE(player.script.IsInstanceOf(Number(1), ObjectValue(innerClass)));
    EXPECT_FALSE(player.script.IsInstanceOf(ObjectValue(instance), ObjectValue(NewObject())));
}

// The same rules seen from running code, which shows that the actions pass the version of their
// movie on to the conversions. Less takes the value pushed first as its left side: "10" "9" is
// true as text, "10" 9 is false as numbers. Undefined at version 6 still traces one line, an empty
// one, so the expected list has one entry and is not empty.
TEST(ScriptConversions, ScriptsSeeTheConversionsOfTheirVersion) {
    struct Case {
        const char* source;
        int version;
        std::vector<std::string> traces;
    };
    const Case cases[] = {
        {"Push \"0x1F\"\nToNumber\nTrace", 6, {"31"}},
        {"Push \"0x1F\"\nToNumber\nTrace", 5, {"NaN"}},
        {"Push \"012\"\nToNumber\nTrace", 6, {"10"}},
        {"Push \"012\"\nToNumber\nTrace", 5, {"12"}},
        {"Push \"10\" \"9\"\nLess\nTrace", 6, {"true"}},
        {"Push \"10\" 9\nLess\nTrace", 6, {"false"}},
        {"Push \"0\"\nLogicalNot\nTrace", 6, {"true"}},
        {"Push \"0\"\nLogicalNot\nTrace", 7, {"false"}},
        {"Push undefined\nToString\nTrace", 6, {""}},
        {"Push undefined\nToString\nTrace", 7, {"undefined"}},
        {"Push null undefined\nEquals\nTrace", 6, {"true"}},
        {"Push 1 \"1\"\nStrictEquals\nTrace", 6, {"false"}},
        {"Push \"a\"\nGetVariable\nTypeOf\nTrace", 6, {"movieclip"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunOnTimeline(c.source, c.version), c.traces) << c.source << " v" << c.version;
}

}  // namespace
