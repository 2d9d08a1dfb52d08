// The program over the recording window: start-up, the window procedure's messages and
// what they do to the player and the window, the menu commands, dropped files, closing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "movie/RequestRegistry.h"
#include "platform/DibSurface.h"
#include "player/PlayerServices.h"
#include "shell/PlayerCommands.h"
#include "ShellFixtures.h"

namespace {

using namespace PlayerCommand;

// Every pixel of the last rectangle the window was given, 0xRRGGBB.
bool LastDrawnIsAll(const TestWindow& window, uint32_t rgb, int32_t width, int32_t height) {
    // Checked first because back() on an empty list is undefined.
    if (window.drawn.empty()) return false;
    const TestWindow::Drawn& d = window.drawn.back();
    // The rectangle has to begin at the origin and have exactly the asked size, so a partial
    // repaint in the right colour still fails.
    if (d.x != 0 || d.y != 0 || d.width != width || d.height != height) return false;
    // The mask drops the top byte, so pixels 0x001020C0 and 0xFF1020C0 both count as 0x1020C0.
    for (uint32_t p : d.pixels)
        if ((p & 0xFFFFFF) != rgb) return false;
    return true;
}

using PlayerWindowTest = ShellTest;

// Start has already pumped the queue when it returns, so the expectations see the window after its
// first paint without a further dispatch.
TEST_F(PlayerWindowTest, StartsWithTheMovieShownAtItsStageSize) {
    // The stage is written in twips, 20 to a pixel: 200 by 150 pixels become 4000 by 3000, and the
    // window must come back to 200 by 150. The three colour channels differ, so a swapped pair
    // would change 0x1020C0.
    const std::string path = WriteColourMovie("blue.qvx", 200, 150, 0x10, 0x20, 0xC0);
    Start(path);
    EXPECT_TRUE(W().created);
    EXPECT_TRUE(W().shown);
    EXPECT_TRUE(W().acceptsDrops);
    EXPECT_EQ(W().title, "Kibra Player");
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(OpenedUrl(), path);
    EXPECT_EQ(W().clientWidth, 200);
    EXPECT_EQ(W().clientHeight, 150);
    EXPECT_TRUE(LastDrawnIsAll(W(), 0x1020C0, 200, 150));
    EXPECT_TRUE(Messages().empty());
}

// An empty argument means no movie to open, which is not an error: the window appears at its
// default size and the paint that Start dispatches fills it with white.
TEST_F(PlayerWindowTest, StartsEmptyAndWhiteWithoutAnArgument) {
    Start("");
    EXPECT_TRUE(W().shown);
    EXPECT_FALSE(HasMovie());
    EXPECT_EQ(W().clientWidth, PlayerApplication::kDefaultClientWidth);
    EXPECT_TRUE(LastDrawnIsAll(W(), 0xFFFFFF, W().clientWidth, W().clientHeight));
    // Nothing to close yet.
    ASSERT_NE(W().FindMenuItem(kClose), nullptr);
    // The assertion before this line stops the test when the item is absent, so the pointer can be
    // followed here.
    EXPECT_FALSE(W().FindMenuItem(kClose)->enabled);
}

// The working folder belongs to the whole process, so the test changes it just around Start and
// keeps the old one in a local buffer.
TEST_F(PlayerWindowTest, RelativeArgumentOpensTheAbsolutePath) {
    const std::string path = WriteColourMovie("rel.qvx", 100, 100, 1, 2, 3);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    Start("rel.qvx");
    // Put back before the assertion on Main(), since a failed ASSERT leaves the test at once and
    // would otherwise leave later tests running in this folder.
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(OpenedUrl(), path);
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(Main()->GetStatus(), Movie::kStatusOk);
}

// What cannot be played gets a message naming the problem; the window stays, empty.
TEST_F(PlayerWindowTest, WhatIsNotAMovieGetsAMessageAndAnEmptyWindow) {
    const std::string folderArg = folder + "/sub";
    // A real folder is needed here, since the expected phrase says that the argument is a folder
    // and not that it is missing.
    ASSERT_EQ(mkdir(folderArg.c_str(), 0777), 0);
    const std::string text = folder + "/notes.qvx";
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("these are not the bytes of a movie", f);
    std::fclose(f);
    struct Case {
        std::string argument;
        std::string phrase;
    };
    // Four ways to fail, with a different phrase for each: no file, a folder, a file with the
    // wrong bytes, and a scheme the player does not open.
    for (const Case& c : {Case{folder + "/missing.qvx", "there is no such file"}, Case{folderArg, "is a folder"},
                          Case{text, "is not a QVX movie"}, Case{"ftp://example.com/a.qvx", "only http, https and local movies"}}) {
        SCOPED_TRACE(c.argument);
        // The asked messages are kept by the window, so a new window per case makes the count of
        // one below belong to this case alone.
        Restart();
        Start(c.argument);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find(c.phrase), std::string::npos) << Messages()[0];
        // The message has to repeat the argument as it was given, besides saying what is wrong
        // with it.
        EXPECT_NE(Messages()[0].find(c.argument), std::string::npos);
        EXPECT_TRUE(W().created);
        EXPECT_TRUE(Pump());  // no quit
        // With no movie open the frame timing must not have been started.
        EXPECT_FALSE(app->timing.IsTimingActive());
        EXPECT_TRUE(LastDrawnIsAll(W(), 0xFFFFFF, W().clientWidth, W().clientHeight));
        app.reset();
    }
}

// A failed open must be found out before the running movie is given up: its URL, its timing and
// its picture are compared after the message was shown.
TEST_F(PlayerWindowTest, MissingMovieLeavesThePlayingOneAsItWas) {
    // Five frames instead of the default single one, so there is a timeline for the timing to run.
    const std::string red = WriteColourMovie("red.qvx", 100, 100, 0xFF, 0, 0, 5);
    Start(red);
    // The answer is queued before the command, because the dialog asks for it while the command is
    // being dispatched.
    W().locationAnswers.push_back(folder + "/gone.qvx");
    W().SendCommand(kOpenLocation);
    Pump();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(OpenedUrl(), red);
    EXPECT_TRUE(app->timing.IsTimingActive());
    // Without this the last recorded rectangle could be one drawn before the failed open.
    // Invalidating forces a new paint, which shows what the player holds now.
    W().Invalidate(0, 0, 100, 100);
    Pump();
    EXPECT_TRUE(LastDrawnIsAll(W(), 0xFF0000, 100, 100));
}

// Three routes must end alike: the Ctrl+Q accelerator, the exit command of the menu, and the close
// message of the window itself.
TEST_F(PlayerWindowTest, QuitAcceleratorAndClosingTheWindowEndTheLoopWithZero) {
    const std::string path = WriteColourMovie("m.qvx", 100, 100, 9, 9, 9);
    for (int way = 0; way < 3; way++) {
        SCOPED_TRACE(way);
        Restart();
        Start(path);
        if (way == 0) W().SendKey(WindowMessage::kKeyDown, 'Q', kModControl);
        if (way == 1) W().SendCommand(kExit);
        if (way == 2) {
            Message close;
            close.id = WindowMessage::kClose;
            W().Queue().PostMessage(close);
        }
        // exitCode is a fixture member and keeps the zero of the round before, so it is set to -1
        // to make the zero below come from this Pump.
        exitCode = -1;
        // False means that the quit message was taken. The window must be destroyed by then as
        // well, not just hidden.
        EXPECT_FALSE(Pump());
        EXPECT_EQ(exitCode, 0);
        EXPECT_FALSE(W().created);
        app.reset();
    }
}

TEST_F(PlayerWindowTest, DroppedMovieReplacesTheFirst) {
    const std::string first = WriteColourMovie("first.qvx", 200, 150, 0xFF, 0, 0);
    const std::string second = WriteColourMovie("second.qvx", 120, 90, 0, 0xFF, 0);
    Start(first);
    // Two files are dropped and the first in the list is opened. The movie already playing is put
    // second, so opening the last one would leave its URL and size in place and fail.
    W().DropFiles({second, first});
    Pump();
    EXPECT_EQ(OpenedUrl(), second);
    // The window takes the new stage size, from 200 by 150 down to 120 by 90.
    EXPECT_EQ(W().clientWidth, 120);
    EXPECT_EQ(W().clientHeight, 90);
    EXPECT_TRUE(LastDrawnIsAll(W(), 0x00FF00, 120, 90));
}

// A movie without a stage colour of its own after one with a colour shows white.
TEST_F(PlayerWindowTest, NextMovieDoesNotKeepTheStageColourOfTheLast) {
    const std::string coloured = WriteColourMovie("red.qvx", 100, 100, 0xFF, 0, 0);
    MovieWriter plain(9);
    // The same 100 by 100 pixel stage (2000 twips a side) but with no BackgroundColor call, so
    // white can come just from the player's default.
    plain.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
    plain.ShowFrame();
    plain.End();
    const std::string uncoloured = WriteMovie(plain, "plain.qvx");
    Start(coloured);
    // Red is confirmed first, so the white below is known to be a change and not the state from
    // the start.
    EXPECT_TRUE(LastDrawnIsAll(W(), 0xFF0000, 100, 100));
    W().DropFiles({uncoloured});
    Pump();
    EXPECT_TRUE(LastDrawnIsAll(W(), 0xFFFFFF, 100, 100));
}

// A projector stays with its one movie: drops and the opening commands are refused, and the close
// command ends the program where the ordinary player would empty its window.
TEST_F(PlayerWindowTest, ProjectorIgnoresDropsAndCloseEndsIt) {
    const std::string first = WriteColourMovie("first.qvx", 200, 150, 0xFF, 0, 0);
    const std::string second = WriteColourMovie("second.qvx", 120, 90, 0, 0xFF, 0);
    Start(first);
    // Set after Start, so the movie is opened in the ordinary way and the flag affects just what
    // follows. The menu items still have their old states until they are updated.
    app->isProjector = true;
    W().DropFiles({second});
    Pump();
    EXPECT_EQ(OpenedUrl(), first);
    // Opening the file menu greys what a projector cannot do.
    Message select;
    select.id = WindowMessage::kMenuSelect;
    W().Queue().PostMessage(select);
    Pump();
    EXPECT_FALSE(W().FindMenuItem(kOpenFile)->enabled);
    EXPECT_FALSE(W().FindMenuItem(kOpenLocation)->enabled);
    EXPECT_FALSE(W().FindMenuItem(kClose)->enabled);
    EXPECT_TRUE(W().FindMenuItem(kExit)->enabled);
    // The command is sent although its item is greyed: greying does not block the message, so the
    // handler has to decide for itself what closing means in a projector.
    W().SendCommand(kClose);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(exitCode, 0);
}

// Closing is tied to the frames having arrived. The same 40-frame movie is started cut short and
// then whole, and the state of the item has to differ.
TEST_F(PlayerWindowTest, CloseIsGreyedUntilTheWholeMovieIsIn) {
    // The file ends after its first frames: the rest never arrives.
    MovieWriter w = PlainMovie(40, 10);
    std::vector<uint8_t> bytes = w.Finish();
    // Keeps the subtraction of 30 below from wrapping round and leaves more than 30 bytes, enough
    // for the header that HasMovie asks about.
    ASSERT_GT(bytes.size(), 60u);
    const std::string path = folder + "/cut.qvx";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size() - 30, f);
    std::fclose(f);
    Start(path);
    ASSERT_TRUE(HasMovie());
    // Makes sure the cut really cost some frames. If the 30 bytes missed them, the check on the
    // menu item would prove nothing.
    ASSERT_LT(Main()->GetFramesLoaded(), Main()->GetFrameCount());
    EXPECT_FALSE(W().FindMenuItem(kClose)->enabled);
    // The second half needs a new window and application, since the menu states belong to the
    // window of the cut movie.
    Restart();
    Start(WriteMovie(PlainMovie(40, 10), "whole.qvx"));
    EXPECT_TRUE(W().FindMenuItem(kClose)->enabled);
}

TEST_F(PlayerWindowTest, CloseLeavesTheWindowOpenEmptyAndWhite) {
    // A black stage, so that the white after closing cannot be mistaken for the movie's own
    // colour.
    Start(WriteColourMovie("m.qvx", 100, 80, 0, 0, 0));
    EXPECT_TRUE(LastDrawnIsAll(W(), 0x000000, 100, 80));
    W().SendCommand(kClose);
    EXPECT_TRUE(Pump());
    EXPECT_TRUE(W().created);
    EXPECT_FALSE(HasMovie());
    // The client keeps the 100 by 80 of the closed movie and does not go back to the default size.
    EXPECT_TRUE(LastDrawnIsAll(W(), 0xFFFFFF, 100, 80));
}

TEST_F(PlayerWindowTest, OpenCommandsOpenWhatTheDialogsAnswer) {
    const std::string a = WriteColourMovie("a.qvx", 100, 100, 1, 1, 1);
    const std::string b = WriteColourMovie("b.qvx", 64, 48, 2, 2, 2);
    Start(a);
    // Cancelled dialogs open nothing.
    W().SendKey(WindowMessage::kKeyDown, 'O', kModControl);
    // No answers have been queued, which the test window treats as cancelling. Both dialogs are
    // still recorded, so the count of two below shows that the key and the command each reached
    // one.
    W().SendCommand(kOpenLocation);
    Pump();
    EXPECT_EQ(OpenedUrl(), a);
    ASSERT_EQ(W().asked.size(), 2u);
    EXPECT_EQ(W().asked[0].kind, "open");
    EXPECT_EQ(W().asked[1].kind, "location");

    // File and location dialogs take their answers from separate queues, so this answer cannot be
    // used up by the wrong dialog.
    W().fileAnswers.push_back(b);
    W().SendCommand(kOpenFile);
    Pump();
    EXPECT_EQ(OpenedUrl(), b);
    EXPECT_EQ(W().clientWidth, 64);

    W().locationAnswers.push_back("file://" + a);
    W().SendKey(WindowMessage::kKeyDown, 'L', kModControl);
    Pump();
    // The URL text stays as it was typed, with its scheme, and is not reduced to the path. The
    // status check after it shows that the file was found all the same.
    EXPECT_EQ(OpenedUrl(), "file://" + a);
    EXPECT_EQ(Main()->GetStatus(), Movie::kStatusOk);
    EXPECT_TRUE(Messages().empty());
}

// The view and control commands of the menu bar and the context menu, each with what it
// changes in the player.
TEST_F(PlayerWindowTest, ViewAndControlCommandsReachThePlayer) {
    // Ten frames, so that two steps forward stay inside the movie. Pump moves no clock, so the
    // frame numbers in the cases come from the commands.
    const std::string path = WriteColourMovie("m.qvx", 200, 100, 5, 5, 5, 10);
    struct Case {
        const char* name;
        std::vector<uint32_t> commands;
        std::function<bool(PlayerApplication&)> holds;
    };
    const Case cases[] = {
        {"zoom in", {kZoomIn}, [](PlayerApplication& p) { return !p.view.GetZoomRect().IsEmpty(); }},
        {"zoom in then show all", {kZoomIn, kShowAll},
         [](PlayerApplication& p) { return p.view.GetZoomRect().IsEmpty(); }},
        {"actual size",
         {kActualSize},
         [](PlayerApplication& p) {
             // The view mode may hold further bits, so the scale part is masked out before it is
             // compared.
             return (p.view.GetViewMode() & PlayerView::kScaleModeMask) == PlayerView::kNoScale;
         }},
        {"quality low", {kQualityLow},
         [](PlayerApplication& p) { return p.view.GetQuality() == PlayerView::kQualityLow; }},
        {"quality medium",
         {kQualityMedium},
         [](PlayerApplication& p) { return p.view.GetQuality() == PlayerView::kQualityMedium; }},
        {"forward twice", {kForward, kForward},
         [](PlayerApplication& p) { return p.levels.MainMovie()->GetCurrentFrame() == 2; }},
        {"forward then back", {kForward, kForward, kBack},
         [](PlayerApplication& p) { return p.levels.MainMovie()->GetCurrentFrame() == 1; }},
        {"forward then rewind", {kForward, kRewind},
         [](PlayerApplication& p) { return p.levels.MainMovie()->GetCurrentFrame() == 0; }},
        {"back at the first frame", {kBack},
         [](PlayerApplication& p) { return p.levels.MainMovie()->GetCurrentFrame() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Start(path);
        // The commands are queued together and one Pump runs them in order: forward, forward, back
        // goes through frames 1 and 2 and ends at 1.
        for (uint32_t id : c.commands) W().SendCommand(id);
        EXPECT_TRUE(Pump());
        EXPECT_TRUE(c.holds(*app));
        app.reset();
    }
}

// A red square in the top-left quarter of a blue stage: zooming in at the square shows
// only red, showing all again the whole stage, each drawn by the paint that follows.
TEST_F(PlayerWindowTest, ViewCommandsRedrawTheWindow) {
    // The stage is 4000 twips or 200 pixels a side, and the square covers the first 2000 twips
    // both ways, which makes it 100 by 100 pixels.
    MovieWriter w(9);
    w.SetFrameRect(0, 4000, 0, 4000).SetFrameRate(10);
    w.BackgroundColor(0, 0, 0xFF);
    w.RectangleShape(1, Rect{0, 2000, 0, 2000}, 0xFF, 0, 0);
    w.PlaceObject(1, 1, Matrix());
    w.ShowFrame();
    w.End();
    Start(WriteMovie(w, "quarter.qvx"));
    // Counts the pixels of one colour in the last rectangle drawn, ignoring the top byte. It reads
    // drawn.back(), so something must have been drawn before it is called.
    auto count = [&](uint32_t rgb) {
        size_t n = 0;
        for (uint32_t p : W().drawn.back().pixels) n += (p & 0xFFFFFF) == rgb;
        return n;
    };
    ASSERT_FALSE(W().drawn.empty());
    EXPECT_EQ(count(0xFF0000), 100u * 100u);
    // Zooming in halves the visible 4000 twips to 2000 around the click. Pixel 50 is twip 1000, so
    // the view runs from 0 to 2000 both ways, which is exactly the red square.
    W().popupAnswers.push_back(kZoomInAtPoint);
    W().SendMouse(WindowMessage::kRightButtonDown, 50, 50);
    Pump();
    EXPECT_TRUE(LastDrawnIsAll(W(), 0xFF0000, 200, 200));
    W().SendCommand(kShowAll);
    Pump();
    EXPECT_EQ(count(0xFF0000), 100u * 100u);
    // The whole stage has 40000 pixels and the square 10000, so 30000 must be blue. The two counts
    // together leave no pixel of another colour.
    EXPECT_EQ(count(0x0000FF), 200u * 200u - 100u * 100u);
}

// Both commands are toggles, so the test reads the flag first and compares with it instead of
// assuming how a movie starts.
TEST_F(PlayerWindowTest, PlayAndLoopCommandsToggleTheMainTimeline) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 10));
    // Kept as the masked bit, not as a bool, so the comparisons below must mask in the same way.
    const uint16_t loop = Main()->flags & Timeline::kLoop;
    W().SendCommand(kLoop);
    Pump();
    EXPECT_NE(Main()->flags & Timeline::kLoop, loop);
    W().SendCommand(kLoop);
    Pump();
    EXPECT_EQ(Main()->flags & Timeline::kLoop, loop);

    const bool playing = (Main()->flags & Timeline::kPlaying) != 0;
    W().SendCommand(kPlay);
    Pump();
    EXPECT_NE((Main()->flags & Timeline::kPlaying) != 0, playing);
    // The menu bar's check mark follows.
    EXPECT_EQ(W().FindMenuItem(kPlay)->checked, (Main()->flags & Timeline::kPlaying) != 0);
    // Sent a second time to show that the command goes both ways and does not just stop or just
    // start.
    W().SendCommand(kPlay);
    Pump();
    EXPECT_EQ((Main()->flags & Timeline::kPlaying) != 0, playing);
}

// The states are read straight after Start and again after commands have changed the player. No
// menu is opened in between, so they have to be kept up to date by the player's own changes.
TEST_F(PlayerWindowTest, MenuStatesFollowThePlayer) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 10));
    EXPECT_FALSE(W().FindMenuItem(kZoomOut)->enabled);  // nothing to zoom out of
    EXPECT_FALSE(W().FindMenuItem(kBack)->enabled);     // at the first frame
    EXPECT_TRUE(W().FindMenuItem(kQualityHigh)->checked);
    // One command for each state checked below: zooming enables zoom out, a step forward enables
    // back, and low quality takes the check mark from high.
    W().SendCommand(kZoomIn);
    W().SendCommand(kForward);
    W().SendCommand(kQualityLow);
    Pump();
    EXPECT_TRUE(W().FindMenuItem(kZoomOut)->enabled);
    EXPECT_TRUE(W().FindMenuItem(kBack)->enabled);
    EXPECT_TRUE(W().FindMenuItem(kQualityLow)->checked);
    EXPECT_FALSE(W().FindMenuItem(kQualityHigh)->checked);
    EXPECT_TRUE(W().FindMenuItem(kClose)->enabled);
}

TEST_F(PlayerWindowTest, ContextMenuShowsTheStatesAndRunsTheChoiceAtTheClick) {
    Start(WriteColourMovie("m.qvx", 200, 200, 5, 5, 5, 10));
    // The choice has to wait in the queue before the click, since the menu is shown and answered
    // while the click is dispatched.
    W().popupAnswers.push_back(kZoomInAtPoint);
    W().SendMouse(WindowMessage::kRightButtonDown, 150, 140);
    Pump();
    ASSERT_EQ(W().popups.size(), 1u);
    // The loop alone would pass if the menu had no such item, so finding it is checked separately.
    bool sawZoomOut = false;
    for (const MenuItem& item : W().popups[0]) {
        if (item.commandId == kZoomOut) {
            sawZoomOut = true;
            // The menu was recorded when it was shown, before the chosen zoom ran, so there was
            // nothing to zoom out of yet.
            EXPECT_FALSE(item.enabled);
        }
    }
    EXPECT_TRUE(sawZoomOut);
    EXPECT_EQ(app->WindowProc().contextMenuPoint.x, 150);
    EXPECT_EQ(app->WindowProc().contextMenuPoint.y, 140);
    // Half the width and height, around the clicked point (in twips), not the centre.
    const Rect& zoom = app->view.GetZoomRect();
    // The stage is 4000 twips a side, so half is 2000. The click at 150, 140 is twip 3000, 2800,
    // giving 2000 to 4000 across and 1800 to 3800 down. Both lie within the stage, and the centre
    // would have given 2000, 2000.
    EXPECT_EQ(zoom.xmax - zoom.xmin, 2000);
    EXPECT_EQ(zoom.ymax - zoom.ymin, 2000);
    EXPECT_EQ((zoom.xmin + zoom.xmax) / 2, 3000);
    EXPECT_EQ((zoom.ymin + zoom.ymax) / 2, 2800);
}

// The movie's own items head the context menu; choosing one runs its callback.
TEST_F(PlayerWindowTest, MoviesOwnContextItemsComeFirstAndRunWhenChosen) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5));
    // Static, so that the callback can reach it without capturing anything. It therefore outlives
    // the test body and is set to zero before use.
    static int runs[2];
    runs[0] = runs[1] = 0;
    for (int i = 0; i < 2; i++) {
        CustomMenuItem item;
        item.caption = i == 0 ? "Say hello" : "Say goodbye";
        // The menu object tells the two items apart: null counts in runs[0], the address of runs
        // counts in runs[1].
        item.callback = [](void* menuObject, void*) { runs[menuObject ? 1 : 0]++; };
        item.menuObject = i == 0 ? nullptr : &runs;
        app->customMenuItems.push_back(item);
    }
    // Command numbers follow the order of the list, so the first number plus one means the second
    // item, "Say goodbye".
    W().popupAnswers.push_back(kCustomFirst + 1);
    W().SendMouse(WindowMessage::kRightButtonDown, 10, 10);
    Pump();
    ASSERT_EQ(W().popups.size(), 1u);
    // Two items of the movie and at least one more, so the player's own part of the menu is still
    // there below them.
    ASSERT_GE(W().popups[0].size(), 3u);
    EXPECT_EQ(W().popups[0][0].text, "Say hello");
    EXPECT_EQ(W().popups[0][0].commandId, kCustomFirst);
    EXPECT_EQ(W().popups[0][1].commandId, kCustomFirst + 1);
    EXPECT_EQ(runs[0], 0);
    EXPECT_EQ(runs[1], 1);
}

// The tick runs from the multimedia timer's posted message, or from window timer 1 when
// that timer cannot be had; both advance the movie alike.
TEST_F(PlayerWindowTest, TicksAdvanceFramesWithOrWithoutTheMultimediaTimer) {
    // Twenty frames at ten a second last two seconds, so a run of one second ends about halfway
    // and cannot wrap to the start.
    const std::string path = WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 20);
    int32_t frames[2];
    for (int refuse = 0; refuse < 2; refuse++) {
        SCOPED_TRACE(refuse);
        Restart();
        // The second round gives the application the timer host whose Start returns 0, which makes
        // it fall back to the window's timer.
        Start(path, refuse == 1);
        EXPECT_EQ(app->WindowProc().UsesMultimediaTimer(), refuse == 0);
        // Moves the clock and the timers in 200 steps of 5 ms and dispatches after each, so ticks
        // are handled as they come due.
        RunFor(1000);
        frames[refuse] = Main()->GetCurrentFrame();
        app.reset();
    }
    // Ten frames a second.
    EXPECT_GE(frames[0], 9);
    EXPECT_LE(frames[0], 11);
    // The number itself may be one off at either end, but both timers have to give the same one.
    EXPECT_EQ(frames[0], frames[1]);
}

TEST_F(PlayerWindowTest, OnlyOneTickWaitsHoweverLongTheLoopIsBusy) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 20));
    // Just the timers move here, without Pump, as if a handler were holding up the loop.
    timers.Advance(500);  // fifty tick intervals with no dispatch
    size_t ticks = 0;
    Message m;
    // Messages are taken from the queue without being dispatched. Handling a tick could let
    // another be posted and spoil the count.
    while (W().Queue().Take(&m))
        if (m.id == WindowMessage::kTick) ticks++;
    EXPECT_EQ(ticks, 1u);
}

TEST_F(PlayerWindowTest, KeysReachThePlayerTranslated) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5));
    // The key arrives as a window key code and has to be stored as the player's own code, marked
    // as special because it is not a character.
    W().SendKey(WindowMessage::kKeyDown, KeyCodes::kLeft);
    Pump();
    EXPECT_EQ(app->Input().lastKeyCode, PlayerKey::kLeft);
    EXPECT_TRUE(app->Input().lastKeySpecial);
    EXPECT_EQ(app->Input().keyBalance, 1);
    W().SendKey(WindowMessage::kKeyDown, 'A', kModShift);
    Pump();
    EXPECT_EQ(app->Input().lastKeyCode, 'A');
    // The key up reports its key down's code.
    W().SendKey(WindowMessage::kKeyUp, 'B');
    Pump();
    EXPECT_EQ(app->Input().lastKeyCode, 'A');
    EXPECT_FALSE(app->Input().keyIsDown);
    // The balance goes up with a key down and down with a key up: 1 after the left arrow, 2 after
    // A, and 1 again now.
    EXPECT_EQ(app->Input().keyBalance, 1);
}

// Trapping all keys turns the accelerators off: Ctrl+Q reaches the movie as a key and
// the program goes on; Escape reaches it either way.
TEST_F(PlayerWindowTest, TrappedKeysReachThePlayerInsteadOfTheMenu) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5));
    app->SetTrapAllKeys(true);
    W().SendKey(WindowMessage::kKeyDown, 'Q', kModControl);
    // True is the point here: with the accelerator on, the same key would have ended the loop.
    EXPECT_TRUE(Pump());
    EXPECT_EQ(app->Input().lastKeyCode, 'q');  // the letter without shift
    W().SendKey(WindowMessage::kKeyDown, KeyCodes::kEscape);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(app->Input().lastKeyCode, PlayerKey::kEscape);
    app->SetTrapAllKeys(false);
    // Escape goes first in the same batch to show that it does not end the program. Ctrl+Q behind
    // it is an accelerator again and does.
    W().SendKey(WindowMessage::kKeyDown, KeyCodes::kEscape);
    W().SendKey(WindowMessage::kKeyDown, 'Q', kModControl);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(exitCode, 0);
}

// Key states are recorded whether or not the window has the focus, but the answers to IsKeyDown
// depend on it. Losing the focus forgets the keys held and keeps the lock states.
TEST_F(PlayerWindowTest, KeyStatesCountOnlyWhileTheWindowHasTheFocus) {
    Start("");
    const PlayerWindowProc& proc = app->WindowProc();
    // Posts the focus message and dispatches it at once, so the next line can already ask for the
    // new state.
    auto focus = [&](bool in) {
        Message m;
        m.id = in ? WindowMessage::kSetFocus : WindowMessage::kKillFocus;
        W().Queue().PostMessage(m);
        Pump();
    };
    W().SendKey(WindowMessage::kKeyDown, 'K', kModCapsLock);
    Pump();
    EXPECT_FALSE(proc.IsKeyDown('K'));  // no focus yet
    focus(true);
    EXPECT_TRUE(app->Input().windowActive);
    // K went down before the focus came and is not sent again, so its state had been kept and was
    // just not reported.
    EXPECT_TRUE(proc.IsKeyDown('K'));
    EXPECT_TRUE(proc.IsKeyToggled(KeyCodes::kCapsLock));
    EXPECT_FALSE(proc.IsKeyToggled(KeyCodes::kNumLock));
    EXPECT_FALSE(proc.IsKeyDown('J'));
    // Sent without modifiers, so this one message both releases K and reports that caps lock is
    // off.
    W().SendKey(WindowMessage::kKeyUp, 'K', 0);
    Pump();
    EXPECT_FALSE(proc.IsKeyDown('K'));
    EXPECT_FALSE(proc.IsKeyToggled(KeyCodes::kCapsLock));
    // M is still held when the focus goes, and num lock is on. The two must come out differently
    // when the focus returns.
    W().SendKey(WindowMessage::kKeyDown, 'M', kModNumLock);
    Pump();
    focus(false);
    EXPECT_FALSE(app->Input().windowActive);
    focus(true);
    // Its key up went to another window.
    EXPECT_FALSE(proc.IsKeyDown('M'));
    EXPECT_TRUE(proc.IsKeyToggled(KeyCodes::kNumLock));
}

// Versions 7 and 8 lie on either side of the change, and the movies are otherwise the same.
TEST_F(PlayerWindowTest, KeyUpWithoutKeyDownCountsOnlyBeforeVersion8) {
    for (int version : {7, 8}) {
        SCOPED_TRACE(version);
        MovieWriter w(version);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
        w.ShowFrame();
        w.End();
        Restart();
        Start(WriteMovie(w, "v" + std::to_string(version) + ".qvx"));
        W().SendKey(WindowMessage::kKeyUp, 'X');
        Pump();
        // A lone key up takes the balance from 0 to -1 in version 7 and leaves it at 0 in version
        // 8.
        EXPECT_EQ(app->Input().keyBalance, version == 7 ? -1 : 0);
        app.reset();
    }
}

TEST_F(PlayerWindowTest, MouseLeavingWithoutAMessageIsNoticedByTheTick) {
    Start(WriteColourMovie("m.qvx", 100, 100, 5, 5, 5, 20));
    // Where the window says the pointer is and what the mouse messages say are set separately,
    // which lets the test move one without the other.
    W().pointerX = 10;
    W().pointerY = 10;
    W().SendMouse(WindowMessage::kMouseMove, 10, 10);
    Pump();
    EXPECT_EQ(app->Input().mouseX, 10);
    EXPECT_EQ(app->Input().mouseState, 0);
    W().SendMouse(WindowMessage::kLeftButtonDown, 12, 14);
    Pump();
    EXPECT_EQ(app->Input().mouseState, 1);
    W().SendMouse(WindowMessage::kLeftButtonUp, 12, 14);
    Pump();
    EXPECT_EQ(app->Input().mouseState, 0);
    RunFor(50);
    EXPECT_EQ(app->Input().mouseState, 0);  // still over the window
    // A marker: the player is not expected to choose this kind here, so an arrow afterwards shows
    // that the cursor was set again.
    W().cursor = CursorKind::Hidden;
    // The pointer leaves with no message sent, so the player can learn of it just by asking for
    // the position during a tick. The state then becomes -1, where 0 is over the window and 1 is
    // pressed.
    W().pointerX = -1;
    RunFor(50);
    EXPECT_EQ(app->Input().mouseState, -1);
    EXPECT_EQ(W().cursor, CursorKind::Arrow);  // the cursor was applied again
    // Coming back is noticed by the first move.
    W().cursor = CursorKind::Hidden;
    // The position is moved back together with the message, so a tick would not find the pointer
    // outside again.
    W().pointerX = 40;
    W().SendMouse(WindowMessage::kMouseMove, 40, 10);
    Pump();
    EXPECT_EQ(app->Input().mouseState, 0);
    EXPECT_EQ(app->Input().mouseX, 40);
    EXPECT_EQ(W().cursor, CursorKind::Arrow);
}

// Worker records are freed whether their request exists or not, and records that never
// reach the procedure are freed with the queue (the leak checker sees any that are not).
TEST_F(PlayerWindowTest, WorkerRecordsAreFreedWithOrWithoutTheirRequest) {
    Start("");
    RequestRegistry registry;
    // The first round runs with no registry and the second with an empty one, so request 12345 is
    // not found in either and the handler still has to free the record.
    for (bool withRegistry : {false, true}) {
        app->requests = withRegistry ? &registry : nullptr;
        // Goes through the whole range of worker messages, both ends included, so a message added
        // within it is covered as well.
        for (uint32_t message = WindowMessage::kWorkerFirst; message <= WindowMessage::kWorkerLast; message++) {
            const uint8_t bytes[4] = {1, 2, 3, 4};
            ASSERT_TRUE(PostWorkerMessage(W().Queue(), message, 12345, bytes, 4, 4));
        }
        EXPECT_TRUE(Pump());
        EXPECT_EQ(W().Queue().Pending(), 0u);
    }
    // The registry is a local and goes at the end of this test, before the fixture takes the
    // application down, so the pointer must not be left behind.
    app->requests = nullptr;
    const uint8_t bytes[2] = {9, 9};
    // Left in the queue on purpose: no Pump follows, so this record has to be freed when the
    // window and its queue go.
    ASSERT_TRUE(PostWorkerMessage(W().Queue(), WindowMessage::kWorkerFirst, 1, bytes, 2, 2));
}

TEST_F(PlayerWindowTest, AboutShowsTheAboutBox) {
    Start("");
    W().SendCommand(kAbout);
    // The menu bar and the context menu have separate command numbers for the same box, so two
    // boxes are expected.
    W().SendCommand(kContextAbout);
    Pump();
    ASSERT_EQ(W().asked.size(), 2u);
    EXPECT_EQ(W().asked[0].kind, "about");
    EXPECT_NE(W().asked[0].text.find("Kibra Player"), std::string::npos);
    // One name for the program: the window's title, the about box and both About items.
    const std::string about = "About " + W().title;
    EXPECT_EQ(W().title, "Kibra Player");
    EXPECT_EQ(W().asked[0].caption, about);
    ASSERT_NE(W().FindMenuItem(kAbout), nullptr);
    EXPECT_EQ(W().FindMenuItem(kAbout)->text, "&" + about);
    const std::vector<MenuItem> context = PlayerContextMenu();
    // The item is looked for at the very end, so an entry added after it in the context menu would
    // fail here.
    EXPECT_EQ(context.back().commandId, kContextAbout);
    EXPECT_EQ(context.back().text, "&" + about);
}

}  // namespace
