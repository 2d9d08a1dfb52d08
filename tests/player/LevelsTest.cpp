#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CountedObject.h"
#include "foundation/TextHelpers.h"
#include "player/ActionObject.h"
#include "support/PlayerFixtures.h"

namespace {

using Levels = PlayerTest;

std::vector<int32_t> LevelNumbers(const MoviePlayer& player) {
    std::vector<int32_t> out;
    for (int32_t level : {0, 1, 2, 3, 5, 7, 15999, MoviePlayer::kFirstRefusedLevel})
        if (player.FindLevel(level)) out.push_back(level);
    return out;
}

TEST_F(Levels, NewPlayerHasOnlyAnEmptyLevelZero) {
    HeadlessMoviePlayer player;
    EXPECT_EQ(player.LevelCount(), 1);
    ASSERT_NE(player.MainMovie(), nullptr);
    EXPECT_EQ(player.FindLevel(0), player.MainMovie());
    EXPECT_EQ(player.MainMovie()->GetLoaded(), 0);
    EXPECT_TRUE(player.IsLevelZeroMovie(*player.MainMovie()));
}

TEST_F(Levels, NewLevelsFollowLevelZeroAndAreFoundByNumber) {
    HeadlessMoviePlayer player;
    Movie* three = player.GetOrCreateLevel(3, false, false);
    Movie* one = player.GetOrCreateLevel(1, false, false);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_NE(three, one);
    EXPECT_EQ(player.LevelCount(), 3);
    EXPECT_EQ(player.FindLevel(3), three);
    EXPECT_EQ(three->GetLevelDepth(), 3);
    EXPECT_FALSE(player.IsLevelZeroMovie(*three));
    // Asking again answers the same movie.
    EXPECT_EQ(player.GetOrCreateLevel(3, true, false), three);
    EXPECT_EQ(player.LevelCount(), 3);
}

TEST_F(Levels, ReservedLevelNumbersNeedForce) {
    HeadlessMoviePlayer player;
    for (int32_t level : {MoviePlayer::kFirstRefusedLevel, MoviePlayer::kFirstRefusedLevel + 1, INT32_MAX})
        EXPECT_EQ(player.GetOrCreateLevel(level, false, false), nullptr) << level;
    EXPECT_EQ(player.LevelCount(), 1);
    Movie* forced = player.GetOrCreateLevel(MoviePlayer::kFirstRefusedLevel, false, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(player.FindLevel(MoviePlayer::kFirstRefusedLevel), forced);
    // The level just below the reserved range is an ordinary level.
    EXPECT_NE(player.GetOrCreateLevel(MoviePlayer::kFirstRefusedLevel - 1, false, false), nullptr);
}

TEST_F(Levels, RemovingALevelUnlinksOnlyThatLevel) {
    HeadlessMoviePlayer player;
    player.GetOrCreateLevel(1, false, false);
    player.GetOrCreateLevel(2, false, false);
    player.RemoveLevel(1);
    EXPECT_EQ(LevelNumbers(player), (std::vector<int32_t>{0, 2}));
    player.RemoveLevel(7);  // missing: nothing changes
    EXPECT_EQ(LevelNumbers(player), (std::vector<int32_t>{0, 2}));
}

TEST_F(Levels, RemovingLevelZeroResetsThePlayer) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(5, 12)).c_str(), true);
    player.GetOrCreateLevel(2, false, false);
    player.GetOrCreateLevel(5, false, false);
    ASSERT_TRUE(player.IsTimingActive());
    player.RemoveLevel(0);
    EXPECT_EQ(LevelNumbers(player), (std::vector<int32_t>{0}));
    EXPECT_EQ(player.MainMovie()->GetLoaded(), 0);
    EXPECT_FALSE(player.IsTimingActive());
    EXPECT_EQ(player.scene.root.ChildAtIndex(0), nullptr);
}

TEST_F(Levels, ExistingLevelIsClearedUnlessContentIsKept) {
    HeadlessMoviePlayer player;
    std::vector<uint8_t> file = PlainMovie(3, 12).Finish();
    Movie* two = player.GetOrCreateLevel(2, false, false);
    two->ReceiveData(file.data(), int32_t(file.size()));
    ASSERT_GT(two->GetLoaded(), 0);
    EXPECT_EQ(player.GetOrCreateLevel(2, true, false), two);
    EXPECT_GT(two->GetLoaded(), 0);
    EXPECT_EQ(player.GetOrCreateLevel(2, false, false), two);
    EXPECT_EQ(two->GetLoaded(), 0);
}

TEST_F(Levels, LevelZeroWithContentResetsThePlayerWhenAskedAfresh) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(5, 12)).c_str(), true);
    player.GetOrCreateLevel(4, false, false);
    Movie* zero = player.GetOrCreateLevel(0, false, false);
    EXPECT_EQ(zero, player.MainMovie());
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
    Movie* two = player.GetOrCreateLevel(2, false, false);
    two->ReceiveData(file.data(), int32_t(file.size()));
    two->GotoFrame(0, false);
    PlacedObject* root = two->GetOwnObject();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->parent, &player.scene.root);
    player.UnloadClip(root);
    EXPECT_EQ(player.FindLevel(2), nullptr);
    EXPECT_NE(player.FindLevel(0), nullptr);
    EXPECT_GT(player.MainMovie()->GetLoaded(), 0);
    player.UnloadClip(nullptr);  // nothing
    EXPECT_EQ(player.LevelCount(), 1);
}

}  // namespace

namespace {

TEST(DispatchItems, AppendRemoveAndForgetObjects) {
    HeadlessMoviePlayer player;
    PlacedObject a, b;
    DispatchItem first, second, third;
    first.objects = {&a, &b, &a};
    second.objects = {&b};
    player.AppendDispatchItem(&first);
    player.AppendDispatchItem(&second);
    player.AppendDispatchItem(&third);
    player.AppendDispatchItem(nullptr);
    ASSERT_EQ(player.DispatchItems().size(), 3u);
    EXPECT_GE(player.DispatchItems().capacity(), MoviePlayer::kFirstDispatchCapacity);

    // Both entries of an object listed twice become null; counts stay.
    player.RemoveFromDispatchItems(&a);
    EXPECT_EQ(first.objects, (std::vector<PlacedObject*>{nullptr, &b, nullptr}));
    EXPECT_EQ(second.objects, (std::vector<PlacedObject*>{&b}));

    // The last item takes the removed one's place.
    player.RemoveDispatchItem(&first);
    EXPECT_EQ(player.DispatchItems(), (std::vector<DispatchItem*>{&third, &second}));
    player.RemoveDispatchItem(&first);  // absent: nothing
    EXPECT_EQ(player.DispatchItems().size(), 2u);
}

TEST(DispatchItems, FindFirstButtonSearchesEachChildWhole) {
    Definition button(nullptr, 1, kKindButton, 0), shape(nullptr, 2, kKindShape, 0);
    PlacedObject root, clip, inner, later;
    root.character = &shape;
    clip.character = &shape;
    inner.character = &button;
    later.character = &button;
    root.firstChild = &clip;
    clip.nextSibling = &later;
    clip.firstChild = &inner;
    EXPECT_EQ(FindFirstButton(&root), &inner);  // the first child's subtree before its sibling
    EXPECT_EQ(FindFirstButton(&later), &later);
    inner.character = &shape;
    EXPECT_EQ(FindFirstButton(&root), &later);
    EXPECT_EQ(FindFirstButton(nullptr), nullptr);
    // Nothing here owns the links.
    root.firstChild = nullptr;
    clip.firstChild = nullptr;
    clip.nextSibling = nullptr;
}

}  // namespace

namespace {

using LevelVersion = PlayerTest;

std::string VersionOf(MoviePlayer& player, Movie* level) {
    ActionObject* object = player.GetClipObject(level);
    ScriptValue value;
    if (!object || !player.GetMemberByText(object, "$version", &value)) return "<none>";
    char* text = player.ValueToCString(value);
    std::string out = text ? text : "";
    FreeText(text);
    return out;
}

TEST_F(LevelVersion, EveryLevelReadsThePlayerVersionAgainAfterAReset) {
    HeadlessMoviePlayer player;
    Movie* main = player.MainMovie();
    EXPECT_EQ(VersionOf(player, main), "WIN 9,0,45,0");
    player.GetClipObject(main)->SetStringPropertyByText("$version", "changed", 0);
    ASSERT_EQ(VersionOf(player, main), "changed");
    player.Open(WriteMovie(PlainMovie(3, 12)).c_str(), true);
    EXPECT_EQ(VersionOf(player, player.MainMovie()), "WIN 9,0,45,0");
    Movie* three = player.GetOrCreateLevel(3, false, false);
    EXPECT_EQ(VersionOf(player, three), "WIN 9,0,45,0");
    player.GetClipObject(three)->SetStringPropertyByText("$version", "changed", 0);
    // A level made again for new content reads it afresh.
    EXPECT_EQ(player.GetOrCreateLevel(3, false, false), three);
    EXPECT_EQ(VersionOf(player, three), "WIN 9,0,45,0");
}

TEST_F(LevelVersion, ALevelMadeWhileAContextRunsTakesThatContext) {
    HeadlessMoviePlayer player;
    Movie* before = player.GetOrCreateLevel(1, false, false);
    EXPECT_EQ(player.GetClipObject(before)->GetSecurityContext(), nullptr);
    // A stand-in context: any collected record serves, only its address counts.
    auto* context = reinterpret_cast<SecurityContext*>(new (&player.collector) CountedObject());
    player.currentContext = context;
    Movie* level = player.GetOrCreateLevel(4, false, false);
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
    player.GetOrCreateLevel(2, false, false);
    struct Change {
        int32_t index;  // _xscale, _yscale, _rotation
        double value;
    } changes[] = {{2, 50}, {3, 250}, {10, 45}};
    for (const Change& c : changes) player.SetNumericClipProperty(&root, c.index, c.value);
    ASSERT_NE(root.rotation, 0);
    player.Open(WriteMovie(PlainMovie(3, 12), "b.qvx").c_str(), true);
    EXPECT_EQ(player.LevelCount(), 1);
    EXPECT_EQ(root.rotation, 0);
    EXPECT_EQ(root.xScale, 100);
    EXPECT_EQ(root.yScale, 100);
    Point out;
    root.matrix.TransformPoint(Point{2000, 1000}, &out);
    EXPECT_EQ(out.x, 2000);
    EXPECT_EQ(out.y, 1000);
}

}  // namespace
