// Scripts whose target clip goes while their code runs: the clip removes itself or its
// parent, its parent moves to a frame without it, a copy takes its depth, a SetTarget
// target is removed, or a called frame removes its clip; directly, inside calls,
// conversions, clip events and with blocks. Once the clip has gone the running code has
// no target: timeline actions and frame calls do nothing, clip properties read
// undefined and the clip's variables are out of reach. Code of the gone clip that waits
// in a queue or in the list of a running call or frame call does not run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ClipActions.h"
#include "movie/Movie.h"
#include "player/ActionObject.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/ScriptFunction.h"

namespace {

// Reads the target after it has gone: "x" and "_name" read undefined, NextFrame and the
// frame call do nothing.
const std::string kReadTarget =
    "Push \"x\"\nGetVariable\nTrace\n"
    "Push \"\" 13\nGetClipProperty\nTrace\n"
    "NextFrame\n"
    "Push 2\nCallFrame\n"
    "Push \"end\"\nTrace\n";
const std::vector<std::string> kNoTarget = {"undefined", "undefined", "end"};

std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The scripts of one movie. Level 0 holds clip "o" (an empty sprite) at depth 2 and clip
// "d" at depth 16384 (so that scripts may remove it); "d" holds clip "c" at depth 1 in
// its first frame and removes it in its second. Queued first-frame order: the load event
// of d, c, d, main.
struct Scripts {
    std::string main, d, c;
    std::string dFrame2a = "Push \"frame2\"\nTrace", dFrame2b;
    std::string dOnLoad;  // d's clip actions for its load event, queued before c's script
};

Scripts InD(const std::string& d) {
    Scripts s;
    s.d = d;
    return s;
}
Scripts InC(const std::string& c) {
    Scripts s;
    s.c = c;
    return s;
}
Scripts InMain(const std::string& main, const std::string& d = "") {
    Scripts s;
    s.main = main;
    s.d = d;
    return s;
}
// d's script and the two action tags of d's second frame.
Scripts InDOnLoad(const std::string& onLoad) {
    Scripts s;
    s.dOnLoad = onLoad;
    return s;
}
Scripts InDAndFrame2(const std::string& d, const std::string& a, const std::string& b) {
    Scripts s = InD(d);
    s.dFrame2a = a;
    s.dFrame2b = b;
    return s;
}

std::vector<uint8_t> GoneTargetMovie(const Scripts& s, int version) {
    auto code = [](const std::string& text) { return ActionAssembler::AssembleOrDie(text); };
    MovieWriter empty(version);
    empty.ShowFrame();
    MovieWriter child(version);
    if (!s.c.empty()) child.DoAction(code(s.c));
    child.ShowFrame();
    MovieWriter clip(version);
    PlaceRecord c;
    c.flags = 0x2 | 0x20;
    c.id = 2;
    c.depth = 1;
    c.name = "c";
    clip.Place(c);
    if (!s.d.empty()) clip.DoAction(code(s.d));
    clip.ShowFrame().RemoveObject2(1);
    if (!s.dFrame2a.empty()) clip.DoAction(code(s.dFrame2a));
    if (!s.dFrame2b.empty()) clip.DoAction(code(s.dFrame2b));
    clip.ShowFrame();

    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DefineSprite(3, empty).DefineSprite(2, child).DefineSprite(1, clip);
    PlaceRecord o;
    o.flags = 0x2 | 0x20;
    o.id = 3;
    o.depth = 2;
    o.name = "o";
    w.Place(o);
    PlaceRecord d;
    d.flags = 0x2 | 0x20;
    d.id = 1;
    d.depth = 16384;
    d.name = "d";
    if (!s.dOnLoad.empty()) {
        d.flags |= 0x80;
        d.clipActions = MovieWriter::ClipActionData(version, {{kClipEventLoad, 0, code(s.dOnLoad)}});
    }
    w.Place(d);
    if (!s.main.empty()) w.DoAction(code(s.main));
    w.ShowFrame().ShowFrame().End();
    return w.Finish();
}

struct GoneCase {
    const char* name;
    Scripts scripts;
    std::vector<std::string> traces;
    int version = 7;
};
std::ostream& operator<<(std::ostream& out, const GoneCase& c) { return out << c.name; }

class GoneTargetTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(GoneTargetTest, LaterReadsFindNoTarget) {
    const GoneCase& c = GetParam();
    std::vector<uint8_t> bytes = GoneTargetMovie(c.scripts, c.version);
    HeadlessMoviePlayer player;
    player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    player.levels.MainMovie()->GotoFrame(0, false);
    player.RunActions(0);
    EXPECT_EQ(player.traces, c.traces);
    // Timeline actions without a target did not fall through to the main timeline.
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 0);
    EXPECT_FALSE(player.IsAborting());
}

const std::string kSetX = "Push \"x\" \"mine\"\nSetVariable\n";
const std::string kTraceName = "Push \"\" 13\nGetClipProperty\nTrace\n";
const std::string kRemoveSelf = "Push \"\"\nRemoveClip\n";
// Register 1 holds an object whose valueOf is the function "kill".
const std::string kValueOfKill = "Push \"valueOf\" \"kill\"\nGetVariable\nPush 1\nMakeObject\nStoreRegister r1\nPop\n";

const GoneCase kGoneCases[] = {
    {"RemovesItsOwnClip", InD(kSetX + "Push \"x\"\nGetVariable\nTrace\n" + kTraceName + kRemoveSelf + kReadTarget),
     Then({"mine", "d"}, kNoTarget)},
    {"RemovesItsParent", InC(kSetX + kTraceName + "Push \"..\"\nRemoveClip\n" + kReadTarget), Then({"c"}, kNoTarget)},
    // The parent's second frame takes the child away; its own frame script runs later.
    {"ItsParentGoesToAFrameWithoutIt", InC("Push \"..:2\"\nGoToFrameByValue\n" + kReadTarget),
     Then(kNoTarget, {"frame2"})},
    {"DuplicatesAClipOntoItsOwnDepth", InD("Push \"/o\" \"e\" 16384\nDuplicateClip\n" + kReadTarget), kNoTarget},
    {"RemovesItsSetTargetTarget",
     InMain("SetTarget \"/d\"\n" + kSetX + "Push \"x\"\nGetVariable\nTrace\nPush \"/d\"\nRemoveClip\n" + kReadTarget +
            "SetTarget \"\"\nPush \"back\"\nTrace"),
     Then(Then({"mine"}, kNoTarget), {"back"})},
    {"PlaysItsRemovedClip", InD(kRemoveSelf + "Play\nNextFrame\nGoToFrame 1\nPush \"after\"\nTrace"), {"after"}},
    {"RemovesItsOwnClipInAClipEvent", InDOnLoad(kRemoveSelf + kReadTarget), kNoTarget},
    {"CallsAFrameOfTheClipItRemoved", InD(kRemoveSelf + "Push 2\nCallFrame\nPush \"after\"\nTrace"), {"after"}},
    // The called frame's later action tags belong to the gone clip and do not run, nor
    // does the rest of the caller's entry.
    {"ACalledFrameRemovesItsClip",
     InDAndFrame2("Push 2\nCallFrame\nPush \"back\"\nTrace", "Push \"2a\"\nTrace\n" + kRemoveSelf + kReadTarget,
                  "Push \"2b\"\nTrace"),
     Then({"2a"}, kNoTarget)},

    // Nested calls: a function runs on the clip that defined it and at once; after the
    // call the caller goes on without a target too.
    {"RemovesItsOwnClipInAFunction",
     InD("DefineFunction kill () {\n" + kRemoveSelf + kReadTarget +
         "}\nPush 0 \"kill\"\nCallFunction\nPop\n" + kReadTarget),
     Then(kNoTarget, kNoTarget)},
    {"RemovesItsOwnClipTwoCallsDeep",
     InD("DefineFunction inner () {\n" + kRemoveSelf + kReadTarget + "}\n" +
         "DefineFunction outer () {\nPush 0 \"inner\"\nCallFunction\nPop\n" + kReadTarget + "}\n" +
         "Push 0 \"outer\"\nCallFunction\nPop\n" + kReadTarget),
     Then(Then(kNoTarget, kNoTarget), kNoTarget)},
    {"RemovesItsParentInAFunction",
     InC("DefineFunction kill () {\nPush \"..\"\nRemoveClip\n" + kReadTarget +
         "}\nPush 0 \"kill\"\nCallFunction\nPop\nPush \"after\"\nTrace"),
     Then(kNoTarget, {"after"})},
    {"ItsParentGoesToAFrameWithoutItInAFunction",
     InC("DefineFunction away () {\nPush \"..:2\"\nGoToFrameByValue\n" + kReadTarget +
         "}\nPush 0 \"away\"\nCallFunction\nPop\nPush \"after\"\nTrace"),
     Then(kNoTarget, {"after", "frame2"})},
    {"DuplicatesOntoItsOwnDepthInAFunction",
     InD("DefineFunction copy () {\nPush \"/o\" \"e\" 16384\nDuplicateClip\n" + kReadTarget +
         "}\nPush 0 \"copy\"\nCallFunction\nPop\nPush \"after\"\nTrace"),
     Then(kNoTarget, {"after"})},
    // A conversion runs the function at once, inside the same action: the code that
    // asked goes on, without a target.
    {"RemovesItsOwnClipInAConversion",
     InD("DefineFunction kill () {\n" + kRemoveSelf + "Push 1\nReturn\n}\n" + kValueOfKill +
         "Push r1\nToNumber\nTrace\n" + kReadTarget),
     Then({"1"}, kNoTarget)},
    {"AConversionRemovesTheSetTargetTarget",
     InMain("DefineFunction kill () {\nPush \"/d\"\nRemoveClip\nPush 1\nReturn\n}\n" + kValueOfKill +
            "SetTarget \"/d\"\nPush r1\nToNumber\nPop\n" + kReadTarget + "SetTarget \"\"\nPush \"back\"\nTrace"),
     Then(kNoTarget, {"back"})},
    // The value's conversion removes the clip whose property is being set.
    {"AConversionRemovesTheClipWhoseNumberIsSet",
     InMain("DefineFunction kill () {\nPush \"/d\"\nRemoveClip\nPush 5\nReturn\n}\n" + kValueOfKill +
            "Push \"/d\" 0 r1\nSetClipProperty\nPush \"/d\" 0\nGetClipProperty\nTrace"),
     {"undefined"}},
    {"AConversionRemovesTheClipWhoseNameIsSet",
     InMain(std::string("DefineFunction kill () {\nPush \"/d\"\nRemoveClip\nPush \"e\"\nReturn\n}\n") +
            "Push \"toString\" \"kill\"\nGetVariable\nPush 1\nMakeObject\nStoreRegister r1\nPop\n" +
            "Push \"/d\" 13 r1\nSetClipProperty\nPush \"/e\" 13\nGetClipProperty\nTrace\nPush \"/o\" 13\n"
            "GetClipProperty\nTrace"),
     {"undefined", "o"}},
    // The function waits for the frame it called, which removes the clip: the rest of
    // the function is dropped, its caller goes on.
    {"AFunctionCallsAFrameThatRemovesTheClip",
     InDAndFrame2("DefineFunction f () {\nPush 2\nCallFrame\nPush \"f after\"\nTrace\n}\nPush 0 \"f\"\n"
                  "CallFunction\nPop\nPush \"after\"\nTrace",
                  kRemoveSelf + kReadTarget, "Push \"2b\"\nTrace"),
     Then(kNoTarget, {"after"})},
    // The called frame's own entry goes on; its later tag and the caller's entry,
    // which waits for the called frame, do not run.
    {"ACalledFrameCallsAFunctionThatRemovesTheClip",
     InDAndFrame2("DefineFunction kill () {\n" + kRemoveSelf + "}\nPush 2\nCallFrame\nPush \"back\"\nTrace",
                  "Push 0 \"kill\"\nCallFunction\nPop\nPush \"2a\"\nTrace", "Push \"2b\"\nTrace"),
     {"2a"}},

    // With blocks: a scope that is the gone clip is passed over.
    {"RemovesItsOwnClipInsideWith",
     InD(kSetX + "Push \"this\"\nGetVariable\nWithBlock {\nPush \"x\"\nGetVariable\nTrace\n" + kRemoveSelf +
         kReadTarget + "}\n" + kReadTarget),
     Then(Then({"mine"}, kNoTarget), kNoTarget)},
    {"RemovesTheWithScopeClip",
     InMain("Push \"/d\"\nGetVariable\nWithBlock {\nPush \"x\"\nGetVariable\nTrace\nPush \"/d\"\nRemoveClip\n"
            "Push \"x\"\nGetVariable\nTrace\n}",
            kSetX),
     {"mine", "undefined"}},
    {"RemovesItsParentInsideWithInAFunction",
     InC("DefineFunction kill () {\nPush \"_parent\"\nGetVariable\nWithBlock {\nPush \"..\"\nRemoveClip\n" +
         kReadTarget + "}\n}\nPush 0 \"kill\"\nCallFunction\nPop"),
     kNoTarget},
    {"RemovesItsSetTargetTargetInsideWith",
     InMain("Push \"/d\"\nGetVariable\nWithBlock {\nSetTarget \"/d\"\nPush \"/d\"\nRemoveClip\n" + kReadTarget +
            "SetTarget \"\"\n}\nPush \"back\"\nTrace"),
     Then(kNoTarget, {"back"})},
};
INSTANTIATE_TEST_SUITE_P(Scripts, GoneTargetTest, ::testing::ValuesIn(kGoneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Below version 6 a method called from code without a target, on an object that is no
// clip, runs on the clip that defined it; once that clip has gone it runs without one.
TEST(GoneTarget, FunctionOfAGoneClipRunsWithoutATarget) {
    Scripts s;
    s.d = "DefineFunction f () {\nPush \"in f\"\nTrace\n" + kTraceName + "}";
    const std::string keep = "Push \"k\" \"/d:f\"\nGetVariable\nPush 1\nMakeObject\nStoreRegister r1\nPop\n";
    const std::string call = "SetTarget \"nowhere\"\nPush 0 r1 \"k\"\nCallMethod\nPop\nSetTarget \"\"\n";
    for (bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "removed" : "alive");
        s.main = keep + (remove ? "Push \"/d\"\nRemoveClip\n" : "") + call;
        std::vector<uint8_t> bytes = GoneTargetMovie(s, 5);
        HeadlessMoviePlayer player;
        player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
        player.levels.MainMovie()->GotoFrame(0, false);
        player.RunActions(0);
        EXPECT_EQ(player.traces, (std::vector<std::string>{"in f", remove ? "undefined" : "d"}));
    }
}

// A function is told from its defining clip by the clip's address and serial: a clip
// that now stands at that address (made there once the defining one was freed) is not
// the defining clip, and the function runs without a target.
TEST(GoneTarget, AnotherClipAtTheDefiningClipsAddressIsNotTheDefiningClip) {
    Scripts s;
    s.d = "DefineFunction f () {\nPush \"in f\"\nTrace\n" + kTraceName + "}";
    s.main = "Push \"holder\" \"k\" \"/d:f\"\nGetVariable\nPush 1\nMakeObject\nSetVariable\n";
    std::vector<uint8_t> bytes = GoneTargetMovie(s, 5);
    HeadlessMoviePlayer player;
    player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    player.levels.MainMovie()->GotoFrame(0, false);
    player.RunActions(0);
    ScriptValue holder, f;
    ASSERT_TRUE(player.script.GetVariable(player.levels.MainMovie(), player.script.Intern("holder"), &holder, nullptr,
                                          nullptr));
    ASSERT_TRUE(
        player.script.GetVariable(player.levels.MainMovie(), player.script.Intern("/d:f"), &f, nullptr, nullptr));
    ScriptFunction* function = ScriptFunction::AsScriptFunction(f.GetObject());
    ASSERT_NE(function, nullptr);
    Timeline* other = player.script.ResolveTargetClip(nullptr, "/o", nullptr);
    ASSERT_NE(other, nullptr);
    ScriptValue name;
    name.SetInternedStringObject(player.script.Intern("k"));
    // Called on an object that is no clip, from no clip: it runs on its defining clip.
    player.script.CallFunction(holder, nullptr, name, 0, false, nullptr, nullptr, false);
    // What the function holds once another clip took the freed clip's place.
    function->definingClip = other;
    player.script.CallFunction(holder, nullptr, name, 0, false, nullptr, nullptr, false);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"in f", "d", "in f", "undefined"}));
}

// The lookup of a called function runs a getter that removes the calling clip; below
// version 6 the function then runs on its defining clip instead.
TEST(GoneTarget, GetterRemovesTheCallingClip) {
    Scripts s = InMain("DefineFunction kill () {\nPush \"/d\"\nRemoveClip\nPush \"callee\"\nGetVariable\nReturn\n}\n"
                       "DefineFunction callee () {\nPush \"\" 11\nGetClipProperty\nTrace\n}");
    std::vector<uint8_t> bytes = GoneTargetMovie(s, 5);
    HeadlessMoviePlayer player;
    player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    player.levels.MainMovie()->GotoFrame(0, false);
    player.RunActions(0);
    Timeline* d = player.script.ResolveTargetClip(nullptr, "/d", nullptr);
    ASSERT_NE(d, nullptr);
    ScriptValue kill;
    ASSERT_TRUE(
        player.script.GetVariable(player.levels.MainMovie(), player.script.Intern("kill"), &kill, nullptr, nullptr));
    ActionObject* clipObject = player.GetClipObject(d);
    ASSERT_NE(clipObject, nullptr);
    ScriptValue noSetter;
    noSetter.SetNull();
    ASSERT_TRUE(clipObject->AddAccessor(player.script.Intern("g"), kill, noSetter, 0));
    ScriptValue name;
    name.SetInternedStringObject(player.script.Intern("g"));
    player.script.CallFunction(ScriptValue(), d, name, 0, false, nullptr, nullptr, false);
    EXPECT_EQ(player.script.ResolveTargetClip(nullptr, "/d", nullptr), nullptr);
    EXPECT_EQ(player.traces, (std::vector<std::string>{"/"}));
}

// A level is a clip too: a level at a depth that scripts may remove removes itself.
TEST(GoneTarget, LevelRemovesItself) {
    MovieWriter w(7);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie(kSetX + kRemoveSelf + kReadTarget)).ShowFrame().ShowFrame().End();
    std::vector<uint8_t> bytes = w.Finish();
    HeadlessMoviePlayer player;
    Movie* level = player.levels.GetOrCreateLevel(16384, false, false);
    ASSERT_NE(level, nullptr);
    level->ReceiveData(bytes.data(), int32_t(bytes.size()));
    level->GotoFrame(0, false);
    player.RunActions(0);
    EXPECT_EQ(player.traces, kNoTarget);
    EXPECT_EQ(player.FindLevel(16384), nullptr);
}

}  // namespace
