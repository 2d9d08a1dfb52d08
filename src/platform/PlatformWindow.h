#pragma once
// The player's top-level window as the program sees it: one window with a menu bar, a
// message queue and the dialogs it owns. The GTK backend (platform/gtk) shows it; the
// test backend (TestWindow) records what was asked and answers from responders.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Accelerator.h"
#include "platform/MessageQueue.h"
#include "platform/ScreenRect.h"

class DibSurface;

// Receives every message the loop dispatches; answers the message's result.
class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    virtual intptr_t HandleMessage(const Message& message) = 0;
};

// One menu entry; a separator has no text, a popup has children.
struct MenuItem {
    std::string text;          // "&" marks the mnemonic
    uint32_t commandId = 0;
    Accelerator accelerator;
    bool enabled = true;
    bool checked = false;
    bool checkable = false;  // shows a check mark slot (set checked items this way too)
    std::vector<MenuItem> children;

    static MenuItem Separator() { return MenuItem(); }
    static MenuItem Command(const std::string& text, uint32_t id, Accelerator accelerator = Accelerator()) {
        MenuItem item;
        item.text = text;
        item.commandId = id;
        item.accelerator = accelerator;
        return item;
    }
    static MenuItem Popup(const std::string& text, std::vector<MenuItem> children) {
        MenuItem item;
        item.text = text;
        item.children = std::move(children);
        return item;
    }
    bool IsSeparator() const { return text.empty() && children.empty(); }
};

enum class MessageBoxKind { Ok, YesNo };
enum class MessageBoxAnswer { Ok, Yes, No, Failed };

// The cursor kinds the player sets (its cursor images are the backend's choice).
enum class CursorKind { Hidden = 0, Arrow = 1, Hand = 2, Button = 3, IBeam = 4 };

struct FileFilter {
    std::string name;      // "QVX movies"
    std::string patterns;  // "*.qvx;*.pqo"
};

// The system clipboard by format. Text is UTF-8 as the window system holds it; the
// system-code-page and rich forms are bytes.
class ClipboardBackend {
public:
    enum Format { kAnsiText = 0, kUnicodeText = 1, kRichText = 2, kFormatCount = 3 };
    virtual ~ClipboardBackend() = default;
    virtual bool Has(Format format) = 0;
    virtual bool Get(Format format, std::string* out) = 0;
    virtual void Empty() = 0;
    // Adds one format without emptying the others.
    virtual void Set(Format format, const std::string& bytes) = 0;
};

// The window's style bits: shown, a title bar, a sizing border.
namespace WindowStyle {
constexpr uint32_t kVisible = 1, kCaption = 2, kSizingBorder = 4;
}

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    MessageQueue& Queue() { return queue; }
    void SetHandler(WindowHandler* h) { handler = h; }
    // Dispatches every message waiting now; false once the quit message was taken (its
    // code goes to exitCode).
    bool DispatchPending(int32_t* exitCode = nullptr);
    // Runs until the quit message; answers its exit code.
    virtual int32_t RunMessageLoop() = 0;

    virtual bool Create(const std::string& title, int32_t clientWidth, int32_t clientHeight) = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetClientSize(int32_t width, int32_t height) = 0;
    virtual void GetClientSize(int32_t* width, int32_t* height) = 0;
    virtual void SetAcceptsDroppedFiles(bool accept) = 0;

    // Asks for a paint message over that rectangle (client pixels).
    virtual void Invalidate(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Copies that rectangle of a 32-bit surface (kRgb32 or kArgb32) to the same place of the
    // window at once; false when the surface cannot be shown.
    virtual bool DrawSurface(const DibSurface& surface, int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // The menu bar, with its accelerators; commands arrive as command messages.
    virtual void SetMenuBar(const std::vector<MenuItem>& menus) = 0;
    virtual void SetMenuItemState(uint32_t commandId, bool enabled, bool checked) = 0;
    virtual void SetMenuItemText(uint32_t commandId, const std::string& text) = 0;
    // Off: the menu bar's accelerators do nothing and their keys reach the handler.
    virtual void SetAcceleratorsEnabled(bool enabled) = 0;
    // A popup at the pointer; the chosen command id or 0.
    virtual uint32_t TrackPopupMenu(const std::vector<MenuItem>& items, int32_t x, int32_t y) = 0;

    virtual MessageBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                                            MessageBoxKind kind) = 0;
    virtual bool ChooseFileToOpen(const std::string& title, const std::vector<FileFilter>& filters,
                                  std::string* outPath) = 0;
    virtual bool ChooseFileToSave(const std::string& title, const std::string& suggestedName,
                                  std::string* outPath) = 0;
    // The open-location dialog: a URL or path typed by the user.
    virtual bool AskLocation(const std::string& title, const std::string& prompt, std::string* outText) = 0;
    virtual void ShowAbout(const std::string& title, const std::string& text) = 0;

    virtual bool SetCursor(CursorKind kind) = 0;
    virtual void SetFullScreen(bool on) = 0;
    virtual bool IsFullScreen() = 0;
    // The size of the monitor that shows the window (the primary one before it is shown).
    virtual void GetMonitorSize(int32_t* width, int32_t* height) = 0;
    // Window geometry for full screen and sizing: the outer rectangle (frame and menu bar
    // in it) and the client area, both in screen pixels. Moving sets the outer rectangle.
    virtual ScreenRect GetWindowRect() = 0;
    virtual ScreenRect GetClientScreenRect() = 0;
    virtual void MoveWindow(const ScreenRect& rect) = 0;
    // The style keeps the outer rectangle; the client area follows the frame.
    virtual uint32_t GetStyle() = 0;
    virtual void SetStyle(uint32_t style) = 0;
    // Hiding the menu bar keeps the outer rectangle (the client area grows).
    virtual void ShowMenuBar(bool show) = 0;
    virtual bool IsMenuBarShown() = 0;
    // Every monitor's rectangle, the primary one first; never empty once the display is up.
    virtual std::vector<ScreenRect> MonitorRects() = 0;
    // The pointer in client pixels; false when it is outside the window.
    virtual bool GetPointer(int32_t* x, int32_t* y) = 0;
    // The longest time between the clicks of a double click, in ms: the desktop's setting
    // where it has one.
    static constexpr uint32_t kDefaultDoubleClickMs = 500;
    virtual uint32_t DoubleClickTime() { return kDefaultDoubleClickMs; }

    virtual ClipboardBackend& Clipboard() = 0;

protected:
    // Dispatches one message; answers false for quit.
    bool Dispatch(const Message& message);

    MessageQueue queue;
    WindowHandler* handler = nullptr;
};
