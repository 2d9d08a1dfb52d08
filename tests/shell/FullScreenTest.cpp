// Full screen and window sizing of the program over the recording window: the geometry
// saved on entering and given back on leaving, the monitor chosen, the menu bar, and
// sizing the client area while in full screen; a script's full screen from its key event,
// and the stage's resize event from the window's size.

#include <gtest/gtest.h>

#include "asm-lib/ActionAssembler.h"
#include "platform/gtk/GtkPlatformWindow.h"
#include "shell/PlayerCommands.h"
#include "ShellFixtures.h"

namespace {

using namespace PlayerCommand;

constexpr ScreenRect kPrimary{0, 0, 1024, 768};
constexpr ScreenRect kSecond{1024, 0, 2944, 1080};

// What leaving full screen must give back.
struct Geometry {
    ScreenRect window;
    ScreenRect client;
    uint32_t style;
    bool menuBarShown;
};

class FullScreenTest : public ShellTest {
protected:
    Geometry Now() {
        return Geometry{W().GetWindowRect(), W().GetClientScreenRect(), W().GetStyle(), W().IsMenuBarShown()};
    }
    void ExpectGeometry(const Geometry& want) {
        const Geometry now = Now();
        EXPECT_EQ(now.window, want.window);
        EXPECT_EQ(now.client, want.client);
        EXPECT_EQ(now.style, want.style);
        EXPECT_EQ(now.menuBarShown, want.menuBarShown);
    }
    void ExpectFillsMonitor(const ScreenRect& monitor) {
        EXPECT_TRUE(app->fullScreen);
        EXPECT_TRUE(W().fullScreen);
        EXPECT_EQ(W().GetWindowRect(), monitor);
        // No caption, no border, no menu bar: the client area is the whole monitor.
        EXPECT_EQ(W().GetClientScreenRect(), monitor);
        EXPECT_EQ(W().GetStyle(), WindowStyle::kVisible);
        EXPECT_FALSE(W().IsMenuBarShown());
    }
};

struct RoundTripCase {
    const char* name;
    bool menuHiddenBefore;
    uint32_t leaveCommand;
};

TEST_F(FullScreenTest, EnteringAndLeavingTwiceGivesBackTheFirstGeometry) {
    const RoundTripCase cases[] = {
        {"menu shown, toggled off", false, kFullScreen},
        {"menu shown, left by command", false, kLeaveFullScreen},
        {"menu hidden first, toggled off", true, kFullScreen},
        {"menu hidden first, left by command", true, kLeaveFullScreen},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Start("");
        if (c.menuHiddenBefore) app->ShowMenuBar(false);
        Pump();
        const Geometry first = Now();
        ASSERT_EQ(first.menuBarShown, !c.menuHiddenBefore);
        ASSERT_NE(first.window, kPrimary);
        for (int round = 0; round < 2; round++) {
            SCOPED_TRACE(round);
            W().SendCommand(kFullScreen);
            Pump();
            ExpectFillsMonitor(kPrimary);
            W().SendCommand(c.leaveCommand);
            Pump();
            EXPECT_FALSE(app->fullScreen);
            EXPECT_FALSE(W().fullScreen);
            ExpectGeometry(first);
        }
    }
}

TEST_F(FullScreenTest, AskingAgainInFullScreenKeepsTheGeometrySavedFirst) {
    Start("");
    const Geometry first = Now();
    EXPECT_FALSE(IsApplicationFullScreen());
    SetApplicationFullScreen(true);
    EXPECT_TRUE(IsApplicationFullScreen());
    const int32_t moves = W().moves;
    // Each of these would save the full-screen rectangles over the window's own.
    app->SetFullScreen(true);
    SetApplicationFullScreen(true);
    W().SendCommand(kLeaveFullScreen);  // leaves
    Pump();
    EXPECT_FALSE(IsApplicationFullScreen());
    EXPECT_GT(W().moves, moves);
    ExpectGeometry(first);
    // Leaving again moves nothing.
    const int32_t after = W().moves;
    SetApplicationFullScreen(false);
    W().SendCommand(kLeaveFullScreen);
    Pump();
    EXPECT_EQ(W().moves, after);
    ExpectGeometry(first);
}

TEST_F(FullScreenTest, WithoutAnApplicationFullScreenIsOff) {
    SetApplicationFullScreen(true);
    EXPECT_FALSE(IsApplicationFullScreen());
    EXPECT_FALSE(W().fullScreen);
}

struct MonitorCase {
    const char* name;
    std::vector<ScreenRect> monitors;
    int32_t left, top;  // the window's corner before full screen
    ScreenRect expected;
};

TEST_F(FullScreenTest, GoesToTheMonitorThatShowsMostOfTheWindow) {
    const MonitorCase cases[] = {
        {"one monitor", {kPrimary}, 100, 80, kPrimary},
        {"all on the first", {kPrimary, kSecond}, 100, 80, kPrimary},
        {"all on the second", {kPrimary, kSecond}, 1500, 200, kSecond},
        {"mostly on the second", {kPrimary, kSecond}, 800, 100, kSecond},
        {"mostly on the first", {kPrimary, kSecond}, 600, 100, kPrimary},
        {"the window's monitor listed second", {kSecond, kPrimary}, 100, 80, kPrimary},
        {"on no monitor: the primary", {kPrimary, kSecond}, 5000, 5000, kPrimary},
        {"a monitor left of the primary", {kPrimary, ScreenRect{-1280, 0, 0, 1024}}, -900, 300,
         ScreenRect{-1280, 0, 0, 1024}},
    };
    for (const MonitorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        W().monitors = c.monitors;
        W().windowLeft = c.left;
        W().windowTop = c.top;
        Start("");
        const Geometry first = Now();
        W().SendCommand(kFullScreen);
        Pump();
        EXPECT_EQ(app->monitorRect, c.expected);
        ExpectFillsMonitor(c.expected);
        W().SendCommand(kFullScreen);
        Pump();
        ExpectGeometry(first);
    }
}

struct SizeCase {
    const char* name;
    int32_t width, height;
    int32_t menuWrapWidth;  // narrower client areas have a two-line menu bar
};

TEST_F(FullScreenTest, SizingInFullScreenTakesEffectOnLeaving) {
    const SizeCase cases[] = {
        {"smaller", 320, 240, 0},
        {"larger", 800, 600, 0},
        {"narrow enough to wrap the menu bar", 320, 240, 400},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        W().menuWrapWidth = c.menuWrapWidth;
        Start("");
        const Geometry first = Now();
        ASSERT_EQ(first.client.Width(), PlayerApplication::kDefaultClientWidth);
        W().SendCommand(kFullScreen);
        Pump();
        app->SetClientSize(c.width, c.height);
        Pump();
        ExpectFillsMonitor(kPrimary);
        W().SendCommand(kFullScreen);
        Pump();
        EXPECT_EQ(W().clientWidth, c.width);
        EXPECT_EQ(W().clientHeight, c.height);
        // The window keeps its place.
        EXPECT_EQ(W().GetWindowRect().left, first.window.left);
        EXPECT_EQ(W().GetWindowRect().top, first.window.top);
        EXPECT_EQ(W().GetClientScreenRect().left, first.client.left);
        EXPECT_TRUE(W().IsMenuBarShown());
    }
}

TEST_F(FullScreenTest, AMovieOpenedInFullScreenSizesTheWindowForLater) {
    const std::string path = WriteColourMovie("red.qvx", 300, 200, 0xC0, 0x10, 0x10);
    Start("");
    const Geometry first = Now();
    W().SendCommand(kFullScreen);
    Pump();
    app->OpenMovie(path);
    Pump();
    ASSERT_TRUE(HasMovie());
    ExpectFillsMonitor(kPrimary);
    // The stage is shown all over the whole monitor: 1024 / 300 is the smaller ratio.
    EXPECT_NEAR(app->view.GetViewTransform().scaleX * 20, 1024.0 / 300, 0.01);
    ASSERT_FALSE(W().drawn.empty());
    EXPECT_EQ(W().drawn.back().width, kPrimary.Width());
    EXPECT_EQ(W().drawn.back().height, kPrimary.Height());
    W().SendCommand(kFullScreen);
    Pump();
    EXPECT_EQ(W().GetClientScreenRect(), (ScreenRect{first.client.left, first.client.top, first.client.left + 300,
                                                     first.client.top + 200}));
    EXPECT_NEAR(app->view.GetViewTransform().scaleX * 20, 1.0, 0.01);
    ASSERT_FALSE(W().drawn.empty());
    EXPECT_EQ(W().drawn.back().width, 300);
    EXPECT_EQ(W().drawn.back().height, 200);
}

struct MenuCase {
    const char* name;
    bool hiddenBefore;
    int during;  // 0 nothing, 1 shown, 2 hidden while in full screen
    bool shownAfter;
};

TEST_F(FullScreenTest, TheMenuBarAfterFullScreenIsTheLastOneAskedFor) {
    const MenuCase cases[] = {
        {"shown before", false, 0, true},
        {"hidden before", true, 0, false},
        {"shown before, hidden during", false, 2, false},
        {"hidden before, shown during", true, 1, true},
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Start("");
        if (c.hiddenBefore) app->ShowMenuBar(false);
        const ScreenRect client = W().GetClientScreenRect();
        W().SendCommand(kFullScreen);
        Pump();
        if (c.during) app->ShowMenuBar(c.during == 1);
        // No caption for it in full screen: it waits for the end.
        ExpectFillsMonitor(kPrimary);
        W().SendCommand(kFullScreen);
        Pump();
        EXPECT_EQ(W().IsMenuBarShown(), c.shownAfter);
        EXPECT_EQ(W().GetClientScreenRect().Width(), client.Width());
        EXPECT_EQ(W().GetClientScreenRect().Height(), client.Height());
        // Outside full screen it follows at once.
        app->ShowMenuBar(!c.shownAfter);
        EXPECT_EQ(W().IsMenuBarShown(), !c.shownAfter);
    }
}

// The same round trip in a real window (a virtual X server in CI; skipped without a
// display): the window fills its monitor and comes back to the client size it had.
TEST(FullScreenGtkTest, RoundTripInARealWindowGivesBackTheClientSize) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    GtkPlatformWindow window;
    ASSERT_TRUE(window.Create("full screen", 320, 240));
    window.SetMenuBar({MenuItem::Popup("&File", {MenuItem::Command("E&xit", kExit)})});
    window.Show();
    const std::vector<ScreenRect> monitors = window.MonitorRects();
    ASSERT_FALSE(monitors.empty());
    EXPECT_FALSE(monitors.front().IsEmpty());
    EXPECT_TRUE(window.IsMenuBarShown());
    EXPECT_NE(window.GetStyle() & WindowStyle::kVisible, 0u);
    // Waits (at most 5 s) for the window system to reach the client size.
    auto settlesAt = [&](int32_t w, int32_t h) {
        int32_t cw = 0, ch = 0;
        for (int i = 0; i < 250; i++) {
            while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
            window.GetClientSize(&cw, &ch);
            if (cw == w && ch == h) return true;
            g_usleep(20000);
        }
        ADD_FAILURE() << "client " << cw << " x " << ch << ", not " << w << " x " << h;
        return false;
    };
    ASSERT_TRUE(settlesAt(320, 240));
    const uint32_t style = window.GetStyle();

    window.SetStyle(style & WindowStyle::kVisible);
    window.ShowMenuBar(false);
    EXPECT_FALSE(window.IsMenuBarShown());
    EXPECT_EQ(window.GetStyle(), WindowStyle::kVisible);
    const ScreenRect& monitor = monitors.front();
    window.MoveWindow(monitor);
    EXPECT_TRUE(settlesAt(monitor.Width(), monitor.Height()));

    window.SetStyle(style);
    window.ShowMenuBar(true);
    EXPECT_TRUE(window.IsMenuBarShown());
    EXPECT_EQ(window.GetStyle(), style);
    window.SetClientSize(320, 240);
    EXPECT_TRUE(settlesAt(320, 240));
    const ScreenRect client = window.GetClientScreenRect();
    EXPECT_EQ(client.Width(), 320);
    EXPECT_EQ(client.Height(), 240);
    window.Destroy();
}

// A script switches full screen only inside the user's key event: "F" asks for it, any
// other key for the window; the stage's listener hears each switch (its align shows it).
TEST_F(FullScreenTest, ScriptFullScreenOnlyInsideAKeyEvent) {
    const std::string setState = "Push \"Stage\"\nGetVariable\nPush \"displayState\" ";
    const std::string setAlign = "Push \"Stage\"\nGetVariable\nPush \"align\" ";
    const std::string script =
        setState + "\"fullScreen\"\nSetMember\n"
        "Push \"l\" 0\nMakeObject\nSetVariable\n"
        "Push \"l\"\nGetVariable\nPush \"onKeyDown\"\nDefineFunction () {\n"
        "Push 0 \"Key\"\nGetVariable\nPush \"getCode\"\nCallMethod\nPush 70\nStrictEquals\nIfTrue full\n" +
        setState + "\"normal\"\nSetMember\nJump end\nfull:\n" + setState + "\"fullScreen\"\nSetMember\nend:\n}\nSetMember\n"
        "Push \"l\"\nGetVariable\nPush \"onFullScreen\"\nDefineFunction (a) {\n"
        "Push \"a\"\nGetVariable\nLogicalNot\nIfTrue top\n" + setAlign + "\"B\"\nSetMember\nJump out\ntop:\n" + setAlign +
        "\"T\"\nSetMember\nout:\n}\nSetMember\n"
        "Push \"l\"\nGetVariable\nPush 1 \"Key\"\nGetVariable\nPush \"addListener\"\nCallMethod\nPop\n"
        "Push \"l\"\nGetVariable\nPush 1 \"Stage\"\nGetVariable\nPush \"addListener\"\nCallMethod\nPop\nStop\n";
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
    w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame().End();
    Start(WriteMovie(w, "full.qvx"));
    RunFor(200);  // the first frame's script
    Message focus;
    focus.id = WindowMessage::kSetFocus;
    W().Queue().PostMessage(focus);
    Pump();
    EXPECT_FALSE(app->fullScreen) << "the frame script runs in no user event";
    const uint32_t align = PlayerView::kAlignTop | PlayerView::kAlignBottom;
    const struct {
        uint32_t key;
        bool fullScreen;
        uint32_t align;
    } steps[] = {{'F', true, PlayerView::kAlignBottom},
                 {'F', true, PlayerView::kAlignBottom},
                 {'N', false, PlayerView::kAlignTop},
                 {'F', true, PlayerView::kAlignBottom}};
    for (const auto& step : steps) {
        W().SendKey(WindowMessage::kKeyDown, step.key);
        W().SendKey(WindowMessage::kKeyUp, step.key);
        Pump();
        EXPECT_EQ(app->fullScreen, step.fullScreen) << char(step.key);
        EXPECT_EQ(W().fullScreen, step.fullScreen) << char(step.key);
        EXPECT_EQ(app->view.GetViewMode() & align, step.align) << char(step.key);
    }
}

// A no-scale stage tells its listener each size the window's client area takes, once the
// window draws at that size; the listener sees the new width and height (its align shows
// what it saw).
TEST_F(FullScreenTest, WindowSizesReachTheStagesResizeListener) {
    const std::string stage = "Push \"Stage\"\nGetVariable\n";
    const std::string script =
        stage + "Push \"scaleMode\" \"noScale\"\nSetMember\n" + stage + "Push \"align\" \"\"\nSetMember\n"
        "Push \"l\" 0\nMakeObject\nSetVariable\n"
        "Push \"l\"\nGetVariable\nPush \"onResize\"\nDefineFunction () {\n" +
        stage + "Push \"width\"\nGetMember\nPush 300\nStrictEquals\n" + stage +
        "Push \"height\"\nGetMember\nPush 200\nStrictEquals\nLogicalAnd\nIfTrue seen\n" + stage +
        "Push \"align\" \"B\"\nSetMember\nJump end\nseen:\n" + stage + "Push \"align\" \"R\"\nSetMember\nend:\n}\nSetMember\n"
        "Push \"l\"\nGetVariable\nPush 1 \"Stage\"\nGetVariable\nPush \"addListener\"\nCallMethod\nPop\nStop\n";
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
    w.DoAction(ActionAssembler::AssembleOrDie(script)).ShowFrame().End();
    Start(WriteMovie(w, "sized.qvx"));
    RunFor(200);  // the first frame's script
    const uint32_t align = PlayerView::kAlignRight | PlayerView::kAlignBottom;
    ASSERT_EQ(app->view.GetViewMode() & align, 0u);
    const struct {
        int32_t width, height;
        uint32_t align;
    } sizes[] = {{300, 200, PlayerView::kAlignRight}, {301, 200, PlayerView::kAlignBottom}, {300, 200, PlayerView::kAlignRight}};
    for (const auto& size : sizes) {
        W().SetClientSize(size.width, size.height);
        RunFor(200);  // a frame's drawing
        EXPECT_EQ(app->view.GetViewMode() & align, size.align) << size.width << "x" << size.height;
    }
}

}  // namespace
