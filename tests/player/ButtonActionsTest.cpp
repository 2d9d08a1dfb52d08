// Button condition actions and release actions run by the player's interpreter, in the
// order the pointer's gestures make the transitions.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "player/HeadlessMoviePlayer.h"
#include "support/ButtonScene.h"
#include "support/PlayerFixtures.h"
#include "support/ShapeWriter.h"

namespace {

class ButtonActions : public PlayerTest {
protected:
    // The player opens the button movie; each step tracks the pointer (hit depth, 0
    // none; mouse down) and runs the queued actions. Answers the traces.
    std::vector<std::string> Gesture(HeadlessMoviePlayer& player, const std::vector<std::pair<int, bool>>& steps) {
        player.Open(WriteMovie(ButtonScene::Write(9)).c_str(), true);
        player.RunActions(0);
        // Traces made while the movie opens and runs its first actions are dropped, so the answer
        // holds only what the gesture causes.
        player.traces.clear();
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        for (const auto& [depth, down] : steps) {
            // Depth 0 becomes a null button. The queued actions run before the next step, which
            // keeps the traces in the order of the steps.
            player.scene.TrackButtonMouse(depth ? root->ChildAtDepth(depth) : nullptr, down, 0);
            player.RunActions(0);
        }
        return player.traces;
    }
};

constexpr int A = ButtonScene::kDepthA;
constexpr int B = ButtonScene::kDepthB;
constexpr int M = ButtonScene::kDepthMenu;
constexpr int M2 = ButtonScene::kDepthMenu2;
constexpr int R = ButtonScene::kDepthRelease;

TEST_F(ButtonActions, GesturesTraceTheirTransitionsConditions) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, bool>> steps;
        std::vector<std::string> traces;
    };
    // Read across the cases, the digits name the transitions: 0 onto, 1 off, 2 press, 3 release
    // over, 4 and 5 off and back while held, 6 release outside; the menu buttons trace 8 and 7 for
    // dragging off and on. Touching buttons trace alike, so "A0", "A1", "A0" is A entered, A left,
    // then B entered.
    const Case cases[] = {
        {"click", {{A, false}, {A, true}, {A, false}, {0, false}}, {"A0", "A2", "A3", "A1"}},
        {"drag off and back",
         {{A, false}, {A, true}, {0, true}, {A, true}, {A, false}},
         {"A0", "A2", "A4", "A5", "A3"}},
        {"release outside", {{A, false}, {A, true}, {0, true}, {0, false}}, {"A0", "A2", "A4", "A6"}},
        {"onto a touching button", {{A, false}, {B, false}}, {"A0", "A1", "A0"}},
        {"menu drag across",
         {{M, false}, {M, true}, {0, true}, {M2, true}, {M2, false}},
         {"M0", "M2", "M8", "M7", "M3"}},
        {"first tag", {{R, false}, {R, true}, {R, false}, {0, false}}, {"release"}},
    };
    // A new player for each case keeps a button state or a trace from reaching the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessMoviePlayer player;
        EXPECT_EQ(Gesture(player, c.steps), c.traces);
    }
}

// The headless player records the sounds its movies start.
TEST_F(ButtonActions, PlayerRecordsTheSoundsOfTheTransitions) {
    HeadlessMoviePlayer player;
    Gesture(player, {{A, false}, {A, true}, {0, true}, {0, false}});
    const uint16_t first = ButtonScene::kFirstSound;
    // Four transitions give three sounds, and the one at first itself comes last. The sums are
    // ints, so they are cast back to the element type.
    EXPECT_EQ(player.sounds.buttonSounds, (std::vector<uint16_t>{uint16_t(first + 1), uint16_t(first + 2), first}));
}

TEST_F(ButtonActions, DemoButtonTracesOnReleaseOnly) {
    MovieWriter w(9);
    WriteShapesDemo(w, 3, true);
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    player.RunActions(0);
    PlacedObject* button = nullptr;
    // The walk covers only the direct children of the main movie and doesn't stop at a match, so
    // the last button found would win.
    for (PlacedObject* c = player.levels.MainMovie()->GetOwnObject()->firstChild; c; c = c->nextSibling)
        if (c->Kind() == kKindButton) button = c;
    ASSERT_NE(button, nullptr);
    player.traces.clear();
    // Holds the running trace count after each step: "0", "0", "1", "1" places the single trace at
    // the release, with none for entering, pressing or leaving.
    std::vector<std::string> seen;
    for (const auto& [hit, down] :
         std::vector<std::pair<bool, bool>>{{true, false}, {true, true}, {true, false}, {false, false}}) {
        player.scene.TrackButtonMouse(hit ? button : nullptr, down, 0);
        player.RunActions(0);
        seen.push_back(std::to_string(player.traces.size()));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "1", "1"}));
    EXPECT_EQ(player.traces, std::vector<std::string>{"button released"});
}

}  // namespace
