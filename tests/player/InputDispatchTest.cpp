// Keys and the mouse reaching a movie: the clip events of every clip run first, then the
// listeners of "Key" and "Mouse" hear the broadcast; version rules decide what is sent.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "movie/ClipActions.h"
#include "player/ActionObject.h"
#include "player/KeyEvent.h"
#include "support/ListenerScripts.h"
#include "support/KeyEvents.h"
#include "support/PlayerFixtures.h"

namespace {

using Traces = std::vector<std::string>;

// A key of the shell's key record.
KeyEvent Key(int32_t code, bool special = false) { return special ? SpecialKey(code) : CharacterKey(code); }

class InputDispatchTest : public PlayerTest {
protected:
    using TracedEvents = std::vector<std::pair<uint32_t, std::string>>;
    // Level 0 of the version holds clip "c" (the top-left 50 pixels) whose clip actions
    // trace each input event, or the events given; its first frame runs `script` and
    // stops. Level 1 (version 9) gives "Key" and "Mouse" their listeners, so that older
    // movies have them too.
    void Start(int version, const std::string& script = "", bool listenerArguments = false,
               const TracedEvents& traced = {{kClipEventMouseMove, "mouseMove"},
                                             {kClipEventMouseDown, "mouseDown"},
                                             {kClipEventMouseUp, "mouseUp"},
                                             {kClipEventKeyDown, "keyDown"},
                                             {kClipEventKeyUp, "keyUp"}}) {
        MovieWriter w(version);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
        PlaceTracingClip(w, version, 0, 0, traced);
        w.DoAction(ActionAssembler::AssembleOrDie(script + "\nStop")).ShowFrame().ShowFrame().End();
        player = std::make_unique<HeadlessMoviePlayer>(100, 100);
        player->Open(WriteMovie(w).c_str(), true);
        player->timing.Tick(true);

        MovieWriter listeners(9);
        listeners.SetFrameRect(0, 2000, 0, 2000);
        listeners
            .DoAction(ActionAssembler::AssembleOrDie(ListenerSource("Key", false) +
                                                     ListenerSource("Mouse", listenerArguments) + "Stop"))
            .ShowFrame()
            .End();
        std::vector<uint8_t> bytes = listeners.Finish();
        Movie* level1 = player->levels.GetOrCreateLevel(1, false, false);
        ASSERT_TRUE(level1);
        level1->ReceiveData(bytes.data(), int32_t(bytes.size()));
        level1->GotoFrame(0, false);
        player->RunActions(0);
        player->traces.clear();
    }
    // What the entry traced.
    template <class Entry>
    Traces Run(Entry entry) {
        player->traces.clear();
        entry();
        return player->traces;
    }
    // The next frame: the tick works out again which handlers the clips hold.
    void NextFrame() {
        clock.Advance(100);
        player->timing.Tick(true);
    }
    // Runs the script on the main timeline now.
    void RunScript(const std::string& source) {
        std::vector<uint8_t> code = ActionAssembler::AssembleOrDie(source);
        player->scene.frameQueue.Add(code.data(), 0, player->levels.MainMovie(), ActionFifoEntry::kNoEvent, nullptr,
                                     nullptr, int32_t(code.size()));
        player->RunActions(0);
    }
    // The clip object of "c".
    ActionObject* ClipC() {
        Movie* main = player->levels.MainMovie();
        return player->GetClipObject(player->script.ResolveTargetClip(main, "c", nullptr));
    }

    std::unique_ptr<HeadlessMoviePlayer> player;
};

TEST_F(InputDispatchTest, ClipEventsComeBeforeTheListenersInEveryEntry) {
    struct Case {
        const char* name;
        void (*entry)(HeadlessMoviePlayer&);
        Traces traces;
    };
    const Case cases[] = {
        {"move", [](HeadlessMoviePlayer& p) { p.input.HandleMouseMove(10, 20, false); },
         {"c.mouseMove", "Mouse.onMouseMove"}},
        {"down", [](HeadlessMoviePlayer& p) { p.input.HandleMouseDown(10, 20); }, {"c.mouseDown", "Mouse.onMouseDown"}},
        {"up", [](HeadlessMoviePlayer& p) { p.input.HandleMouseUp(10, 20); }, {"c.mouseUp", "Mouse.onMouseUp"}},
        {"key down", [](HeadlessMoviePlayer& p) { p.input.HandleKeyDown(Key('a')); }, {"c.keyDown", "Key.onKeyDown"}},
        {"key down and up",
         [](HeadlessMoviePlayer& p) {
             p.input.HandleKeyDown(Key(PlayerKey::kLeft, true));
             p.input.HandleKeyUp(Key(PlayerKey::kLeft, true));
         },
         {"c.keyDown", "Key.onKeyDown", "c.keyUp", "Key.onKeyUp"}},
    };
    for (int version : {5, 6, 9}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in version " + std::to_string(version));
            Start(version);
            EXPECT_EQ(Run([&] { c.entry(*player); }), c.traces);
        }
    }
}

TEST_F(InputDispatchTest, KeyUpWithoutKeyDownIsDeliveredOnlyBeforeVersion8) {
    for (int version : {7, 8}) {
        SCOPED_TRACE(version);
        Start(version);
        Traces expected;
        if (version == 7) expected = {"c.keyUp", "Key.onKeyUp"};
        EXPECT_EQ(Run([&] { player->input.HandleKeyUp(Key('x')); }), expected);
        // A pressed key is always let up.
        player->input.HandleKeyDown(Key('y'));
        EXPECT_EQ(Run([&] { player->input.HandleKeyUp(Key('y')); }), (Traces{"c.keyUp", "Key.onKeyUp"}));
    }
}

TEST_F(InputDispatchTest, KeyRecordKeepsTheKeyDownCharacterAndTheKeysScriptCode) {
    Start(9);
    player->input.HandleKeyDown(Key('a'));
    EXPECT_EQ(player->Input().lastKeyCode, 'a');
    EXPECT_EQ(player->Input().lastScriptKeyCode, 65);
    EXPECT_TRUE(player->Input().keyIsDown);
    // The shell's key up names another key: the character stays the key down's, the
    // script code is the released key's.
    player->input.HandleKeyUp(Key('2'));
    EXPECT_EQ(player->Input().lastKeyCode, 'a');
    EXPECT_EQ(player->Input().lastScriptKeyCode, 50);
    EXPECT_FALSE(player->Input().keyIsDown);
    player->input.HandleKeyDown(Key(PlayerKey::kEscape, true));
    EXPECT_EQ(player->Input().lastScriptKeyCode, 27);
    EXPECT_TRUE(player->Input().lastKeySpecial);
}

TEST_F(InputDispatchTest, TheSamePositionTwiceMovesOnce) {
    Start(9);
    EXPECT_EQ(Run([&] {
                  player->input.HandleMouseMove(30, 30, false);
                  player->input.HandleMouseMove(30, 30, false);
              }),
              (Traces{"c.mouseMove", "Mouse.onMouseMove"}));
    // A forced move is sent again.
    EXPECT_EQ(Run([&] { player->input.HandleMouseMove(30, 30, true); }), (Traces{"c.mouseMove", "Mouse.onMouseMove"}));
}

TEST_F(InputDispatchTest, MovesOutsideTheWindowReachClipsOnlyWithTheButtonDownFromVersion6) {
    struct Case {
        int version;
        bool held;
        Traces traces;
    };
    const Case cases[] = {
        {5, false, {"Mouse.onMouseMove"}},
        {5, true, {"Mouse.onMouseMove"}},
        {6, false, {"Mouse.onMouseMove"}},
        {6, true, {"c.mouseMove", "Mouse.onMouseMove"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + (c.held ? " held" : " free"));
        Start(c.version);
        player->input.HandleMouseMove(50, 50, false);
        if (c.held) player->input.HandleMouseDown(50, 50);
        EXPECT_EQ(Run([&] { player->input.HandleMouseMove(150, 50, false); }), c.traces);
    }
}

// The listeners hear the delta and the clip under the pointer ("c" covers the top-left
// 50 pixels).
TEST_F(InputDispatchTest, WheelIsBroadcastFromVersion6WithItsDeltaAndTheClipUnderThePointer) {
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        Start(version, "", true);
        Traces over, beside;
        if (version == 6) {
            over = {"Mouse.onMouseWheel -3 _level0.c"};
            beside = {"Mouse.onMouseWheel 2 undefined"};
        }
        EXPECT_EQ(Run([&] { player->input.HandleMouseWheel(-3, 10, 10); }), over);
        EXPECT_EQ(Run([&] { player->input.HandleMouseWheel(2, 80, 80); }), beside);
        // The listener is there for both: a move reaches it.
        EXPECT_EQ(Run([&] { player->input.HandleMouseMove(20, 20, false); }),
                  (Traces{"c.mouseMove", "Mouse.onMouseMove undefined undefined"}));
    }
}

TEST_F(InputDispatchTest, NothingIsSentBeforeTimingStarts) {
    HeadlessMoviePlayer idle;
    idle.input.HandleMouseMove(5, 5, false);
    idle.input.HandleMouseDown(5, 5);
    EXPECT_EQ(idle.Input().mouseState, -1);
    EXPECT_EQ(idle.Input().buttonHeld, 1);
}

// A handler method a script gives the clip is called once the next frame has seen it,
// after the clip's own record, and no longer once it is deleted.
TEST_F(InputDispatchTest, HandlerMethodsCountFromTheFrameAfterTheyChange) {
    Start(6, "Push \"f\"\nDefineFunction () {\n Push \"c.onMouseDown\"\n Trace\n}\nSetVariable");
    const Traces withMethod{"c.mouseDown", "c.onMouseDown", "Mouse.onMouseDown"};
    const Traces without{"c.mouseDown", "Mouse.onMouseDown"};
    auto down = [&] { return Run([&] { player->input.HandleMouseDown(10, 10); }); };
    EXPECT_EQ(down(), without);
    RunScript("Push \"c\"\nGetVariable\nPush \"onMouseDown\" \"f\"\nGetVariable\nSetMember");
    EXPECT_EQ(down(), without);
    NextFrame();
    EXPECT_EQ(down(), withMethod);
    RunScript("Push \"c\"\nGetVariable\nPush \"onMouseDown\"\nDeleteMember\nPop");
    NextFrame();
    EXPECT_EQ(down(), without);
}

// A press where no button is pans a zoomed view: the stage follows the mouse until the
// release, and the zoomed area stays inside the movie.
TEST_F(InputDispatchTest, PressOnAZoomedViewPansIt) {
    Start(9);
    player->view.Zoom(0x8000, nullptr);  // half the area: 20 twips a pixel become 10
    ASSERT_EQ(player->view.GetZoomRect(), Rect::Of(500, 1500, 500, 1500));
    player->input.HandleMouseDown(50, 50);
    ASSERT_TRUE(player->input.IsPanCaptured());
    player->input.HandleMouseMove(60, 45, false);
    EXPECT_EQ(player->view.GetZoomRect(), Rect::Of(400, 1400, 550, 1550));
    player->input.HandleMouseMove(150, 50, false);
    EXPECT_EQ(player->view.GetZoomRect(), Rect::Of(0, 1000, 500, 1500));
    player->input.HandleMouseUp(150, 50);
    EXPECT_FALSE(player->input.IsPanCaptured());
    player->input.HandleMouseMove(10, 10, false);
    EXPECT_EQ(player->view.GetZoomRect(), Rect::Of(0, 1000, 500, 1500));
    // Without a zoom a press pans nothing.
    player->view.ShowAll();
    player->input.HandleMouseDown(50, 50);
    EXPECT_FALSE(player->input.IsPanCaptured());
}

// A clip with button events acts as a button: the mouse-over test sends them after the
// entry's own clip event and broadcast.
TEST_F(InputDispatchTest, ButtonEventsOfAClipFollowTheEntrysBroadcast) {
    Start(9, "", false,
          {{kClipEventMouseDown, "mouseDown"}, {kClipEventPress, "press"}, {kClipEventRelease, "release"},
           {kClipEventReleaseOutside, "releaseOutside"}, {kClipEventRollOver, "rollOver"},
           {kClipEventRollOut, "rollOut"}, {kClipEventDragOver, "dragOver"}, {kClipEventDragOut, "dragOut"}});
    struct Step {
        const char* name;
        void (*entry)(PlayerInput&);
        Traces traces;
    };
    const Step steps[] = {
        {"onto c", [](PlayerInput& in) { in.HandleMouseMove(10, 10, false); }, {"Mouse.onMouseMove", "c.rollOver"}},
        {"press", [](PlayerInput& in) { in.HandleMouseDown(10, 10); },
         {"c.mouseDown", "Mouse.onMouseDown", "c.press"}},
        {"off", [](PlayerInput& in) { in.HandleMouseMove(80, 80, false); }, {"Mouse.onMouseMove", "c.dragOut"}},
        {"back", [](PlayerInput& in) { in.HandleMouseMove(20, 20, false); }, {"Mouse.onMouseMove", "c.dragOver"}},
        {"release", [](PlayerInput& in) { in.HandleMouseUp(20, 20); }, {"Mouse.onMouseUp", "c.release"}},
        {"away", [](PlayerInput& in) { in.HandleMouseMove(80, 80, false); }, {"Mouse.onMouseMove", "c.rollOut"}},
        {"press again", [](PlayerInput& in) {
             in.HandleMouseMove(10, 10, false);
             in.HandleMouseDown(10, 10);
         },
         {"Mouse.onMouseMove", "c.rollOver", "c.mouseDown", "Mouse.onMouseDown", "c.press"}},
        {"release outside", [](PlayerInput& in) {
             in.HandleMouseMove(80, 80, false);
             in.HandleMouseUp(80, 80);
         },
         {"Mouse.onMouseMove", "c.dragOut", "Mouse.onMouseUp", "c.releaseOutside"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Run([&] { s.entry(player->input); }), s.traces);
    }
}

// The hand over what acts as a button unless it asks for none, the arrow elsewhere, the
// pan cursor beside everything on a zoomed view, none while scripts hide it.
TEST_F(InputDispatchTest, CursorShowsWhatThePointerIsOver) {
    struct Case {
        const char* name;
        const char* script;
        int32_t over;
    };
    const Case cases[] = {
        {"hand", "", 2},
        {"no hand asked", "Push \"c\"\nGetVariable\nPush \"useHandCursor\" false\nSetMember", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(9, c.script, false, {{kClipEventPress, "press"}});
        player->input.HandleMouseMove(10, 10, false);
        EXPECT_EQ(player->input.cursorKind, c.over);
        player->input.HandleMouseMove(80, 80, false);
        EXPECT_EQ(player->input.cursorKind, 1);
        player->view.Zoom(0x8000, nullptr);
        EXPECT_EQ(player->input.ComputeCursor(), 3);
        player->input.SetCursorVisible(false);
        EXPECT_EQ(player->input.cursorKind, 0);
    }
}

}  // namespace
