#include <string>
#include <vector>

#include "player/ActionObject.h"
#include "player/ScriptGlobals.h"
#include "support/InterpreterTest.h"

namespace {

// _root variable `name` becomes a listener {id: name} whose method "ev" traces
// "this.id x y" and then runs the extra actions.
std::string Listener(const std::string& name, const std::string& extra) {
    return "Push \"" + name + "\" \"id\" \"" + name + "\" 1\nMakeObject\nSetVariable\n"
           "Push \"" + name + "\"\nGetVariable\nPush \"ev\"\n"
           "DefineFunction (x, y) {\n"
           "Push \"this\"\nGetVariable\nPush \"id\"\nGetMember\nPush \" \"\nAdd\nPush \"x\"\nGetVariable\nAdd\n"
           "Push \" \"\nAdd\nPush \"y\"\nGetVariable\nAdd\nTrace\n" +
           extra + "}\nSetMember\n";
}

// What the handler of "a" does besides tracing: appends c to o's list, or takes b out of
// it the way removeListener does (the later elements move down).
const char* const kAppendsC =
    "Push \"o\"\nGetVariable\nPush \"_listeners\"\nGetMember\nStoreRegister r1\nPop\n"
    "Push r1 r1 \"length\"\nGetMember\nPush \"c\"\nGetVariable\nSetMember\n";
const char* const kRemovesB =
    "Push \"o\"\nGetVariable\nPush \"_listeners\"\nGetMember\nStoreRegister r1\nPop\n"
    "Push r1 1 r1 2\nGetMember\nSetMember\nPush r1 \"length\" 2\nSetMember\n";

// o gets Object's broadcast native as its method "broadcast"; list is the action text
// that pushes its "_listeners" value, or empty for none.
std::string Broadcaster(const std::string& list) {
    std::string s = "Push \"o\" 0\nMakeObject\nSetVariable\n"
                    "Push \"o\"\nGetVariable\nPush \"broadcast\" 12 101 2 \"VLnative\"\nCallFunction\nSetMember\n";
    if (!list.empty()) s += "Push \"o\"\nGetVariable\nPush \"_listeners\"\n" + list + "SetMember\n";
    return s;
}

// The array [names...] of the _root variables.
std::string ArrayOf(const std::vector<std::string>& names) {
    std::string s;
    for (auto it = names.rbegin(); it != names.rend(); ++it) s += "Push \"" + *it + "\"\nGetVariable\n";
    return s + "Push " + std::to_string(names.size()) + "\nMakeArray\n";
}

// trace(o.broadcast("ev", 1, 2))
const char* const kBroadcast = "Push 2 1 \"ev\" 3 \"o\"\nGetVariable\nPush \"broadcast\"\nCallMethod\nTrace\n";

struct BroadcastCase {
    const char* name;
    std::string list;  // actions that push the list; empty: no list
    const char* extraOfA;
    int broadcasts;
    int version;
    std::vector<std::string> traces;
};

std::ostream& operator<<(std::ostream& out, const BroadcastCase& c) { return out << c.name; }

class ListenerBroadcastTest : public InterpreterTest, public ::testing::WithParamInterface<BroadcastCase> {};

TEST_P(ListenerBroadcastTest, CallsTheListenersAsTheVersionSays) {
    const BroadcastCase& c = GetParam();
    std::string source = Listener("a", c.extraOfA) + Listener("b", "") + Listener("c", "") +
                         "Push \"q\" 0\nMakeObject\nSetVariable\n" + Broadcaster(c.list);
    for (int i = 0; i < c.broadcasts; ++i) source += kBroadcast;
    EXPECT_EQ(Run(source, c.version), c.traces) << "version " << c.version;
    EXPECT_FALSE(player.IsAborting());
    EXPECT_EQ(player.actionStack.Count(), 0u);
}

const BroadcastCase kCases[] = {
    {"EachListenerGetsTheArgumentsInOrder", ArrayOf({"a", "b"}), "", 1, 7, {"a 1 2", "b 1 2", "true"}},
    {"NoListenerListGivesUndefined", "", "", 1, 7, {"undefined"}},
    {"AListThatIsNoObjectGivesUndefined", "Push 5\n", "", 1, 7, {"undefined"}},
    {"AnEmptyListGivesUndefined", ArrayOf({}), "", 1, 7, {"undefined"}},
    {"ElementsThatAreNoObjectsAreSkipped", ArrayOf({"nothing", "a", "nothing"}), "", 1, 7, {"a 1 2", "true"}},
    {"OnlyElementsThatAreNoObjectsGiveUndefined", ArrayOf({"nothing"}), "", 1, 6, {"undefined"}},
    {"AListenerWithoutTheMethodCountsAsCalled", ArrayOf({"q"}), "", 1, 7, {"true"}},
    // Up to version 6 the list is read as it is at each step.
    {"AnAddedListenerIsCalledAtOnceUpTo6", ArrayOf({"a", "b"}), kAppendsC, 2, 6,
     {"a 1 2", "b 1 2", "c 1 2", "true", "a 1 2", "b 1 2", "c 1 2", "c 1 2", "true"}},
    {"AnAddedListenerIsCalledAtOnceIn5", ArrayOf({"a", "b"}), kAppendsC, 1, 5, {"a 1 2", "b 1 2", "c 1 2", "true"}},
    {"ARemovedListenerIsSkippedUpTo6", ArrayOf({"a", "b", "c"}), kRemovesB, 1, 6, {"a 1 2", "c 1 2", "true"}},
    // From version 7 the list as it was at the start is walked.
    {"AnAddedListenerWaitsForTheNextBroadcastFrom7", ArrayOf({"a", "b"}), kAppendsC, 2, 7,
     {"a 1 2", "b 1 2", "true", "a 1 2", "b 1 2", "c 1 2", "true"}},
    {"EveryListenerPresentAtTheStartIsCalledOnceFrom7", ArrayOf({"a", "b", "c"}), kRemovesB, 1, 7,
     {"a 1 2", "b 1 2", "c 1 2", "true"}},
    {"EveryListenerPresentAtTheStartIsCalledOnceIn10", ArrayOf({"a", "b", "c"}), kRemovesB, 1, 10,
     {"a 1 2", "b 1 2", "c 1 2", "true"}},
    // A length far past the elements is walked in steps of the elements.
    {"ALongSparseListIsWalkedByItsElementsUpTo6",
     "Push \"length\" 2147483647 \"9999999\" \"b\"\nGetVariable\nPush \"0\" \"a\"\nGetVariable\nPush 3\nMakeObject\n",
     "", 1, 6, {"a 1 2", "b 1 2", "true"}},
    {"ALongSparseListIsWalkedByItsElementsFrom7",
     "Push \"length\" 2147483647 \"9999999\" \"b\"\nGetVariable\nPush \"0\" \"a\"\nGetVariable\nPush 3\nMakeObject\n",
     "", 1, 7, {"a 1 2", "b 1 2", "true"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, ListenerBroadcastTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The library's broadcaster serves the player's own broadcasts with the same rule: the
// movie makes _global.b a broadcaster with listener a, whose handler adds listener c.
struct PlayerBroadcastCase {
    const char* name;
    int version;
    std::vector<std::string> traces;  // after two broadcasts
};

std::ostream& operator<<(std::ostream& out, const PlayerBroadcastCase& c) { return out << c.name; }

class PlayerBroadcastTest : public InterpreterTest, public ::testing::WithParamInterface<PlayerBroadcastCase> {};

// b.method(the listener in the _root variable)
std::string CallOfB(const char* method, const char* listener) {
    return std::string("Push \"") + listener + "\"\nGetVariable\nPush 1 \"_global\"\nGetVariable\nPush \"b\"\nGetMember\n" +
           "Push \"" + method + "\"\nCallMethod\nPop\n";
}

TEST_P(PlayerBroadcastTest, FollowsTheVersionRule) {
    const PlayerBroadcastCase& c = GetParam();
    std::string source = "Push \"_global\"\nGetVariable\nPush \"b\" 0\nMakeObject\nSetMember\n"
                         "Push \"_global\"\nGetVariable\nPush \"b\"\nGetMember\nPush 1 \"_global\"\nGetVariable\n"
                         "Push \"VLbroadcaster\"\nGetMember\nPush \"initialize\"\nCallMethod\nPop\n" +
                         Listener("a", CallOfB("addListener", "c")) + Listener("c", "") + CallOfB("addListener", "a");
    EXPECT_TRUE(Run(source, c.version).empty());
    ActionObject* global = player.globals.GetGlobalObject(false);
    ASSERT_NE(global, nullptr);
    ScriptValue b;
    ASSERT_TRUE(player.script.GetMemberByText(global, "b", &b) && b.IsObject());
    ScriptValue args[2];
    args[0].SetInt32(1, ScriptHeap{&player.collector, &player.outOfMemory});
    args[1].SetInt32(2, ScriptHeap{&player.collector, &player.outOfMemory});
    for (int i = 0; i < 2; ++i) {
        bool handled = false;
        EXPECT_TRUE(player.globals.BroadcastMessage(b.GetObject(), "ev", args, 2, &handled));
        EXPECT_TRUE(handled);
    }
    EXPECT_EQ(player.traces, c.traces);
}

const PlayerBroadcastCase kPlayerCases[] = {
    {"ListenersAddedByAHandlerHearTheSameBroadcastUpTo6", 6, {"a 1 2", "c 1 2", "a 1 2", "c 1 2"}},
    {"ListenersAddedByAHandlerHearTheNextBroadcastFrom7", 7, {"a 1 2", "a 1 2", "c 1 2"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, PlayerBroadcastTest, ::testing::ValuesIn(kPlayerCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
