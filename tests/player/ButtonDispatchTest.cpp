// Buttons pressed through the player's mouse entries: what lies under the pointer feeds
// the button tracker, the condition actions run, and the stage shows the state.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "platform/DibSurface.h"
#include "support/ButtonScene.h"
#include "support/PlayerFixtures.h"

namespace {

using Traces = std::vector<std::string>;

constexpr int32_t kSquareY = ButtonScene::kRowY + 20;
const int32_t kOverA = ButtonScene::ColumnOf(ButtonScene::kDepthA) + 20;
const int32_t kOverB = ButtonScene::ColumnOf(ButtonScene::kDepthB) + 20;
constexpr int32_t kNowhereX = 290;

class ButtonDispatchTest : public PlayerTest {
protected:
    void Start() {
        player = std::make_unique<HeadlessMoviePlayer>(300, 80);
        player->drawsStage = true;
        player->Open(WriteMovie(ButtonScene::Write(9, 3)).c_str(), true);
        player->RunActions(0);
        player->view.UpdateScreen();
        player->traces.clear();
    }
    // The stage pixel as 0xAARRGGBB.
    uint32_t Pixel(int32_t x, int32_t y) const {
        const DibSurface* bitmap = player->view.StageBitmap();
        if (!bitmap || x < 0 || y < 0 || x >= bitmap->width || y >= bitmap->height) return 0;
        uint32_t v;
        std::memcpy(&v, bitmap->bits + size_t(y) * size_t(bitmap->rowBytes) + size_t(x) * 4, 4);
        return v | 0xFF000000u;
    }
    template <class Entry>
    Traces Run(Entry entry) {
        player->traces.clear();
        entry();
        return player->traces;
    }

    std::unique_ptr<HeadlessMoviePlayer> player;
};

// Each gesture of the pointer makes its transition: its condition actions trace "A<k>"
// and the frame shows the state the pointer left.
TEST_F(ButtonDispatchTest, PointerGesturesShowTheStatesAndRunTheConditions) {
    struct Step {
        const char* name;
        void (*entry)(PlayerInput&);
        Traces traces;
        uint32_t colourA;
    };
    const Step steps[] = {
        {"onto A", [](PlayerInput& in) { in.HandleMouseMove(kOverA, kSquareY, false); }, {"A0"}, ButtonScene::kOverColour},
        {"press", [](PlayerInput& in) { in.HandleMouseDown(kOverA, kSquareY); }, {"A2"}, ButtonScene::kDownColour},
        {"off while pressed", [](PlayerInput& in) { in.HandleMouseMove(kNowhereX, kSquareY, false); }, {"A4"},
         ButtonScene::kOverColour},
        {"back on", [](PlayerInput& in) { in.HandleMouseMove(kOverA, kSquareY, false); }, {"A5"},
         ButtonScene::kDownColour},
        {"release", [](PlayerInput& in) { in.HandleMouseUp(kOverA, kSquareY); }, {"A3"}, ButtonScene::kOverColour},
        {"onto B", [](PlayerInput& in) { in.HandleMouseMove(kOverB, kSquareY, false); }, {"A1", "A0"},
         ButtonScene::kUpColour},
        {"leave the window", [](PlayerInput& in) { in.HandleMouseLeave(true); }, {"A1"}, ButtonScene::kUpColour},
    };
    Start();
    EXPECT_EQ(Pixel(kOverA, kSquareY), ButtonScene::kUpColour);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Run([&] { s.entry(player->input); }), s.traces);
        EXPECT_EQ(Pixel(kOverA, kSquareY), s.colourA);
    }
}

// A button that comes under a resting pointer lights up with the next frame's mouse-over
// test, without any input.
TEST_F(ButtonDispatchTest, TheTickFindsAButtonUnderTheRestingPointer) {
    Start();
    player->input.HandleMouseMove(kNowhereX, kSquareY, false);
    player->traces.clear();
    // The pointer rests where A is; no message says so.
    player->input.mouseX = kOverA;
    clock.Advance(1000);
    player->timing.Tick(true);
    EXPECT_EQ(player->traces, (Traces{"A0"}));
    EXPECT_EQ(Pixel(kOverA, kSquareY), ButtonScene::kOverColour);
    EXPECT_EQ(player->input.cursorKind, 2);
}

// The hit area reaches below the drawn square: a pointer where only the hit area is
// lights the button up all the same.
TEST_F(ButtonDispatchTest, HitAreaBeyondTheUpStateTakesThePointer) {
    Start();
    const int32_t hitOnlyY = ButtonScene::kRowY + 62;
    EXPECT_EQ(Pixel(kOverA, hitOnlyY), 0xFFFFFFFFu);  // nothing drawn there
    EXPECT_EQ(Run([&] { player->input.HandleMouseMove(kOverA, hitOnlyY, false); }), (Traces{"A0"}));
    EXPECT_EQ(Pixel(kOverA, kSquareY), ButtonScene::kOverColour);
    EXPECT_EQ(Run([&] { player->input.HandleMouseMove(kOverA + 30, hitOnlyY, false); }), (Traces{"A1"}));
}

// A button inside a sprite that moves away from the resting pointer and back: each
// frame's mouse-over test sees it go and come.
TEST_F(ButtonDispatchTest, ButtonInAMovingSpriteLeavesAndMeetsTheRestingPointer) {
    const int32_t kTwips = 20;
    MovieWriter w(9);
    w.SetFrameRect(0, 300 * kTwips, 0, 80 * kTwips).SetFrameRate(10);
    w.RectangleShape(1, Rect::Of(0, 40 * kTwips, 0, 40 * kTwips), 0xE0, 0x20, 0x20);
    std::vector<ButtonConditionEntry> conditions(2);
    conditions[0].transitions = 1 << 0;  // idle to over
    conditions[0].actions = ActionAssembler::AssembleOrDie("Push \"over\"\nTrace");
    conditions[1].transitions = 1 << 1;  // over to idle
    conditions[1].actions = ActionAssembler::AssembleOrDie("Push \"out\"\nTrace");
    w.DefineButton2(2, false, {ButtonRecordEntry::Of(0x0f, 1, 1)}, conditions);
    MovieWriter holder(9);
    holder.PlaceObject(2, 1, Matrix()).ShowFrame();
    w.DefineSprite(3, holder);
    const Matrix home = Matrix::Fixed(0x10000, 0, 0, 0x10000, 0, 0);
    const Matrix away = Matrix::Fixed(0x10000, 0, 0, 0x10000, 100 * kTwips, 0);
    w.PlaceObject(3, 1, home).ShowFrame().MoveObject(1, away).ShowFrame().MoveObject(1, home).ShowFrame().End();
    player = std::make_unique<HeadlessMoviePlayer>(300, 80);
    player->Open(WriteMovie(w).c_str(), true);
    player->RunActions(0);
    EXPECT_EQ(Run([&] { player->input.HandleMouseMove(20, 20, false); }), (Traces{"over"}));
    for (const char* expected : {"out", "over"}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(Run([&] {
                      clock.Advance(100);
                      player->timing.Tick(true);
                  }),
                  (Traces{expected}));
    }
}

}  // namespace
