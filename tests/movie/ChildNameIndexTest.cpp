// The child list by name: a search finds the first child of the name in list order, by
// the case rule, that the caller's test takes. A long list in depth order is searched
// through the name index, which follows placements in front of and behind equal depths,
// removals, moves and names given later, and gives way to a walk once the list leaves
// depth order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "support/SceneFixtures.h"

namespace {

using Stage = MovieStage;

// Every object carries its number in its matrix's x offset.
Matrix Numbered(int n) { return Matrix::Fixed(0x10000, 0, 0, 0x10000, n, 0); }

// The test of the search: any child but the one of the number.
bool NotNumbered(PlacedObject* child, void* context) { return child->matrix.tx != *static_cast<int32_t*>(context); }

// The search as a walk along the list does it.
PlacedObject* Walked(const PlacedObject* parent, const char* name, bool caseSensitive, int32_t skipped) {
    for (PlacedObject* c = parent->firstChild; c; c = c->nextSibling)
        if (c->hasName && TextEquals(c->name.c_str(), name, caseSensitive) && c->matrix.tx != skipped) return c;
    return nullptr;
}

TEST(ChildNameIndex, EveryNameIsFoundInAFewSteps) {
    const int n = 5000;
    std::vector<uint16_t> depths;
    for (int d = 1; d <= n; d++) depths.push_back(uint16_t(d));
    std::shuffle(depths.begin(), depths.end(), std::mt19937(1));
    MovieWriter w(6);
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    for (uint16_t d : depths) {
        PlaceRecord place;
        place.flags = 0x2 | 0x4 | 0x20;
        place.id = 1;
        place.depth = d;
        place.matrix = Numbered(d);
        place.name = "Clip" + std::to_string(d);
        w.Place(place);
    }
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* root = s.Root();
    int32_t none = -1;

    const uint64_t before = s.scene.listSteps;
    bool found = true;
    std::shuffle(depths.begin(), depths.end(), std::mt19937(2));
    for (uint16_t d : depths) {
        std::string name = "Clip" + std::to_string(d);
        std::string lower = "clip" + std::to_string(d);
        PlacedObject* exact = root->FindNamedChild(name.c_str(), true, NotNumbered, &none);
        found = found && exact && exact->matrix.tx == d;
        found = found && root->FindNamedChild(lower.c_str(), false, NotNumbered, &none) == exact;
        found = found && !root->FindNamedChild(lower.c_str(), true, NotNumbered, &none);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(root->FindNamedChild("Clip0", false, NotNumbered, &none), nullptr);
    // The first search walks the list once to index it; each other reads a few entries.
    EXPECT_LT(s.scene.listSteps - before, uint64_t(8) * n);
}

// Placements, removals, moves and new names in any order, and the second engine's
// insertion that takes the list out of depth order: every search finds what the walk
// finds.
TEST(ChildNameIndex, FindsWhatTheWalkFindsWhileTheListChanges) {
    const char* names[] = {"a", "A", "b", "bb", "B"};
    std::mt19937 random(7);
    MovieWriter w(5);  // version 5: objects may share a depth
    w.RectangleShape(1, Rect::Of(0, 10, 0, 10), 1, 1, 1);
    w.ShowFrame().End();
    Stage s(w);
    PlacedObject* root = s.Root();
    Definition* shape = s.movie.FindDefinition(1);
    ASSERT_NE(shape, nullptr);

    int32_t number = 0;
    auto name = [&]() { return std::string(names[random() % 5]); };
    auto depth = [&]() { return int32_t(random() % 30) + 1; };
    auto place = [&]() {
        PlacementData data;
        data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kName;
        data.character = shape;
        data.depth = depth();
        data.matrix = Numbered(++number);
        data.hasName = true;
        data.name = name();
        data.version = 5;
        s.scene.PlaceObject(root, data);
    };
    auto placeBehind = [&]() {
        PlacedObject* object = new PlacedObject;
        object->scene = &s.scene;
        object->character = shape;
        object->depth = depth();
        object->matrix = Numbered(++number);
        s.scene.LinkByDepth(root, object, true);
        if (random() % 4) object->SetName(name());
    };
    auto childCount = [&]() {
        int count = 0;
        for (PlacedObject* c = root->firstChild; c; c = c->nextSibling) count++;
        return count;
    };
    auto rename = [&]() {
        int count = childCount();
        if (PlacedObject* child = count ? root->ChildAtIndex(int32_t(random() % uint32_t(count))) : nullptr)
            child->SetName(name());
    };
    auto searchesAgree = [&]() {
        for (const char* n : names)
            for (bool caseSensitive : {false, true}) {
                PlacedObject* first = Walked(root, n, caseSensitive, -1);
                int32_t skipped = first ? first->matrix.tx : -1;
                if (root->FindNamedChild(n, caseSensitive, NotNumbered, &skipped) !=
                    Walked(root, n, caseSensitive, skipped))
                    return false;
            }
        return true;
    };

    for (int i = 0; i < 80; i++) place();
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        bool agree = true;
        for (int i = 0; i < 1500; i++) {
            switch (random() % 6) {
                case 0: place(); break;
                case 1: placeBehind(); break;
                case 2: s.scene.RemoveAtDepth(root, depth()); break;
                case 3: s.scene.SwapDepths(root, depth(), root, depth()); break;
                case 4: rename(); break;
                default: break;
            }
            agree = agree && searchesAgree();
        }
        EXPECT_TRUE(agree);
        EXPECT_GT(childCount(), 40);
        // Out of timeline control in the middle: the list leaves depth order, and the
        // searches walk it until it changes again elsewhere.
        PlacedObject* taken = root->ChildAtIndex(3);
        ASSERT_NE(taken, nullptr);
        root->InsertChild(taken, childCount() / 2);
        taken->SetName(name());
        EXPECT_TRUE(searchesAgree());
        root->RemoveChildrenWithUnload();
        for (int i = 0; i < 80; i++) place();
    }
}

}  // namespace
