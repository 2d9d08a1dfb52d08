#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "support/SceneFixtures.h"

namespace {

constexpr int kMostDepths = 65535;

using Stage = MovieStage;

enum class Order { kAscending, kDescending, kRandom };

std::vector<uint16_t> Depths(Order order, int count, uint32_t seed = 1) {
    std::vector<uint16_t> depths;
    for (int d = 1; d <= count; d++) depths.push_back(uint16_t(d));
    if (order == Order::kDescending) std::reverse(depths.begin(), depths.end());
    if (order == Order::kRandom) std::shuffle(depths.begin(), depths.end(), std::mt19937(seed));
    return depths;
}

// Every placed object carries its placement number in its matrix's x offset.
Matrix Numbered(int n) { return Matrix::Fixed(0x10000, 0, 0, 0x10000, n, 0); }

std::vector<std::pair<int32_t, int32_t>> DepthsAndNumbers(const PlacedObject* parent) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const PlacedObject* c = parent->firstChild; c; c = c->nextSibling) out.emplace_back(c->depth, c->matrix.tx);
    return out;
}

// The list as a walk from its start builds it: a new object goes in front of the first
// at its depth or deeper; a removal by depth takes the first at that depth.
struct WalkedList {
    std::vector<std::pair<int32_t, int32_t>> entries;
    void Place(int32_t depth, int32_t number) {
        auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first >= depth; });
        entries.insert(at, {depth, number});
    }
    void Remove(int32_t depth) {
        auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == depth; });
        if (at != entries.end()) entries.erase(at);
    }
};

TEST(ChildDepthIndex, EveryDepthPlacedFoundAndRemovedInAFewStepsEach) {
    const int n = kMostDepths;
    for (Order order : {Order::kAscending, Order::kDescending, Order::kRandom}) {
        SCOPED_TRACE(int(order));
        MovieWriter w(6);
        w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
        for (uint16_t d : Depths(order, n)) w.PlaceObject(1, d, Numbered(d));
        w.ShowFrame();
        for (uint16_t d : Depths(Order::kRandom, n, 2)) w.RemoveObject2(d);
        w.ShowFrame().End();
        Stage s(w);

        int32_t expected = 1;
        bool inOrder = true;
        for (PlacedObject* c = s.Root()->firstChild; c; c = c->nextSibling) inOrder = inOrder && c->depth == expected++;
        EXPECT_TRUE(inOrder);
        EXPECT_EQ(expected, n + 1);
        const uint64_t placing = s.scene.listSteps;
        EXPECT_LT(placing, uint64_t(3) * n);

        bool found = true;
        for (uint16_t d : Depths(Order::kRandom, n, 3)) {
            PlacedObject* c = s.Root()->ChildAtDepth(d);
            found = found && c && c->depth == d && c->matrix.tx == d;
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(s.Root()->ChildAtDepth(0), nullptr);
        EXPECT_EQ(s.Root()->ChildAtDepth(n + 1), nullptr);
        EXPECT_LT(s.scene.listSteps - placing, uint64_t(3) * n);

        const uint64_t beforeRemoving = s.scene.listSteps;
        s.scene.StepFrames();
        EXPECT_EQ(s.Root()->firstChild, nullptr);
        EXPECT_LT(s.scene.listSteps - beforeRemoving, uint64_t(3) * n);
    }
}

// Version 5 keeps every object placed at a used depth: runs of equal depths, long and
// short, in the order the walk gives.
TEST(ChildDepthIndex, EqualDepthsKeepTheOrderOfTheWalk) {
    std::mt19937 random(7);
    WalkedList walked;
    MovieWriter w(5);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    for (int i = 1; i <= 3000; i++) {
        // Depth 9 takes a long run; the rest spread over few depths.
        const int32_t depth = i % 3 == 0 ? 9 : int32_t(random() % 40) + 1;
        w.PlaceObject(1, uint16_t(depth), Numbered(i));
        walked.Place(depth, i);
    }
    const WalkedList placed = walked;
    w.ShowFrame();
    for (int i = 0; i < 600; i++) {
        const int32_t depth = i % 2 ? 9 : int32_t(random() % 45) + 1;
        w.RemoveObject2(uint16_t(depth));
        walked.Remove(depth);
    }
    w.ShowFrame().End();
    Stage s(w);
    EXPECT_EQ(DepthsAndNumbers(s.Root()), placed.entries);
    ASSERT_NE(s.Root()->ChildAtDepth(9), nullptr);
    EXPECT_EQ(s.Root()->ChildAtDepth(9)->matrix.tx, 3000);  // the last one placed there
    s.scene.StepFrames();
    EXPECT_EQ(DepthsAndNumbers(s.Root()), walked.entries);
}

// Changes made past the depth-order calls (the second engine's insertion, a rebuild, a
// removal pass) are seen by the next search.
TEST(ChildDepthIndex, ChangesOfTheListElsewhereAreSeen) {
    const int n = 200;
    MovieWriter w(9);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    for (uint16_t d : Depths(Order::kRandom, n)) w.PlaceObject(1, d, Numbered(d));
    w.ShowFrame();
    w.PlaceObject(1, uint16_t(n + 5), Numbered(n + 5));
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* root = s.Root();

    // An object out of timeline control in the middle: the list leaves depth order, and
    // a search by depth walks it as it stands.
    PlacedObject* taken = root->ChildAtDepth(150);
    ASSERT_NE(taken, nullptr);
    root->InsertChild(taken, 100);
    EXPECT_EQ(root->ChildAtIndex(100), taken);
    EXPECT_EQ(root->ChildAtDepth(150), nullptr);
    EXPECT_EQ(root->ChildAtDepth(151)->depth, 151);
    s.scene.StepFrames();
    PlacedObject* last = root->ChildAtDepth(n + 5);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->nextSibling, nullptr);
    EXPECT_EQ(root->ChildAtIndex(n), last);

    // The backward jump rebuilds the list; the object out of timeline control stays,
    // and the place tags of the first frame bring depth 150 back.
    s.movie.GotoAndStop(0);
    EXPECT_EQ(root->ChildAtDepth(n + 5), nullptr);
    ASSERT_NE(root->ChildAtDepth(150), nullptr);
    EXPECT_NE(root->ChildAtDepth(150), taken);
    int count = 0;
    for (PlacedObject* c = root->firstChild; c; c = c->nextSibling) count++;
    EXPECT_EQ(count, n + 1);

    // Swapped depths are found at their new places.
    PlacedObject* ten = root->ChildAtDepth(10);
    s.scene.SwapDepths(root, 10, root, 5000);
    EXPECT_EQ(root->ChildAtDepth(5000), ten);
    EXPECT_EQ(root->ChildAtDepth(10), nullptr);
    EXPECT_EQ(ten->nextSibling, nullptr);

    // A removal pass empties the list: nothing of the old list is found afterwards.
    root->RemoveChildrenWithUnload();
    EXPECT_EQ(root->ChildAtDepth(20), nullptr);
    EXPECT_EQ(root->ChildAtIndex(0), root->firstChild);
}

// Clips removed while the frame steps are skipped; the others step once.
TEST(SceneRoot, ManyTimelinesComeAndGoInAFewStepsEach) {
    const int n = kMostDepths;
    MovieWriter inner(6);
    inner.ShowFrame().ShowFrame().End();
    MovieWriter w(6);
    w.DefineSprite(2, inner);
    for (uint16_t d : Depths(Order::kRandom, n)) w.PlaceObject(2, d, Matrix());
    w.ShowFrame();
    for (uint16_t d : Depths(Order::kRandom, n, 5))
        if (d % 4) w.RemoveObject2(d);
    w.ShowFrame().ShowFrame().End();
    Stage s(w);
    const uint64_t placing = s.scene.listSteps;
    EXPECT_LT(placing, uint64_t(3) * n);
    s.scene.StepFrames();
    EXPECT_LT(s.scene.listSteps - placing, uint64_t(4) * n);
    int left = 0;
    bool steppedOnce = true;
    for (PlacedObject* c = s.Root()->firstChild; c; c = c->nextSibling, left++)
        steppedOnce = steppedOnce && c->depth % 4 == 0 && c->OwnTimeline() && c->OwnTimeline()->GetCurrentFrame() == 1;
    EXPECT_TRUE(steppedOnce);
    EXPECT_EQ(left, n / 4);
}

}  // namespace
