#pragma once
// The player the standalone program runs: its top-level window is the player window,
// and the core's questions to its host are answered with that window's dialogs, cursor
// and the system browser.

#include <cstdint>
#include <string>
#include <vector>

#include "movie/StandalonePlayerHooks.h"
#include "shell/WindowsMoviePlayer.h"

class OsServices;
class PlatformWindow;
struct MenuItem;

// The program's string table: empty for an id it does not have.
std::string LoadPlayerString(int32_t id);
// The program's menus by id (604 the standard context menu, 610 the edit menu); each is
// one popup whose children are the items. Empty for an id it does not have.
std::vector<MenuItem> LoadPlayerMenu(int32_t id);
// Whether an item of the popup has the caption (items of its sub-popups are not asked):
// "&" removed from the item's text, letter case ignored, the whole texts compared.
bool MenuHasItemCaption(const std::vector<MenuItem>& items, const char* caption);

class StandaloneMoviePlayer : public WindowsMoviePlayer, public StandalonePlayerHooks {
public:
    // String resources of the player's dialogs.
    static constexpr int32_t kSlowScriptText = 104;
    static constexpr int32_t kSlowScriptCaption = 105;
    static constexpr int32_t kErrorText = 106;
    static constexpr int32_t kErrorCaption = 107;
    static constexpr int32_t kSecurityWarningCaption = 108;
    // Menus whose captions scripts may not reuse.
    static constexpr int32_t kContextMenu = 604;
    static constexpr int32_t kEditContextMenu = 610;

    // The window and the OS services outlive the player.
    StandaloneMoviePlayer(PlatformWindow* window, OsServices* os);
    ~StandaloneMoviePlayer() override;

    // The core's virtual operations.
    bool IsShellMenuCaption(const char* caption) override { return IsReservedMenuCaption(caption); }
    void* GetPlatformPlayer() override { return this; }
    void ClearBaseUrl() override { ResetRelativeBase(); }
    bool OpenUrlInBrowser(const char* url, const char* windowName, const uint8_t* postData, int32_t postLength,
                          const char* headers, SecurityContext* context) override;
    int GetClientRect(PixelRect& out) override;
    int GetDrawableRect(PixelRect& out) override { return GetClientRect(out); }
    bool AskStopSlowScript() override;
    int FillWindowColor(uint8_t r, uint8_t g, uint8_t b) override;
    bool SetCursor(int32_t kind) override;
    bool ShowPrintDialog(PrintContext& job) override;
    void EndPrintJob(PrintContext& job) override { (void)job; }
    int ShowErrorBox() override;
    std::string LoadStringResource(int32_t id) override;
    PlatformWindow* GetWindow() override { return window; }
    ClipboardBackend* SystemClipboard() override;
    uint32_t DoubleClickTime() const override;
    void SendHostCommand(const char* command, const char* argument, SecurityContext* context) override {
        HandleHostCommand(command, argument, context);
    }

    // The host commands: "QXCommand:" and a word, both in any letter case, with an
    // argument text. True when the word is known (a refused "exec" too).
    bool HandleHostCommand(const char* command, const char* argument, SecurityContext* context);
    // The folder beside the program file whose programs "exec" may start.
    static constexpr const char* kHostProgramFolder = "qxcommand";

    bool IsReservedMenuCaption(const char* caption);
    // The relative-URL base is "." here (the core clears it).
    void ResetRelativeBase() { loading.SetBaseUrlText("."); }
    // The program's resources (string table, menus); one per process here.
    const void* GetInstance() const;
    OsServices* GetOsServices() const { return os; }

protected:
    // What the host commands change around the player; the application's window answers.
    virtual void DestroyFrameWindow() {}
    virtual void SetFullScreen(bool /*on*/) {}
    virtual void ShowMenuBar(bool /*show*/) {}
    virtual void SetTrapAllKeys(bool /*trap*/) {}

private:
    // "exec": only for a local movie, only a program in the host program folder.
    void RunHostProgram(const char* name, SecurityContext* context);

    PlatformWindow* window;
    OsServices* os;
};
