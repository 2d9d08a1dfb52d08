// The context menu record: the built-in items by the movie's state, the menu object
// found for the clicked object, its switches and custom items, and the captions a
// movie may not use.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ClipTreeMovie.h"
#include "support/FakeScriptMenu.h"
#include "support/PlayerFixtures.h"

namespace {

using R = ContextMenuRecord;

// A player refusing one caption as the shell's own.
class ShellCaptionPlayer final : public HeadlessMoviePlayer {
public:
    // Compares exactly, case included. The caption must not be null, since a std::string is built
    // from it.
    bool IsShellMenuCaption(const char* caption) override { return std::string(caption) == "Shell Item"; }
};

// Gives the indexes of the items left out of the menu. A whole set is compared at once, so an item
// hidden by mistake fails a test as surely as one that should be hidden and is not.
std::set<int32_t> Hidden(const ContextMenuRecord& record) {
    std::set<int32_t> out;
    for (int32_t i = 0; i < R::kItemCount; i++)
        if (!record.items[i].shown) out.insert(i);
    return out;
}

// Separators count here too, as they carry the same enabled flag. Hidden and greyed are separate
// states: an item can be in both sets.
std::set<int32_t> Disabled(const ContextMenuRecord& record) {
    std::set<int32_t> out;
    for (int32_t i = 0; i < R::kItemCount; i++)
        if (!record.items[i].enabled) out.insert(i);
    return out;
}

// Both ends belong to the range, and more is a copy to which it is added, so calls can be nested
// to join ranges. The ranges follow the numbering of the record's items: inserting an item in the
// middle of that numbering also changes the sets expected below.
std::set<int32_t> Range(int32_t first, int32_t last, std::set<int32_t> more = {}) {
    for (int32_t i = first; i <= last; i++) more.insert(i);
    return more;
}

// Lists the items in record order and includes those with visible false, which the record keeps.
std::vector<std::string> CustomCaptions(const ContextMenuRecord& record) {
    std::vector<std::string> out;
    for (const CustomContextItem& item : record.customItems) out.push_back(item.caption);
    return out;
}

// Runs the real menu code on a real clip tree, while the menu objects come from a fake source that
// is keyed by placed object and logs each call. Opening a tree gives new objects, so a test fills
// source.menus after OpenClipTree, and one that opens several trees clears the old entries first.
class ContextMenuTest : public PlayerTest {
protected:
    // Level 0 holds clip "a" with clip "b" in it, over two frames.
    void OpenClipTree(int version) {
        MovieWriter w(version);
        w.SetFrameRect(0, 4000, 0, 4000).SetFrameRate(12);
        PlaceClipA(w, version, {"b"});
        // Two frames, because a movie of one frame hides the play, loop, rewind, forward and back
        // items.
        w.ShowFrame().ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        level0 = player.levels.MainMovie()->GetOwnObject();
        ASSERT_NE(level0, nullptr);
        a = level0->firstChild;
        ASSERT_NE(a, nullptr);
        b = a->firstChild;
        ASSERT_NE(b, nullptr);
        // Renewed with each opening, since the objects of the tree before are no longer the ones
        // on stage. The names appear in the log and let Named find an object for a test table.
        source.names = {{level0, "level0"}, {a, "a"}, {b, "b"}, {&stray, "stray"}};
        player.contextMenu.SetScriptMenuSource(&source);
    }

    // Looks the name up in the map the wrong way round, from value to key. The keys are pointers
    // to const, hence the cast; an unknown name gives null.
    PlacedObject* Named(const std::string& name) {
        for (const auto& [object, objectName] : source.names)
            if (objectName == name) return const_cast<PlacedObject*>(object);
        return nullptr;
    }

    ShellCaptionPlayer player;
    FakeScriptMenuSource source;
    PlacedObject* level0 = nullptr;
    PlacedObject* a = nullptr;
    PlacedObject* b = nullptr;
    // An object outside level 0's tree (as one of another level is).
    PlacedObject stray;
};

TEST_F(ContextMenuTest, BuiltInItemsFollowTheMoviesState) {
    struct Case {
        const char* name;
        int frames;  // 0: nothing opened
        const char* label;
        bool showMenu;
        std::set<int32_t> hidden;
        std::set<int32_t> disabled;
    };
    // The settings item is greyed in each row. The label rows differ in one character: "!#p" greys
    // Print and "#p" does not.
    const Case cases[] = {
        // Only "Movie Not Loaded..." (greyed) and About remain.
        {"NothingLoaded", 0, nullptr, true, Range(R::kEditMenu, R::kBack, Range(R::kSeparator3, R::kPrint)),
         {R::kNotLoaded, R::kSettings, R::kPrint}},
        // No play, loop, rewind, forward or back.
        {"OneFrame", 1, nullptr, true, Range(R::kSeparator1, R::kNotLoaded, {R::kEditMenu}), {R::kSettings}},
        {"Frames", 3, nullptr, true, {R::kEditMenu, R::kNotLoaded}, {R::kSettings}},
        {"PrintLabel", 3, "!#p", true, {R::kEditMenu, R::kNotLoaded}, {R::kSettings, R::kPrint}},
        {"OtherLabel", 3, "#p", true, {R::kEditMenu, R::kNotLoaded}, {R::kSettings}},
        // The reduced menu: the settings and About.
        {"MenuOff", 3, nullptr, false,
         Range(R::kEditMenu, R::kSeparator3, {R::kPrint, R::kSeparator5}), {R::kSettings}},
        {"MenuOffOneFrame", 1, nullptr, false,
         Range(R::kEditMenu, R::kSeparator3, {R::kPrint, R::kSeparator5}), {R::kSettings}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A player of its own for each row, because the first row needs one in which no movie was
        // ever opened.
        HeadlessMoviePlayer fresh;
        if (c.frames) {
            MovieWriter w(9);
            w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
            for (int f = 0; f < c.frames; f++) {
                // The label goes on the second frame, so a row with one frame could not carry one.
                if (f == 1 && c.label) w.FrameLabel(c.label);
                w.ShowFrame();
            }
            w.End();
            fresh.Open(WriteMovie(w).c_str(), true);
        }
        // Set before the menu is built, as the flag chooses between the full and the reduced menu
        // at that moment.
        fresh.view.showMenu = c.showMenu;
        const ContextMenuRecord& record = fresh.contextMenu.BuildContextMenu(false, 10, 10);
        EXPECT_EQ(Hidden(record), c.hidden);
        EXPECT_EQ(Disabled(record), c.disabled);
        // The movie's version would allow a script menu, but this player was given no menu source
        // by the test.
        EXPECT_TRUE(record.customItems.empty());
        for (const ContextMenuEntry& item : record.items) EXPECT_FALSE(item.checked) << item.caption;
    }
}

TEST_F(ContextMenuTest, ItemsKeepTheirCaptionsAndSeparatorsStartWithTwoDashes) {
    // Captions do not depend on a movie, so none is opened.
    const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(false, 0, 0);
    EXPECT_STREQ(record.items[R::kZoomIn].caption, "Zoom In");
    // The short form matters for custom captions: "med" is refused as a caption of the record,
    // while "Medium" is free.
    EXPECT_STREQ(record.items[R::kQualityMedium].caption, "Med");
    EXPECT_STREQ(record.items[R::kNotLoaded].caption, "Movie Not Loaded...");
    EXPECT_STREQ(record.items[R::kAbout].caption, "About Ormic Kibra Player 8...");
    std::set<int32_t> separators;
    for (int32_t i = 0; i < R::kItemCount; i++)
        if (record.items[i].IsSeparator()) separators.insert(i);
    // The entry for the edit menu counts as a separator as well, because its caption also begins
    // with two dashes.
    EXPECT_EQ(separators, (std::set<int32_t>{R::kEditMenu, R::kSeparator0, R::kSeparator1, R::kSeparator2,
                                             R::kSeparator3, R::kSeparator3a, R::kSeparator5}));
}

TEST_F(ContextMenuTest, TextContextAsksForTheEditMenuAndSkipsTheSwitches) {
    OpenClipTree(9);
    // The menu turns zoom off and adds an item, so the checks below can tell the two parts apart:
    // in a text context the switch is passed over and the item is still taken.
    source.menus[level0] = FakeMenuContent{"level0", true, {{"zoom", false}}, {FakeMenuElement{"Look up"}}};
    const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(true, 10, 10);
    EXPECT_TRUE(record.items[R::kEditMenu].shown);
    EXPECT_TRUE(record.items[R::kZoomIn].enabled);
    EXPECT_EQ(CustomCaptions(record), std::vector<std::string>{"Look up"});
    // The comparison covers the whole log, so onSelect must have run exactly once.
    EXPECT_EQ(source.log, ScriptMenuLog{"onSelect level0"});
}

TEST_F(ContextMenuTest, MenuObjectIsFoundOnTheClickedObjectOrItsAncestorsElseOnLevelZero) {
    struct Case {
        const char* name;
        int version;
        std::vector<std::string> owners;  // objects holding a menu
        const char* clicked;              // null: nothing under the point
        const char* applied;              // whose menu gave the items, or null
    };
    // The search goes from the clicked object up through its parents, and the nearest menu wins.
    // When the chain ends without one, level 0 is asked: from version 8 on for any clicked object,
    // in version 7 only when nothing was clicked. That is why the "stray" row gives level 0's menu
    // in version 8 and none in version 7.
    const Case cases[] = {
        {"OnTheObject", 9, {"b", "a", "level0"}, "b", "b"},
        {"OnTheParent", 9, {"a", "level0"}, "b", "a"},
        {"OnLevelZeroUpTheChain", 9, {"level0"}, "b", "level0"},
        {"NothingUnderThePoint", 9, {"a", "level0"}, nullptr, "level0"},
        {"NoneAnywhere", 9, {}, "b", nullptr},
        // Level 0 is not on the chain of an object of another tree.
        {"OtherTreeFromVersion8", 8, {"level0"}, "stray", "level0"},
        {"OtherTreeVersion7", 7, {"level0"}, "stray", nullptr},
        {"OtherTreeWithItsOwnVersion7", 7, {"stray", "level0"}, "stray", "stray"},
        {"NothingUnderThePointVersion7", 7, {"level0"}, nullptr, "level0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before the next tree is opened, because the keys point to objects of the last
        // one.
        source.menus.clear();
        source.log.clear();
        OpenClipTree(c.version);
        for (const std::string& owner : c.owners) {
            PlacedObject* object = Named(owner);
            source.menus[object] = FakeMenuContent{owner, false, {}, {FakeMenuElement{"Item of " + owner}}};
        }
        PlacedObject* clicked = c.clicked ? Named(c.clicked) : nullptr;
        // ApplyScriptMenu is called directly here, without the build that precedes it elsewhere,
        // so items from the row before must be dropped first.
        player.contextMenu.Clear();
        // Passing the clicked object by hand makes "stray" possible, which is on no stage and
        // could not be hit by a point.
        player.contextMenu.ApplyScriptMenu(ContextMenu::kFullState, false, clicked);
        const ContextMenuRecord& record = player.contextMenu.Record();
        if (!c.applied) {
            EXPECT_TRUE(record.customItems.empty());
            EXPECT_EQ(record.menu, nullptr);
            continue;
        }
        EXPECT_EQ(CustomCaptions(record), std::vector<std::string>{std::string("Item of ") + c.applied});
        // onSelect has to be the last entry at this point: the menu is told before its items are
        // read into the record, and no item has been chosen yet.
        EXPECT_EQ(source.log.back(), std::string("onSelect ") + c.applied);
        // The item selects with the clicked object, wherever its menu was found.
        player.contextMenu.RunCustomItem(record.customItems[0].item.get());
        // Owner and clicked object may differ: in the row "OnTheParent" the item comes from "a"
        // but is logged as selected on "b".
        EXPECT_EQ(source.log.back(),
                  std::string("select Item of ") + c.applied + " on " + (c.clicked ? c.clicked : "nothing"));
    }
}

TEST_F(ContextMenuTest, ScriptMenusNeedVersion7AndAFullOrOneFrameMenu) {
    struct Case {
        const char* name;
        int version;
        bool showMenu;
        bool applied;
    };
    // Version 6 is too old for script menus, and a version 9 movie gets none either once the menu
    // is reduced.
    const Case cases[] = {
        {"Version6", 6, true, false},
        {"Version7", 7, true, true},
        {"MenuOff", 9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.menus.clear();
        source.log.clear();
        OpenClipTree(c.version);
        source.menus[level0] = FakeMenuContent{"level0", true, {{"zoom", false}}, {FakeMenuElement{"Mine"}}};
        // Written in each round after opening, so the false of one row cannot carry over into
        // another.
        player.view.showMenu = c.showMenu;
        const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(false, 5, 5);
        EXPECT_EQ(record.customItems.size(), c.applied ? 1u : 0u);
        // When the menu does not apply, its onSelect is not called either, so the log stays empty.
        EXPECT_EQ(source.log.size(), c.applied ? 1u : 0u);
        // The zoom switch is a second sign: it has an effect exactly when the menu was applied.
        EXPECT_EQ(record.items[R::kZoomIn].enabled, !c.applied);
    }
}

TEST_F(ContextMenuTest, BuiltInSwitchesEnableTheirItemsAndTheSeparatorsBetweenThem) {
    struct Case {
        const char* name;
        std::map<std::string, bool> switches;
        std::set<int32_t> disabled;
    };
    // The settings item is greyed whatever the switches say, so it is part of each expected set.
    const std::set<int32_t> settingsOnly = {R::kSettings};
    // A separator is greyed with the switchable group right below it, or when no group above it is
    // left on. With quality off, kSeparator0 goes and kSeparator1 stays, as zoom is still above
    // it. Play and loop form one group, so kSeparator1 goes only when both are off; rewind and
    // forward_back share kSeparator2 in the same way. kSeparator5 stays enabled even with every
    // group off.
    const Case cases[] = {
        {"NoSwitches", {}, settingsOnly},
        {"ZoomOff", {{"zoom", false}}, Range(R::kZoomIn, R::kSeparator0, settingsOnly)},
        {"QualityOff", {{"quality", false}}, Range(R::kQualityHigh, R::kQualityLow, {R::kSeparator0, R::kSettings})},
        {"ZoomAndQualityOff",
         {{"zoom", false}, {"quality", false}},
         Range(R::kZoomIn, R::kSeparator1, {R::kSettings})},
        {"PlayAndLoopOff", {{"play", false}, {"loop", false}}, {R::kSeparator1, R::kPlay, R::kLoop, R::kSettings}},
        {"OnlyLoopOff", {{"loop", false}}, {R::kLoop, R::kSettings}},
        {"RewindAndForwardBackOff",
         {{"rewind", false}, {"forward_back", false}},
         {R::kSeparator2, R::kRewind, R::kForward, R::kBack, R::kSettings}},
        {"PrintOff", {{"print", false}}, {R::kSettings, R::kSeparator3a, R::kPrint}},
        {"EveryGroupOff",
         {{"zoom", false}, {"quality", false}, {"play", false}, {"loop", false}, {"rewind", false},
          {"forward_back", false}, {"print", false}},
         Range(R::kZoomIn, R::kBack, Range(R::kSeparator3, R::kPrint))},
        // Only the first groups on: the separator before rewind has nothing before it.
        {"OnlyRewindOn",
         {{"zoom", false}, {"quality", false}, {"play", false}, {"loop", false}, {"forward_back", false}},
         Range(R::kZoomIn, R::kSeparator2, {R::kForward, R::kBack, R::kSettings})},
        {"TrueChangesNothing", {{"zoom", true}, {"print", true}}, settingsOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.menus.clear();
        OpenClipTree(9);
        source.menus[level0] = FakeMenuContent{"level0", true, c.switches, {}};
        const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(false, 1, 1);
        EXPECT_EQ(Disabled(record), c.disabled);
        // Switches grey items but do not hide them, so the hidden set is the same for each row.
        EXPECT_EQ(Hidden(record), (std::set<int32_t>{R::kEditMenu, R::kNotLoaded}));
    }
}

TEST_F(ContextMenuTest, SwitchesAreReadOnlyWhenBuiltInItemsIsAnObject) {
    OpenClipTree(9);
    // The second field says whether the built-in items are an object. With false there, the zoom
    // switch beside it is not read and zoom stays enabled.
    source.menus[level0] = FakeMenuContent{"level0", false, {{"zoom", false}}, {}};
    const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(false, 1, 1);
    EXPECT_TRUE(record.items[R::kZoomIn].enabled);
}

TEST_F(ContextMenuTest, CustomItemsTakeTheirFlagsAndSkipWhatCannotBeShown) {
    OpenClipTree(9);
    // After the caption come separatorBefore, enabled and visible, in that order. An empty
    // optional stands for an array element that gives no item.
    std::vector<std::optional<FakeMenuElement>> elements = {
        FakeMenuElement{"  First\t", false, true, true},
        std::nullopt,
        FakeMenuElement{"Second", true, false, true},
        FakeMenuElement{"Zoom", false, true, true},    // reserved
        FakeMenuElement{"first", false, true, true},   // already in the menu
        FakeMenuElement{"Shell Item", false, true, true},
        FakeMenuElement{"Hidden one", false, true, false},
    };
    source.menus[level0] = FakeMenuContent{"level0", false, {}, elements};
    const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(false, 1, 1);
    // "  First" is trimmed before it is compared, so the later "first" is a repeat regardless of
    // case. The invisible item is still taken into the record, with its flag cleared.
    ASSERT_EQ(CustomCaptions(record), (std::vector<std::string>{"First", "Second", "Hidden one"}));
    EXPECT_FALSE(record.customItems[0].separatorBefore);
    EXPECT_TRUE(record.customItems[0].enabled);
    EXPECT_TRUE(record.customItems[1].separatorBefore);
    EXPECT_FALSE(record.customItems[1].enabled);
    EXPECT_FALSE(record.customItems[2].visible);

    // Choosing runs that item's function only; an item of no record runs nothing.
    source.log.clear();
    // Items are chosen by address. The second item can be run here although it is greyed, since
    // the call does not look at the enabled flag.
    player.contextMenu.RunCustomItem(record.customItems[1].item.get());
    FakeScriptMenuItem stranger(source.log, "stranger");
    player.contextMenu.RunCustomItem(&stranger);
    // The stranger left no entry, because an item is looked up in the record before its function
    // runs. The clicked object is "nothing", as the clips of this tree draw no shape at (1, 1).
    EXPECT_EQ(source.log, ScriptMenuLog{"select Second on nothing"});
    // Closing the menu lets the items go.
    player.contextMenu.Clear();
    EXPECT_TRUE(player.contextMenu.Record().customItems.empty());
    EXPECT_EQ(player.contextMenu.Record().menu, nullptr);
}

TEST_F(ContextMenuTest, AtMostFifteenCustomItemsAreTaken) {
    struct Case {
        const char* name;
        int skippedFirst;  // elements the script classes skip, ahead of the good ones
        int good;
        size_t taken;
    };
    const Case cases[] = {
        {"Fifteen", 0, 15, 15},
        {"SixteenthNotShown", 0, 16, 15},
        {"SkippedOnesDoNotCount", 3, 16, 15},
        {"Fewer", 2, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source.menus.clear();
        OpenClipTree(9);
        // Empty elements go in front of the good ones to show that the limit counts items taken
        // and not elements read: with 3 empty and 16 good ones, 19 elements are offered, and the
        // items end at "Item 15".
        std::vector<std::optional<FakeMenuElement>> elements(size_t(c.skippedFirst), std::nullopt);
        for (int i = 0; i < c.good; i++) elements.push_back(FakeMenuElement{"Item " + std::to_string(i + 1)});
        source.menus[level0] = FakeMenuContent{"level0", false, {}, elements};
        const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(false, 1, 1);
        // An ASSERT, since back() below needs at least one item.
        ASSERT_EQ(record.customItems.size(), c.taken);
        EXPECT_EQ(record.customItems.back().caption, "Item " + std::to_string(c.taken));
    }
}

TEST_F(ContextMenuTest, CustomCaptionsAreCleanedOrRefused) {
    struct Case {
        std::string caption;
        const char* shown;  // null: refused
    };
    const std::string long120(120, 'x');
    // 101 characters of two bytes each, 202 bytes in all. Cut to 100 characters they keep 200
    // bytes; a cut at 100 bytes would keep only 50 of them.
    std::string accented;
    for (int i = 0; i < 101; i++) accented += "\xC3\xA9";
    // Cleaning comes before the checks: control characters, outer blanks and ampersands go first,
    // so "Sa&ve" is judged as "Save" and a caption of nothing but ampersands as empty. A longer
    // caption may still begin with a built-in one, as "Zoom In Now" does.
    const Case cases[] = {
        {"Hello", "Hello"},
        {" \t\x01Hello world\x7F\r\n", "Hello world"},
        {"", nullptr},
        {" \x7F\x1F ", nullptr},
        {"  Ormic thing", nullptr},        // a reserved word after leading blanks
        {"my kibra player", nullptr},      // reserved words in any case
        {"TarnovelleX", nullptr},
        {"The settings", nullptr},
        {"Kibra", "Kibra"},
        {"Zoom", nullptr},                 // the beginning of "Zoom In"
        {"zoom in", nullptr},
        {"Zoom In Now", "Zoom In Now"},
        {"S", nullptr},                    // the beginning of "Save" (and more)
        {"Open in", nullptr},
        {"Cut", nullptr},
        {"Cutter", "Cutter"},
        {"Print.", nullptr},
        {"print.me", nullptr},
        {"Print this page", "Print this page"},
        {"Printer", "Printer"},
        {"Fa&vou&rite", "Favourite"},
        {"Sa&ve", nullptr},                // "Save" once the ampersands are gone
        {"&&&", nullptr},
        {"High", nullptr},                 // a caption of the record
        {"med", nullptr},
        {"--sep0--", nullptr},
        {"Medium", "Medium"},
        {"Shell Item", nullptr},
        {long120, nullptr},                // filled below: cut to 100
        {accented, nullptr},
    };
    OpenClipTree(9);
    // Fills the record first, because captions are also compared with the items it holds, such as
    // "High" and "--sep0--".
    player.contextMenu.BuildContextMenu(false, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // A known starting text shows that a refused caption leaves the output alone.
        std::string out = "unchanged";
        const bool shown = player.contextMenu.ValidateCustomCaption(c.caption, &out);
        // The two overlong captions have null in the table but are accepted in shortened form, so
        // they must be told apart before null is read as refused.
        if (c.caption == long120) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(out, std::string(100, 'x'));
        } else if (c.caption == accented) {
            ASSERT_TRUE(shown);
            EXPECT_EQ(out, accented.substr(0, 200));  // 100 characters of two bytes
        } else if (c.shown) {
            EXPECT_TRUE(shown);
            EXPECT_EQ(out, c.shown);
        } else {
            EXPECT_FALSE(shown);
            EXPECT_EQ(out, "unchanged");
        }
    }
}

TEST_F(ContextMenuTest, ObjectUnderThePointNamesTheClickedObject) {
    // A 50-pixel square in clip "a", on a stage the window's size (the view scale is 1).
    MovieWriter inner(9);
    inner.PlaceObject(3, 1, Matrix()).ShowFrame();
    MovieWriter w(9);
    // Sizes are in twips, 20 to a pixel: 550 * 20 by 400 * 20 fills the window at scale 1, so
    // mouse pixels and stage pixels agree.
    w.SetFrameRect(0, 550 * 20, 0, 400 * 20).SetFrameRate(12);
    // 1000 twips are 50 pixels: the point (49, 49) still hits the square and (60, 10) misses it.
    w.RectangleShape(3, Rect::Of(0, 1000, 0, 1000), 255, 0, 0).DefineSprite(1, inner);
    PlaceRecord place;
    place.flags = 0x2 | 0x20;
    place.id = 1;
    place.depth = 1;
    place.name = "a";
    w.Place(place).ShowFrame().ShowFrame().End();
    player.Open(WriteMovie(w).c_str(), true);
    level0 = player.levels.MainMovie()->GetOwnObject();
    ASSERT_NE(level0, nullptr);
    a = level0->firstChild;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->firstChild, nullptr);
    // The object under the point is the placed shape, not the clip around it, so the shape needs a
    // name for the log too.
    source.names = {{level0, "level0"}, {a, "a"}, {a->firstChild, "square"}};
    player.contextMenu.SetScriptMenuSource(&source);
    source.menus[a] = FakeMenuContent{"a", false, {}, {FakeMenuElement{"Of a"}}};
    source.menus[level0] = FakeMenuContent{"level0", false, {}, {FakeMenuElement{"Of level 0"}}};
    struct Case {
        int32_t x, y;
        const char* selected;
    };
    // On the square the menu is found one step up, on "a", while the item still gets the square as
    // clicked object. Beside it nothing is hit, and level 0's menu is used.
    const Case cases[] = {
        {10, 10, "select Of a on square"},
        {49, 49, "select Of a on square"},
        {60, 10, "select Of level 0 on nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        // Here the clicked object comes from the point itself, unlike in the tests that pass it to
        // ApplyScriptMenu.
        const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(false, c.x, c.y);
        ASSERT_EQ(record.customItems.size(), 1u);
        player.contextMenu.RunCustomItem(record.customItems[0].item.get());
        EXPECT_EQ(source.log.back(), c.selected);
    }
}

TEST_F(ContextMenuTest, HeadlessRightClickRecordsTheMenuItShowsAndClosesIt) {
    OpenClipTree(9);
    // Play and loop are both off so that "--sep1--" is greyed with them. The three custom items
    // are a plain one, an invisible one and a greyed one with a separator before it.
    source.menus[level0] = FakeMenuContent{"level0",
                                        true,
                                        {{"play", false}, {"loop", false}},
                                        {FakeMenuElement{"Mine"}, FakeMenuElement{"Hidden", false, true, false},
                                         FakeMenuElement{"Greyed", true, false}}};
    // Shows the menu and closes it within the call; contextMenus and contextMenuItems keep what
    // was shown, so the test reads them instead of the record.
    player.RightClick(7, 9);
    ASSERT_EQ(player.contextMenus, std::vector<std::string>{"context menu at 7 9"});
    ASSERT_EQ(player.contextMenuItems.size(), 1u);
    // Custom items come before the built-in ones. Hidden entries are left out altogether, which is
    // why the invisible custom item, the edit menu and "Movie Not Loaded..." are missing, whereas
    // greyed ones are listed and marked.
    EXPECT_EQ(player.contextMenuItems[0],
              (std::vector<std::string>{"custom: Mine", "custom: Greyed (disabled) (separator before)", "Zoom In",
                                        "Zoom Out", "100%", "Show All", "--sep0--", "High", "Med", "Low",
                                        "--sep1-- (disabled)", "Play (disabled)", "Loop (disabled)", "--sep2--",
                                        "Rewind", "Forward", "Back", "--sep3--", "Settings... (disabled)",
                                        "--sep3a--", "Print", "--sep5--", "About Ormic Kibra Player 8..."}));
    // The record is already empty again, as closing the menu let its items go.
    EXPECT_TRUE(player.contextMenu.Record().customItems.empty());
    EXPECT_FALSE(player.Input().cursorHidden);
}

TEST(ContextMenuCaptions, ReservedCaptionsAreBeginningsOfTheBuiltInOnes) {
    struct Case {
        const char* caption;
        bool reserved;
    };
    // A caption is reserved when a built-in caption begins with it, in any case: "sa" begins
    // "Save", whereas "Saved" is longer than "Save" and free. The empty caption begins each of
    // them and so is reserved as well. Text after a dot is not enough to free "settings..x", yet a
    // blank frees "Print x".
    const Case cases[] = {
        {"Save", true},       {"sa", true},           {"Saved", false},          {"Quality", true},
        {"Movie not", true},  {"MOVIE NOT LOADED", true}, {"Movie not loaded.", false},
        {"Show Redraw", true}, {"Debugger", true},    {"Undo", true},            {"Select", true},
        {"Copy l", true},     {"Copy link", true},    {"Copy links", false},     {"Open in new window", true},
        {"About", true},      {"About us", false},    {"Settings.", true},       {"settings..x", true},
        {"Print.", true},     {"Print x", false},     {"Pause", false},          {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ContextMenu::IsReservedCaption(c.caption), c.reserved) << c.caption;
}

TEST(ContextMenuCaptions, AmpersandsAreRemoved) {
    // A doubled ampersand is not kept as a single one, as menu text often has it: both go, so
    // "A&&b" becomes "Ab". Blanks are left to the caption check.
    EXPECT_EQ(ContextMenu::StripAmpersands("&A&&b c&"), "Ab c");
    EXPECT_EQ(ContextMenu::StripAmpersands("none"), "none");
}

}  // namespace
