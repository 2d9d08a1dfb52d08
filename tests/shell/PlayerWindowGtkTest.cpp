// The program in a real window (a virtual X server in CI): the first frame it shows is
// the render tool's picture byte for byte, a dropped movie and one chosen through File >
// Open replace the first, Ctrl+Q and closing the window end it with 0, and what is not a
// movie gets a message, a right click pops up the movie's context menu, a script's text
// reaches the desktop's clipboard, and keys pressed in the window edit a text field.
// Skipped only when no display can be opened.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "foundation/TextHelpers.h"
#include "movie/PlacedObject.h"
#include "platform/DeviceFont.h"
#include "platform/GtkKeys.h"
#include "platform/OsServices.h"
#include "platform/TimerHost.h"
#include "platform/gtk/GtkPlatformWindow.h"
#include "player/PlayerText.h"
#include "shell/PlayerApplication.h"
#include "shell/PlayerCommands.h"
#include "support/FakeScriptMenu.h"
#include "support/PlayerFixtures.h"
#include "support/ShapeWriter.h"
#include "support/TestFont.h"
#include "support/ToolRun.h"
#include "text/TextField.h"

namespace {

class PlayerWindowGtkTest : public PlayerTest {
protected:
    void SetUp() override {
        if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    }

    // Runs the program with the argument; `step` is called every 20 ms inside the loop
    // until it answers true (then the window is closed) or 20 s have gone by. Answers the
    // loop's exit code.
    int32_t Run(const std::string& argument, std::function<bool(PlayerApplication&)> step) {
        return Run(argument, false, std::move(step));
    }
    // With `hold`, the movie stays at the frame it opened at.
    int32_t Run(const std::string& argument, bool hold, std::function<bool(PlayerApplication&)> step) {
        // A window runs one loop: each run has its own.
        windowHolder = std::make_unique<GtkPlatformWindow>();
        windowHolder->dialogAnswers = &answers;
        OsServices os(folder);
        PlayerApplication app(window(), os, ThreadTimerHost::Shared(), ThreadTimerHost::Shared());
        if (!app.InitInstance(argument)) {
            ADD_FAILURE() << "no window";
            return -1;
        }
        app.timing.SetPaused(hold);
        struct Driver {
            PlayerApplication* app;
            std::function<bool(PlayerApplication&)> step;
            int rounds = 0;
            bool done = false;
        } driver{&app, std::move(step)};
        // Below the window's own work, so the driver never holds the player back.
        guint source = g_timeout_add_full(
            G_PRIORITY_LOW, 20,
            [](gpointer user) -> gboolean {
                Driver* d = static_cast<Driver*>(user);
                if (d->done) return G_SOURCE_REMOVE;
                if (d->step(*d->app) || ++d->rounds > 1000) {
                    d->done = true;
                    d->app->DestroyFrameWindow();
                    return G_SOURCE_REMOVE;
                }
                return G_SOURCE_CONTINUE;
            },
            &driver, nullptr);
        const int32_t code = app.RunMessageLoop();
        if (!driver.done) g_source_remove(source);
        EXPECT_LE(driver.rounds, 1000) << "timed out";
        return code;
    }

    // Whether the window shows w x h pixels all of the colour.
    bool Shows(int32_t w, int32_t h, uint32_t rgb) {
        std::vector<uint32_t> pixels;
        int32_t cw, ch;
        if (!window().CaptureClient(&pixels, &cw, &ch) || cw != w || ch != h) return false;
        for (uint32_t p : pixels)
            if (p != rgb) return false;
        return true;
    }

    std::string ColourMovie(const std::string& name, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
        MovieWriter m(9);
        m.SetFrameRect(0, w * 20, 0, h * 20).SetFrameRate(10);
        m.BackgroundColor(r, g, b);
        m.ShowFrame();
        m.End();
        return WriteMovie(m, name);
    }

    GtkPlatformWindow& window() { return *windowHolder; }

    // The window, held at the movie's first frame (its sprites would go on playing)
    // while it paints, shows the render tool's picture of that frame pixel for pixel.
    void ExpectWindowShowsRenderToolsPicture(const std::string& movie) {
        const std::string command = std::string(QVX_RENDER_PATH) + " '" + movie + "' --frame 1 --quality high --out '" +
                                    folder + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::vector<uint32_t> expected;
        uint32_t ew = 0, eh = 0;
        ASSERT_TRUE(ReadToolPng(folder + "/frame-1.png", &expected, &ew, &eh));
        std::vector<uint32_t> shown;
        int32_t sw = 0, sh = 0;
        const int32_t code = Run(movie, true, [&](PlayerApplication&) {
            return window().CaptureClient(&shown, &sw, &sh) && sw == int32_t(ew) && sh == int32_t(eh) &&
                   shown == expected;
        });
        EXPECT_EQ(code, 0);
        ASSERT_EQ(sw, int32_t(ew));
        ASSERT_EQ(sh, int32_t(eh));
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); i++) differing += shown[i] != expected[i];
        EXPECT_EQ(differing, 0u);
    }

    std::unique_ptr<GtkPlatformWindow> windowHolder;
    GtkPlatformWindow::DialogAnswers answers;
};

TEST_F(PlayerWindowGtkTest, FirstFrameIsTheRenderToolsPicture) {
    MovieWriter w;
    WriteShapesDemo(w, 12);
    ExpectWindowShowsRenderToolsPicture(WriteMovie(w, "demo.qvx"));
    EXPECT_TRUE(answers.messages.empty());
}

// Text fields in an embedded font and in a device font, a border and a background: the
// window shows the render tool's picture pixel for pixel.
TEST_F(PlayerWindowGtkTest, TextFieldsShowAsTheRenderToolDrawsThem) {
    MovieWriter w(8);
    w.SetFrameRect(0, 6000, 0, 3000).SetFrameRate(10);
    w.BackgroundColor(0x30, 0x50, 0x70);
    w.DefineFont2(1, MakeTestFont("Blocks"));
    FontEntry sans;
    sans.name = "_sans";
    w.DefineFont2(2, sans);
    EditTextRecord embedded;
    embedded.flags = 0x0001 | 0x0004 | 0x0008 | 0x0080 | 0x0100 | 0x0800;  // font, colour, read-only, text, outlines, border
    embedded.fontId = 1;
    embedded.fontHeight = 400;
    embedded.rgba = 0xA02030FF;
    embedded.text = "BOI Boo";
    w.DefineEditText(3, Rect::Of(0, 3000, 0, 700), embedded);
    EditTextRecord device = embedded;
    device.flags = 0x0001 | 0x0004 | 0x0008 | 0x0080 | 0x0800;
    device.fontId = 2;
    device.text = "Hello";
    w.DefineEditText(4, Rect::Of(0, 2400, 0, 700), device);
    w.PlaceObject(3, 1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 200, 200));
    w.PlaceObject(4, 2, Matrix::Fixed(0x10000, 0, 0, 0x10000, 3400, 1600)).ShowFrame().End();
    ExpectWindowShowsRenderToolsPicture(WriteMovie(w, "fields.qvx"));
}

// A static text in a family this computer has is drawn with its device glyphs, the
// same in the window as in the render tool.
TEST_F(PlayerWindowGtkTest, DeviceStaticTextShowsAsTheRenderToolDrawsIt) {
    const std::vector<std::string> families = EnumerateDeviceFonts(false);
    ASSERT_FALSE(families.empty()) << "scripts/setup installs fonts";
    MovieWriter w(8);
    w.SetFrameRect(0, 6000, 0, 3000).SetFrameRate(10);
    w.BackgroundColor(0x30, 0x50, 0x70);
    FontEntry font = MakeTestFont(families.front().c_str());
    font.flags = 0x10;  // single-byte
    // Empty outlines: whatever ink shows is the device's.
    for (FontGlyphEntry& g : font.glyphs) g.outline = font.glyphs[0].outline;
    w.DefineFont(1, font);
    const TextRecordEntry r = MakeTextRun(1, 700, 0xFFF0E020, 100, 800, {{2, 600}, {4, 600}, {3, 400}, {2, 600}});  // BOIB
    w.DefineText(2, Rect::Of(0, 3000, 0, 1200), Matrix(), {r}, kTagCodeStaticText);
    w.PlaceObject(2, 1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 400, 400)).ShowFrame().End();
    ExpectWindowShowsRenderToolsPicture(WriteMovie(w, "device-text.qvx"));
    std::vector<uint32_t> picture;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadToolPng(folder + "/frame-1.png", &picture, &width, &height));
    size_t ink = 0;
    for (uint32_t p : picture) ink += (p & 0xFFFFFF) == 0xF0E020;
    EXPECT_GT(ink, 20u);
}

TEST_F(PlayerWindowGtkTest, DroppedMovieReplacesTheFirst) {
    const std::string first = ColourMovie("red.qvx", 400, 300, 0xFF, 0, 0);
    const std::string second = ColourMovie("green.qvx", 360, 240, 0, 0xFF, 0);
    int phase = 0;
    bool replaced = false;
    const int32_t code = Run(first, [&](PlayerApplication& app) {
        if (phase == 0 && Shows(400, 300, 0xFF0000)) {
            // A drop as the window reports it.
            Message drop;
            drop.id = WindowMessage::kDropFiles;
            drop.paths = {second};
            app.Window().Queue().PostMessage(drop);
            phase = 1;
        }
        replaced = phase == 1 && Shows(360, 240, 0x00FF00);
        return replaced;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(phase, 1);
    EXPECT_TRUE(replaced);
}

TEST_F(PlayerWindowGtkTest, FileOpenOpensTheChosenMovie) {
    const std::string movie = ColourMovie("blue.qvx", 380, 260, 0, 0, 0xFF);
    answers.files.push_back(movie);
    bool activated = false;
    bool opened = false;
    const int32_t code = Run("", [&](PlayerApplication&) {
        if (!activated) activated = window().ActivateMenuItem(PlayerCommand::kOpenFile);
        opened = activated && Shows(380, 260, 0x0000FF);
        return opened;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(activated);
    EXPECT_TRUE(answers.files.empty());
    EXPECT_TRUE(opened);
}

// Ctrl+Q through the window's accelerators, and the window system's close button: the
// loop ends by itself with 0 (the driver does not close the window).
TEST_F(PlayerWindowGtkTest, QuitKeyAndClosingTheWindowExitWithZero) {
    const std::string movie = ColourMovie("m.qvx", 120, 80, 0x40, 0x40, 0x40);
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Ctrl+Q" : "close");
        GtkPlatformWindow own;
        OsServices os(folder);
        PlayerApplication app(own, os, ThreadTimerHost::Shared(), ThreadTimerHost::Shared());
        ASSERT_TRUE(app.InitInstance(movie));
        struct Ask {
            GtkPlatformWindow* window;
            bool byKey;
            bool sent = false;
        } ask{&own, byKey};
        guint source = g_timeout_add(
            100,
            [](gpointer user) -> gboolean {
                Ask* a = static_cast<Ask*>(user);
                GtkWidget* top = a->window->TopLevel();
                if (!top || !gtk_widget_get_window(top)) return G_SOURCE_CONTINUE;
                a->sent = true;
                if (!a->byKey) {
                    gtk_window_close(GTK_WINDOW(top));
                    return G_SOURCE_REMOVE;
                }
                GdkDisplay* display = gtk_widget_get_display(top);
                GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
                e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
                e->key.send_event = TRUE;
                e->key.time = GDK_CURRENT_TIME;
                e->key.state = GDK_CONTROL_MASK;
                e->key.keyval = GDK_KEY_q;
                GdkKeymapKey* keys = nullptr;
                gint count = 0;
                if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_q, &keys, &count) &&
                    count > 0)
                    e->key.hardware_keycode = guint16(keys[0].keycode);
                g_free(keys);
                if (GdkSeat* seat = gdk_display_get_default_seat(display)) gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
                gtk_main_do_event(e);
                gdk_event_free(e);
                return G_SOURCE_REMOVE;
            },
            &ask);
        // A loop that does not end fails the test by its time limit rather than hanging.
        guint guard = g_timeout_add(20000, [](gpointer a) -> gboolean {
            static_cast<PlayerApplication*>(a)->DestroyFrameWindow();
            ADD_FAILURE() << "the loop did not end";
            return G_SOURCE_REMOVE;
        }, &app);
        EXPECT_EQ(app.RunMessageLoop(), 0);
        g_source_remove(guard);
        if (!ask.sent) g_source_remove(source);
        EXPECT_TRUE(ask.sent);
    }
}

TEST_F(PlayerWindowGtkTest, WhatIsNotAMovieGetsAMessageAndNoCrash) {
    const std::string sub = folder + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0777), 0);
    const std::string text = folder + "/notes.txt";
    FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("plain words", f);
    std::fclose(f);
    struct Case {
        std::string argument;
        const char* phrase;
    };
    for (const Case& c : {Case{folder + "/missing.qvx", "no such file"}, Case{sub, "is a folder"},
                          Case{text, "is not a QVX movie"}}) {
        SCOPED_TRACE(c.argument);
        answers.messages.clear();
        EXPECT_EQ(Run(c.argument, [](PlayerApplication&) { return true; }), 0);
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_NE(answers.messages[0].find(c.phrase), std::string::npos) << answers.messages[0];
    }
}

// What the popup showed: each item's label ("-" for a separator, a submenu's in braces),
// with "(off)" when it is not sensitive.
std::string DescribeWidget(GtkWidget* item) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) return "-";
    std::string out = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    if (!gtk_widget_get_sensitive(item)) out += " (off)";
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    if (!submenu) return out;
    out += " {";
    GList* children = gtk_container_get_children(GTK_CONTAINER(submenu));
    for (GList* c = children; c; c = c->next) out += (c == children ? "" : ", ") + DescribeWidget(GTK_WIDGET(c->data));
    g_list_free(children);
    return out + "}";
}

// The drawing area of the player's window.
GtkWidget* StageArea(GtkWidget* topLevel) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(topLevel));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* area = nullptr;
    for (GList* c = children; c && !area; c = c->next)
        if (GTK_IS_DRAWING_AREA(c->data)) area = GTK_WIDGET(c->data);
    g_list_free(children);
    return area;
}

// A mouse button event at a point of the widget, as the display delivers it.
void SendButton(GtkWidget* widget, GdkEventType type, guint button, double x, double y) {
    GdkWindow* at = gtk_widget_get_window(widget);
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(at));
    event->button.button = button;
    event->button.x = x;
    event->button.y = y;
    event->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(at))));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Watches for the popup while its own loop runs: once it is on the screen its items are
// read and the item with the label `choose` is chosen, as a click on it would. A popup
// that never shows is closed unread after kPatienceUs, so its loop ends and the test fails
// instead of hanging.
struct PopupWatch {
    static constexpr gint64 kPatienceUs = 10 * G_USEC_PER_SEC;
    GtkWidget* area = nullptr;
    const char* choose = "";
    std::vector<std::string> items;
    bool dismissed = false;
    gint64 giveUpAt = 0;

    // Looks every few milliseconds from now on.
    void Start() {
        giveUpAt = g_get_monotonic_time() + kPatienceUs;
        g_timeout_add_full(G_PRIORITY_LOW, 5, Look, this, nullptr);
    }

    static gboolean Look(gpointer user) {
        PopupWatch* w = static_cast<PopupWatch*>(user);
        GList* menus = gtk_menu_get_for_attach_widget(w->area);
        GtkWidget* menu = menus ? GTK_WIDGET(menus->data) : nullptr;
        if (!menu || !gtk_widget_get_mapped(menu)) {
            if (g_get_monotonic_time() < w->giveUpAt) return G_SOURCE_CONTINUE;
            ADD_FAILURE() << "the popup never showed";
            if (menu) gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
            w->dismissed = true;
            return G_SOURCE_REMOVE;
        }
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        GtkWidget* chosen = nullptr;
        for (GList* c = children; c; c = c->next) {
            w->items.push_back(DescribeWidget(GTK_WIDGET(c->data)));
            if (w->items.back() == w->choose) chosen = GTK_WIDGET(c->data);
        }
        g_list_free(children);
        if (chosen)
            gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu), chosen, TRUE);
        else
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
        w->dismissed = true;
        return G_SOURCE_REMOVE;
    }
};

TEST_F(PlayerWindowGtkTest, RightClickPopsUpTheMoviesContextMenuAndRunsTheChoice) {
    const std::string movie = ColourMovie("menu.qvx", 200, 150, 0x30, 0x60, 0x90);
    FakeScriptMenuSource source;
    PopupWatch watch;
    watch.choose = "Say hello";
    bool clicked = false;
    const int32_t code = Run(movie, true, [&](PlayerApplication& app) {
        if (clicked) return watch.dismissed && source.log.size() == 2;
        Movie* main = app.levels.MainMovie();
        if (!main || !main->GetOwnObject()) return false;
        app.contextMenu.SetScriptMenuSource(&source);
        source.menus[main->GetOwnObject()] = FakeMenuContent{
            "level0", true, {{"quality", false}}, {FakeMenuElement{"Say hello"}, FakeMenuElement{"Later", true, false}}};
        watch.area = StageArea(window().TopLevel());
        if (!watch.area) return true;
        watch.Start();
        // A right-button press as the display delivers it.
        SendButton(watch.area, GDK_BUTTON_PRESS, 3, 40, 30);
        clicked = true;
        return false;
    });
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(watch.dismissed);
    EXPECT_EQ(watch.items,
              (std::vector<std::string>{"Say hello", "-", "Later (off)", "-", "Zoom _In", "Zoom _Out (off)", "_100%",
                                        "Show _All", "_Quality (off) {_Low (off), _Medium (off), _High (off)}", "-",
                                        "_Settings... (off)", "-", "_Print... (off)", "-", "_About Kibra Player"}));
    EXPECT_EQ(source.log, (ScriptMenuLog{"onSelect level0", "select Say hello on nothing"}));
}

// What a script puts on the clipboard is on the desktop's clipboard as UTF-8, read back
// through GTK; a movie before version 6 holds code-page text, which is converted.
TEST_F(PlayerWindowGtkTest, ScriptTextReachesTheDesktopClipboard) {
    const struct {
        int version;
        const char* call;  // assembler lines that put the text on the clipboard
        const char* expected;
    } cases[] = {
        {8, "Push \"gr\\xC3\\xBC\\xC3\\x9F \\xE2\\x9C\\x93\" 1 \"System\"\nGetVariable\nPush \"setClipboard\"\nCallMethod\n",
         "gr\xC3\xBC\xC3\x9F \xE2\x9C\x93"},
        {5, "Push \"gr\\xFC\\xDF\" 1 0 1066 2 \"VLnative\"\nCallFunction\nPush undefined\nCallMethod\n",
         "gr\xC3\xBC\xC3\x9F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(board, "before", -1);
        MovieWriter m(c.version);
        m.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
        m.DoAction(ActionAssembler::AssembleOrDie(std::string(c.call) + "Pop\nStop\n")).ShowFrame().End();
        const std::string movie = WriteMovie(m, "clipboard" + std::to_string(c.version) + ".qvx");
        std::string seen;
        const int32_t code = Run(movie, [&](PlayerApplication&) {
            gchar* text = gtk_clipboard_wait_for_text(board);
            seen = text ? text : "";
            g_free(text);
            return seen == c.expected;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(seen, c.expected);
    }
}

// Keys pressed through GTK's own event handling edit the field clicked into, as the
// display delivers them, and the field's variable follows each key.
TEST_F(PlayerWindowGtkTest, KeysPressedInTheWindowEditAFieldAndItsVariable) {
    MovieWriter w(8);
    w.SetFrameRect(0, 4000, 0, 2000).SetFrameRate(10);
    w.DefineFont2(1, MakeTestFont("Blocks"));
    EditTextRecord field;
    field.flags = 0x0001 | 0x0080 | 0x0100 | 0x0800;  // font, text, outlines, border
    field.fontId = 1;
    field.fontHeight = 400;
    field.variable = "name";
    field.text = "BO";
    w.DefineEditText(2, Rect::Of(0, 3000, 0, 700), field);
    w.PlaceObject(2, 1, Matrix()).DoAction(ActionAssembler::AssembleOrDie("Stop")).ShowFrame().End();
    const std::string movie = WriteMovie(w, "typing.qvx");
    const struct {
        guint keyval;
        GdkModifierType modifiers;
    } keys[] = {{GDK_KEY_I, GDK_SHIFT_MASK}, {GDK_KEY_O, GDK_SHIFT_MASK}, {GDK_KEY_BackSpace, GdkModifierType(0)},
                {GDK_KEY_Left, GdkModifierType(0)}, {GDK_KEY_B, GDK_SHIFT_MASK}};
    size_t pressed = 0;
    bool clicked = false;
    std::string text, variable;
    const int32_t code = Run(movie, [&](PlayerApplication& app) {
        Movie* main = app.levels.MainMovie();
        PlacedObject* object = main && main->GetOwnObject() ? main->GetOwnObject()->ChildAtDepth(1) : nullptr;
        GtkWidget* area = StageArea(window().TopLevel());
        if (!object || !area || !gtk_widget_get_window(area)) return false;
        if (!clicked) {
            // A click at the right of the text puts the caret at its end.
            SendButton(area, GDK_BUTTON_PRESS, 1, 120, 10);
            SendButton(area, GDK_BUTTON_RELEASE, 1, 120, 10);
            clicked = true;
            return false;
        }
        if (app.focus.TextFocus() != object) return false;
        if (pressed < std::size(keys)) {
            EXPECT_TRUE(PressKey(window().TopLevel(), keys[pressed].keyval, keys[pressed].modifiers));
            ++pressed;
            return false;
        }
        text = PlayerText::EngineOf(object->Extra().textField)->TextUtf8();
        char* value = app.globals.GetVariableText("name", main);
        variable = value ? value : "";
        FreeText(value);
        return text == "BOBI" && variable == "BOBI";
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(pressed, std::size(keys));
    EXPECT_EQ(text, "BOBI") << "I, O, backspace, left, then B before the I";
    EXPECT_EQ(variable, "BOBI");
}

}  // namespace
