#pragma once
// The test backend of the player window: no display. It records what was drawn and what
// was asked, answers dialogs and popup menus from scripted responses, and its clipboard
// is a table of formats. Timers run on a VirtualTimerHost the test moves.

#include <deque>
#include <string>
#include <vector>

#include "platform/PlatformWindow.h"

class MemoryClipboard final : public ClipboardBackend {
public:
    bool Has(Format format) override { return present[format]; }
    bool Get(Format format, std::string* out) override;
    void Empty() override;
    void Set(Format format, const std::string& bytes) override;

private:
    bool present[kFormatCount] = {};
    std::string data[kFormatCount];
};

class TestWindow final : public PlatformWindow {
public:
    struct Drawn {
        int32_t x, y, width, height;
        std::vector<uint32_t> pixels;  // the rectangle's pixels, row by row, top row first
    };
    struct Asked {
        std::string kind;  // "message", "open", "save", "location", "about"
        std::string text;
        std::string caption;
    };

    int32_t RunMessageLoop() override;
    bool Create(const std::string& title, int32_t clientWidth, int32_t clientHeight) override;
    void Show() override {
        shown = true;
        style |= WindowStyle::kVisible;
    }
    void Destroy() override { created = false; }
    void SetTitle(const std::string& text) override { title = text; }
    void SetClientSize(int32_t width, int32_t height) override;
    void GetClientSize(int32_t* width, int32_t* height) override;
    void SetAcceptsDroppedFiles(bool accept) override { acceptsDrops = accept; }
    void Invalidate(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool DrawSurface(const DibSurface& surface, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetMenuBar(const std::vector<MenuItem>& menus) override { menuBar = menus; }
    void SetMenuItemState(uint32_t commandId, bool enabled, bool checked) override;
    void SetMenuItemText(uint32_t commandId, const std::string& text) override;
    void SetAcceleratorsEnabled(bool enabled) override { acceleratorsEnabled = enabled; }
    uint32_t TrackPopupMenu(const std::vector<MenuItem>& items, int32_t x, int32_t y) override;
    MessageBoxAnswer ShowMessageBox(const std::string& text, const std::string& caption,
                                    MessageBoxKind kind) override;
    bool ChooseFileToOpen(const std::string& title, const std::vector<FileFilter>& filters,
                          std::string* outPath) override;
    bool ChooseFileToSave(const std::string& title, const std::string& suggestedName,
                          std::string* outPath) override;
    bool AskLocation(const std::string& title, const std::string& prompt, std::string* outText) override;
    void ShowAbout(const std::string& title, const std::string& text) override;
    bool SetCursor(CursorKind kind) override;
    void SetFullScreen(bool on) override { fullScreen = on; }
    bool IsFullScreen() override { return fullScreen; }
    void GetMonitorSize(int32_t* width, int32_t* height) override;
    bool GetPointer(int32_t* x, int32_t* y) override;
    uint32_t DoubleClickTime() override { return doubleClickTime; }
    ClipboardBackend& Clipboard() override { return clipboard; }
    ScreenRect GetWindowRect() override;
    ScreenRect GetClientScreenRect() override;
    void MoveWindow(const ScreenRect& rect) override;
    uint32_t GetStyle() override { return style; }
    void SetStyle(uint32_t newStyle) override;
    void ShowMenuBar(bool show) override;
    bool IsMenuBarShown() override { return menuBarShown; }
    std::vector<ScreenRect> MonitorRects() override;

    // Input as the window system would deliver it.
    void SendCommand(uint32_t commandId);
    void SendMouse(uint32_t message, int32_t x, int32_t y, uint32_t modifiers = 0);
    void SendKey(uint32_t message, uint32_t code, uint32_t modifiers = 0);
    void DropFiles(const std::vector<std::string>& paths);
    // Finds a menu entry by command id in the menu bar; null when there is none.
    const MenuItem* FindMenuItem(uint32_t commandId) const;
    // The command of the accelerator, 0 when none matches.
    uint32_t AcceleratorCommand(uint32_t key, uint32_t modifiers) const;

    // Recorded.
    std::string title;
    bool created = false;
    bool shown = false;
    bool acceptsDrops = false;
    bool fullScreen = false;
    bool acceleratorsEnabled = true;
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t monitorWidth = 1024;
    int32_t monitorHeight = 768;
    CursorKind cursor = CursorKind::Arrow;
    // Geometry: the window's outer top-left corner, its style and frame measures. The
    // menu bar wraps to two lines while the client area is narrower than menuWrapWidth.
    int32_t windowLeft = 100;
    int32_t windowTop = 80;
    uint32_t style = WindowStyle::kCaption | WindowStyle::kSizingBorder;
    bool menuBarShown = true;
    int32_t borderSize = 4;
    int32_t captionHeight = 22;
    int32_t menuLineHeight = 20;
    int32_t menuWrapWidth = 0;
    // Monitors, primary first; empty means one monitor of monitorWidth x monitorHeight at 0,0.
    std::vector<ScreenRect> monitors;
    int32_t moves = 0;
    std::vector<MenuItem> menuBar;
    std::vector<Drawn> drawn;
    std::vector<Asked> asked;
    std::vector<std::vector<MenuItem>> popups;

    // Responses, taken in order; an empty list answers "cancelled".
    std::deque<MessageBoxAnswer> messageBoxAnswers;
    std::deque<std::string> fileAnswers;
    std::deque<std::string> locationAnswers;
    std::deque<uint32_t> popupAnswers;
    uint32_t doubleClickTime = kDefaultDoubleClickMs;
    int32_t pointerX = -1;
    int32_t pointerY = -1;

private:
    int32_t Border() const { return (style & WindowStyle::kSizingBorder) ? borderSize : 0; }
    int32_t TopFrame(int32_t clientW) const;
    // The client size the outer rectangle leaves, set (and posted) when it changed.
    void FitClientTo(const ScreenRect& outer);

    MemoryClipboard clipboard;
};
