// Variables and members: target paths in names, the case rule by version, own
// properties against child clips and clip properties, getters, "__resolve", the
// prototype limit, and deletion.
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ClipProperties.h"
#include "player/MoviePlayer.h"
#include "player/ScriptFrame.h"
#include "player/ScriptTestPlayer.h"
#include "player/ScriptVariables.h"

namespace {

// Level 0 holds clip "a" with children "b" and "_x".
class Variables : public ScriptPlayerTest {
protected:
    // Builds a movie of the given version, loads it into level 0 and looks its clips up by
    // absolute path. A second call loads a new movie, so root, a and b are set again, and clip or
    // object pointers that a test took earlier must not be used after it. A failed assert ends
    // only this helper, not the test that called it. The child "_x" is there to clash with the
    // clip property of that name.
    void LoadClips(int version, const std::vector<std::string>& children = {"b", "_x", "foo"}) {
        SetVersion(version);
        MovieWriter w(version);
        PlaceClipA(w, version, children).ShowFrame().End();
        ASSERT_NE(Load(0, w), nullptr);
        root = player.levels.MainMovie();
        a = player.script.ResolveTargetClip(nullptr, "/a", nullptr);
        b = player.script.ResolveTargetClip(nullptr, "/a/b", nullptr);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
    }
    // The value alone does not show whether the name was found, so the lookup's own result goes
    // into found. The next Read overwrites it.
    ScriptValue Read(Timeline* base, const char* name) {
        ScriptValue v;
        found = player.script.GetVariable(base, name, &v, nullptr, nullptr);
        return v;
    }
    ActionObject* ObjectOf(Timeline* clip) { return player.GetClipObject(clip); }

    Timeline* root = nullptr;
    Timeline* a = nullptr;
    Timeline* b = nullptr;
    bool found = false;
};

// A slash path puts a colon before the variable, a dot path uses dots throughout, and a path
// without a leading slash starts at the base clip: "b:c" from a and "/a/b:c" from the root reach
// the same 5.
TEST_F(Variables, NamesWithTargetPaths) {
    LoadClips(5);
    ObjectOf(b)->SetPropertyByText("c", Number(5), 0);
    ScriptValue clip = Read(root, "/a/b");
    EXPECT_TRUE(found);
    EXPECT_EQ(clip.ResolveObject(), ObjectOf(b));
    EXPECT_EQ(Read(root, "/a/b:c").GetNumber(), 5);
    EXPECT_EQ(Read(root, "a.b.c").GetNumber(), 5);
    EXPECT_EQ(Read(a, "b:c").GetNumber(), 5);
    // There is no clip zz below a, so the lookup reports a miss.
    Read(root, "/a/zz:c");
    EXPECT_FALSE(found);
    player.script.SetVariable(root, "/a/b:d", String("dee"));
    EXPECT_EQ(Text(Read(b, "d")), "dee");
    // The variable must be stored in the clip that the path names, not in the base clip passed to
    // the call.
    EXPECT_NE(ObjectOf(b)->FindSlotByText("d"), nullptr);
    EXPECT_EQ(ObjectOf(root)->FindSlotByText("d"), nullptr);
}

TEST_F(Variables, NameStringsWithAndWithoutPaths) {
    LoadClips(6);
    ObjectOf(b)->SetPropertyByText("c", Number(5), 0);
    ScriptValue v;
    // This overload takes a script string instead of C text and has to split the target path from
    // it in the same way.
    ASSERT_TRUE(player.script.GetVariable(root, player.script.Intern("/a/b:c"), &v, nullptr, nullptr));
    EXPECT_EQ(v.GetNumber(), 5);
    player.script.SetVariable(b, player.script.Intern("plain"), Number(6));
    ASSERT_TRUE(player.script.GetVariable(b, player.script.Intern("plain"), &v, nullptr, nullptr));
    EXPECT_EQ(v.GetNumber(), 6);
    // A string that is not interned finds the same variable.
    ScriptValue notInterned = String("plain");
    ASSERT_TRUE(player.script.GetVariable(b, notInterned.GetString(), &v, nullptr, nullptr));
    EXPECT_EQ(v.GetNumber(), 6);
    player.script.SetVariable(root, player.script.Intern("a._y"), Number(2));
    // The matrix holds twips, 20 to a pixel, so a _y of 2 is stored as 40.
    EXPECT_EQ(a->GetOwnObject()->matrix.ty, 40);
}

// Version 6 ignores case, so "Foo" and "foo" are one variable. In version 7 they are two: writing
// 2 to "bar" must leave "Bar" at 1.
TEST_F(Variables, CaseRuleByVersion) {
    LoadClips(6);
    player.script.SetVariable(root, "Foo", Number(1));
    EXPECT_EQ(Read(root, "foo").GetNumber(), 1);
    LoadClips(7);
    player.script.SetVariable(root, "Bar", Number(1));
    player.script.SetVariable(root, "bar", Number(2));
    EXPECT_EQ(Read(root, "Bar").GetNumber(), 1);
    EXPECT_EQ(Read(root, "bar").GetNumber(), 2);
}

// The same name is asked twice. At first only the child clip foo can answer; once a has a property
// of its own called foo, that one answers and hides the child.
TEST_F(Variables, OwnPropertiesWinOverChildClipsAndClipPropertiesOverChildNames) {
    LoadClips(6);
    ActionObject* aObject = ObjectOf(a);
    ScriptValue child;
    ASSERT_TRUE(player.script.GetMemberByText(aObject, "foo", &child));
    EXPECT_EQ(player.ClipOfValue(child), player.script.ResolveTargetClip(nullptr, "/a/foo", nullptr));
    aObject->SetPropertyByText("foo", Number(9), 0);
    ScriptValue own;
    ASSERT_TRUE(player.script.GetMemberByText(aObject, "foo", &own));
    EXPECT_EQ(own.GetNumber(), 9);
    // A child named "_x" is never found by "_x".
    a->GetOwnObject()->matrix.tx = 40;
    // A tx of 40 twips reads back as 40 / 20 = 2 pixels. That the result is a number, and not an
    // object, shows that the clip property answered and not the child.
    ScriptValue x;
    ASSERT_TRUE(player.script.GetMemberByText(aObject, "_x", &x));
    ASSERT_TRUE(x.IsNumber());
    EXPECT_EQ(x.GetNumber(), 2);
}

TEST_F(Variables, ReservedNamesOfAClip) {
    LoadClips(6);
    ScriptValue v;
    ASSERT_TRUE(player.script.GetMemberByText(ObjectOf(b), "_parent", &v));
    EXPECT_EQ(v.ResolveObject(), ObjectOf(a));
    ASSERT_TRUE(player.script.GetMemberByText(ObjectOf(b), "_root", &v));
    EXPECT_EQ(v.ResolveObject(), ObjectOf(root));
    ASSERT_TRUE(player.script.GetMemberByText(ObjectOf(b), "_level0", &v));
    EXPECT_EQ(v.ResolveObject(), ObjectOf(root));
    // The root has no parent, yet the name is known, so the lookup succeeds with undefined.
    // "_level7" below is different: nothing is loaded there, and the lookup itself fails.
    ASSERT_TRUE(player.script.GetMemberByText(ObjectOf(root), "_parent", &v));
    EXPECT_TRUE(v.IsUndefined());
    EXPECT_FALSE(player.script.GetMemberByText(ObjectOf(b), "_level7", &v));
    ASSERT_TRUE(player.script.GetMemberByText(ObjectOf(b), "_global", &v));
    EXPECT_EQ(v.ResolveObject(), player.globals.GetGlobalObject(false));
}

// Every kind of clip member read from clip a, by version: the specials and level names
// keep their case only from version 7, "_global" exists from version 6, and names too
// long or not ASCII are compared like any other.
TEST_F(Variables, ClipMemberNamesByVersion) {
    // The values double as indexes into expected[] below, so the two lists must keep the same
    // order.
    enum Want { kMissing, kGlobal, kRoot, kNumber, kChildB, kChildKid, kChildWide, kChildLong };
    // Holds bytes above 0x7F. The table also asks for this name without its last two bytes, which
    // must miss, since a matching beginning is not enough.
    const std::string wide = "\xC3\xA9t\xC3\xA9";
    // The two long names differ only in case: one child answers to both in versions 5 and 6, but
    // only to the exact spelling in version 7.
    const std::string longName(70, 'q');
    const std::string longUpper(70, 'Q');
    struct Case {
        std::string name;
        Want want[3];  // versions 5, 6, 7
    };
    // The "_GLOBAL" row shows both rules at work: it is missing in version 5 because the name does
    // not exist yet, found in 6 because case is ignored, and missing in 7 because the case
    // differs.
    const Case cases[] = {
        {"_global", {kMissing, kGlobal, kGlobal}},
        {"_GLOBAL", {kMissing, kGlobal, kMissing}},
        {"_parent", {kRoot, kRoot, kRoot}},
        {"_Parent", {kRoot, kRoot, kMissing}},
        {"_root", {kRoot, kRoot, kRoot}},
        {"_ROOT", {kRoot, kRoot, kMissing}},
        {"_level0", {kRoot, kRoot, kRoot}},
        {"_LEVEL0", {kRoot, kRoot, kMissing}},
        {"_level7", {kMissing, kMissing, kMissing}},
        {"_x", {kNumber, kNumber, kNumber}},
        // In version 7 "_X" is no clip property, and the child "_x" differs in case.
        {"_X", {kNumber, kNumber, kMissing}},
        {"b", {kChildB, kChildB, kChildB}},
        {"B", {kChildB, kChildB, kMissing}},
        {"Kid", {kChildKid, kChildKid, kChildKid}},
        {"kID", {kChildKid, kChildKid, kMissing}},
        {wide, {kChildWide, kChildWide, kChildWide}},
        {"\xC3\xA9t", {kMissing, kMissing, kMissing}},
        {longName, {kChildLong, kChildLong, kChildLong}},
        {longUpper, {kChildLong, kChildLong, kMissing}},
        {"nothing", {kMissing, kMissing, kMissing}},
        {"_nothing", {kMissing, kMissing, kMissing}},
    };
    const int versions[] = {5, 6, 7};
    for (int v = 0; v < 3; ++v) {
        // Every version gets a movie of its own, and the clips can be looked up only after it is
        // loaded. That is why expected[] is filled inside the loop.
        LoadClips(versions[v], {"b", "_x", "Kid", wide, longName});
        // Names are made as running code of that version makes them.
        player.strings.SetScriptVersion(versions[v]);
        // The null entries belong to kMissing and kNumber, which have no object to compare. If a
        // name that should be missing is found after all, the null check further down ends the
        // test instead of comparing with null.
        ActionObject* expected[] = {
            nullptr,
            player.globals.GetGlobalObject(false),
            ObjectOf(root),
            nullptr,
            ObjectOf(b),
            ObjectOf(player.script.ResolveTargetClip(nullptr, "/a/Kid", nullptr)),
            ObjectOf(player.script.ResolveTargetClip(nullptr, ("/a/" + wide).c_str(), nullptr)),
            ObjectOf(player.script.ResolveTargetClip(nullptr, ("/a/" + longName).c_str(), nullptr))};
        for (const Case& c : cases) {
            Want want = c.want[v];
            ScriptValue value;
            bool got = player.script.GetMemberByText(ObjectOf(a), c.name.c_str(), &value);
            EXPECT_EQ(got, want != kMissing) << c.name << " in version " << versions[v];
            if (!got) continue;
            if (want == kNumber) {
                EXPECT_TRUE(value.IsNumber()) << c.name << " in version " << versions[v];
            } else {
                ASSERT_NE(expected[want], nullptr) << c.name;
                EXPECT_EQ(value.ResolveObject(), expected[want]) << c.name << " in version " << versions[v];
            }
        }
    }
}

// The attribute sits on the property's entry and is judged anew at each lookup: nothing about the
// object changes between the miss under version 6 and the hit under version 7.
TEST_F(Variables, PropertiesHiddenFromOtherVersions) {
    LoadClips(6);
    ActionObject* o = NewObject();
    PropertyEntry* e = o->SetPropertyByText("newer", Number(1), 0);
    ASSERT_NE(e, nullptr);
    o->SetAttributes(e, kAttrHiddenBelow7);
    ScriptValue v;
    SetVersion(6);
    EXPECT_FALSE(player.script.GetMemberByText(o, "newer", &v));
    SetVersion(7);
    EXPECT_TRUE(player.script.GetMemberByText(o, "newer", &v));
    SetRules(0, 6);  // no code runs: every version flag counts as set
    EXPECT_TRUE(player.script.GetMemberByText(o, "newer", &v));
}

// Returns 10, 20, 30 and so on. The static count is shared by every object that uses this getter
// and is never reset, so a test can rely on the difference between two reads but not on the first
// value.
void CountingGetter(NativeCall& call) {
    static int calls = 0;
    call.SetResultNumber(++calls * 10);
}
// Hands back its first argument, which lets a test see the name that "__resolve" was called with.
void EchoName(NativeCall& call) {
    if (call.HasArg(0)) call.result.Assign(call.argv[0]);
}

TEST_F(Variables, GettersAndResolveAreCalled) {
    LoadClips(7);
    ActionObject* o = NewObject();
    ActionObject* getter = NewObject();
    getter->SetNativeHandler(CountingGetter);
    ASSERT_TRUE(o->AddAccessor(player.script.Intern("size"), ObjectValue(getter), Null(), 0));
    ScriptValue first, second;
    ASSERT_TRUE(player.script.GetMemberByText(o, "size", &first));
    ASSERT_TRUE(player.script.GetMemberByText(o, "size", &second));
    // One call per read gives a difference of exactly 10. A remembered value would give 0, and a
    // getter called twice per read would give 20.
    EXPECT_EQ(second.GetNumber() - first.GetNumber(), 10) << "each read calls the getter";
    // A missing name asks "__resolve" only when the caller allows it.
    o->AddNativeMethodByText("__resolve", EchoName, 0, 0);
    ScriptValue v;
    EXPECT_FALSE(player.script.GetMember(o, player.script.Intern("missing"), &v, 0, nullptr));
    ASSERT_TRUE(player.script.GetMember(o, player.script.Intern("missing"), &v, kMemberAllowResolve, nullptr));
    EXPECT_EQ(Text(v), "missing");
    // The getter and "__resolve" calls must leave the action stack as they found it, or code that
    // was running would later pop the wrong values.
    EXPECT_EQ(player.actionStack.Count(), 0u);
}

TEST_F(Variables, InheritedMembersAndTheChainLimit) {
    LoadClips(6);
    ActionObject* base = NewObject();
    base->SetPropertyByText("shared", Number(4), 0);
    ActionObject* derived = NewObject();
    derived->SetProto(ObjectValue(base), 0);
    ScriptValue v;
    ASSERT_TRUE(player.script.GetMemberByText(derived, "shared", &v));
    EXPECT_EQ(v.GetNumber(), 4);
    ActionObject* owner = nullptr;
    SetVersion(7);
    // The object handed back is not the one that holds the property: derived misses, base has it,
    // and derived is reported. A caller that wants the holder must go one prototype further.
    ASSERT_TRUE(player.script.GetMember(derived, player.script.Intern("shared"), &v, 0, &owner));
    EXPECT_EQ(owner, derived) << "the level that missed last";

    // A chain longer than the limit stops the scripts instead of walking on.
    ActionObject* head = NewObject();
    ActionObject* link = head;
    std::vector<ScriptValue> keep;
    // With ten links more than the limit, the search for "nowhere" reaches the limit before the
    // end of the chain.
    for (int i = 0; i < kMaxPrototypeSteps + 10; ++i) {
        ActionObject* next = NewObject();
        link->SetProto(ObjectValue(next), 0);
        link = next;
    }
    // Checked first, so that the request seen after the lookup can only come from the lookup. The
    // false result is no proof by itself, since an ordinary miss returns false as well.
    EXPECT_FALSE(player.IsAbortRequested());
    EXPECT_FALSE(player.script.GetMemberByText(head, "nowhere", &v));
    EXPECT_TRUE(player.IsAbortRequested());
}

// A variable that exists is overwritten where it stands, and a name that is found nowhere becomes
// a new property of the clip's own object.
TEST_F(Variables, AssignmentLandsOnTheEntryWithThePropertyOrNearTheEnd) {
    LoadClips(6);
    ObjectOf(a)->SetPropertyByText("x", Number(1), 0);
    player.script.SetVariable(a, "x", Number(2));
    EXPECT_EQ(Read(a, "x").GetNumber(), 2);
    player.script.SetVariable(a, "fresh", Number(3));
    EXPECT_NE(ObjectOf(a)->FindSlotByText("fresh"), nullptr);
    // A clip property by name moves the clip.
    player.script.SetVariable(a, "_x", Number(1.5));
    // 1.5 pixels are 30 twips.
    EXPECT_EQ(a->GetOwnObject()->matrix.tx, 30);
    player.script.SetVariableText(a, "t", "text");
    EXPECT_EQ(Text(Read(a, "t")), "text");
}

// Keeps counting across tests, so a test must set it to 0 before it measures.
int setterCalls = 0;
void CountSetter(NativeCall&) { ++setterCalls; }

TEST_F(Variables, AssignmentInAScopeChainStopsAtAnInheritedSetterOrTheTimeline) {
    LoadClips(7);
    ActionObject* withSetter = NewObject();
    ActionObject* proto = NewObject();
    ActionObject* getter = NewObject();
    getter->SetNativeHandler(CountingGetter);
    ActionObject* setter = NewObject();
    setter->SetNativeHandler(CountSetter);
    // The accessor is put on the prototype and not on withSetter itself, so an assignment finds it
    // only by following the prototype of a scope entry.
    ASSERT_TRUE(proto->AddAccessor(player.script.Intern("guarded"), ObjectValue(getter), ObjectValue(setter), 0));
    withSetter->SetProto(ObjectValue(proto), 0);
    ActionObject* middle = NewObject();
    ActionObject* outer = NewObject();
    auto* frame = new ScriptFrame(&player, &player.collector);
    // A push puts its object in front of the chain it is given. outer, pushed first, is therefore
    // searched last, and withSetter, pushed last, comes first.
    ScopeNode* chain = ScopeNode::Push(&player.collector, nullptr, outer);
    chain = ScopeNode::Push(&player.collector, chain, middle);
    chain = ScopeNode::Push(&player.collector, chain, withSetter);
    frame->SetScopeChain(chain);
    // BuildScopeList and SetVariable are not handed the chain; they get it from the frame on top.
    // The frame must be pushed before them and stay until the last assignment is done.
    player.PushScriptFrame(frame);

    ScopeList scopes;
    player.script.BuildScopeList(a, scopes);
    // None of the chain's nodes holds a's object; building the list is what puts it in.
    ASSERT_EQ(scopes.count, 3);
    EXPECT_EQ(scopes.entries[1], ObjectOf(a)) << "the timeline stands before the last entry";
    setterCalls = 0;
    // A search that looked only at own properties would pass withSetter by and create a new
    // variable further out, and the setter would not run.
    player.script.SetVariable(a, "guarded", Number(1));
    EXPECT_EQ(setterCalls, 1) << "the first entry inherits a setter for the name";
    // No scope has "plain", so it is created on the timeline, and neither in the innermost object
    // nor in the outermost.
    player.script.SetVariable(a, "plain", Number(2));
    EXPECT_EQ(withSetter->FindSlotByText("plain"), nullptr);
    EXPECT_NE(ObjectOf(a)->FindSlotByText("plain"), nullptr);
    EXPECT_EQ(outer->FindSlotByText("plain"), nullptr);
    player.PopScriptFrame();
}

// The result tells whether something was removed: true the first time, false once the property is
// gone. A target path works as it does for reading, so the root can delete a property of b.
TEST_F(Variables, DeletionRemovesOnlyOwnProperties) {
    LoadClips(6);
    ObjectOf(a)->SetPropertyByText("gone", Number(1), 0);
    EXPECT_TRUE(player.script.DeleteVariable(a, "gone"));
    Read(a, "gone");
    EXPECT_FALSE(found);
    EXPECT_FALSE(player.script.DeleteVariable(a, "gone"));
    ObjectOf(b)->SetPropertyByText("far", Number(1), 0);
    EXPECT_TRUE(player.script.DeleteVariable(root, "/a/b:far"));
    EXPECT_EQ(ObjectOf(b)->FindSlotByText("far"), nullptr);
}

TEST_F(Variables, ScopeListWithoutRunningCode) {
    LoadClips(6);
    ScopeList scopes;
    player.script.BuildScopeList(a, scopes);
    ASSERT_GE(scopes.count, 1);
    EXPECT_EQ(scopes.entries[0], ObjectOf(a));
    // A null entry follows the last one counted, so the array needs one slot more than the longest
    // list it holds.
    EXPECT_EQ(scopes.entries[scopes.count], nullptr);
    // In version 4 the list has exactly one entry, while the check for version 6 leaves room for
    // more.
    SetVersion(4);
    player.script.BuildScopeList(a, scopes);
    EXPECT_EQ(scopes.count, 1);
}

}  // namespace

namespace {

// Runs whole scripts instead of single calls. SetVariable takes its name from below the value on
// the stack, SetMember takes object, name and value in that order, and CallFunction finds the
// argument count below the name, which is why 0 is pushed before "f". The Pop after a call drops
// its result.
TEST(ScriptVariables, PathsAndClipPropertiesFromTimelineCode) {
    struct Case {
        const char* source;
        int version;
        std::vector<std::string> traces;
    };
    // In the "a._x" row, 10.06 pixels are 201.2 twips; the clip keeps 201, which reads back as
    // 10.05. The row that sets g on _global reads it by its plain name, so the scope search must
    // reach _global too. The two "Foo" rows are one script, and only the version changes the
    // result.
    const Case cases[] = {
        {"Push \"/a/b:v\" 5\nSetVariable\nPush \"/a/b:v\"\nGetVariable\nTrace", 5, {"5"}},
        {"Push \"_root.a.b.w\" 6\nSetVariable\nPush \"a.b.w\"\nGetVariable\nTrace", 6, {"6"}},
        {"Push \"a\"\nGetVariable\nTrace", 6, {"_root.a"}},
        {"Push \"a._x\" 10.06\nSetVariable\nPush \"a._x\"\nGetVariable\nTrace", 6, {"10.05"}},
        {"Push \"/a/b:_name\"\nGetVariable\nTrace", 5, {"b"}},
        // An undeclared name assigned in a function lands on the timeline, not on _global.
        {"DefineFunction f () {\n Push \"fresh\" 4\n SetVariable\n}\nPush 0 \"f\"\nCallFunction\nPop\n"
         "Push \"_global\"\nGetVariable\nPush \"fresh\"\nGetMember\nTrace\nPush \"fresh\"\nGetVariable\nTrace",
         7, {"undefined", "4"}},
        {"Push \"_global\"\nGetVariable\nPush \"g\" 8\nSetMember\nPush \"g\"\nGetVariable\nTrace", 6, {"8"}},
        {"Push \"_level0.a.b\"\nGetVariable\nPush \"/a/b\"\nGetVariable\nEquals\nTrace", 6, {"true"}},
        {"Push \"Foo\" 1\nSetVariable\nPush \"foo\"\nGetVariable\nTrace", 6, {"1"}},
        {"Push \"Foo\" 1\nSetVariable\nPush \"foo\"\nGetVariable\nTrace", 7, {"undefined"}},
        {"Push \"a\"\nGetVariable\nTypeOf\nTrace", 6, {"movieclip"}},
    };
    for (const Case& c : cases) EXPECT_EQ(RunOnTimeline(c.source, c.version), c.traces) << c.source;
}

}  // namespace

namespace {

// A function made inside "with (a)" keeps a's object in its scope; once the timeline has
// removed clip a, that scope entry is skipped and the name is found further out.
TEST(ScriptVariables, ScopeOfAGoneClipIsSkipped) {
    const int version = 6;
    // The variable v exists twice, as "root" on the main timeline and as "clip" on a, so the trace
    // tells which scope answered. The name "f" is pushed before the function is made, which leaves
    // both on the stack in the order SetVariable needs. Although this happens inside the With
    // block, f lands on the main timeline and can still be called when a is gone.
    const char* first =
        "Push \"v\" \"root\"\nSetVariable\n"
        "Push \"a\"\nGetVariable\nPush \"v\" \"clip\"\nSetMember\n"
        "Push \"a\"\nGetVariable\nWith {\n"
        "  Push \"f\"\n"
        "  DefineFunction \"\" () {\n    Push \"v\"\n    GetVariable\n    Trace\n  }\n"
        "  SetVariable\n"
        "}\n"
        "Push 0 \"f\"\nCallFunction\nPop\n";
    const char* second = "Push 0 \"f\"\nCallFunction\nPop\n";
    MovieWriter w(version);
    PlaceClipA(w, version, {}).DoAction(ActionAssembler::AssembleOrDie(first)).ShowFrame();
    // The removal belongs to the second frame, so a is still there for the first call of f and
    // gone for the second.
    w.RemoveObject2(1).DoAction(ActionAssembler::AssembleOrDie(second)).ShowFrame().End();
    std::vector<uint8_t> bytes = w.Finish();
    HeadlessMoviePlayer player;
    player.levels.MainMovie()->ReceiveData(bytes.data(), int32_t(bytes.size()));
    // GotoFrame sets up the clips of a frame and RunActions then runs its script. The first
    // frame's script must run before the move to the second, because it defines f.
    player.levels.MainMovie()->GotoFrame(0, false);
    player.RunActions(0);
    player.levels.MainMovie()->GotoFrame(1, false);
    player.RunActions(0);
    // If the scope entry of the removed clip were still searched, "clip" would be traced twice.
    EXPECT_EQ(player.traces, (std::vector<std::string>{"clip", "root"}));
}

}  // namespace
