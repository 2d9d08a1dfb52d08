/*
 * Builds the application over a test window and virtual timers and drives it by hand. Start makes
 * the application and pumps its first messages, Pump empties the queue until it stays empty or the
 * quit is taken, and RunFor moves the time and pumps after each step. Restart has to come before
 * another Start that needs a clean window.
 */
#include "ShellFixtures.h"

ShellTest::ShellTest() : os(std::make_unique<OsServices>(folder)) {}

ShellTest::~ShellTest() {
    // The application was made over the OS services and the window, so it goes before them.
    app.reset();
    os.reset();
}

void ShellTest::Start(const std::string& argument, bool refuseMultimediaTimer) {
    app = std::make_unique<PlayerApplication>(*window, *os, refuseMultimediaTimer ? static_cast<TimerHost&>(refusing)
                                                                                  : static_cast<TimerHost&>(timers),
                                              timers);
    ASSERT_TRUE(app->InitInstance(argument));
    Pump();
}

bool ShellTest::Pump() {
    // What the handlers post while dispatching (paints, the quit) is dispatched too.
    do {
        if (!window->DispatchPending(&exitCode)) return false;
    } while (window->Queue().Pending());
    return true;
}

void ShellTest::Restart() {
    // The application refers to the old window and must be gone before that is replaced.
    app.reset();
    window = std::make_unique<TestWindow>();
}

void ShellTest::RunFor(uint32_t milliseconds, uint32_t step) {
    // Whole steps are taken, so 7 ms in steps of 5 moves the time by 10.
    for (uint32_t t = 0; t < milliseconds; t += step) {
        clock.Advance(step);
        timers.Advance(step);
        if (!Pump()) return;
    }
}

std::string ShellTest::WriteColourMovie(const std::string& name, int32_t width, int32_t height, uint8_t r,
                                        uint8_t g, uint8_t b, int frames) {
    MovieWriter w(9);
    w.SetFrameRect(0, width * 20, 0, height * 20).SetFrameRate(10);
    w.BackgroundColor(r, g, b);
    for (int i = 0; i < frames; i++) w.ShowFrame();
    w.End();
    return WriteMovie(w, name);
}

std::vector<std::string> ShellTest::Messages() const {
    std::vector<std::string> out;
    for (const TestWindow::Asked& a : window->asked)
        if (a.kind == "message") out.push_back(a.text);
    return out;
}
