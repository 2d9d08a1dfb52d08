// The Number and Boolean classes: conversion, instances, their texts and values, and
// the kind check of their methods.

#include <cmath>
#include <vector>

#include "builtins1/BooleanNatives.h"
#include "builtins1/NativeDouble.h"
#include "builtins1/NumberNatives.h"
#include "player/NativeFixture.h"
#include "support/ScriptCases.h"

namespace {

// new Number(value).toString(radix), traced.
#define RADIX_TEXT(value, radix) "Push " radix " " value " 1 \"Number\"\nNewObject\nPush \"toString\"\nCallMethod\nTrace\n"

// The radix and its argument count are pushed first and stay below the new object, ready for
// toString; a lone 0 means no arguments. Fractions are cut off in value and radix alike: 255.9 in
// radix 16 is 255, so ff, and radix 16.9 counts as 16. The radix does not wrap at 32 bits:
// 4294967312 is 2^32 + 16, yet gives decimal text. The value does: 2^32 + 1 leaves 1, and 2^31
// becomes -2^31, written as a minus sign, a 1 and 31 zeros.
const TraceCase kNumberTextCases[] = {
    {"RadixTexts",
     RADIX_TEXT("255.9", "16 1") RADIX_TEXT("5", "2 1") RADIX_TEXT("35", "36 1") RADIX_TEXT("-255", "16 1")
         RADIX_TEXT("-1.5", "2 1") RADIX_TEXT("255", "16.9 1") RADIX_TEXT("255", "\"16\" 1"),
     {"ff", "101", "z", "-ff", "-1", "ff", "ff"}},
    // A radix outside 2 to 36, 10 or none gives the decimal text.
    {"OtherRadixesGiveTheDecimalText",
     RADIX_TEXT("255.9", "1 1") RADIX_TEXT("255.9", "37 1") RADIX_TEXT("255.9", "10 1") RADIX_TEXT("255.9", "0")
         RADIX_TEXT("-0.5", "nan 1") RADIX_TEXT("255.9", "4294967312.0 1"),
     {"255.9", "255.9", "255.9", "255.9", "-0.5", "255.9"}},
    {"IntegerPartBeyond32BitsWraps", RADIX_TEXT("4294967297.0", "16 1") RADIX_TEXT("2147483648.0", "2 1"),
     {"1", "-10000000000000000000000000000000"}},
};
#undef RADIX_TEXT
QVX_SCRIPT_CASES(NumberText, kNumberTextCases);

// CallMethod takes the name, the object, the argument count and then the arguments off the stack,
// so a call without arguments pushes 0 before the object. StoreRegister leaves its value on the
// stack for the next action. MIN_VALUE is above 0 while its half is 0, because it is the smallest
// positive double. EnumerateValue leaves undefined below the names it lists, so undefined as the
// first trace means that no name was visible.
const TraceCase kNumberCases[] = {
    // A primitive's methods are its wrapper class's.
    {"MethodsOfPrimitives", R"(
Push 16 1 255.9 1 "Number"
CallFunction
Push "toString"
CallMethod
Trace
Push 0 true "toString"
CallMethod
Trace
Push 0 5 "valueOf"
CallMethod
Trace)",
     {"ff", "true", "5"}},
    {"NumberAsAFunctionConverts", R"(
Push 0 "Number"
CallFunction
Trace
Push "12.5" 1 "Number"
CallFunction
Trace
Push true 1 "Number"
CallFunction
Trace
Push "x" 1 "Number"
CallFunction
Trace
Push "0x10" 1 "Number"
CallFunction
TypeOf
Trace)",
     {"0", "12.5", "1", "NaN", "number"}},
    {"NewNumberHoldsItsValue", R"(
Push 5 1 "Number"
NewObject
StoreRegister r1
TypeOf
Trace
Push 0 r1 "valueOf"
CallMethod
Trace
Push r1 1
Add
Trace
Push r1
Trace
Push 0 0 "Number"
NewObject
Push "valueOf"
CallMethod
Trace)",
     {"object", "5", "6", "5", "0"}},
    {"Constants", R"(
Push "Number"
GetVariable
StoreRegister r1
Push "MAX_VALUE"
GetMember
Trace
Push r1 "MIN_VALUE"
GetMember
Push 0
Greater
Trace
Push r1 "MIN_VALUE"
GetMember
Push 2
Divide
Trace
Push r1 "NaN"
GetMember
Trace
Push r1 "NEGATIVE_INFINITY"
GetMember
Trace
Push r1 "POSITIVE_INFINITY"
GetMember
Trace)",
     {"1.79769313486231e+308", "true", "0", "NaN", "-Infinity", "Infinity"}},
    {"MembersAndConstantsAreHidden", R"(
Push "Number"
GetVariable
EnumerateValue
Trace
Push "Number"
GetVariable
Push "prototype"
GetMember
EnumerateValue
Trace
Push 0 "Number"
NewObject
EnumerateValue
Trace)",
     {"undefined", "undefined", "undefined"}},
    // Hex text is a number from version 6 on; Number follows the conversion.
    {"HexTextInVersion5", "Push \"0x10\" 1 \"Number\"\nCallFunction\nTrace", {"NaN"}, 5},
    {"HexTextInVersion6", "Push \"0x10\" 1 \"Number\"\nCallFunction\nTrace", {"16"}, 6},
    // Below version 7 undefined is 0.
    {"UndefinedInVersion6", "Push undefined 1 \"Number\"\nCallFunction\nTrace", {"0"}, 6},
    {"UndefinedInVersion7", "Push undefined 1 \"Number\"\nCallFunction\nTrace", {"NaN"}, 7},
};
QVX_SCRIPT_CASES(NumberClass, kNumberCases);

// Called as a function without an argument, Boolean gives undefined, while new Boolean() makes an
// object that holds false. The object keeps the truth of its argument, not the argument: 2 comes
// back as the text true. In version 6 the text "a" first becomes a number, NaN, and so is false.
const TraceCase kBooleanCases[] = {
    {"BooleanAsAFunctionConverts", R"(
Push 0 1 "Boolean"
CallFunction
Trace
Push "a" 1 "Boolean"
CallFunction
Trace
Push null 1 "Boolean"
CallFunction
Trace)",
     {"false", "true", "false"}},
    {"BooleanWithoutAnArgumentDoesNothing", "Push 0 \"Boolean\"\nCallFunction\nTypeOf\nTrace", {"undefined"}},
    {"NewBooleanTextAndValue", R"(
Push 0 1 "Boolean"
NewObject
StoreRegister r1
Pop
Push 0 r1 "toString"
CallMethod
Trace
Push r1
Trace
Push 0 r1 "valueOf"
CallMethod
TypeOf
Trace
Push 0 2 1 "Boolean"
NewObject
Push "toString"
CallMethod
Trace
Push 0 0 "Boolean"
NewObject
Push "valueOf"
CallMethod
Trace)",
     {"false", "false", "boolean", "true", "false"}},
    {"MembersAreHidden", R"(
Push "Boolean"
GetVariable
Push "prototype"
GetMember
EnumerateValue
Trace)",
     {"undefined"}},
    // The text of a string's truth differs by version: a number below 7, non-empty from 7.
    {"TextTruthInVersion6", "Push \"a\" 1 \"Boolean\"\nCallFunction\nTrace", {"false"}, 6},
};
QVX_SCRIPT_CASES(BooleanClass, kBooleanCases);

class WrapperNativeTest : public NativeTest {
protected:
    // Sets the kind and attaches no data. A Boolean needs no more, since its native data word is
    // its value, but a Number object made this way lacks the double that valueOf reads.
    ActionObject* OfKind(uint8_t kind) {
        ActionObject* object = Make();
        object->SetKind(kind);
        return object;
    }
};

TEST_F(WrapperNativeTest, MethodsDoNothingOnAThisOfAnotherKind) {
    ActionObject* number = Make();
    ASSERT_TRUE(AttachNativeDouble(number, ActionObject::kKindNumber, 3));
    ActionObject* boolean = OfKind(ActionObject::kKindBoolean);
    struct Case {
        NativeDispatcher dispatcher;
        int32_t method;
        ActionObject* wrongThis;
        ActionObject* rightThis;
    } cases[] = {
        {NumberDispatcher, kNumberToString, boolean, number},
        {NumberDispatcher, kNumberValueOf, boolean, number},
        {BooleanDispatcher, kBooleanValueOf, number, boolean},
        {BooleanDispatcher, kBooleanToString, number, boolean},
    };
    for (const Case& c : cases) {
        // The right this is a control: an answer here shows that dispatcher and method number fit,
        // so undefined in the loop below comes from the this value.
        EXPECT_FALSE(Call(c.dispatcher, c.method, {}, ObjectValue(c.rightThis)).IsUndefined()) << c.method;
        // The bare 3 gets no answer even from Number's methods: a direct dispatcher call does not
        // wrap a primitive as a script's method call does.
        for (ScriptValue self : {ObjectValue(c.wrongThis), ObjectValue(Make()), Number(3), ScriptValue()})
            EXPECT_TRUE(Call(c.dispatcher, c.method, {}, self).IsUndefined()) << c.method;
    }
    // A kind 4 object without its double answers nothing either.
    EXPECT_TRUE(Call(NumberDispatcher, kNumberValueOf, {}, ObjectValue(OfKind(ActionObject::kKindNumber))).IsUndefined());
}

TEST_F(WrapperNativeTest, ConstructorsMarkThisWithTheirKindAndData) {
    ActionObject* number = Make();
    Call(NumberDispatcher, kNumberConstruct, {Number(2.5)}, ObjectValue(number), true);
    ASSERT_EQ(number->GetKind(), ActionObject::kKindNumber);
    // An ASSERT, because the next line reads through this pointer and must not run when it is
    // null.
    ASSERT_NE(NativeDoubleOf(number, ActionObject::kKindNumber), nullptr);
    EXPECT_EQ(*NativeDoubleOf(number, ActionObject::kKindNumber), 2.5);
    // Constructed again, the same double takes the new value.
    double* stored = NativeDoubleOf(number, ActionObject::kKindNumber);
    Call(NumberDispatcher, kNumberConstruct, {Number(7)}, ObjectValue(number), true);
    // The address has to stay the same, not just the value: a second construction writes into the
    // double already attached, so a pointer taken earlier reads 7.
    EXPECT_EQ(NativeDoubleOf(number, ActionObject::kKindNumber), stored);
    EXPECT_EQ(*stored, 7);

    for (std::vector<ScriptValue> args : {std::vector<ScriptValue>{}, {Number(0)}, {Number(1)}}) {
        ActionObject* boolean = Make();
        Call(BooleanDispatcher, kBooleanConstruct, args, ObjectValue(boolean), true);
        EXPECT_EQ(boolean->GetKind(), ActionObject::kKindBoolean);
        // A Boolean has no attached double. Its native data is the truth itself, and 0 when no
        // argument was given.
        EXPECT_EQ(boolean->GetNativeData(), args.empty() ? 0u : uint32_t(args[0].GetNumber()));
    }
}

TEST_F(WrapperNativeTest, ConstructorsLeaveAnotherClassesInstanceAlone) {
    constexpr uint8_t kKindDate = ActionObject::kKindDate;
    ActionObject* date = Make();
    // This instance holds a double just as a Number does, so a Number constructor that looked for
    // a double without comparing the kind would write 1 over the 99.
    ASSERT_TRUE(AttachNativeDouble(date, kKindDate, 99));
    double* stored = NativeDoubleOf(date, kKindDate);
    Call(NumberDispatcher, kNumberConstruct, {Number(1)}, ObjectValue(date), true);
    Call(BooleanDispatcher, kBooleanConstruct, {Number(1)}, ObjectValue(date), true);
    EXPECT_EQ(date->GetKind(), kKindDate);
    EXPECT_EQ(NativeDoubleOf(date, kKindDate), stored);
    EXPECT_EQ(*stored, 99);
}

}  // namespace
