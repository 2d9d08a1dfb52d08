// Target paths: level names, separators, resolution of slash, dot and mixed paths
// against a movie's clips and the levels, and the path texts of clips.
#include "foundation/StringBuffer.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/ScriptTestPlayer.h"
#include "player/TargetPath.h"

namespace {

// The number after the prefix decides the result. Strict parsing accepts an ending slash
// ("_level12/" is 12) and one fraction ("_level1.5" is 1), but gives -1 for other text such as
// "_level1/a". With allowTrailing that text is ignored, so "_level1/a" is 1 and "_levelx", which
// has no digits, is 0.
TEST(LevelNames, ParseByTheTrailingTextRule) {
    struct Case {
        const char* text;
        bool allowTrailing;
        bool caseSensitive;
        // -1 means the text is no level name; 0 is a real level, so callers cannot test the result
        // as a boolean.
        int32_t level;
    };
    // The last row keeps overflow in range: eleven nines stop at 0x7FFFFFFF instead of wrapping to
    // a negative number, which would read as "no level". "_kibra" is accepted as a second prefix,
    // and "_LEVEL3" fails only when case matters.
    const Case cases[] = {
        {"_level0", false, false, 0},   {"_level5", false, false, 5},   {"_level12/", false, false, 12},
        {"_level1.5", false, false, 1}, {"_levelx", false, false, -1},  {"_levelx", true, false, 0},
        {"_level", false, false, 0},    {"_LEVEL3", false, false, 3},   {"_LEVEL3", false, true, -1},
        {"_kibra2", false, false, 2},   {"_level1/a", false, false, -1}, {"_level1/a", true, false, 1},
        {"_level1.2.3", false, false, -1}, {"level1", true, false, -1}, {"_root", true, false, -1},
        {"_level99999999999", false, false, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLevelName(c.text, c.allowTrailing, c.caseSensitive), c.level) << c.text;
    // A null text gives the same -1 as a wrong one, even with trailing text allowed.
    EXPECT_EQ(ParseLevelName(nullptr, true, false), -1);
}

TEST(LevelNames, TextOfALevel) {
    StringBuffer b;
    AppendLevelName(b, 3);
    EXPECT_STREQ(b.Text(), "_level3");
    // AppendLevelName adds to what the buffer holds, so without emptying it the second text would
    // be "_level3_global".
    b.Assign("");
    AppendLevelName(b, MoviePlayer::kGlobalLevel);
    EXPECT_STREQ(b.Text(), "_global");
}

TEST(VariableSeparator, LastColonOrDotUnlessOldRules) {
    struct Case {
        const char* text;
        bool oldRules;
        int32_t position;  // -1: none
    };
    // Under the newer rules the last colon or dot wins, so "_root.x:y" splits at 7. Under the old
    // rules a dot counts only in front of scroll or maxscroll, in any letter case, and a colon
    // goes before it: "a:b.scroll" splits at 3, not at the dot at 5, and "a.b" has no separator.
    const Case cases[] = {
        {"a/b:c", false, 3},   {"a.b.c", false, 3},      {"_root.x:y", false, 7}, {"plain", false, -1},
        {"a.b:c", true, 3},    {"field.scroll", true, 5}, {"f.MAXSCROLL", true, 1}, {"a.b", true, -1},
        {"a:b.scroll", true, 3},
    };
    for (const Case& c : cases) {
        ScriptRules rules;
        // Version 4 stands for the old rules and 6 for the newer ones; the versions and the flag
        // are set together so that the rules never contradict each other.
        rules.codeVersion = c.oldRules ? 4 : 6;
        rules.oldRules = c.oldRules;
        rules.scopeVersion = rules.codeVersion;
        const char* found = FindVariableSeparator(c.text, rules);
        // The function returns a pointer into the text it was given, or null, so the difference
        // from the start is the separator's position.
        EXPECT_EQ(found ? int32_t(found - c.text) : -1, c.position) << c.text;
    }
}

// Level 0 holds clip "a" with a child clip "b".
class TargetPaths : public ScriptPlayerTest {
protected:
    MovieWriter TwoClips(int version) {
        MovieWriter w(version);
        PlaceClipA(w, version, {"b"}).ShowFrame().End();
        return w;
    }
    // Loads the two clips into level 0 and sets root, a and b, which the tests below compare
    // against. The script version is set before the movie loads, and each link is checked before
    // the next one is followed.
    void LoadLevels(int version) {
        SetVersion(version);
        ASSERT_NE(Load(0, TwoClips(version)), nullptr);
        root = player.levels.MainMovie();
        ASSERT_NE(root->GetOwnObject(), nullptr);
        PlacedObject* aObject = root->GetOwnObject()->firstChild;
        ASSERT_NE(aObject, nullptr);
        a = aObject->OwnTimeline();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(aObject->firstChild, nullptr) << "the sprite's first frame placed b";
        b = aObject->firstChild->OwnTimeline();
        ASSERT_NE(b, nullptr);
    }
    // Resolves a path from the given clip, or from level 0's root when there is none, and turns
    // the object found into its timeline. A path that leads nowhere comes back as null.
    Timeline* Resolve(const char* path, Timeline* from = nullptr) {
        return player.ClipOf(
            player.script.ResolveTargetPath(player.GetClipObject(from ? from : root), path, 0, nullptr));
    }
    std::string PathOf(Timeline* clip, char separator, bool fresh = false) {
        StringBuffer out;
        player.script.GetTargetPath(out, clip, separator, fresh);
        return out.Text();
    }

    Timeline* root = nullptr;
    Timeline* a = nullptr;
    Timeline* b = nullptr;
};

TEST_F(TargetPaths, SlashDotAndMixedFormsReachTheSameClips) {
    LoadLevels(6);
    struct Case {
        const char* path;
        Timeline* expected;
    };
    // A leading slash or level name fixes the starting point, and slash, dot and colon may all
    // separate clips. "_levelx/a" reaches a because a level name without digits counts as level 0
    // here. "_level5" is a valid name with no movie behind it, and an empty path finds nothing
    // rather than the starting clip.
    const Case cases[] = {
        {"/", root},        {"_level0", root},   {"_LEVEL0", root},    {"/a", a},          {"/a/b", b},
        {"a/b", b},         {"a.b", b},          {"_root.a.b", b},     {"_root/a/b", b},   {"_level0.a.b", b},
        {"_level0/a/b", b}, {"/a/../a/b", b},    {"a:b", b},           {"_levelx/a", a},   {"_level5", nullptr},
        {"/c", nullptr},    {"a/b/c", nullptr},  {"", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(Resolve(c.path), c.expected) << c.path;
}

TEST_F(TargetPaths, RelativePathsClimbFromTheStartingClip) {
    LoadLevels(6);
    // One step up from b is a, and the name then leads down to b again.
    EXPECT_EQ(Resolve("../b", b), b);
    EXPECT_EQ(Resolve("..", b), a);
    EXPECT_EQ(Resolve("_parent._parent", b), root);
    // A path that starts at the root gives the same clip however deep the starting clip is.
    EXPECT_EQ(Resolve("/", b), root);
    EXPECT_EQ(Resolve("_root.a", b), a);
    // The root of a level has no clip above it.
    EXPECT_EQ(Resolve("_parent", root), nullptr);
    EXPECT_EQ(Resolve("..", root), nullptr);
}

TEST_F(TargetPaths, DotsSeparateFromVersion5AndNamesFollowTheCaseRule) {
    LoadLevels(5);
    EXPECT_EQ(Resolve("a.b"), b);
    EXPECT_EQ(Resolve("A/B"), b);
    // Only the version of the asking code changes; the movie loaded for version 5 stays in place,
    // so the different answers come from the rules and not from other clips.
    SetVersion(4);
    // Pre-5 code: "a.b" is one segment, and no clip has that name.
    EXPECT_EQ(Resolve("a.b"), nullptr);
    EXPECT_EQ(Resolve("a/b"), b);
    EXPECT_EQ(Resolve("_root/a"), nullptr);  // no "_root" under the oldest rules
    SetVersion(7);
    // The same path found b in version 5; from version 7 on, letter case has to match.
    EXPECT_EQ(Resolve("A/B"), nullptr);
    EXPECT_EQ(Resolve("a/b"), b);
}

TEST_F(TargetPaths, GlobalPathsNeedVersion6Code) {
    LoadLevels(6);
    ActionObject* global = player.globals.GetGlobalObject(true);
    ASSERT_NE(global, nullptr);
    ActionObject* foo = NewObject();
    global->SetPropertyByText("Foo", ObjectValue(foo), 0);
    // The result is a plain object and not a clip, so the object itself is compared instead of
    // going through Resolve, which returns timelines.
    EXPECT_EQ(player.script.ResolveTargetPath(player.GetClipObject(root), "_global.Foo", 0, nullptr), foo);
    // Members of plain objects are refused when the caller asks so.
    EXPECT_EQ(player.script.ResolveTargetPath(player.GetClipObject(root), "_global.Foo", kPathNoObjectMembers, nullptr),
              nullptr);
    // Foo is still on the global object, so the null below comes from the version alone.
    SetVersion(5);
    EXPECT_EQ(player.script.ResolveTargetPath(player.GetClipObject(root), "_global.Foo", 0, nullptr), nullptr);
}

TEST_F(TargetPaths, PathTextsOfClips) {
    LoadLevels(6);
    EXPECT_EQ(PathOf(b, '/'), "/a/b");
    EXPECT_EQ(PathOf(b, '.'), "_root.a.b");
    EXPECT_EQ(PathOf(root, '/'), "/");
    // A root by itself shows its level name, although the dot paths of the clips below it begin
    // with "_root".
    EXPECT_EQ(PathOf(root, '.'), "_level0");
    // A clip's value reads as its dot path.
    ScriptValue clipValue;
    clipValue.SetObject(player.GetClipObject(b));
    ASSERT_TRUE(clipValue.IsClip());
    EXPECT_EQ(Text(clipValue), "_root.a.b");
    EXPECT_EQ(Text(player.script.TypeName(clipValue)), "movieclip");
    // A clip without a name shows '?'.
    a->GetOwnObject()->hasName = false;
    EXPECT_EQ(PathOf(b, '/'), "/?/b");
}

TEST_F(TargetPaths, PathsOnOtherLevelsStartWithTheLevelName) {
    LoadLevels(6);
    Movie* two = Load(2, TwoClips(6));
    ASSERT_NE(two, nullptr);
    ASSERT_NE(two->GetOwnObject(), nullptr);
    Timeline* twoB = Resolve("_level2/a/b");
    ASSERT_NE(twoB, nullptr);
    // Both levels hold clips with the same names, so this proves that the level prefix chose a
    // different instance.
    EXPECT_NE(twoB, b);
    EXPECT_EQ(PathOf(twoB, '/'), "_level2/a/b");
    EXPECT_EQ(PathOf(twoB, '.'), "_level2.a.b");
    EXPECT_EQ(PathOf(two, '/'), "_level2");
    EXPECT_EQ(Resolve("_level2.a.b"), twoB);
    // The search starts on level 2, but the level name in the path leads back to level 0.
    EXPECT_EQ(Resolve("_level0.a.b", twoB), b);
}

TEST_F(TargetPaths, AbsoluteVariablePathsFromAClip) {
    LoadLevels(6);
    // Three characters more than the 127 that one path segment holds, for the last case of the
    // table.
    const std::string longName(130, 'n');
    struct Case {
        const char* from;  // "b", "a" or "" (none)
        std::string path;
        bool oldRules;
        std::string absolute;
    };
    // The path is rewritten as text and its targets need not exist: nothing is loaded on level 2,
    // yet "_level2/d:e" stays as it is. "_root" and "_parent" are replaced by real paths, but
    // under the old rules they are ordinary names. After a leading slash "_level1" is an ordinary
    // segment too. The last row splits 130 characters into a segment of 127 and the variable
    // "nnn".
    const Case cases[] = {
        {"b", "c", false, "_level0/a/b:c"},
        {"b", "/c", false, "_level0:c"},
        {"b", "../c", false, "_level0/a:c"},
        {"b", "_level2/d:e", false, "_level2/d:e"},
        {"b", "_level1.c", false, "_level1:c"},
        {"b", "/_level1:c", false, "_level0/_level1:c"},
        {"b", "_root.x", false, "_level0:x"},
        {"b", "_parent.c", false, "_level0/a:c"},
        {"a", "_parent.c", false, "_level0:c"},
        {"b", "_global.g", false, "_global:g"},
        {"b", "x:y", false, "_level0/a/b/x:y"},
        {"b", "/d.e:f", false, "_level0/d.e:f"},
        {"b", "..x.y", false, "_level0/a/b:..x.y"},
        {"", "c", false, "_level0:c"},
        {"b", "_root.x", true, "_level0/a/b:_root.x"},
        {"b", "_parent/c", true, "_level0/a/b/_parent:c"},
        {"b", longName, false, "_level0/a/b/" + longName.substr(0, 127) + ":nnn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptRules rules;
        rules.codeVersion = rules.scopeVersion = c.oldRules ? 4 : 6;
        rules.oldRules = c.oldRules;
        // An empty label gives a null clip, and the path then starts at level 0.
        Timeline* from = std::string(c.from) == "b" ? b : std::string(c.from) == "a" ? a : nullptr;
        StringBuffer out;
        AbsoluteVariablePath(from, c.path.c_str(), rules, out);
        EXPECT_EQ(std::string(out.Text()), c.absolute);
    }
}

TEST(LevelNames, WideTextParsesAsNarrowTextDoes) {
    struct Case {
        std::u16string text;
        bool allowTrailing;
        int32_t level;
    };
    // A character outside ASCII after the digits is trailing text like any other, so it fails
    // strict parsing and is ignored otherwise. Inside the prefix it prevents the match even when
    // trailing text is allowed.
    const Case cases[] = {
        {u"_level12", false, 12}, {u"_level3/", false, 3}, {u"_levelx", false, -1}, {u"_levelx", true, 0},
        {u"_kibra4", false, 4},   {u"_level5\u00e9", false, -1}, {u"_level5\u00e9", true, 5},
        {u"_l\u00e9vel5", true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLevelNameWide(reinterpret_cast<const uint16_t*>(c.text.c_str()), c.allowTrailing, false),
                  c.level);
    EXPECT_EQ(ParseLevelNameWide(nullptr, true, false), -1);
}

TEST_F(TargetPaths, VariablePathsSplitAtTheirLastSeparator) {
    LoadLevels(5);
    const char* name = nullptr;
    // No starting clip is needed because the path begins at the root; the variable's name comes
    // back through the last argument.
    EXPECT_EQ(player.script.SplitVariablePath("/a/b:c", nullptr, &name), b);
    EXPECT_STREQ(name, "c");
    EXPECT_EQ(player.script.SplitVariablePath("a.b.c", root, &name), b);
    EXPECT_STREQ(name, "c");
    // Without a separator the starting clip is the target and the whole text is the name.
    EXPECT_EQ(player.script.SplitVariablePath("plain", a, &name), a);
    EXPECT_STREQ(name, "plain");
    EXPECT_EQ(player.script.SplitVariablePath("/zz:c", root, &name), nullptr);
    char* full = player.script.GetVariableFullPath("/a/b:c", root);
    ASSERT_NE(full, nullptr);
    EXPECT_STREQ(full, "_level0/a/b:c");
    // The full path is text that the caller owns and has to release.
    FreeText(full);
}

TEST_F(TargetPaths, FrameTargetsByNumberAndByName) {
    LoadLevels(6);
    int32_t frame = 0;
    // Scripts count frames from 1 and the result counts from 0, so "3" becomes 2; without a path
    // the starting clip is the target.
    EXPECT_EQ(player.script.ResolveFrameTarget("3", a, &frame), a);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(player.script.ResolveFrameTarget("/a/b:1", root, &frame), b);
    EXPECT_EQ(frame, 0);
    // An unknown label still returns the clip and reports the failure as a negative frame, while
    // an unknown clip returns null. Callers have to check both.
    EXPECT_EQ(player.script.ResolveFrameTarget("/a:nolabel", root, &frame), a);
    EXPECT_LT(frame, 0);
    EXPECT_EQ(player.script.ResolveFrameTarget("/none:1", root, &frame), nullptr);
}

TEST_F(TargetPaths, ObjectsOfGoneClipsNoLongerResolve) {
    LoadLevels(6);
    ActionObject* bObject = player.GetClipObject(b);
    ASSERT_NE(bObject, nullptr);
    EXPECT_EQ(player.GetClipObject(b), bObject) << "one object per clip";
    ScriptValue held;
    held.SetObject(bObject);
    ASSERT_EQ(held.GetDisplayObject(), b);
    // Takes b out of a at depth 1. From here on b must not be followed, so the checks go through
    // the object and the value that were taken before.
    player.scene.RemoveAtDepth(a->GetOwnObject(), 1);
    // Whoever holds the object or a reference to it finds no timeline, never the freed one.
    EXPECT_EQ(bObject->GetTimeline(), nullptr);
    EXPECT_EQ(held.GetDisplayObject(), nullptr);
    EXPECT_EQ(player.ClipOf(bObject), nullptr);
    EXPECT_EQ(player.ClipOfValue(held), nullptr);
    EXPECT_EQ(Resolve("/a/b"), nullptr);
    EXPECT_EQ(Text(held), "");
    size_t before = player.ObjectHost().ClipObjectCount();
    player.ObjectHost().PruneClipObjects();
    // Removing the clip leaves its entry in the host's table; pruning is what drops it.
    EXPECT_LT(player.ObjectHost().ClipObjectCount(), before);
    EXPECT_NE(player.GetClipObject(a), nullptr) << "clips still in the scene keep their objects";
}

TEST_F(TargetPaths, CodeOnAnotherLevelNamesItsOwnRootAsRoot) {
    LoadLevels(6);
    MovieWriter scripted(6);
    // The script reads a clip of its own level, one of level 0, and its own root.
    PlaceClipA(scripted, 6, {"b"})
        .DoAction(ActionAssembler::AssembleOrDie(
            "Push \"a.b\"\nGetVariable\nTrace\nPush \"_level0.a\"\nGetVariable\nTrace\n"
            "Push \"_root\"\nGetVariable\nTrace"))
        .ShowFrame()
        .End();
    player.SetRunningScriptRules(nullptr);
    ASSERT_NE(Load(2, scripted), nullptr);
    player.RunActions(0);
    // "_root" in a path text means the root of the level the code runs on: level 2's own b starts
    // with it, while the clip on level 0 needs its level name.
    EXPECT_EQ(player.traces, (std::vector<std::string>{"_root.a.b", "_level0.a", "_level2"}));
}

TEST_F(TargetPaths, OldReferencesFindAClipPlacedAgainUnderTheSamePath) {
    LoadLevels(6);
    ScriptValue held;
    held.SetObject(player.GetClipObject(b));
    ASSERT_TRUE(held.IsClip());
    PlacedObject* parent = a->GetOwnObject();
    player.scene.RemoveAtDepth(parent, 1);
    PlacementData data;
    // The new clip gets the depth and the name of the removed one, so it stands under the same
    // path "/a/b" although it is a new instance.
    data.flags = PlacementData::kCharacter | PlacementData::kName;
    data.character = root->GetMovie()->FindDefinition(2);
    ASSERT_NE(data.character, nullptr);
    data.depth = 1;
    data.hasName = true;
    data.name = "b";
    data.version = 6;
    ASSERT_NE(player.scene.PlaceObject(parent, data), nullptr);
    Timeline* again = Resolve("/a/b");
    // Without this check a null here would let the last comparison pass with two nulls.
    ASSERT_NE(again, nullptr);
    // Once the old object has been let go and collected, the reference finds the new clip.
    player.ObjectHost().PruneClipObjects();
    player.collector.Collect();
    EXPECT_EQ(player.ClipOfValue(held), again);
}

TEST_F(TargetPaths, LongSegmentsAreCutInto127CharacterPieces) {
    SetVersion(6);
    std::string first(kMaxPathSegment, 'x');
    MovieWriter w(6);
    // The sprites are defined from the innermost outwards, so that each child's definition exists
    // before the sprite that places it.
    w.DefineSprite(3, SpriteWithChildren(6, {}));
    w.DefineSprite(2, SpriteWithChildren(6, {{3, "yz"}}));
    w.DefineSprite(1, SpriteWithChildren(6, {{2, first}}));
    PlaceRecord place;
    place.flags = 0x2 | 0x20;
    place.id = 1;
    place.name = "a";
    w.Place(place).ShowFrame().End();
    ASSERT_NE(Load(0, w), nullptr);
    root = player.levels.MainMovie();
    // With the slash written out, the path gives the clip that the unseparated form has to reach
    // as well.
    Timeline* inner = Resolve(("a/" + first + "/yz").c_str());
    ASSERT_NE(inner, nullptr);
    // One run of 129 characters is read as the 127-character child, then "yz".
    EXPECT_EQ(Resolve(("a/" + first + "yz").c_str()), inner);
}

}  // namespace
