#pragma once
// The player window over GTK 3: a top-level window with a menu bar over a drawing area.
// Surfaces are copied into a backing image at once and the area is redrawn from it;
// input, focus, size and drops become messages in the window's queue, which the GTK
// loop drains whenever something was posted (from any thread).

#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>
#include <map>

#include "platform/PlatformWindow.h"

class GtkClipboardBackend final : public ClipboardBackend {
public:
    bool Has(Format format) override;
    bool Get(Format format, std::string* out) override;
    void Empty() override;
    void Set(Format format, const std::string& bytes) override;

private:
    struct Contents {
        bool hasText = false;
        bool hasRich = false;
        std::string text;  // UTF-8
        std::string rich;
    };
    void Publish();
    static void Provide(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user);
    static void Forget(GtkClipboard*, gpointer user);

    Contents pending;
};

class GtkPlatformWindow final : public PlatformWindow {
public:
    GtkPlatformWindow();
    ~GtkPlatformWindow() override;

    // Opens the display once per process; false when there is none.
    static bool InitDisplay();

    int32_t RunMessageLoop() override;
    bool Create(const std::string& title, int32_t clientWidth, int32_t clientHeight) override;
    void Show() override;
    void Destroy() override;
    void SetTitle(const std::string& title) override;
    void SetClientSize(int32_t width, int32_t height) override;
    void GetClientSize(int32_t* width, int32_t* height) override;
    void SetAcceptsDroppedFiles(bool accept) override;
    void Invalidate(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool DrawSurface(const DibSurface& surface, int32_t x, int32_t y, int32_t width, int32_t height) override;
    void SetMenuBar(const std::vector<MenuItem>& menus) override;
    void SetMenuItemState(uint32_t commandId, bool enabled, bool checked) override;
    void SetMenuItemText(uint32_t commandId, const std::string& text) override;
    void SetAcceleratorsEnabled(bool enabled) override;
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
    void SetFullScreen(bool on) override;
    bool IsFullScreen() override { return fullScreen; }
    void GetMonitorSize(int32_t* width, int32_t* height) override;
    ScreenRect GetWindowRect() override;
    ScreenRect GetClientScreenRect() override;
    void MoveWindow(const ScreenRect& rect) override;
    uint32_t GetStyle() override;
    void SetStyle(uint32_t style) override;
    void ShowMenuBar(bool show) override;
    bool IsMenuBarShown() override { return menuBar && gtk_widget_get_visible(menuBar); }
    std::vector<ScreenRect> MonitorRects() override;
    bool GetPointer(int32_t* x, int32_t* y) override;
    uint32_t DoubleClickTime() override;
    ClipboardBackend& Clipboard() override { return clipboard; }

    // The backing image's pixel (0xXXRRGGBB); 0 outside it. For tests.
    uint32_t BackingPixel(int32_t x, int32_t y);
    // What the window shows: the backing image over the client size, row by row
    // (0xRRGGBB each). For tests.
    bool CaptureClient(std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
    // The top-level widget (tests send it events); null before Create.
    GtkWidget* TopLevel() const { return window; }
    // Activates the menu bar's item as a click would; false when there is none.
    bool ActivateMenuItem(uint32_t commandId);

    // Answers the window's dialogs in place of the user (tests): what was shown is kept,
    // the chooser and location answers are taken in order (none left: cancelled).
    struct DialogAnswers {
        std::deque<std::string> files;
        std::deque<std::string> locations;
        std::vector<std::string> messages;  // message boxes and the about box, in order
    };
    DialogAnswers* dialogAnswers = nullptr;
    // Runs the GTK loop until nothing is pending (tests).
    static void ProcessEvents();

private:
    static void Wake(void* user);
    static gboolean Pump(gpointer user);
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer user);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer user);
    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer user);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer user);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer user);
    static gboolean OnFocus(GtkWidget*, GdkEventFocus* event, gpointer user);
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer user);
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer user);
    static void OnSize(GtkWidget*, GdkRectangle* area, gpointer user);
    static void OnDrop(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint time,
                       gpointer user);
    static void OnMenuActivate(GtkMenuItem* item, gpointer user);
    static void OnMenuSelect(GtkMenuItem* item, gpointer user);
    GtkWidget* BuildMenu(const std::vector<MenuItem>& items, bool popup);
    void EnsureBacking(int32_t width, int32_t height);
    void Post(Message m) { queue.PostMessage(std::move(m)); }

    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* menuBar = nullptr;
    GtkWidget* area = nullptr;
    GtkAccelGroup* accelerators = nullptr;
    cairo_surface_t* backing = nullptr;
    std::map<uint32_t, GtkWidget*> menuItems;
    std::atomic<bool> pumpScheduled{false};
    bool inPaint = false;
    bool dropsConnected = false;
    bool updatingMenu = false;
    bool fullScreen = false;
    bool acceleratorsOn = true;
    bool quitSeen = false;
    int32_t exitCode = 0;
    uint32_t popupChoice = 0;
    // The right-button press not yet answered: the popup opens for it, as the toolkit
    // wants.
    GdkEvent* lastRightPress = nullptr;
    GtkClipboardBackend clipboard;
};
