// The demo's drawn part: a clip made by script and drawn with a gradient fill, which
// drifts along the bottom until the pointer moves and then follows it, and a clip
// attached from the library that climbs the right edge; the stage's redraw of only the
// changed rectangles while they move.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "platform/DibSurface.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/PlayerView.h"
#include "render/RenderTables.h"
#include "support/PlayerFixtures.h"
#include "support/ShapeWriter.h"

namespace {

using DemoDrawing = PlayerTest;

PlacedObject* Child(HeadlessMoviePlayer& player, const char* name) {
    PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
    auto any = [](PlacedObject*, void*) { return true; };
    return root ? root->FindNamedChild(name, false, any, nullptr) : nullptr;
}

// Where the clip stands, to the nearest pixel.
std::string At(const PlacedObject* o) {
    auto pixels = [](int32_t twips) { return std::to_string(std::lround(twips / 20.0)); };
    return o ? pixels(o->matrix.tx) + "," + pixels(o->matrix.ty) : "none";
}

TEST_F(DemoDrawing, FlowerDriftsUntilThePointerMovesThenFollowsIt) {
    MovieWriter w(9);
    WriteShapesDemo(w, 24, true);
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    PlacedObject* drawn = Child(player, "drawn");
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn->drawing, nullptr);
    // A gradient fill, the outline and five curves.
    int gradients = 0, curves = 0;
    for (int32_t i = 0; i < drawn->drawing->count; i++) {
        gradients += drawn->drawing->commands[i].kind == DrawingCommand::kGradientFill;
        curves += drawn->drawing->commands[i].kind == DrawingCommand::kCurveTo;
    }
    EXPECT_EQ(gradients, 1);
    EXPECT_EQ(curves, 5);
    // Frame N: 110 + 14 N along y 320; the star at y 340 - 9 N.
    EXPECT_EQ(At(drawn), "124,320");
    EXPECT_EQ(At(Child(player, "attached")), "505,331");
    player.timing.Tick(false);
    EXPECT_EQ(At(drawn), "138,320");
    EXPECT_EQ(At(Child(player, "attached")), "505,322");
    player.input.HandleMouseMove(200, 150, false);
    player.timing.Tick(false);
    EXPECT_EQ(At(drawn), "200,150");
    player.timing.Tick(false);
    EXPECT_EQ(At(drawn), "200,150") << "it stays with a pointer that rests";
    EXPECT_EQ(player.traces.back(), "counter 4");
}

}  // namespace

namespace {

using IncrementalDrawing = PlayerTest;

std::vector<uint8_t> Pixels(const DibSurface* s) {
    return s ? std::vector<uint8_t>(s->bits, s->bits + size_t(s->rowBytes) * size_t(s->height)) : std::vector<uint8_t>();
}

// Each frame redraws only what changed: a drawn clip that moves, grows its drawing and
// clears part of it must leave the stage as a whole redraw of the same frame shows it.
TEST_F(IncrementalDrawing, ChangedRectanglesMatchAWholeRedraw) {
    ForcePlainForms(true);
    MovieWriter w(9);
    WriteShapesDemo(w, 6, true);
    HeadlessMoviePlayer player;
    player.drawsStage = true;
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    player.view.UpdateScreen();
    for (int frame = 2; frame <= 6; frame++) {
        if (frame == 4) player.input.HandleMouseMove(300, 200, false);
        player.timing.Tick(false);
        const std::vector<uint8_t> incremental = Pixels(player.view.StageBitmap());
        ASSERT_FALSE(incremental.empty());
        player.view.FreeOffscreenBitmap();
        player.view.UpdateScreen();
        EXPECT_TRUE(incremental == Pixels(player.view.StageBitmap())) << "frame " << frame;
    }
    ForcePlainForms(false);
}

}  // namespace
