// Dragging a clip inside a rotated (or collapsed) parent: the clip follows the mouse in
// the parent's space, with its origin under the mouse when the centre is locked, and
// stays inside the constraint rectangle.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "foundation/TextHelpers.h"
#include "player/ClipProperties.h"
#include "support/PlayerFixtures.h"

namespace {

constexpr int32_t kFixedOne = 0x10000;
// Clip "p" stands at (2000, 2000) twips; turned a quarter: local (x, y) shows at
// (2000 - y, 2000 + x).
const Matrix kQuarterTurn = Matrix::Fixed(0, kFixedOne, -kFixedOne, 0, 2000, 2000);
const Matrix kCollapsed = Matrix::Fixed(0, 0, 0, 0, 2000, 2000);

struct DragCase {
    const char* name;
    Matrix parent;
    std::string startDrag;  // what the script pushes before StartDrag
    Point afterStart;       // "c" in p's space once the drag began at the mouse (2000, 2000)
    std::vector<std::pair<Point, Point>> moves;  // mouse (pixels = twips here), then "c"
};

std::ostream& operator<<(std::ostream& out, const DragCase& c) { return out << c.name; }

class ClipDragTest : public PlayerTest, public ::testing::WithParamInterface<DragCase> {
protected:
    // Main timeline: "p" holding "c" at (200, 0); the second frame runs the script and
    // stops. The stage is 4000 twips square in a window of 4000 pixels: one pixel a twip.
    // With `target`, a red square clip "t" covers (3000..4000, 3000..4000) above "p".
    void Start(int version, const Matrix& parent, const std::string& script, bool target = false) {
        MovieWriter empty(version);
        empty.ShowFrame();
        MovieWriter inner(version);
        PlaceRecord c;
        c.flags = 0x2 | 0x4 | 0x20;
        c.id = 1;
        c.name = "c";
        c.matrix = Matrix::Fixed(kFixedOne, 0, 0, kFixedOne, 200, 0);
        inner.Place(c).ShowFrame();
        MovieWriter w(version);
        w.SetFrameRect(0, 4000, 0, 4000).SetFrameRate(10);
        w.DefineSprite(1, empty).DefineSprite(2, inner);
        if (target) {
            MovieWriter square(version);
            square.PlaceObject(3, 1, Matrix()).ShowFrame();
            w.RectangleShape(3, Rect::Of(0, 1000, 0, 1000), 0xFF, 0, 0).DefineSprite(4, square);
        }
        PlaceRecord p;
        p.flags = 0x2 | 0x4 | 0x20;
        p.id = 2;
        p.name = "p";
        p.matrix = parent;
        w.Place(p);
        if (target) {
            PlaceRecord t = p;
            t.id = 4;
            t.depth = 2;
            t.name = "t";
            t.matrix = Matrix::Fixed(kFixedOne, 0, 0, kFixedOne, 3000, 3000);
            w.Place(t);
        }
        w.ShowFrame().DoAction(ActionAssembler::AssembleOrDie(script + "\nStop")).ShowFrame().End();
        player = std::make_unique<HeadlessMoviePlayer>(4000, 4000);
        player->Open(WriteMovie(w).c_str(), true);
        ASSERT_EQ(player->view.GetViewTransform().scaleX, 1.0);
        player->input.HandleMouseMove(2000, 2000, false);
        player->timing.Tick(true);
    }
    // What scripts read as the clip's drop target.
    std::string DropTargetOf(const PlacedObject* clip) {
        ScriptValue v;
        player->script.GetClipProperty(clip->timeline, kClipPropDropTarget, &v);
        char* text = player->script.ValueToCString(v);
        std::string out = text ? text : "";
        FreeText(text);
        return out;
    }
    Point Position() const {
        const PlacedObject* c = player->drag.Dragged();
        return c ? Point{c->matrix.tx, c->matrix.ty} : Point{-1, -1};
    }

    std::unique_ptr<HeadlessMoviePlayer> player;
};

TEST_P(ClipDragTest, ClipFollowsTheMouseInItsParentsSpace) {
    const DragCase& c = GetParam();
    for (int version : {7, 9}) {
        SCOPED_TRACE(version);
        Start(version, c.parent, c.startDrag + "\"/p/c\"\nStartDrag");
        ASSERT_TRUE(player->drag.IsDragging());
        EXPECT_EQ(Position().x, c.afterStart.x);
        EXPECT_EQ(Position().y, c.afterStart.y);
        for (const auto& [mouse, expected] : c.moves) {
            SCOPED_TRACE(std::to_string(mouse.x) + "," + std::to_string(mouse.y));
            player->input.HandleMouseMove(mouse.x, mouse.y, false);
            EXPECT_EQ(Position().x, expected.x);
            EXPECT_EQ(Position().y, expected.y);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drags, ClipDragTest,
    ::testing::Values(
        DragCase{"Follows", kQuarterTurn, "Push 0 0", {200, 0},
                 {{{3000, 2000}, {200, -1000}}, {{2000, 1000}, {-800, 0}}}},
        DragCase{"LockCentre", kQuarterTurn, "Push 0 1", {0, 0},
                 {{{3000, 2000}, {0, -1000}}, {{2000, 1000}, {-1000, 0}}}},
        // Clamped at (0, 2000), the drag goes on from the mouse point that stands for
        // the clamped place: back at the start, the clip is back at the start.
        DragCase{"Constrained", kQuarterTurn, "Push 0 0 100 100 1 0", {200, 0},
                 {{{0, 0}, {0, 2000}}, {{2000, 2000}, {200, 0}}}},
        // Corners (0, 0) and (100, 50) given the other way round: x 0..2000, y 0..1000.
        DragCase{"LockCentreConstrained", kQuarterTurn, "Push 100 50 0 0 1 1", {0, 0},
                 {{{0, 0}, {0, 1000}}, {{3000, 2000}, {0, 0}}, {{3900, 3900}, {1900, 0}}}},
        // Corners at the ends of the number range leave the clip free.
        DragCase{"FarCorners", kQuarterTurn, "Push -2147483648 2147483647 2147483647 -2147483648 1 1", {0, 0},
                 {{{3000, 2000}, {0, -1000}}}},
        DragCase{"CollapsedParentKeepsTheClip", kCollapsed, "Push 0 0", {200, 0}, {{{3000, 2000}, {200, 0}}}},
        DragCase{"CollapsedParentKeepsTheLockedClip", kCollapsed, "Push 0 1", {200, 0}, {{{3000, 2000}, {200, 0}}}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

TEST_F(ClipDragTest, ConstrainedClipNeverLeavesItsRectangle) {
    Start(9, kQuarterTurn, "Push 0 0 100 100 1 0 \"/p/c\"\nStartDrag");
    ASSERT_TRUE(player->drag.IsDragging());
    for (int32_t y = -500; y <= 4500; y += 700) {
        for (int32_t x = -500; x <= 4500; x += 900) {
            player->input.HandleMouseMove(x, y, false);
            EXPECT_GE(Position().x, 0);
            EXPECT_LE(Position().x, 2000);
            EXPECT_GE(Position().y, 0);
            EXPECT_LE(Position().y, 2000);
        }
    }
}

TEST_F(ClipDragTest, StopDragAndTheClipsRemovalEndTheDrag) {
    Start(9, kQuarterTurn, "Push 0 0 \"/p/c\"\nStartDrag");
    ASSERT_TRUE(player->drag.IsDragging());
    PlacedObject* c = player->drag.Dragged();
    std::vector<uint8_t> stop = ActionAssembler::AssembleOrDie("StopDrag");
    player->scene.frameQueue.Add(stop.data(), 0, player->levels.MainMovie(), ActionFifoEntry::kNoEvent, nullptr,
                                 nullptr, int32_t(stop.size()));
    player->RunActions(0);
    EXPECT_FALSE(player->drag.IsDragging());
    player->input.HandleMouseMove(3000, 2000, false);
    EXPECT_EQ(c->matrix.tx, 200);
    EXPECT_EQ(c->matrix.ty, 0);

    Start(9, kQuarterTurn, "Push 0 1 \"/p/c\"\nStartDrag");
    ASSERT_TRUE(player->drag.IsDragging());
    PlacedObject* parent = player->drag.Dragged()->parent;
    player->scene.RemoveAtDepth(parent->parent, parent->depth);
    EXPECT_FALSE(player->drag.IsDragging());
    player->input.HandleMouseMove(2500, 2500, false);
    clock.Advance(100);
    player->timing.Tick(true);
}

// The drop target is the named clip under the pointer, the dragged clip left out; it
// stays what the drag last saw once the drag ends.
TEST_F(ClipDragTest, DropTargetIsTheClipUnderThePointer) {
    Start(9, kQuarterTurn, "Push 0 1 \"/p/c\"\nStartDrag", true);
    PlacedObject* c = player->drag.Dragged();
    ASSERT_TRUE(c);
    EXPECT_EQ(DropTargetOf(c), "");
    const std::pair<Point, const char*> moves[] = {
        {{3500, 3500}, "/t"}, {{2500, 3500}, ""}, {{3900, 3100}, "/t"}};
    for (const auto& [mouse, target] : moves) {
        player->input.HandleMouseMove(mouse.x, mouse.y, false);
        EXPECT_EQ(DropTargetOf(c), target) << mouse.x << "," << mouse.y;
    }
    player->drag.StopDrag();
    EXPECT_EQ(DropTargetOf(c), "/t");
}

}  // namespace
