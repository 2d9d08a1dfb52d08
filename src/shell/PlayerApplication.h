#pragma once
// The program's one object: the standalone player together with its top-level window,
// the window's menu bar and the frame window procedure (file commands, dropped files,
// closing). The player window procedure handles the window's messages first and passes
// the rest here.

#include <cstdint>
#include <string>

#include "platform/PlatformWindow.h"
#include "shell/PlayerWindowProc.h"
#include "shell/ProgramIdentity.h"
#include "shell/StandaloneMoviePlayer.h"

class OsServices;
class TimerHost;

class PlayerApplication final : public StandaloneMoviePlayer, private WindowHandler, private ContextMenuItems {
public:
    static constexpr int32_t kDefaultClientWidth = 550;
    static constexpr int32_t kDefaultClientHeight = 400;
    static constexpr const char* kTitle = ProgramIdentity::kName;

    PlayerApplication(PlatformWindow& window, OsServices& os, TimerHost& multimediaTimers,
                      TimerHost& windowTimerHost);
    ~PlayerApplication() override;

    // The process-wide application; null before construction and after destruction.
    static PlayerApplication* Current();

    // Makes and shows the window, attaches the player to it and opens the argument (a
    // movie path or URL; nothing when empty). False when the window cannot be made.
    bool InitInstance(const std::string& argument);
    // Until the quit message; answers its exit code.
    int32_t RunMessageLoop();

    // Opening a movie from the shell: a URL or a path as given. A local file that is
    // missing, a folder or not a movie gets a message and leaves the window empty.
    void OpenMovie(const std::string& location);
    // The file chooser; true with the chosen path.
    bool BrowseForMovie(std::string* path);
    // Attaches the player window procedure to the window (and starts the frame timing),
    // or detaches it (and stops the timer).
    void AttachWindow(bool attach);
    // Every key to the player, no accelerator and no undo command (the host command
    // "trapallkeys").
    void SetTrapAllKeys(bool trap) override;
    // Destroying the frame window ends the message loop with exit code 0.
    void DestroyFrameWindow() override;

    intptr_t FrameWindowProc(const Message& message);
    PlayerWindowProc& WindowProc() { return windowProc; }
    PlatformWindow& Window() { return window; }

    // The player's timer and window operations.
    // A movie from the network fits the window to its stage here, once its header is in.
    int StartFrameTimer(uint32_t tickMs, uint32_t caretMs) override;
    int StopFrameTimer() override { return windowProc.StopFrameTimer(); }
    void InvalidateWindowRect(const PixelRect& rect) override;

    // Full screen and window sizing. Entering saves the style and both rectangles and fills
    // the monitor that shows most of the client area; leaving gives back exactly the
    // client area saved (nothing happens when the request is the current state).
    void SetFullScreen(bool on) override;
    // The stage natives' full screen and keyboard.
    bool IsPlatformFullScreen() override { return fullScreen; }
    void SetPlatformFullScreen(bool on) override { SetFullScreen(on); }
    bool IsKeyDown(int32_t virtualKey) const override {
        return virtualKey >= 0 && windowProc.IsKeyDown(uint32_t(virtualKey));
    }
    bool IsKeyToggled(int32_t virtualKey) const override {
        return virtualKey >= 0 && windowProc.IsKeyToggled(uint32_t(virtualKey));
    }
    // Off: the menu bar is held off the window. In full screen only the wish to show it
    // is kept, for when full screen ends.
    void ShowMenuBar(bool show) override;
    // Sizes the window so its client area is width x height; in full screen the saved
    // rectangles change instead, so leaving full screen gives that size.
    void SetClientSize(int32_t width, int32_t height);
    // Fills monitorRect; false when no monitor is known (the window stays put).
    bool FindMonitorRect();

    bool isProjector = false;
    bool fullScreen = false;
    ScreenRect savedWindowRect;
    ScreenRect savedClientRect;
    ScreenRect monitorRect;
    bool resizedForFullScreen = false;
    bool fitsWhenHeaderArrives = false;  // a network movie opened: its stage size is to come
    uint32_t savedStyle = 0;
    // The menu bar is off the window (the window's menu is kept for when it comes back).
    bool savedMenu = false;
    bool menuShown = true;
    // Items the host puts at the top of every context menu; the movie's own items from
    // the context menu record follow them.
    std::vector<CustomMenuItem> customMenuItems;

private:
    intptr_t HandleMessage(const Message& message) override { return FrameWindowProc(message); }
    void InsertInto(std::vector<MenuItem>& menu) override;
    bool Run(int32_t position) override { return RunCustomMenuItem(shownMenuItems, position); }
    void RunFrameCommand(uint32_t commandId);
    void UpdateFileMenu();
    void ShowMessage(const std::string& text);
    // Sizes the window to the main movie's stage once its header is read.
    void FitWindowToStage();

    PlatformWindow& window;
    PlayerWindowProc windowProc;
    // The custom items of the context menu being shown.
    std::vector<CustomMenuItem> shownMenuItems;
    bool attached = false;
    bool windowExists = false;
    // The messages about the command line's movie also go to stderr.
    bool messagesToStderr = false;
};

// Full screen of the process's application, for the stage natives; nothing (and false)
// without one.
void SetApplicationFullScreen(bool on);
bool IsApplicationFullScreen();

class CoreGlobals;

// The process's shared record for the program's run: acquired (the platform set up) and,
// for a program that is not a projector, local content kept in the local sandboxes, a
// choice no movie can change afterwards.
void PreparePlayerGlobals(CoreGlobals& globals, bool isProjector);

// The program: the settings store read from the settings root (made when missing), the
// application over that window, the argument opened, the message loop run; answers the
// exit code (0 after the window closed or Quit).
int32_t RunPlayerProgram(PlatformWindow& window, const std::string& argument);
