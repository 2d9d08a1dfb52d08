#pragma once
// The program's application over the recording test window and virtual timers: start
// it with an argument, move the clocks, dispatch what the window queued.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/OsServices.h"
#include "platform/TestWindow.h"
#include "platform/TimerHost.h"
#include "shell/PlayerApplication.h"
#include "support/PlayerFixtures.h"

// A timer host that cannot make timers (the multimedia timer is missing).
class RefusingTimerHost final : public TimerHost {
public:
    uint64_t NowMs() override { return 0; }
    uint32_t Start(uint32_t, bool, Callback, void*, uint32_t) override { return 0; }
    void Kill(uint32_t) override {}
};

class ShellTest : public PlayerTest {
protected:
    ShellTest();
    ~ShellTest() override;

    // Makes the application (the multimedia timers refused when asked) and runs its
    // start-up with the argument; the messages it queued are dispatched.
    void Start(const std::string& argument, bool refuseMultimediaTimer = false);
    // Dispatches what waits; false once the quit message was taken.
    bool Pump();
    // Moves the player clock and the timers together, dispatching after each step.
    void RunFor(uint32_t milliseconds, uint32_t step = 5);
    // A movie of that stage size (pixels) and colour, frames at 10 per second.
    std::string WriteColourMovie(const std::string& name, int32_t width, int32_t height, uint8_t r, uint8_t g,
                                 uint8_t b, int frames = 1);
    Movie* Main() const { return app->levels.MainMovie(); }
    // The player's URL text as it was opened.
    std::string OpenedUrl() const { return app->loading.MovieUrl(); }
    // Whether a movie is open (its header read).
    bool HasMovie() const { return Main() && Main()->IsMovieHeaderParsed(); }
    // The message texts the window was asked to show.
    std::vector<std::string> Messages() const;

    // A fresh window (and no application) for the next start.
    void Restart();
    TestWindow& W() { return *window; }

    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>();
    VirtualTimerHost timers;
    RefusingTimerHost refusing;
    std::unique_ptr<OsServices> os;
    std::unique_ptr<PlayerApplication> app;
    int32_t exitCode = -1;
};
