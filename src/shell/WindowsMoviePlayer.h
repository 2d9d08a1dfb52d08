#pragma once
// The layer every host of the player window shares: opening pages in the system's web
// browser, the platform's part of the capabilities, the movie's own context-menu items
// and the security warning. StandaloneMoviePlayer answers the rest.

#include <cstdint>
#include <string>
#include <vector>

#include "player/MoviePlayer.h"

class OsServices;
class PlatformWindow;
class PlayerDialogs;
struct MenuItem;

// Starts a program from an argument vector; never through a shell. Tests record.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // True when the process started. The player does not wait for it; a thread of its
    // own collects its exit so that no finished child stays behind.
    virtual bool Launch(const std::vector<std::string>& argv) { return Start(argv) > 0; }
    // The same, answering the process id (-1 when it did not start).
    static int32_t Start(const std::vector<std::string>& argv);
};

// Splits a command template into arguments the way a command line is read (blanks
// separate, double quotes group, a backslash before a quote keeps it), then puts the
// address in: every "%1" and "%l" inside an argument is replaced by it; with neither,
// the address is one more argument. The address never splits, whatever it holds.
// Empty when the template names no program.
std::vector<std::string> BuildShellCommandArgs(const std::string& commandTemplate, const std::string& address);

// The class keys the browser launch reads, written where they are missing: web pages
// and the mail, news and terminal schemes open through "xdg-open".
void SeedBrowserClasses(OsServices& os);

// One of the movie's own context-menu items, in the order the movie made them.
struct CustomMenuItem {
    std::string caption;      // UTF-8
    std::string menuCaption;  // the form handed to the menu, kept while the menu is open
    bool visible = true;
    bool enabled = true;
    bool separatorBefore = false;
    // First engine: the callback gets the object the menu was opened over and the item's
    // own object; its result is not used.
    void (*callback)(void* menuObject, void* itemObject) = nullptr;
    void* menuObject = nullptr;
    void* itemObject = nullptr;
    // Second engine: the menu-item-select event goes to the dispatcher with the second-
    // engine objects of the menu owner and of the object the menu was opened over.
    bool secondEngine = false;
    void (*dispatch)(void* ownerObject, void* targetObject) = nullptr;
    void* ownerObject = nullptr;
    void* targetObject = nullptr;
};

class WindowsMoviePlayer : public MoviePlayer {
public:
    static constexpr uint32_t kFirstCustomMenuId = 20059;

    WindowsMoviePlayer();
    ~WindowsMoviePlayer() override;

    // Opens the URL (with "?" and the data when data is given) in the system browser. An
    // empty address, or one that begins with "-", opens nothing.
    bool LaunchBrowser(const char* url, const char* data, OsServices& os);
    // Runs the class's "shell\open\command" with the address; true when it started.
    bool OpenWithShellCommand(OsServices& os, const std::string& className, const std::string& address);

    bool FillPlatformCapabilities(PlatformCapabilities& out, int32_t movieVersion) override;
    // "&M=...&R=WxH&DP=72&COL=color&AR=1.0&OS=...&L=...&IME=t|f"; blanks stay blanks.
    void FormatPlatformCapabilities(std::string& out, int32_t movieVersion) override;

    // Puts the movie's visible items with a caption at the top of the popup's items, ids
    // from 20059 by position (separators count), a separator after the last one.
    void InsertCustomMenuItems(std::vector<MenuItem>& menu, std::vector<CustomMenuItem>& items);
    // The custom items of the player's context menu record, each running its script
    // item when chosen.
    static std::vector<CustomMenuItem> CustomMenuItemsOf(ContextMenu& menu);
    // Runs the item that position (command id - 20059) stands for; false when none does.
    bool RunCustomMenuItem(const std::vector<CustomMenuItem>& items, int32_t position);

    // The security warning: 1 goes on, 2 asks for the settings. With three nulls the
    // deferred warning (if any) is shown.
    int ShowSecurityWarning(const char* path, const char* other, bool otherIsPath);
    int ShowHostDialog(const char* path, const char* other, const char* otherIsPath) override;
    // Keeps a warning for the next tick (it shows it through ShowHostDialog).
    void DeferSecurityWarning(const char* path, const char* other, bool otherIsPath);

    bool DialogsRunOnThread() const { return dialogsOnWorkerThread; }

    // The window the player's dialogs belong to; null without one.
    virtual PlatformWindow* GetWindow() { return nullptr; }

    // Seams; the defaults spawn processes and make no dialogs of their own.
    void SetProcessLauncher(ProcessLauncher* launcher) { processLauncher = launcher ? launcher : &defaultLauncher; }
    void SetDialogs(PlayerDialogs* dialogs);
    PlayerDialogs& Dialogs() { return *dialogs; }
    // The screen size the capabilities report (from the window's monitor by default).
    virtual void GetScreenSize(int32_t* width, int32_t* height);

protected:
    bool dialogsOnWorkerThread = true;
    bool warningRunsDetached = false;

private:
    ProcessLauncher defaultLauncher;
    ProcessLauncher* processLauncher = &defaultLauncher;
    PlayerDialogs* dialogs;
    struct DeferredWarning {
        bool pending = false;
        std::string path;
        std::string other;
        bool otherIsPath = false;
    } deferredWarning;
};
