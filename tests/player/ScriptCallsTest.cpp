// The call operation with native functions: how arguments leave the stack, what a
// failed call leaves, the recursion limit, constructor calls and the arguments object.
#include <string>
#include <vector>

#include "player/MoviePlayer.h"
#include "player/ScriptCalls.h"
#include "player/ScriptFrame.h"
#include "player/ScriptTestPlayer.h"

namespace {

// What the recording native saw on its last call.
struct Seen {
    // Counts up over the whole test, while the other fields hold the last call only.
    int calls = 0;
    std::vector<std::string> args;
    bool constructing = false;
    ScriptValue self;
    // Starts at -1 so that a native that never ran differs from one called with index 0.
    int32_t methodIndex = -1;
} seen;

// Stands in for a native function in these tests. It reports through the file-wide seen because a
// plain function has no fixture to write to.
void Record(NativeCall& call) {
    seen.calls++;
    seen.args.clear();
    for (int32_t i = 0; i < call.argc; ++i) {
        // The text is owned here and goes back through FreeText. A null text is recorded as an
        // empty string, since std::string must not be built from null.
        char* text = call.player->script.ValueToCString(call.argv[i]);
        seen.args.push_back(text ? text : "");
        FreeText(text);
    }
    seen.constructing = call.constructorFlag != 0;
    seen.self = call.thisValue;
    seen.methodIndex = call.methodIndex;
    // A fixed result that the tests look for on the stack, easily told from the undefined that a
    // failed call leaves.
    call.SetResultNumber(99);
}

class Calls : public ScriptPlayerTest {
protected:
    void SetUp() override {
        SetVersion(6);
        // seen outlives each test, so counts and arguments of an earlier one would otherwise leak
        // into the next.
        seen = Seen();
    }
    // The index given here comes back to Record as call.methodIndex, which shows that the
    // function's own data reaches the handler.
    ActionObject* NativeFunction(uint32_t methodIndex = 0) {
        ActionObject* f = NewObject();
        f->SetNativeHandler(Record);
        f->SetNativeData(methodIndex);
        return f;
    }
    ScriptValue Name(const char* text) {
        ScriptValue v;
        v.SetInternedStringObject(player.script.Intern(text));
        return v;
    }
    ScriptValue Pop() {
        ScriptValue v;
        player.PopValue(&v);
        return v;
    }
};

// Arguments are pushed last to first, so the top of the stack, "first", becomes argv[0]. Three
// values go and one result comes, leaving a count of 1.
TEST_F(Calls, ArgumentsLeaveTheStackFirstPoppedFirst) {
    ActionObject* f = NativeFunction(7);
    player.PushValue(String("third"));
    player.PushValue(String("second"));
    player.PushValue(String("first"));
    // False is no sign of failure: a call of something missing returns it too. The outcome has to
    // be read from the stack.
    EXPECT_FALSE(player.script.CallFunction(ScriptValue(), nullptr, ScriptValue(), 3, false, f, nullptr, false));
    EXPECT_EQ(seen.args, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(seen.methodIndex, 7);
    ASSERT_EQ(player.actionStack.Count(), 1u);
    EXPECT_EQ(Pop().GetNumber(), 99);
}

// Five arguments are asked for with one on the stack. The native gets that one, and its result is
// then the only value left.
TEST_F(Calls, CountIsLimitedToTheValuesOnTheStack) {
    ActionObject* f = NativeFunction();
    player.PushValue(Number(1));
    player.script.CallFunction(ScriptValue(), nullptr, ScriptValue(), 5, false, f, nullptr, false);
    EXPECT_EQ(seen.args.size(), 1u);
    EXPECT_EQ(player.actionStack.Count(), 1u);
}

// Covers a name that is not there and a property that holds a number. In both cases the arguments
// are taken off and a single undefined is pushed, so code that expects a result still finds one.
// The first Pop empties the stack, so the second count starts from zero.
TEST_F(Calls, CallingWhatIsNoFunctionDropsTheArgumentsAndGivesUndefined) {
    ActionObject* holder = NewObject();
    holder->SetPropertyByText("notAFunction", Number(3), 0);
    player.PushValue(Number(1));
    player.PushValue(Number(2));
    EXPECT_FALSE(
        player.script.CallFunction(ObjectValue(holder), nullptr, Name("missing"), 2, false, nullptr, nullptr, false));
    ASSERT_EQ(player.actionStack.Count(), 1u);
    EXPECT_TRUE(Pop().IsUndefined());
    player.PushValue(Number(1));
    player.script.CallFunction(ObjectValue(holder), nullptr, Name("notAFunction"), 1, false, nullptr, nullptr, false);
    ASSERT_EQ(player.actionStack.Count(), 1u);
    EXPECT_TRUE(Pop().IsUndefined());
    EXPECT_EQ(seen.calls, 0);
}

// The method lives on the prototype only, yet this must be the object the call was made on, not
// the object where the method was found.
TEST_F(Calls, MethodsAreFoundOnThisAndItsPrototypes) {
    ActionObject* proto = NewObject();
    proto->AddNativeMethodByText("greet", Record, 3, 0);
    ActionObject* object = NewObject();
    object->SetProto(ObjectValue(proto), 0);
    player.PushValue(String("hi"));
    player.script.CallNamedMethod(object, "greet", 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.self.ResolveObject(), object);
    EXPECT_EQ(seen.methodIndex, 3);
    EXPECT_EQ(seen.args, (std::vector<std::string>{"hi"}));
    EXPECT_EQ(Pop().GetNumber(), 99);
}

TEST_F(Calls, RecursionLimitStopsTheScripts) {
    ActionObject* f = NativeFunction();
    // Puts the depth at the limit by hand instead of recursing that far, so the very next call is
    // refused. The refused call still swaps its argument for undefined, and it also requests the
    // abort.
    player.nativeNesting = MoviePlayer::kDefaultMaxNesting;
    player.PushValue(Number(1));
    player.script.CallFunction(ScriptValue(), nullptr, ScriptValue(), 1, false, f, nullptr, false);
    player.nativeNesting = 0;
    EXPECT_TRUE(player.IsAbortRequested());
    EXPECT_EQ(seen.calls, 0);
    ASSERT_EQ(player.actionStack.Count(), 1u);
    EXPECT_TRUE(Pop().IsUndefined());
}

// The fifth argument of CallFunction, true here, makes it a constructor call. Both versions link
// the new object to its prototype and give it __constructor__, but a constructor slot is expected
// in version 6 and not in 7.
TEST_F(Calls, ConstructorCallsMakeTheObjectByVersion) {
    for (int version : {6, 7}) {
        SetVersion(version);
        ActionObject* holder = NewObject();
        ActionObject* constructor = NativeFunction();
        ActionObject* prototype = NewObject();
        constructor->SetPropertyByText("prototype", ObjectValue(prototype), 0);
        holder->SetPropertyByText("Thing", ObjectValue(constructor), 0);
        player.script.CallFunction(ObjectValue(holder), nullptr, Name("Thing"), 0, true, nullptr, nullptr, false);
        // Record sets 99 as its result here too, but a constructor call leaves the new object on
        // the stack instead.
        ScriptValue made = Pop();
        ASSERT_TRUE(made.IsObject()) << version;
        ActionObject* object = made.GetObject();
        EXPECT_TRUE(seen.constructing);
        EXPECT_EQ(seen.self.ResolveObject(), object) << "the new object is this";
        EXPECT_EQ(object->GetPrototype(), prototype);
        ScriptValue link;
        EXPECT_TRUE(player.script.GetMemberByText(object, "__constructor__", &link));
        EXPECT_EQ(link.ResolveObject(), constructor);
        bool hasConstructor = object->FindSlotByText("constructor") != nullptr;
        EXPECT_EQ(hasConstructor, version < 7) << version;
    }
}

// The 5 pushed beforehand must still be there alone afterwards, as the result goes to the out
// parameter. Arguments in an array keep their order, unlike pushed ones, which the caller pushes
// in reverse.
TEST_F(Calls, ResultsComeBackWithTheStackAsItWas) {
    ActionObject* f = NativeFunction();
    player.PushValue(Number(5));
    ScriptValue args[] = {String("a"), String("b")};
    ScriptValue result;
    ASSERT_TRUE(player.script.CallAndGetResult(f, ScriptValue(), args, 2, &result));
    EXPECT_EQ(result.GetNumber(), 99);
    EXPECT_EQ(seen.args, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(player.actionStack.Count(), 1u);
    EXPECT_EQ(Pop().GetNumber(), 5);
    // Through the host, as watches and setters of objects call.
    ActionObject* self = NewObject();
    EXPECT_TRUE(player.ObjectHost().CallFunction(f, self, args, 1, &result));
    EXPECT_EQ(seen.self.ResolveObject(), self);
    // Here the return value does tell: an object that cannot be called gives false.
    EXPECT_FALSE(player.ObjectHost().CallFunction(NewObject(), self, args, 1, &result));
}

TEST_F(Calls, ArgumentsObjectOfAFrame) {
    ActionObject* function = NativeFunction();
    // Built by hand with no frame that called it, which is why caller is expected to be null while
    // callee is the function set here.
    ScriptFrame frame(&player, &player.collector);
    frame.SetFunction(function);
    ScriptValue values[] = {Number(1), String("two")};
    ASSERT_TRUE(frame.SetArguments(values, 2));
    ScriptValue arguments;
    ASSERT_TRUE(player.script.BuildArgumentsObject(&frame, &arguments));
    ActionObject* array = arguments.ResolveObject();
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetLength(), 2);
    ScriptValue element;
    ASSERT_TRUE(array->GetElement(1, &element));
    EXPECT_EQ(Text(element), "two");
    PropertyEntry* callee = array->FindSlotByText("callee");
    ASSERT_NE(callee, nullptr);
    EXPECT_EQ(callee->value.ResolveObject(), function);
    // Only the two lowest attribute bits are compared, so other bits may be set without failing
    // the test.
    EXPECT_EQ(callee->Attributes() & 3u, kArgumentsLinkAttributes);
    PropertyEntry* caller = array->FindSlotByText("caller");
    ASSERT_NE(caller, nullptr);
    EXPECT_TRUE(caller->value.IsNull()) << "no calling function";
    EXPECT_EQ(caller->Attributes() & 3u, kArgumentsLinkAttributes);
}

}  // namespace

namespace {

// Runs whole scripts, where a method call takes the name from the top of the stack, then the
// object, the argument count and the arguments. The first script stores f as a member of the clip
// and shows that this is the clip. The second gives a count of 2 with only the value 1 beneath it
// and must still go on to trace "after". The third calls an undefined name with one argument, 5,
// and traces undefined.
TEST(ScriptCalls, MethodsOfClipsAndCallsOfWhatIsNoFunction) {
    struct Case {
        const char* source;
        std::vector<std::string> traces;
    };
    const Case cases[] = {
        {"DefineFunction f () {\n Push \"this\"\n GetVariable\n Return\n}\n"
         "Push \"a\"\nGetVariable\nPush \"m\" \"f\"\nGetVariable\nSetMember\n"
         "Push 0 \"a\"\nGetVariable\nPush \"m\"\nCallMethod\nTrace",
         {"_root.a"}},
        {"Push 1 2 \"a\"\nGetVariable\nPush \"nothing\"\nCallMethod\nTrace\nPush \"after\"\nTrace",
         {"undefined", "after"}},
        {"Push 5 1 \"notDefined\"\nCallFunction\nTrace", {"undefined"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunOnTimeline(c.source, 7), c.traces) << c.source;
}

}  // namespace
