/*
 * Tests how the player makes, finds, clears and removes levels, and how movies are loaded into
 * clips in place of what was there. Levels are movies reached by number, and level zero is there
 * from the start; removing it, or asking for it afresh when it has content, resets the whole
 * player. The later tests cover what hangs on that life cycle: version variables, security
 * contexts, the stage root, deferred freeing of movies, and the registries that a reset empties.
 * Movie life is watched through counted handles, and life under the collector through destructor
 * counters, so that freed objects are never read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/GarbageCollector.h"
#include "foundation/PageHeap.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "player/ActionTable.h"
#include "player/GlobalObject.h"
#include "player/HostCallBridge.h"
#include "player/PlayerUtility.h"
#include "security/CoreGlobals.h"
#include "support/PlayerFixtures.h"

namespace {

using Levels = PlayerTest;

// Asks for a fixed set of numbers and returns those that exist, in ascending order, ready to
// compare with a literal list. Only numbers in this set can appear in the result.
std::vector<int32_t> LevelNumbers(const MoviePlayer& player) {
    std::vector<int32_t> out;
    for (int32_t level : {0, 1, 2, 3, 5, 7, 15999, MoviePlayer::kFirstRefusedLevel})
        if (player.FindLevel(level)) out.push_back(level);
    return out;
}

TEST_F(Levels, NewPlayerHasOnlyAnEmptyLevelZero) {
    HeadlessMoviePlayer player;
    EXPECT_EQ(player.levels.LevelCount(), 1);
    ASSERT_NE(player.levels.MainMovie(), nullptr);
    EXPECT_EQ(player.FindLevel(0), player.levels.MainMovie());
    EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0);
    EXPECT_TRUE(player.IsLevelZeroMovie(*player.levels.MainMovie()));
}

TEST_F(Levels, NewLevelsFollowLevelZeroAndAreFoundByNumber) {
    HeadlessMoviePlayer player;
    // Level 3 is made before level 1 and level 2 is left out: the count below is the number of
    // levels, zero included, and not the highest number.
    Movie* three = player.levels.GetOrCreateLevel(3, false, false);
    Movie* one = player.levels.GetOrCreateLevel(1, false, false);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_NE(three, one);
    EXPECT_EQ(player.levels.LevelCount(), 3);
    EXPECT_EQ(player.FindLevel(3), three);
    EXPECT_EQ(three->GetLevelDepth(), 3);
    EXPECT_FALSE(player.IsLevelZeroMovie(*three));
    // Asking again answers the same movie.
    EXPECT_EQ(player.levels.GetOrCreateLevel(3, true, false), three);
    EXPECT_EQ(player.levels.LevelCount(), 3);
}

TEST_F(Levels, ReservedLevelNumbersNeedForce) {
    HeadlessMoviePlayer player;
    // Tries both ends of the reserved range, which begins at kFirstRefusedLevel and has no upper
    // limit short of INT32_MAX.
    for (int32_t level : {MoviePlayer::kFirstRefusedLevel, MoviePlayer::kFirstRefusedLevel + 1, INT32_MAX})
        EXPECT_EQ(player.levels.GetOrCreateLevel(level, false, false), nullptr) << level;
    // A refused request must leave nothing behind. Only the third argument, the force flag, lets a
    // reserved number through.
    EXPECT_EQ(player.levels.LevelCount(), 1);
    Movie* forced = player.levels.GetOrCreateLevel(MoviePlayer::kFirstRefusedLevel, false, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(player.FindLevel(MoviePlayer::kFirstRefusedLevel), forced);
    // The level just below the reserved range is an ordinary level.
    EXPECT_NE(player.levels.GetOrCreateLevel(MoviePlayer::kFirstRefusedLevel - 1, false, false), nullptr);
}

TEST_F(Levels, RemovingALevelUnlinksOnlyThatLevel) {
    HeadlessMoviePlayer player;
    player.levels.GetOrCreateLevel(1, false, false);
    player.levels.GetOrCreateLevel(2, false, false);
    player.levels.RemoveLevel(1);
    EXPECT_EQ(LevelNumbers(player), (std::vector<int32_t>{0, 2}));
    player.levels.RemoveLevel(7);  // missing: nothing changes
    EXPECT_EQ(LevelNumbers(player), (std::vector<int32_t>{0, 2}));
}

TEST_F(Levels, RemovingLevelZeroResetsThePlayer) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(5, 12)).c_str(), true);
    player.levels.GetOrCreateLevel(2, false, false);
    player.levels.GetOrCreateLevel(5, false, false);
    ASSERT_TRUE(player.timing.IsTimingActive());
    // Level zero cannot be missing, so removing it means a reset: the other levels go, timing
    // stops, the stage is emptied, and an empty level zero remains.
    player.levels.RemoveLevel(0);
    EXPECT_EQ(LevelNumbers(player), (std::vector<int32_t>{0}));
    EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0);
    EXPECT_FALSE(player.timing.IsTimingActive());
    EXPECT_EQ(player.scene.root.ChildAtIndex(0), nullptr);
}

TEST_F(Levels, ExistingLevelIsClearedUnlessContentIsKept) {
    HeadlessMoviePlayer player;
    std::vector<uint8_t> file = PlainMovie(3, 12).Finish();
    Movie* two = player.levels.GetOrCreateLevel(2, false, false);
    two->ReceiveData(file.data(), int32_t(file.size()));
    ASSERT_GT(two->GetLoaded(), 0);
    // The second argument asks to keep the content. With or without it the same movie object is
    // returned, so a pointer to the level stays good while its content may be cleared.
    EXPECT_EQ(player.levels.GetOrCreateLevel(2, true, false), two);
    EXPECT_GT(two->GetLoaded(), 0);
    EXPECT_EQ(player.levels.GetOrCreateLevel(2, false, false), two);
    EXPECT_EQ(two->GetLoaded(), 0);
}

TEST_F(Levels, LevelZeroWithContentResetsThePlayerWhenAskedAfresh) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(5, 12)).c_str(), true);
    player.levels.GetOrCreateLevel(4, false, false);
    // Level zero has content and is asked for without keeping it, so the request acts as a reset
    // instead of clearing that one movie.
    Movie* zero = player.levels.GetOrCreateLevel(0, false, false);
    EXPECT_EQ(zero, player.levels.MainMovie());
    EXPECT_EQ(zero->GetLoaded(), 0);
    EXPECT_EQ(LevelNumbers(player), (std::vector<int32_t>{0}));
}

}  // namespace

namespace {

using LevelUnload = PlayerTest;

TEST_F(LevelUnload, UnloadingALevelRootRemovesTheLevel) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(3, 12)).c_str(), true);
    std::vector<uint8_t> file = PlainMovie(3, 12).Finish();
    Movie* two = player.levels.GetOrCreateLevel(2, false, false);
    two->ReceiveData(file.data(), int32_t(file.size()));
    two->GotoFrame(0, false);
    PlacedObject* root = two->GetOwnObject();
    ASSERT_NE(root, nullptr);
    // A level's own object sits directly under the scene root. Unloading such a clip takes away
    // the whole level and not just the placed object.
    ASSERT_EQ(root->parent, &player.scene.root);
    player.levels.UnloadClip(root);
    EXPECT_EQ(player.FindLevel(2), nullptr);
    EXPECT_NE(player.FindLevel(0), nullptr);
    EXPECT_GT(player.levels.MainMovie()->GetLoaded(), 0);
    player.levels.UnloadClip(nullptr);  // nothing
    EXPECT_EQ(player.levels.LevelCount(), 1);
}

}  // namespace

namespace {

TEST(DispatchItems, AppendRemoveAndForgetObjects) {
    HeadlessMoviePlayer player;
    PlacedObject a, b;
    // The items and objects are locals: the registry borrows the pointers and does not own what
    // they point to.
    DispatchItem first, second, third;
    first.objects = {&a, &b, &a};
    second.objects = {&b};
    player.registries.AppendDispatchItem(&first);
    player.registries.AppendDispatchItem(&second);
    player.registries.AppendDispatchItem(&third);
    player.registries.AppendDispatchItem(nullptr);
    // Three and not four, because the null item was ignored.
    ASSERT_EQ(player.registries.DispatchItems().size(), 3u);
    EXPECT_GE(player.registries.DispatchItems().capacity(), PlayerRegistries::kFirstDispatchCapacity);

    // Both entries of an object listed twice become null; counts stay.
    player.registries.RemoveFromDispatchItems(&a);
    EXPECT_EQ(first.objects, (std::vector<PlacedObject*>{nullptr, &b, nullptr}));
    EXPECT_EQ(second.objects, (std::vector<PlacedObject*>{&b}));

    // The last item takes the removed one's place.
    player.registries.RemoveDispatchItem(&first);
    EXPECT_EQ(player.registries.DispatchItems(), (std::vector<DispatchItem*>{&third, &second}));
    player.registries.RemoveDispatchItem(&first);  // absent: nothing
    EXPECT_EQ(player.registries.DispatchItems().size(), 2u);
}

TEST(DispatchItems, FindFirstButtonSearchesEachChildWhole) {
    Definition button(nullptr, 1, kKindButton, 0), shape(nullptr, 2, kKindShape, 0);
    PlacedObject root, clip, inner, later;
    // The tree is root with the children clip and later, and inner inside clip. Only inner and
    // later are buttons.
    root.character = &shape;
    clip.character = &shape;
    inner.character = &button;
    later.character = &button;
    root.firstChild = &clip;
    clip.nextSibling = &later;
    clip.firstChild = &inner;
    EXPECT_EQ(FindFirstButton(&root), &inner);  // the first child's subtree before its sibling
    // The search starts with the given object itself, so a button passed in is its own answer.
    EXPECT_EQ(FindFirstButton(&later), &later);
    inner.character = &shape;
    EXPECT_EQ(FindFirstButton(&root), &later);
    EXPECT_EQ(FindFirstButton(nullptr), nullptr);
    // Nothing here owns the links.
    root.firstChild = nullptr;
    // Locals are destroyed in reverse order, so later and inner go before clip. Links left in
    // place would point at objects already gone when clip is destroyed.
    clip.firstChild = nullptr;
    clip.nextSibling = nullptr;
}

}  // namespace

namespace {

using LevelVersion = PlayerTest;

std::string VersionOf(MoviePlayer& player, Movie* level) {
    ActionObject* object = player.GetClipObject(level);
    ScriptValue value;
    if (!object || !player.script.GetMemberByText(object, "$version", &value)) return "<none>";
    char* text = player.script.ValueToCString(value);
    std::string out = text ? text : "";
    FreeText(text);
    return out;
}

TEST_F(LevelVersion, EveryLevelReadsThePlayerVersionAgainAfterAReset) {
    HeadlessMoviePlayer player;
    Movie* main = player.levels.MainMovie();
    EXPECT_EQ(VersionOf(player, main), "WIN 9,0,45,0");
    // Overwriting the value first is what gives the next check its meaning: without it, a value
    // that had merely been left in place would pass as one set again.
    player.GetClipObject(main)->SetStringPropertyByText("$version", "changed", 0);
    ASSERT_EQ(VersionOf(player, main), "changed");
    player.Open(WriteMovie(PlainMovie(3, 12)).c_str(), true);
    EXPECT_EQ(VersionOf(player, player.levels.MainMovie()), "WIN 9,0,45,0");
    Movie* three = player.levels.GetOrCreateLevel(3, false, false);
    EXPECT_EQ(VersionOf(player, three), "WIN 9,0,45,0");
    player.GetClipObject(three)->SetStringPropertyByText("$version", "changed", 0);
    // A level made again for new content reads it afresh.
    EXPECT_EQ(player.levels.GetOrCreateLevel(3, false, false), three);
    // The movie pointer is the same as before, yet the changed value is gone: clearing the level's
    // content also renews its script variables.
    EXPECT_EQ(VersionOf(player, three), "WIN 9,0,45,0");
}

TEST_F(LevelVersion, ALevelMadeWhileAContextRunsTakesThatContext) {
    HeadlessMoviePlayer player;
    Movie* before = player.levels.GetOrCreateLevel(1, false, false);
    EXPECT_EQ(player.GetClipObject(before)->GetSecurityContext(), nullptr);
    // A stand-in context: any collected record serves, only its address counts.
    auto* context = reinterpret_cast<SecurityContext*>(new (&player.collector) CountedObject());
    // A level takes the context that is current at the moment it is made. Level 1 was made with
    // none and has none; level 4 comes after this line.
    player.currentContext = context;
    Movie* level = player.levels.GetOrCreateLevel(4, false, false);
    EXPECT_EQ(player.GetClipObject(level)->GetSecurityContext(), context);
}

}  // namespace

namespace {

using StageRootReset = PlayerTest;

TEST_F(StageRootReset, OpeningAMovieTurnsAndScalesTheStageRootBack) {
    HeadlessMoviePlayer player;
    PlacedObject& root = player.scene.root;
    EXPECT_EQ(root.xScale, 100);
    EXPECT_EQ(root.yScale, 100);
    player.Open(WriteMovie(PlainMovie(3, 12), "a.qvx").c_str(), true);
    player.levels.GetOrCreateLevel(2, false, false);
    struct Change {
        int32_t index;  // _xscale, _yscale, _rotation
        double value;
    } changes[] = {{2, 50}, {3, 250}, {10, 45}};
    // The changes go in through the script property setter, as a running movie would make them, so
    // the fields and the matrix are both affected.
    for (const Change& c : changes) player.script.SetNumericClipProperty(&root, c.index, c.value);
    // Makes sure the change took hold; otherwise the checks after the second Open would pass on a
    // root that was never turned.
    ASSERT_NE(root.rotation, 0);
    player.Open(WriteMovie(PlainMovie(3, 12), "b.qvx").c_str(), true);
    EXPECT_EQ(player.levels.LevelCount(), 1);
    EXPECT_EQ(root.rotation, 0);
    EXPECT_EQ(root.xScale, 100);
    EXPECT_EQ(root.yScale, 100);
    Point out;
    // The matrix is checked apart from the fields, since a reset of one alone would leave the two
    // at odds. A leftover x scale of 50 without rotation would give x 1000 instead of 2000.
    root.matrix.TransformPoint(Point{2000, 1000}, &out);
    EXPECT_EQ(out.x, 2000);
    EXPECT_EQ(out.y, 1000);
}

}  // namespace

namespace {

// A version-9 movie that places sprite 1 as "holder" at depth 3, moved to (200, 300)
// twips; the player has it open at its first frame.
class ClipLoad : public PlayerTest {
protected:
    ClipLoad() {
        MovieWriter w(9);
        w.SetFrameRect(0, 11000, 0, 8000);
        MovieWriter inner(9);
        inner.ShowFrame();
        w.DefineSprite(1, inner);
        PlaceRecord place;
        place.flags = 0x2 | 0x4 | 0x20;
        place.depth = 3;
        place.id = 1;
        place.matrix.tx = 200;
        place.matrix.ty = 300;
        place.name = "holder";
        w.Place(place).ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        // Both pointers can be null if opening failed. ASSERT macros cannot be used in a
        // constructor, so the tests that need a pointer check it themselves first.
        root = player.levels.MainMovie()->GetOwnObject();
        holder = root ? root->ChildAtDepth(3) : nullptr;
    }

    // A loaded movie of one frame showing a rectangle at depth 1.
    static std::vector<uint8_t> LoadedFile() {
        MovieWriter w(9);
        w.SetFrameRect(0, 2000, 0, 2000);
        w.RectangleShape(1, Rect{0, 0, 400, 400}, 255, 0, 0);
        w.PlaceObject(1, 1, Matrix()).ShowFrame().End();
        return w.Finish();
    }

    HeadlessMoviePlayer player;
    PlacedObject* root = nullptr;
    PlacedObject* holder = nullptr;
};

TEST_F(ClipLoad, TheNewMovieTakesTheClipsPlaceAndPlaysThere) {
    ASSERT_NE(holder, nullptr);
    Movie* movie = player.levels.LoadMovieIntoClip(holder, "file:///tmp/loaded.qvx");
    ASSERT_NE(movie, nullptr);
    // Loading puts a new object at the old depth, so the clip is looked up again here and holder
    // is not used any more.
    PlacedObject* placed = root->ChildAtDepth(3);
    ASSERT_NE(placed, nullptr);
    // The clip is the movie's own timeline, under the old name and matrix.
    EXPECT_EQ(placed->OwnTimeline(), static_cast<Timeline*>(movie));
    EXPECT_EQ(movie->GetOwnObject(), placed);
    ASSERT_NE(placed->character, nullptr);
    // The definition is now the one for movie clips and no longer sprite 1, although name, depth
    // and matrix are those of the sprite's placement.
    EXPECT_EQ(placed->character->kind, kKindMovieClip);
    EXPECT_EQ(placed->character->id, kIdMovieClip);
    EXPECT_EQ(placed->name, "holder");
    EXPECT_EQ(placed->matrix.tx, 200);
    EXPECT_EQ(placed->matrix.ty, 300);
    EXPECT_EQ(movie->GetUrl(), "file:///tmp/loaded.qvx");
    // A movie loaded into a clip lives inside its parent's tree and does not count as a level.
    EXPECT_EQ(player.levels.LevelCount(), 1);

    // Its data arrives and its first frame shows inside the clip.
    std::vector<uint8_t> file = LoadedFile();
    // LoadMovieIntoClip returns before there is any content. The bytes are handed over here by
    // hand, and the jump to frame 0 then builds the display list.
    movie->ReceiveData(file.data(), int32_t(file.size()));
    movie->GotoFrame(0, false);
    ASSERT_NE(placed->ChildAtDepth(1), nullptr);
    EXPECT_EQ(placed->ChildAtDepth(1)->Kind(), kKindShape);
    // The main movie still finds the clip by its name.
    EXPECT_EQ(player.script.ResolveTargetClip(nullptr, "/holder", nullptr), static_cast<Timeline*>(movie));
}

TEST_F(ClipLoad, ALoadedClipLoadedAgainOrRemovedTakesItsMovieAlong) {
    ASSERT_NE(holder, nullptr);
    std::vector<uint8_t> file = LoadedFile();
    Movie* first = player.levels.LoadMovieIntoClip(holder, "a.qvx");
    ASSERT_NE(first, nullptr);
    first->ReceiveData(file.data(), int32_t(file.size()));
    first->GotoFrame(0, false);
    // Loading into the clip that shows a movie frees that movie with its clip.
    MovieLifeHandle* firstLife = first->GetLifeHandle();
    ASSERT_NE(firstLife, nullptr);
    // Holding a count keeps the handle alive beyond its movie. Its movie field turns null when the
    // movie is freed, which can be tested without touching the freed movie; each count taken here
    // is given back with Release.
    firstLife->count++;
    // The clip passed in is the first movie's own object, so the call frees the movie that
    // supplied its argument. Neither that object nor first may be used afterwards.
    Movie* second = player.levels.LoadMovieIntoClip(first->GetOwnObject(), "b.qvx");
    EXPECT_EQ(firstLife->movie, nullptr);
    MovieLifeHandle::Release(firstLife);
    ASSERT_NE(second, nullptr);
    MovieLifeHandle* secondLife = second->GetLifeHandle();
    ASSERT_NE(secondLife, nullptr);
    secondLife->count++;
    EXPECT_EQ(root->ChildAtDepth(3)->OwnTimeline(), static_cast<Timeline*>(second));
    EXPECT_EQ(root->ChildAtDepth(3)->name, "holder");
    second->ReceiveData(file.data(), int32_t(file.size()));
    second->GotoFrame(0, false);
    // The tick walks the scene after the first movie was freed, so a link still leading to it
    // would be followed here.
    player.timing.Tick(false);
    // Opening a movie again clears the stage with the clip and its movie.
    player.Reset();
    EXPECT_EQ(player.levels.MainMovie()->GetOwnObject(), nullptr);
    EXPECT_EQ(secondLife->movie, nullptr);
    MovieLifeHandle::Release(secondLife);
}

TEST_F(ClipLoad, AClipThatGoesWhileScriptsRunKeepsItsMovieUntilTheyFinished) {
    ASSERT_NE(holder, nullptr);
    Movie* movie = player.levels.LoadMovieIntoClip(holder, "e.qvx");
    ASSERT_NE(movie, nullptr);
    std::vector<uint8_t> file = LoadedFile();
    movie->ReceiveData(file.data(), int32_t(file.size()));
    movie->GotoFrame(0, false);
    MovieLifeHandle* life = movie->GetLifeHandle();
    ASSERT_NE(life, nullptr);
    life->count++;
    // A script of the loaded movie removes its own clip: the code it runs stays readable.
    ActionRunner::Nesting(player)++;
    player.levels.UnloadClip(movie->GetOwnObject());
    EXPECT_EQ(root->ChildAtDepth(3), nullptr);
    // The handle has to be checked before the next lines, because they read through movie, which
    // is only valid if the movie was kept.
    ASSERT_EQ(life->movie, movie);
    EXPECT_NE(movie->GetData(), nullptr);
    EXPECT_EQ(movie->GetScene(), nullptr) << "out of the scene, so no tick steps it";
    EXPECT_EQ(player.levels.DeferredMovieCount(), 1u);
    ActionRunner::Nesting(player)--;
    // With the count back where it was, this frees the waiting movie and empties the deferred
    // list. From here on only the handle may be read.
    player.FreeDeferredBlocks();
    EXPECT_EQ(life->movie, nullptr);
    EXPECT_EQ(player.levels.DeferredMovieCount(), 0u);
    MovieLifeHandle::Release(life);
}

TEST_F(ClipLoad, VisibilityColourAndCacheCarryOver) {
    ASSERT_NE(holder, nullptr);
    ColorTransform tint;
    // Only red is set, to 128 out of 256, which is half strength. Green stays at its default of
    // 256, so the check below also shows that the channels are not mixed up.
    tint.redMultiplier = 128;
    tint.flags = ColorTransform::kHasMultipliers;
    holder->SetColorTransform(tint);
    // Clears this one bit and leaves the other flags as they were.
    holder->flags &= ~PlacedObject::kVisible;
    std::vector<uint8_t> filters = {1, 2, 3, 4, 5};
    holder->SetCache(true, filters.data(), int32_t(filters.size()), true);
    Movie* movie = player.levels.LoadMovieIntoClip(holder, "c.qvx");
    ASSERT_NE(movie, nullptr);
    // The bytes the old clip pointed at may go with it: the new clip keeps a copy.
    filters.assign(5, 0xEE);
    PlacedObject* placed = root->ChildAtDepth(3);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->flags & PlacedObject::kVisible, 0u);
    EXPECT_EQ(placed->Extra().colorTransform.redMultiplier, 128);
    EXPECT_EQ(placed->Extra().colorTransform.greenMultiplier, 256);
    EXPECT_TRUE(placed->Extra().hasCache);
    EXPECT_TRUE(placed->Extra().cacheEnabled);
    // Must hold before the next line, which reads five bytes through the pointer.
    ASSERT_EQ(placed->Extra().filtersLength, 5);
    EXPECT_EQ(std::vector<uint8_t>(placed->Extra().filters, placed->Extra().filters + 5),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));
}

TEST_F(ClipLoad, LevelRootsAndLooseObjectsAreNotLoadedIntoAsClips) {
    ASSERT_NE(root, nullptr);
    // It has no parent, so there is no depth or display list in which a new clip could take its
    // place.
    PlacedObject loose;
    struct Case {
        const char* what;
        PlacedObject* clip;
    } cases[] = {{"none", nullptr}, {"a level's root", root}, {"an object without a parent", &loose}};
    for (const Case& c : cases) {
        EXPECT_EQ(player.levels.LoadMovieIntoClip(c.clip, "x.qvx"), nullptr) << c.what;
        // A refusal must also change nothing: the level keeps its root and the clip at depth 3
        // stays, for each of the three cases.
        EXPECT_EQ(player.levels.MainMovie()->GetOwnObject(), root) << c.what;
        EXPECT_NE(root->ChildAtDepth(3), nullptr) << c.what;
    }
}

TEST_F(ClipLoad, ALoaderMovieIsMarkedAsItsLoadersAndNoLevel) {
    Movie* movie = player.levels.NewLoaderMovie("http://host/a.qvx");
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsLoaderOwned());
    EXPECT_EQ(movie->GetUrl(), "http://host/a.qvx");
    EXPECT_EQ(player.levels.LevelCount(), 1);
    Movie* stream = player.levels.NewStreamMovie("d.txt");
    ASSERT_NE(stream, nullptr);
    // Only the movie made for a loader carries the mark; one made for a plain stream does not.
    EXPECT_FALSE(stream->IsLoaderOwned());
    // Neither movie belongs to a level or a clip, so the caller owns both and has to delete them.
    delete movie;
    delete stream;
}

}  // namespace

namespace {

using PlayerTables = PlayerTest;

// Puts a record in front of next, so a list is built from its tail: a call for "a" around a call
// for "b" gives a, then b. Both texts are duplicated, so the record does not point into the
// caller's literals.
ExternalCallRecord* NewCall(MoviePlayer& player, const char* name, ExternalCallRecord* next) {
    auto* record = new ExternalCallRecord(&player.collector);
    record->name = DuplicateText(name);
    record->text = DuplicateText("<arguments/>");
    record->next = next;
    return record;
}

TEST_F(PlayerTables, ExternalCallRecordsAreFreedWhenReplacedButNotWhenSetAgain) {
    HeadlessMoviePlayer player;
    ExternalCallRecord* first = NewCall(player, "a", NewCall(player, "b", nullptr));
    player.registries.SetExternalCallRecords(first);
    // The same list again must stay alive (the sanitizer build catches a use after free).
    player.registries.SetExternalCallRecords(first);
    ASSERT_EQ(player.registries.ExternalCallRecords(), first);
    EXPECT_STREQ(player.registries.ExternalCallRecords()->next->name, "b");
    ExternalCallRecord* second = NewCall(player, "c", nullptr);
    // A different list replaces the old one, which is freed here, so first is not read after this
    // line.
    player.registries.SetExternalCallRecords(second);
    EXPECT_EQ(player.registries.ExternalCallRecords(), second);
    player.registries.ClearExternalCallRecords();
    EXPECT_EQ(player.registries.ExternalCallRecords(), nullptr);
    // Records still held at destruction are freed with the player.
    player.registries.SetExternalCallRecords(NewCall(player, "d", nullptr));
}

TEST_F(PlayerTables, AResetEmptiesTheListsTheStringTableAndTheHostCallbacks) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    int marker = 0;
    // Only the counts are checked, so the address of a local will do as an entry in each list.
    for (CollectedList& list : player.registries.collectedLists) list.Append(&marker);
    ASSERT_TRUE(player.registries.stringTable.Insert(DuplicateText("key"), 1));
    HostCallBridge* callbacks = player.globals.GetHostCallBridge();
    ASSERT_NE(callbacks, nullptr);
    ASSERT_TRUE(callbacks->Register(
        HostCallback::New(player, "f", nullptr, player.globals.NewScriptObject(0), nullptr)));
    // Set on the old bridge so that the checks after the reset can tell a fresh one from one that
    // kept its state.
    callbacks->availabilityAnnounced = true;
    player.Reset();
    for (CollectedList& list : player.registries.collectedLists) EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(player.registries.stringTable.Count(), 0u);
    // The bridge is asked for again, as the pointer fetched before the reset may no longer be
    // valid.
    HostCallBridge* fresh = player.globals.GetHostCallBridge();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->First(), nullptr) << "the reset freed the old callbacks";
    EXPECT_FALSE(fresh->availabilityAnnounced);
}

// Counts its destruction in an int outside the object, so the count can be read after the object
// is gone. The counter has to outlive the object.
struct Finalized : CollectedObject {
    explicit Finalized(int* counter) : destroyed(counter) {}
    ~Finalized() override { ++*destroyed; }
    int* destroyed;
};

// Time stands still for the heap and the collector, so nothing that goes by elapsed time can vary
// from run to run.
uint64_t FrozenClock() { return 0; }

TEST(CollectedLists, ListedObjectsSurviveACollectionAndUnlistedOnesDoNot) {
    PageHeap pages(256, FrozenClock);
    GarbageCollector gc(&pages);
    gc.SetClock(FrozenClock);
    // Only the list may keep the objects.
    gc.SetStackScanning(false);
    int keptGone = 0, droppedGone = 0, removedGone = 0;
    CollectedList list(&gc);
    list.Append(new (&gc) Finalized(&keptGone));
    // This local pointer would keep the object alive if the stack were scanned, and removedGone
    // would stay 0.
    Finalized* removed = new (&gc) Finalized(&removedGone);
    list.Append(removed);
    // The result is dropped on purpose: nothing refers to this object, so the first collection has
    // to destroy it.
    new (&gc) Finalized(&droppedGone);
    EXPECT_TRUE(list.Remove(removed));
    EXPECT_FALSE(list.Remove(removed));
    EXPECT_EQ(list.Count(), 1u);
    gc.Collect();
    EXPECT_EQ(keptGone, 0);
    EXPECT_EQ(removedGone, 1);
    EXPECT_EQ(droppedGone, 1);
    // Clearing drops the reference but destroys nothing; the object goes with the collection that
    // follows.
    list.Clear();
    gc.Collect();
    EXPECT_EQ(keptGone, 1);
}

TEST(CoreGlobalsUse, APlayerHoldsTheGlobalsItWasGivenForItsLife) {
    CoreGlobals globals;
    {
        // The inner block ends this player's life before the globals are acquired, so it cannot
        // disturb the counts below.
        HeadlessMoviePlayer player;  // no globals given and none current
        EXPECT_EQ(player.GetCoreGlobals(), nullptr);
    }
    // The test takes a use of its own and makes these globals the current ones, which a player
    // built without an argument then picks up.
    globals.Acquire();
    {
        MoviePlayer first(&globals);
        // One use is the test's and one is the first player's. The second player below makes it 3
        // and gives its use back when its block ends.
        EXPECT_EQ(globals.UseCount(), 2);
        {
            // Without an argument the current globals serve.
            HeadlessMoviePlayer second;
            EXPECT_EQ(second.GetCoreGlobals(), &globals);
            EXPECT_EQ(globals.UseCount(), 3);
        }
        EXPECT_EQ(globals.UseCount(), 2);
    }
    EXPECT_EQ(globals.UseCount(), 1);
    EXPECT_TRUE(globals.IsPlatformSetUp());
    // This was the last use, so the platform set-up is undone here and not when the globals object
    // itself is destroyed.
    globals.Release();
    EXPECT_FALSE(globals.IsPlatformSetUp());
}

}  // namespace
