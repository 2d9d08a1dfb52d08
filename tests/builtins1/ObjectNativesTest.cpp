// The Object class: its prototype's methods, Object as a function and a constructor,
// class registration, and call and apply of functions.

#include <string>
#include <vector>

#include "builtins1/ObjectNatives.h"
#include "foundation/TextHelpers.h"
#include "player/NativeFixture.h"
#include "player/PropertyEntry.h"
#include "support/ScriptCases.h"

namespace {

// r1 is the object {a: 1}; later statements test it.
#define WITH_OBJECT "Push \"a\" 1 1\nMakeObject\nStoreRegister r1\nPop\n"

// Arguments are pushed last to first, so the attribute cases call VLsetAttributes(r1, "a", 256)
// and (r1, "a", 1); attribute 1 takes the property out of enumeration. toString is found on r1
// only through its prototype, which is why both ownership tests answer false for it. isPrototypeOf
// climbs from the argument's prototype: new C() reaches C.prototype and then Object.prototype,
// both true. It does not start at the argument itself, so r1 is no prototype of r1, and asking r1
// about Object.prototype looks the wrong way up the chain.
const TraceCase kOwnershipCases[] = {
    {"HasOwnPropertyOnlyForOwnProperties", WITH_OBJECT R"(
Push "a" 1 r1 "hasOwnProperty"
CallMethod
Trace
Push "toString" 1 r1 "hasOwnProperty"
CallMethod
Trace
Push "b" 1 r1 "hasOwnProperty"
CallMethod
Trace
Push 0 r1 "hasOwnProperty"
CallMethod
Trace)",
     {"true", "false", "false", "false"}},
    // Attribute 0x100 hides an own property from the test.
    {"HasOwnPropertyIsFalseUnderAttribute0x100", WITH_OBJECT R"(
Push 256 "a" r1 3 "VLsetAttributes"
CallFunction
Pop
Push "a" 1 r1 "hasOwnProperty"
CallMethod
Trace)",
     {"false"}},
    {"PropertyIsEnumerableOnlyForOwnVisibleProperties", WITH_OBJECT R"(
Push "a" 1 r1 "propertyIsEnumerable"
CallMethod
Trace
Push "toString" 1 r1 "propertyIsEnumerable"
CallMethod
Trace
Push 1 "a" r1 3 "VLsetAttributes"
CallFunction
Pop
Push "a" 1 r1 "propertyIsEnumerable"
CallMethod
Trace)",
     {"true", "false", "false"}},
    {"IsPrototypeOfWalksTheArgumentsChain", R"(
DefineFunction C () {
}
Push 0 "C"
NewObject
StoreRegister r1
Pop
Push r1 1 "C"
GetVariable
Push "prototype"
GetMember
Push "isPrototypeOf"
CallMethod
Trace
Push r1 1 "Object"
GetVariable
Push "prototype"
GetMember
Push "isPrototypeOf"
CallMethod
Trace
Push "Object"
GetVariable
Push "prototype"
GetMember
Push 1 r1 "isPrototypeOf"
CallMethod
Trace
Push r1 1 r1 "isPrototypeOf"
CallMethod
Trace
Push 0 r1 "isPrototypeOf"
CallMethod
Trace)",
     {"true", "true", "false", "false", "false"}},
    {"ValueOfIsTheObjectAndToStringTellsFunctions", WITH_OBJECT R"(
Push 0 r1 "valueOf"
CallMethod
Push r1
StrictEquals
Trace
Push 0 r1 "toString"
CallMethod
Trace
DefineFunction f () {
}
Push 0 "f"
GetVariable
Push "toString"
CallMethod
Trace
Push r1
Trace)",
     {"true", "[object Object]", "[type Function]", "[object Object]"}},
};
QVX_SCRIPT_CASES(ObjectOwnership, kOwnershipCases);

// The members that came with file version 6 are hidden below it; the others are not.
const char* const kMemberTypes = WITH_OBJECT R"(
Push r1 "hasOwnProperty"
GetMember
TypeOf
Trace
Push r1 "watch"
GetMember
TypeOf
Trace
Push r1 "valueOf"
GetMember
TypeOf
Trace
Push "Object"
GetVariable
Push "registerClass"
GetMember
TypeOf
Trace)";
// Both cases run the same script and differ only in the file version. The four traces are
// hasOwnProperty, watch, valueOf and registerClass in that order, and valueOf, the third, is the
// one found in both versions.
const TraceCase kVersionCases[] = {
    {"NewMembersAbsentInVersion5", kMemberTypes, {"undefined", "undefined", "function", "undefined"}, 5},
    {"NewMembersPresentInVersion6", kMemberTypes, {"function", "function", "function", "function"}, 6},
};
QVX_SCRIPT_CASES(ObjectVersions, kVersionCases);

// Object(value) and new Object(value).
const TraceCase kObjectCases[] = {
    {"ObjectOfANumberIsANumberObject", R"(
Push 5 1 "Object"
CallFunction
StoreRegister r1
TypeOf
Trace
Push r1 "Number"
GetVariable
InstanceOf
Trace
Push 0 r1 "valueOf"
CallMethod
Trace)",
     {"object", "true", "5"}},
    {"ObjectOfABooleanIsABooleanObject", R"(
Push false 1 "Object"
CallFunction
StoreRegister r1
Push "Boolean"
GetVariable
InstanceOf
Trace
Push 0 r1 "toString"
CallMethod
Trace)",
     {"true", "false"}},
    {"ObjectOfNullOrNothingIsANewPlainObject", R"(
Push null 1 "Object"
CallFunction
StoreRegister r1
Push "Object"
GetVariable
InstanceOf
Trace
Push r1 "Number"
GetVariable
InstanceOf
Trace
Push 0 "Object"
CallFunction
StoreRegister r2
TypeOf
Trace
Push r1 r2
StrictEquals
Trace)",
     {"true", "false", "object", "false"}},
    {"ObjectOfAnObjectIsThatObject", WITH_OBJECT R"(
Push r1 1 "Object"
CallFunction
Push r1
StrictEquals
Trace)",
     {"true"}},
    {"NewObjectOfAValueIsTheWrapperInsteadOfThis", R"(
Push 7 1 "Object"
NewObject
StoreRegister r1
Push "Number"
GetVariable
InstanceOf
Trace
Push 1 0 r1 "valueOf"
CallMethod
Add
Trace
Push true 1 "Object"
NewObject
Push "Boolean"
GetVariable
InstanceOf
Trace)",
     {"true", "8", "true"}},
    {"ObjectOfAStringIsAStringObject", R"(
Push "s" 1 "Object"
CallFunction
StoreRegister r1
TypeOf
Trace
Push r1 "String"
GetVariable
InstanceOf
Trace
Push r1 "length"
GetMember
Trace)",
     {"object", "true", "1"}},
    {"NewObjectOfAStringIsAStringObject", R"(
Push "text" 1 "Object"
NewObject
StoreRegister r1
Push "String"
GetVariable
InstanceOf
Trace
Push r1 "!"
Add
Trace)",
     {"true", "text!"}},
    {"NewObjectWithoutAValueIsAPlainObject", R"(
Push 0 "Object"
NewObject
StoreRegister r1
Push "Object"
GetVariable
InstanceOf
Trace
Push 0 r1 "toString"
CallMethod
Trace)",
     {"true", "[object Object]"}},
};
QVX_SCRIPT_CASES(ObjectFunction, kObjectCases);

// f (x, y) gives this.k, x and y as one text; g gives this.
#define WITH_FUNCTIONS \
    "DefineFunction f (x, y) {\n Push \"this\"\n GetVariable\n Push \"k\"\n GetMember\n" \
    " Push \"/\"\n StringConcat\n Push \"x\"\n GetVariable\n StringConcat\n Push \"/\"\n" \
    " StringConcat\n Push \"y\"\n GetVariable\n StringConcat\n Return\n}\n" \
    "DefineFunction g () {\n Push \"this\"\n GetVariable\n Return\n}\nPush \"k\" \"own\" 1\n" \
    "MakeObject\nStoreRegister r1\nPop\nPush \"_global\"\nGetVariable\nPush \"k\" \"global\"\n" \
    "SetMember\n"

// The value pushed just before the count is the first argument, so "Push 3 2 r1 3" on f's call is
// f.call(r1, 2, 3), and a parameter that gets nothing traces as undefined. MakeArray also takes
// element 0 from the top, hence "second" is pushed before "first". The object in the length case
// is {length: 1, 0: "x"}, so one argument is passed. An apply whose second argument is the number
// 7 still calls f, with no arguments. In the last case 16 waits below the Number object and
// becomes toString's radix.
const TraceCase kCallCases[] = {
    {"CallPassesThisAndArguments", WITH_FUNCTIONS R"(
Push 3 2 r1 3 "f"
GetVariable
Push "call"
CallMethod
Trace
Push 2 r1 2 "f"
GetVariable
Push "call"
CallMethod
Trace)",
     {"own/2/3", "own/2/undefined"}},
    {"CallWithoutThisObjectUsesTheGlobalObject", WITH_FUNCTIONS R"(
Push 0 "f"
GetVariable
Push "call"
CallMethod
Trace
Push 1 null 2 "f"
GetVariable
Push "call"
CallMethod
Trace
Push 0 "g"
GetVariable
Push "call"
CallMethod
Push "_global"
GetVariable
StrictEquals
Trace)",
     {"global/undefined/undefined", "global/1/undefined", "true"}},
    {"CallOfAPrimitiveThisWrapsIt", WITH_FUNCTIONS R"(
Push 5 1 "g"
GetVariable
Push "call"
CallMethod
StoreRegister r2
TypeOf
Trace
Push 0 r2 "valueOf"
CallMethod
Trace)",
     {"object", "5"}},
    {"ApplyPassesTheArrayElementsInOrder", WITH_FUNCTIONS R"(
Push "second" "first" 2
MakeArray
Push r1 2 "f"
GetVariable
Push "apply"
CallMethod
Trace
Push 0 "f"
GetVariable
Push "apply"
CallMethod
Trace
Push 7 r1 2 "f"
GetVariable
Push "apply"
CallMethod
Trace)",
     {"own/first/second", "global/undefined/undefined", "own/undefined/undefined"}},
    // An object with a length stands for an array.
    {"ApplyTakesAnyObjectWithALength", WITH_FUNCTIONS R"(
Push 0 "x" "length" 1 2
MakeObject
Push r1 2 "f"
GetVariable
Push "apply"
CallMethod
Trace)",
     {"own/x/undefined"}},
    {"CallOnANonFunctionDoesNothing", WITH_FUNCTIONS R"(
Push "f"
GetVariable
Push "call"
GetMember
StoreRegister r2
Pop
Push "_global"
GetVariable
Push "callOf" r2
SetMember
Push 0 r1 "callOf"
CallMethod
Trace)",
     {"undefined"}},
    {"NativesHaveCallToo", R"(
Push 16 255 1 "Number"
NewObject
Push 2 "Number"
GetVariable
Push "prototype"
GetMember
Push "toString"
GetMember
Push "call"
CallMethod
Trace)",
     {"ff"}},
};
QVX_SCRIPT_CASES(FunctionCall, kCallCases);

// The callback gets the name, the old and new values and the user data; what it answers
// is stored.
const TraceCase kWatchCases[] = {
    {"WatchCallbackDecidesTheStoredValue", WITH_OBJECT R"(
DefineFunction cb (name, old, new, data) {
 Push "name"
 GetVariable
 Trace
 Push "old"
 GetVariable
 Trace
 Push "new"
 GetVariable
 Trace
 Push "data"
 GetVariable
 Trace
 Push "new"
 GetVariable
 Push 2
 Multiply
 Return
}
Push "ud" "cb"
GetVariable
Push "a" 3 r1 "watch"
CallMethod
Trace
Push r1 "a" 5
SetMember
Push r1 "a"
GetMember
Trace
Push "a" 1 r1 "unwatch"
CallMethod
Trace
Push r1 "a" 7
SetMember
Push r1 "a"
GetMember
Trace
Push "a" 1 r1 "unwatch"
CallMethod
Trace)",
     {"true", "a", "1", "5", "ud", "10", "true", "7", "false"}},
    {"WatchNeedsAFunctionAndTwoArguments", WITH_OBJECT R"(
Push 5 "a" 2 r1 "watch"
CallMethod
Trace
Push "a" 1 r1 "watch"
CallMethod
Trace
Push r1 "a" 4
SetMember
Push r1 "a"
GetMember
Trace)",
     {"false", "false", "4"}},
    {"WatchOfAPropertyNotYetThere", WITH_OBJECT R"(
DefineFunction cb (name, old, new) {
 Push "old"
 GetVariable
 Trace
 Push "new"
 GetVariable
 Return
}
Push "cb"
GetVariable
Push "later" 2 r1 "watch"
CallMethod
Pop
Push r1 "later" "set"
SetMember
Push r1 "later"
GetMember
Trace)",
     {"undefined", "set"}},
};
QVX_SCRIPT_CASES(ObjectWatch, kWatchCases);

// The arguments are name, getter and setter, pushed in reverse. In the first case the setter
// itself traces "set 4" at the moment of the assignment, and the read afterwards gives the
// getter's "got" and not the 4 that was assigned. A null setter is accepted, but the number 5 as
// getter is refused, and so is a call with two arguments, even though its getter is a function.
const TraceCase kAccessorCases[] = {
    {"AddPropertyGetterAndSetter", WITH_OBJECT R"(
DefineFunction get () {
 Push "got"
 Return
}
DefineFunction set (v) {
 Push "set "
 Push "v"
 GetVariable
 StringConcat
 Trace
}
Push "set"
GetVariable
Push "get"
GetVariable
Push "v" 3 r1 "addProperty"
CallMethod
Trace
Push r1 "v" 4
SetMember
Push r1 "v"
GetMember
Trace)",
     {"true", "set 4", "got"}},
    {"AddPropertyTakesANullSetterButNeedsAGetter", WITH_OBJECT R"(
DefineFunction get () {
 Push 9
 Return
}
Push null "get"
GetVariable
Push "ro" 3 r1 "addProperty"
CallMethod
Trace
Push r1 "ro"
GetMember
Trace
Push null 5 "bad" 3 r1 "addProperty"
CallMethod
Trace
Push "get"
GetVariable
Push "short" 2 r1 "addProperty"
CallMethod
Trace)",
     {"true", "9", "false", "false"}},
};
QVX_SCRIPT_CASES(ObjectAccessors, kAccessorCases);

// The members the library gives these classes are hidden from enumeration.
const TraceCase kHiddenCases[] = {
    {"ObjectAndItsPrototypeEnumerateNothing", R"(
Push "Object"
GetVariable
EnumerateValue
Trace
Push "Object"
GetVariable
Push "prototype"
GetMember
EnumerateValue
Trace
Push "Function"
GetVariable
Push "prototype"
GetMember
EnumerateValue
Trace)",
     {"undefined", "undefined", "undefined"}},
    {"APlainObjectEnumeratesOnlyItsOwn", WITH_OBJECT R"(
Push r1
EnumerateValue
Trace
Trace)",
     {"a", "undefined"}},
};
QVX_SCRIPT_CASES(ObjectHidden, kHiddenCases);

// o.send = VLnative(101, 12); r1 is o.
#define WITH_BROADCASTER "Push \"o\" 0\nMakeObject\nStoreRegister r1\nSetVariable\n" \
    "Push r1 \"send\" 12 101 2 \"VLnative\"\nCallFunction\nSetMember\n"

// The first argument of send names the method and the others are passed on to it. The listeners
// come from the object's own _listeners array, and each method runs with its listener as this: id
// "l" joined to the argument 5 gives "l5". The function without a name is left on the stack, where
// SetMember takes it as the value of r2.ev. Without a _listeners array the answer is undefined and
// not false.
const TraceCase kBroadcastCases[] = {
    {"BroadcastCallsTheNamedMethodOfEachListener", WITH_BROADCASTER R"(
Push "id" "l" 1
MakeObject
StoreRegister r2
Pop
Push r2 "ev"
DefineFunction (x) {
 Push "this"
 GetVariable
 Push "id"
 GetMember
 Push "x"
 GetVariable
 StringConcat
 Trace
}
SetMember
Push r1 "_listeners" r2 1
MakeArray
SetMember
Push 5 "ev" 2 r1 "send"
CallMethod
Trace)",
     {"l5", "true"}},
    {"BroadcastWithoutListenersAnswersNothing", WITH_BROADCASTER R"(
Push "ev" 1 r1 "send"
CallMethod
Trace)",
     {"undefined"}},
};
QVX_SCRIPT_CASES(ObjectBroadcast, kBroadcastCases);

#undef WITH_BROADCASTER
#undef WITH_OBJECT
#undef WITH_FUNCTIONS

class ObjectNativeTest : public NativeTest {
protected:
    // A function object the test host runs: it keeps the this and the arguments it got.
    ActionObject* RecordingFunction() {
        ActionObject* f = Make();
        // An object counts as a function once it has a native handler; a plain Make() object is
        // refused as a class further down. This handler stays empty because the test host runs the
        // entry in host.functions instead.
        f->SetNativeHandler([](NativeCall&) {});
        host.functions[f] = [this](ActionObject* self, const ScriptValue* args, int count, ScriptValue* result) {
            seenThis = self;
            // The arguments are copied, so a test can read them after the call has returned. They
            // stay until the next call replaces them.
            seenArgs.assign(args, args + count);
            // The answer 42 cannot be mistaken for undefined, so a test can tell a call that ran
            // from one that was refused.
            NewNumberValue(result, 42, host.Heap());
        };
        return f;
    }
    ActionObject* seenThis = nullptr;
    std::vector<ScriptValue> seenArgs;
};

// The same target is used twice, first allowed and then denied, so the refusals in the second half
// can only come from the denial.
TEST_F(ObjectNativeTest, CallAndApplyRefuseAThisTheMovieMayNotReach) {
    ActionObject* f = RecordingFunction();
    ActionObject* target = Make();
    ActionObject* array = player.globals.NewArray(0);
    array->PushElement(Number(1));
    array->PushElement(Number(2));

    ScriptValue result = Call(ObjectDispatcher, kObjectCall, {ObjectValue(target), Number(1), Number(2)}, ObjectValue(f));
    EXPECT_EQ(result.GetNumber(), 42);
    EXPECT_EQ(seenThis, target);
    ASSERT_EQ(seenArgs.size(), 2u);
    EXPECT_EQ(seenArgs[1].GetNumber(), 2);
    // Without this the two arguments recorded by call would satisfy the size check even if apply
    // passed none.
    seenArgs.clear();
    result = Call(ObjectDispatcher, kObjectApply, {ObjectValue(target), ObjectValue(array)}, ObjectValue(f));
    EXPECT_EQ(result.GetNumber(), 42);
    ASSERT_EQ(seenArgs.size(), 2u);
    EXPECT_EQ(seenArgs[0].GetNumber(), 1);

    host.denied.insert(target);
    int before = host.calls;
    // For call the array is just an ordinary argument; for apply it is the argument list. One
    // argument list therefore serves both methods.
    for (int32_t method : {kObjectCall, kObjectApply})
        EXPECT_TRUE(Call(ObjectDispatcher, method, {ObjectValue(target), ObjectValue(array)}, ObjectValue(f)).IsUndefined());
    // An unchanged count shows that the function never ran, which the undefined answer alone would
    // not prove.
    EXPECT_EQ(host.calls, before);
    // The global object stands in when there is no this object.
    Call(ObjectDispatcher, kObjectCall, {}, ObjectValue(f));
    // seenThis still held target from the earlier calls, so finding the global object here also
    // shows that the function ran again.
    EXPECT_EQ(seenThis, player.globals.GetGlobalObject(false));
}

// The length is 2^31 - 1 on an object that has no elements, so the test itself needs hardly any
// memory. A null this is allowed and means the global object, which leaves the length as the
// reason for the refusal. The function must not run, not even with fewer arguments, and the
// player's out of memory state has to be raised.
TEST_F(ObjectNativeTest, ApplyOfALengthNoStackHoldsTakesTheOutOfMemoryPath) {
    ActionObject* f = RecordingFunction();
    ActionObject* huge = Make();
    huge->SetNumberProperty("length", 2147483647.0, 0);
    int before = host.calls;
    EXPECT_TRUE(Call(ObjectDispatcher, kObjectApply, {Null(), ObjectValue(huge)}, ObjectValue(f)).IsUndefined());
    EXPECT_EQ(host.calls, before);
    EXPECT_TRUE(player.outOfMemory.IsRaised());
}

TEST_F(ObjectNativeTest, RegisterClassBindsAFunctionOrRemovesTheBinding) {
    ActionObject* constructor = Make();
    constructor->SetNativeHandler([](NativeCall&) {});
    ScriptString* symbol = InternTable::StringOf(player.interns.InternText("Symbol", 7));
    ScriptValue self = ObjectValue(OwnObject(player.globals.GetGlobalObject(true), "Object"));

    // The cases share one binding and depend on their order; registered is what must be bound
    // after each. The three refused calls expect the constructor from the first case, since a
    // refusal leaves the old binding in place. "again" binds it once more so that undefined has
    // something to remove.
    struct Case {
        const char* what;
        std::vector<ScriptValue> args;
        bool result;
        ActionObject* registered;
    } cases[] = {
        {"a function", {Text("Symbol"), ObjectValue(constructor)}, true, constructor},
        {"a number is no class", {Text("Symbol"), Number(5)}, false, constructor},
        {"a plain object is no class", {Text("Symbol"), ObjectValue(Make())}, false, constructor},
        {"one argument", {Text("Symbol")}, false, constructor},
        {"null removes it", {Text("Symbol"), Null()}, true, nullptr},
        {"again", {Text("Symbol"), ObjectValue(constructor)}, true, constructor},
        {"undefined removes it", {Text("Symbol"), ScriptValue()}, true, nullptr},
    };
    for (Case& c : cases) {
        ScriptValue result = Call(ObjectDispatcher, kObjectRegisterClass, c.args, self);
        // The answer must be a boolean even on refusal. The ASSERT keeps the next line from
        // reading a boolean out of another kind of value.
        ASSERT_TRUE(result.IsBoolean()) << c.what;
        EXPECT_EQ(result.GetBoolean(), c.result) << c.what;
        EXPECT_EQ(player.globals.FindRegisteredClass(symbol), c.registered) << c.what;
    }
}

TEST_F(ObjectNativeTest, TestsAnswerFalseWithoutTheirArguments) {
    ActionObject* object = Make();
    // A missing argument and a missing this differ: with an object as this these methods answer a
    // real false, while the loop after this one expects undefined.
    for (int32_t method : {kObjectWatch, kObjectUnwatch, kObjectAddProperty, kObjectHasOwnProperty,
                           kObjectIsPrototypeOf, kObjectPropertyIsEnumerable, kObjectRegisterClass}) {
        ScriptValue result = Call(ObjectDispatcher, method, {}, ObjectValue(object));
        ASSERT_TRUE(result.IsBoolean()) << method;
        EXPECT_FALSE(result.GetBoolean()) << method;
    }
    // Without an object as this nothing is answered at all.
    for (int32_t method : {kObjectWatch, kObjectHasOwnProperty, kObjectValueOf, kObjectToString})
        EXPECT_TRUE(Call(ObjectDispatcher, method, {Text("a")}, Null()).IsUndefined()) << method;
}

}  // namespace

using FunctionCallRecursionTest = InterpreterTest;

// apply with itself as the function and an array that holds it again: each call makes
// the next one. The nesting limit stops the script; the trace after it never runs.
TEST_F(FunctionCallRecursionTest, ApplyOfItselfStopsAtTheNestingLimit) {
    // r1 is apply itself and r2 is the array [r1, r2]. The script calls r1.apply(r1, r2), which
    // runs r1 with r1 as this and the elements r1 and r2 as arguments. That is the same call
    // again, so it repeats without end and no script function is entered on the way: the limit has
    // to count native calls as well.
    std::vector<std::string> traces = Run(R"(
Push "Function"
GetVariable
Push "prototype"
GetMember
Push "apply"
GetMember
StoreRegister r1
Pop
Push 0
MakeArray
StoreRegister r2
Pop
Push r2 0 r1
SetMember
Push r2 1 r2
SetMember
Push r2 r1 2 r1 "apply"
CallMethod
Pop
Push "after"
Trace)");
    // Checked along with the empty traces, because a script that had merely failed to trace would
    // leave the list empty too.
    EXPECT_TRUE(player.IsAborting());
    EXPECT_TRUE(traces.empty());
}
