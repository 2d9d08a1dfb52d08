// setInterval, clearInterval, setTimeout and clearTimeout, and the host-call class, as
// scripts see them; the rules of the security contexts through their natives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins1/HostCallNatives.h"
#include "builtins1/IntervalTimerNatives.h"
#include "foundation/TextHelpers.h"
#include "player/HostCallBridge.h"
#include "player/NativeFixture.h"
#include "support/ScriptCases.h"

namespace {

// Pushes a function with an empty body, for cases that need something callable but never look at
// what it does. Being a literal, it joins the strings around it.
#define FN "DefineFunction () {\n}\n"
// Walks from the global name down to the class and leaves it on the stack. For a method call the
// arguments and their count have to be pushed before this, and the method's name after it.
#define BRIDGE "PushValues \"kibra\"\nGetVariable\nPushValues \"external\"\nGetMember\nPushValues \"ExternalInterface\"\nGetMember\n"
// Traces each name an enumeration of the object on the stack gives, then "end".
// (n tells the labels of each use apart).
#define TRACE_NAMES(n)                                                                               \
    "EnumerateValue\nnext" #n ":\nStoreRegister r1\nPushValues null\nEquals\nIfTrue done" #n "\n" \
    "PushValues r1\nTrace\nJump next" #n "\ndone" #n ":\nPushValues \"end\"\nTrace\n"

// Arguments are pushed last first, so 100, a function and the count 2 make setInterval(function,
// 100). Both kinds of timer draw ids from one counter. The wrong shapes show that a refused start
// uses up no id: six calls give undefined, and the seventh, which is valid, still gets 1. That one
// names a method m its object does not have, so the method is not required when the timer starts.
// Stopping an unknown id, here 7, gives undefined like stopping a running one.
const TraceCase kStarts[] = {
    {"IdsCountFromOne",
     "PushValues 100\n" FN "PushValues 2 \"setInterval\"\nCallFunction\nTrace\n"
     "PushValues 100\n" FN "PushValues 2 \"setInterval\"\nCallFunction\nTrace\n"
     "PushValues 100\n" FN "PushValues 2 \"setTimeout\"\nCallFunction\nTrace\n",
     {"1", "2", "3"}},
    {"WrongShapesStartNothingAndTakeNoId",
     "PushValues 0 \"setInterval\"\nCallFunction\nTrace\n" FN
     "PushValues 1 \"setInterval\"\nCallFunction\nTrace\n"
     "PushValues 10 5 2 \"setInterval\"\nCallFunction\nTrace\n"
     "PushValues undefined\n" FN "PushValues 2 \"setInterval\"\nCallFunction\nTrace\n"
     "PushValues 10 0\nMakeObject\nPushValues 2 \"setInterval\"\nCallFunction\nTrace\n"
     "PushValues undefined \"m\" 0\nMakeObject\nPushValues 3 \"setInterval\"\nCallFunction\nTrace\n"
     "PushValues 10 \"m\" 0\nMakeObject\nPushValues 3 \"setTimeout\"\nCallFunction\nTrace\n",
     {"undefined", "undefined", "undefined", "undefined", "undefined", "undefined", "1"}},
    {"StoppingAnswersNothing",
     "PushValues 100\n" FN "PushValues 2 \"setInterval\"\nCallFunction\nPushValues 1 \"clearInterval\"\n"
     "CallFunction\nTrace\nPushValues 7 1 \"clearTimeout\"\nCallFunction\nTrace\n",
     {"undefined", "undefined"}},
    {"TimeoutsFromVersion8",
     "PushValues \"setTimeout\"\nGetVariable\nTypeOf\nTrace\nPushValues \"clearTimeout\"\nGetVariable\nTypeOf\n"
     "Trace\nPushValues \"setInterval\"\nGetVariable\nTypeOf\nTrace\n",
     {"undefined", "undefined", "function"},
     7},
    {"TimeoutsInVersion8",
     "PushValues \"setTimeout\"\nGetVariable\nTypeOf\nTrace\nPushValues \"clearTimeout\"\nGetVariable\nTypeOf\n"
     "Trace\n",
     {"function", "function"},
     8},
};
QVX_SCRIPT_CASES(TimerStarts, kStarts);

// Unescaping reads the text once: "&amp;lt;" becomes "&lt;" and not "<". Unknown names, capitals
// and an entity without its semicolon stay as they are. _jsQuote puts a backslash before double
// quotes and writes line breaks as \n and \r, but leaves single quotes alone and adds no quotes
// around the text. An empty result is null in version 8 and a string from version 9. Where no host
// answers, the results still differ: addCallback gives false, call and _objectID give null, and
// _initJS gives undefined.
const TraceCase kBridge[] = {
    {"EscapesXml", "PushValues \"a<b & \\\"c\\\" 'd'\" 1\n" BRIDGE "PushValues \"_escapeXML\"\nCallMethod\nTrace\n",
     {"a&lt;b &amp; &quot;c&quot; &apos;d&apos;"}},
    {"UnescapesXmlInOnePass",
     "PushValues \"&amp;lt;\" 1\n" BRIDGE "PushValues \"_unescapeXML\"\nCallMethod\nTrace\n"
     "PushValues \"&foo; &AMP; &lt\" 1\n" BRIDGE "PushValues \"_unescapeXML\"\nCallMethod\nTrace\n"
     "PushValues \"&apos;&gt;&lt;&quot;&amp;x\" 1\n" BRIDGE "PushValues \"_unescapeXML\"\nCallMethod\nTrace\n",
     {"&lt;", "&foo; &AMP; &lt", "'><\"&x"}},
    {"QuotesForAScriptString",
     "PushValues \"say \\\"hi\\\"\\nnext\\r'\" 1\n" BRIDGE "PushValues \"_jsQuote\"\nCallMethod\nTrace\n",
     {"say \\\"hi\\\"\\nnext\\r'"}},
    {"AnEmptyResultIsNullUpToVersion8",
     "PushValues 0\n" BRIDGE "PushValues \"_escapeXML\"\nCallMethod\nTrace\n"
     "PushValues \"\" 1\n" BRIDGE "PushValues \"_unescapeXML\"\nCallMethod\nTrace\n"
     "PushValues \"\" 1\n" BRIDGE "PushValues \"_jsQuote\"\nCallMethod\nTrace\n",
     {"null", "null", "null"},
     8},
    {"AnEmptyResultIsEmptyFromVersion9",
     "PushValues 0\n" BRIDGE "PushValues \"_escapeXML\"\nCallMethod\nTypeOf\nTrace\n"
     "PushValues \"\" 1\n" BRIDGE "PushValues \"_jsQuote\"\nCallMethod\nTypeOf\nTrace\n",
     {"string", "string"}},
    {"WithoutAHostNothingAnswers",
     BRIDGE "PushValues \"available\"\nGetMember\nTrace\n" FN "PushValues \"f\" 2\n" BRIDGE
     "PushValues \"addCallback\"\nCallMethod\nTrace\n"
     "PushValues \"f\" 1\n" BRIDGE "PushValues \"call\"\nCallMethod\nTrace\n"
     "PushValues 0\n" BRIDGE "PushValues \"call\"\nCallMethod\nTrace\n"
     "PushValues 0\n" BRIDGE "PushValues \"_objectID\"\nCallMethod\nTrace\n"
     "PushValues 0\n" BRIDGE "PushValues \"_initJS\"\nCallMethod\nTrace\n",
     {"false", "false", "null", "null", "null", "undefined"}},
    {"TheClassIsAFunctionWithHiddenMembers",
     BRIDGE "TypeOf\nTrace\n" BRIDGE TRACE_NAMES(1)
     "PushValues \"kibra\"\nGetVariable\nPushValues \"external\"\nGetMember\n" TRACE_NAMES(2),
     {"function", "end", "end"}},
    {"TheClassIsHiddenBelowVersion8", BRIDGE "TypeOf\nTrace\n", {"undefined"}, 7},
    {"TheClassIsThereInVersion8", BRIDGE "TypeOf\nTrace\n", {"function"}, 8},
    {"AvailableCannotBeSet", BRIDGE "PushValues \"available\" true\nSetMember\n" BRIDGE
     "PushValues \"available\"\nGetMember\nTrace\n",
     {"false"}},
};
QVX_SCRIPT_CASES(HostCallClass, kBridge);

// A script of the first frame (which then stops the movie), and what it traces while
// the player runs on for a while.
struct TimedCase {
    const char* name;
    const char* source;
    // What is traced over the whole run; an empty list claims that nothing fires at all.
    std::vector<std::string> traces;
    int version = 9;
};
// googletest prints a parameter through this operator, so a failure shows the case's name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& out, const TimedCase& c) { return out << c.name; }

// The function on the stack started as a repeating timer every 10 ms (after the further
// arguments pushed before it), stored in "id".
#define CLEAR_OWN "PushValues \"id\"\nGetVariable\nPushValues 1 \"clearInterval\"\nCallFunction\nPop\n"

// Cases that store their timer push "id" first, under the arguments, so that SetVariable finds the
// name below the id that setInterval returns. Further arguments again go in last first: true, 2,
// "x", 10 and the function make setInterval(function, 10, "x", 2, true), and the callback gets "x"
// as a. The object form is setInterval(o, "m", 10, "!"). The last case clears its timers by the
// fixed ids 1 and 2, which holds because a new player counts from one.
const TimedCase kTimed[] = {
    {"AStopInItsOwnCallIsTheLast",
     "PushValues \"id\" 10\nDefineFunction () {\nPushValues \"tick\"\nTrace\n" CLEAR_OWN
     "}\nPushValues 2 \"setInterval\"\nCallFunction\nSetVariable\n",
     {"tick"}},
    {"AOneShotTimerFiresOnce",
     "PushValues 10\nDefineFunction () {\nPushValues \"once\"\nTrace\n}\nPushValues 2 \"setTimeout\"\n"
     "CallFunction\nPop\n",
     {"once"}},
    {"ATimeoutStoppedBeforeItsTimeNeverFires",
     "PushValues 10\nDefineFunction () {\nPushValues \"fired\"\nTrace\n}\nPushValues 2 \"setTimeout\"\n"
     "CallFunction\nPushValues 1 \"clearTimeout\"\nCallFunction\nPop\n",
     {}},
    {"StoredArgumentsArriveInOrder",
     "PushValues \"id\" true 2 \"x\" 10\nDefineFunction (a, b, c) {\nPushValues \"a\"\nGetVariable\nTrace\n"
     "PushValues \"b\"\nGetVariable\nTrace\nPushValues \"c\"\nGetVariable\nTrace\n" CLEAR_OWN
     "}\nPushValues 5 \"setInterval\"\nCallFunction\nSetVariable\n",
     {"x", "2", "true"}},
    {"AMethodIsCalledOnItsObjectByName",
     "PushValues \"o\" 0\nMakeObject\nSetVariable\n"
     "PushValues \"o\"\nGetVariable\nPushValues \"name\" \"obj\"\nSetMember\n"
     "PushValues \"o\"\nGetVariable\nPushValues \"m\"\nDefineFunction (s) {\nPushValues \"this\"\nGetVariable\n"
     "PushValues \"name\"\nGetMember\nPushValues \"s\"\nGetVariable\nAdd\nTrace\n" CLEAR_OWN "}\nSetMember\n"
     "PushValues \"id\" \"!\" 10 \"m\" \"o\"\nGetVariable\nPushValues 4 \"setInterval\"\nCallFunction\n"
     "SetVariable\n",
     {"obj!"}},
    {"TimersOfOnePassFireInIdOrder",
     "PushValues 10\nDefineFunction () {\nPushValues \"first\"\nTrace\nPushValues 1 1 \"clearInterval\"\n"
     "CallFunction\nPop\n}\nPushValues 2 \"setInterval\"\nCallFunction\nPop\n"
     "PushValues 10\nDefineFunction () {\nPushValues \"second\"\nTrace\nPushValues 2 1 \"clearInterval\"\n"
     "CallFunction\nPop\n}\nPushValues 2 \"setInterval\"\nCallFunction\nPop\n",
     {"first", "second"}},
};

class TimerScripts : public InterpreterTest, public ::testing::WithParamInterface<TimedCase> {};

TEST_P(TimerScripts, TraceWhatTheTimersRan) {
    const TimedCase& c = GetParam();
    // Stop is added to the case's script so that the movie stays in its first frame: playing that
    // frame again would start the timers again.
    EXPECT_TRUE(Run(std::string(c.source) + "Stop\n", c.version).empty()) << "nothing fires in the first frame";
    // Long enough for a 10 ms timer to fire many times, so a single trace shows that the timer was
    // really stopped and not merely not due yet.
    player.RunFor(clock, 1000);
    EXPECT_EQ(player.traces, c.traces);
    EXPECT_FALSE(player.IsAborting());
    EXPECT_EQ(player.actionStack.Count(), 0u);
}
INSTANTIATE_TEST_SUITE_P(Cases, TimerScripts, ::testing::ValuesIn(kTimed),
                         [](const ::testing::TestParamInfo<TimedCase>& info) { return info.param.name; });

// Makes a distinct pointer with no object behind it, for use as an identity. The overrides below
// answer for a context without looking at the pointer, so it must not be handed to code that reads
// from it. The factor 8 keeps it aligned, and n must not be 0, which would be the null that means
// no running context.
SecurityContext* Context(uintptr_t n) { return reinterpret_cast<SecurityContext*>(n * 8); }

// Gives Function an object that counts as callable where the call itself doesn't matter.
void Nothing(NativeCall&) {}

// The contexts of movies of one version.
class VersionedContextHost : public ContextTestHost {
public:
    using ContextTestHost::ContextTestHost;
    // Holds for all contexts at once; a test sets it before the call whose rule depends on it.
    int movieVersion = 8;
    int ContextFileVersion(SecurityContext*) const override { return movieVersion; }
};

// A player whose contexts are all of one sandbox, and whose host hook records.
class BridgePlayer : public HeadlessMoviePlayer {
public:
    int32_t sandbox = kSandboxLocalTrusted;
    int32_t GetSandboxType(SecurityContext*) const override { return sandbox; }
    std::vector<std::string> hookCalls;
    // Records the request and reports that the host gave no answer, so the natives' results can't
    // show whether the hook was reached; the tests look at hookCalls for that. A null request is
    // recorded as <notice>.
    bool CallHostHook(const char* request, std::string*) override {
        hookCalls.push_back(request ? request : "<notice>");
        return false;
    }
};

class NativeContexts : public ::testing::Test {
protected:
    // Calls a native without a script. Arguments are in reading order here, not reversed as on the
    // action stack, and they live in args until the dispatcher returns. The method index picks the
    // native: for the timers 0 starts and 1 stops, for the host calls 0 is the notice, 2 registers
    // a function, and 3 and 4 both send a request.
    ScriptValue Call(NativeDispatcher dispatcher, int32_t methodIndex, std::vector<ScriptValue> args) {
        NativeCall call;
        call.player = &player;
        call.argc = int32_t(args.size());
        call.argv = args.data();
        call.methodIndex = methodIndex;
        dispatcher(call);
        return call.result;
    }
    ScriptValue Text(const char* text) {
        ScriptValue v;
        v.SetString(player.strings, text, 9);
        return v;
    }
    // An object passes for a function once it has a native handler; timers and registrations
    // refuse their call without one.
    ScriptValue Function(NativeDispatcher dispatcher = Nothing) {
        ActionObject* f = player.globals.NewScriptObject(0);
        EXPECT_TRUE(f && f->SetNativeHandler(dispatcher));
        ScriptValue v;
        v.SetObjectPointer(f);
        return v;
    }
    ScriptValue Int(int32_t n) {
        ScriptValue v;
        v.SetInt32(n, ScriptHeap{&player.collector, &player.outOfMemory});
        return v;
    }

    BridgePlayer player;
    // Has to come after player, because it is built from the player's string tables, and members
    // are constructed in the order they are declared.
    VersionedContextHost host{player.strings, player.interns};
};

TEST_F(NativeContexts, AStopFromAnotherContextIsRefusedOnlyForTimersThatRecordedTheirs) {
    struct Case {
        int movieVersion;
        uintptr_t stopper;  // 0: no context runs
        bool stops;
    } const cases[] = {
        {8, 1, true}, {8, 2, false}, {8, 0, false}, {9, 2, false}, {7, 2, true}, {6, 0, true},
    };
    // One player serves all rounds, so refused timers stay in its list. That does no harm, as each
    // round looks up the id it was given itself.
    for (const Case& c : cases) {
        host.movieVersion = c.movieVersion;
        // The timer is started from context 1, then the stop comes from the case's own context.
        // From version 8 that must be the same one, and having no context counts as a different
        // one; in versions 6 and 7 a stop from elsewhere works.
        host.running = Context(1);
        ScriptValue id = Call(IntervalTimerDispatcher, 0, {Function(), Int(1000)});
        ASSERT_TRUE(id.IsNumber());
        host.running = c.stopper ? Context(c.stopper) : nullptr;
        Call(IntervalTimerDispatcher, 1, {id});
        // Stopping gives the script no answer, so the timer's absence from the list is what tells
        // whether it worked.
        EXPECT_EQ(player.intervalTimers.Find(id.GetInteger()) == nullptr, c.stops)
            << "version " << c.movieVersion << ", stopped from context " << c.stopper;
    }
}

TEST_F(NativeContexts, TheAvailabilityNoticeGoesOnceAndOnlyWithPermission) {
    host.running = Context(1);
    // The refused call has to come first: it sends nothing but still sets the flag, so the
    // permitted call after it finds the notice already made and stays silent too.
    player.sandbox = HeadlessMoviePlayer::kSandboxRemote;
    Call(HostCallDispatcher, 0, {});
    player.sandbox = HeadlessMoviePlayer::kSandboxLocalTrusted;
    Call(HostCallDispatcher, 0, {});
    EXPECT_TRUE(player.hookCalls.empty()) << "the refused notice counted as the one";
    EXPECT_TRUE(player.globals.GetHostCallBridge()->availabilityAnnounced);
}

TEST_F(NativeContexts, HostCallsReachTheHookWithPermissionAndAnswerNull) {
    host.running = Context(1);
    EXPECT_TRUE(Call(HostCallDispatcher, 3, {Text("first")}).IsNull());
    EXPECT_TRUE(Call(HostCallDispatcher, 4, {Text("second")}).IsNull());
    // An empty request and a missing one end before the hook, although permission is there.
    EXPECT_TRUE(Call(HostCallDispatcher, 3, {Text("")}).IsNull());
    EXPECT_TRUE(Call(HostCallDispatcher, 3, {}).IsNull());
    // From here on the requests are proper ones and something else is lacking: first the sandbox's
    // permission, then, with the permission back, a running context.
    player.sandbox = HeadlessMoviePlayer::kSandboxLocalWithNetwork;
    EXPECT_TRUE(Call(HostCallDispatcher, 3, {Text("refused")}).IsNull());
    host.running = nullptr;
    player.sandbox = HeadlessMoviePlayer::kSandboxLocalTrusted;
    EXPECT_TRUE(Call(HostCallDispatcher, 3, {Text("no context")}).IsNull());
    // All six results were null, so this list is the real check: the two texts that arrived, in
    // order.
    EXPECT_EQ(player.hookCalls, (std::vector<std::string>{"first", "second"}));
}

// Sends its argument back, so a test can tell this function from Nothing by the answer. The
// argument's text belongs to this function and is freed after it has been copied into the answer;
// a missing text counts as empty.
void AnswerWithTheRequest(NativeCall& call) {
    char* text = call.NewArgText(0);
    std::string answer = std::string("got ") + (text ? text : "");
    FreeText(text);
    call.result.SetString(call.player->strings, answer.c_str(), 9);
}

TEST_F(NativeContexts, ANameRegisteredAgainKeepsTheNewerFunction) {
    host.running = Context(1);
    ScriptValue older = Function(), newer = Function(AnswerWithTheRequest);
    // Registers under the given name and checks that the answer is a real boolean, so that false
    // means refused and not null or undefined.
    auto add = [&](std::vector<ScriptValue> args) {
        ScriptValue r = Call(HostCallDispatcher, 2, args);
        EXPECT_TRUE(r.IsBoolean());
        return r.GetBoolean();
    };
    EXPECT_TRUE(add({Text("f"), older}));
    EXPECT_TRUE(add({Text("f"), newer}));
    EXPECT_FALSE(add({Text(""), newer})) << "an empty name";
    EXPECT_FALSE(add({Text("g")})) << "no function";
    // The name f still belongs to context 1, so context 2 may not replace it, even with
    // permission.
    host.running = Context(2);
    EXPECT_FALSE(add({Text("f"), older})) << "another context's name";
    player.sandbox = HeadlessMoviePlayer::kSandboxRemote;
    EXPECT_FALSE(add({Text("h"), older})) << "no permission";

    HostCallBridge* bridge = player.globals.GetHostCallBridge();
    ASSERT_NE(bridge->First(), nullptr);
    // The second f replaced the function inside the first entry, and none of the four refused
    // calls added one.
    EXPECT_EQ(bridge->First()->next, nullptr) << "one entry";
    EXPECT_EQ(bridge->First()->function.GetObject(), newer.GetObject());
    // The refused registrations did not reach the host either.
    EXPECT_EQ(player.hookCalls.size(), 2u) << "each registration told the host";

    std::string answer;
    // The answer "got ping" comes from the newer function; the older one would have given no text.
    EXPECT_TRUE(bridge->Invoke("f", Text("ping"), &answer));
    EXPECT_EQ(answer, "got ping");
    EXPECT_FALSE(bridge->Invoke("F", Text("ping"), &answer)) << "names compare exactly";
}

}  // namespace
