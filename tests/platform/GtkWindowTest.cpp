/*
 * Drives a real GTK window: painting, the message loop, the clipboard, the double-click setting
 * and menu accelerators. The first test pumps events by hand until the handler has painted, then
 * runs the message loop until a command posted by a second thread makes the handler quit. The
 * clipboard and accelerator tests check both sides, what our classes report and what GTK itself
 * holds. Each test skips itself when no display can be opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/ClipboardFormats.h"
#include "platform/DibSurface.h"
#include "platform/GtkKeys.h"
#include "platform/gtk/GtkPlatformWindow.h"
#include "system/Clock.h"

namespace {

// Repaints from the surface whatever area a paint message names, and turns command 42 into a quit
// with code 5. It keeps references, so the window and surface must outlive it.
class PaintAndQuit final : public WindowHandler {
public:
    explicit PaintAndQuit(GtkPlatformWindow& w, DibSurface& s) : window(w), surface(s) {}
    intptr_t HandleMessage(const Message& m) override {
        if (m.id == WindowMessage::kPaint) {
            paints++;
            window.DrawSurface(surface, m.x, m.y, m.width, m.height);
        } else if (m.id == WindowMessage::kCommand && m.wParam == 42) {
            commandSeen = true;
            window.Queue().PostQuit(5);
        }
        return 0;
    }
    GtkPlatformWindow& window;
    DibSurface& surface;
    int paints = 0;
    bool commandSeen = false;
};

// Quits with -1, which cannot be mistaken for the handler's 5, so a hang shows up as a failed
// comparison. It removes itself after one shot.
gboolean GiveUp(gpointer window) {
    static_cast<GtkPlatformWindow*>(window)->Queue().PostQuit(-1);
    return G_SOURCE_REMOVE;
}

}  // namespace

// Runs only where a display can be opened (under xvfb-run in CI).
TEST(GtkPlatformWindow, OpensDrawsASurfaceAndClosesOnAPostFromAnotherThread) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    DibSurface surface(nullptr, 32, 16);
    ASSERT_NE(surface.bits, nullptr);
    uint32_t red = 0x00FF0000;
    for (int y = 0; y < 16; ++y) {
        // Rows are stepped by rowBytes and pixels by 4 bytes: pixel (3, 3) starts at 3 * rowBytes
        // + 12. memcpy writes the 32-bit value without asking for an aligned pointer.
        for (int x = 0; x < 32; ++x) std::memcpy(surface.bits + y * surface.rowBytes + x * 4, &red, 4);
    }
    GtkPlatformWindow window;
    PaintAndQuit handler(window, surface);
    window.SetHandler(&handler);
    ASSERT_TRUE(window.Create("Player", 32, 16));
    MenuItem quit = MenuItem::Command("E&xit", 42, Accelerator::Character('Q', kModControl));
    MenuItem file = MenuItem::Popup("&File", {quit});
    window.SetMenuBar({file});
    window.Show();
    // The first expose asks the handler to paint at once.
    for (int i = 0; i < 400 && handler.paints == 0; ++i) {
        GtkPlatformWindow::ProcessEvents();
        SleepMilliseconds(5);
    }
    EXPECT_GT(handler.paints, 0);
    EXPECT_TRUE(window.DrawSurface(surface, 0, 0, 32, 16));
    // The surface was filled with 0x00FF0000, so red must come back in the same channel; swapped
    // red and blue would read 0x0000FF.
    EXPECT_EQ(window.BackingPixel(3, 3), 0xFF0000u);

    // The thread touches nothing but the queue; all GTK calls stay on the main thread. The 50 ms
    // pause gives the main thread time to enter its loop, so the post has to wake a waiting loop.
    std::thread poster([&] {
        SleepMilliseconds(50);
        Message m;
        m.id = WindowMessage::kCommand;
        m.wParam = 42;
        window.Queue().PostMessage(m);
    });
    guint guard = g_timeout_add(5000, GiveUp, &window);
    // The loop ends at the quit the handler posts; the guard only stops a hang.
    int32_t code = window.RunMessageLoop();
    // The thread holds references to this test's locals, so it must finish before they go out of
    // scope.
    poster.join();
    g_source_remove(guard);
    EXPECT_TRUE(handler.commandSeen);
    EXPECT_EQ(code, 5);

    ClipboardFormats clip(window.Clipboard());
    clip.SetPlainAndRichText("a\r\nb", "<b>r</b>");
    // The carriage return is gone: text set with "\r\n" is read back with "\n" alone.
    EXPECT_EQ(clip.GetPlainText(8), "a\nb");
    std::string rich;
    EXPECT_TRUE(clip.GetRichText(&rich));
    EXPECT_EQ(rich, "<b>r</b>");
    window.Destroy();
}

// Our text reaches the desktop's clipboard as UTF-8 and comes back; the rich form never
// goes there, and it is offered back only while the desktop still holds our text.
TEST(GtkPlatformWindow, ClipboardRoundTripKeepsTheRichFormInTheProcess) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    GtkPlatformWindow window;
    ClipboardFormats clip(window.Clipboard());
    clip.SetPlainAndRichText("gr\xC3\xBC\xC3\x9F\r\nzwei", "<b>r</b>");
    GtkClipboard* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Returns an allocated copy, or null when the clipboard holds no text.
    gchar* seen = gtk_clipboard_wait_for_text(board);
    ASSERT_NE(seen, nullptr);
    // The desktop holds its text with line feeds alone.
    EXPECT_STREQ(seen, "gr\xC3\xBC\xC3\x9F\nzwei");
    g_free(seen);
    // Asks the desktop which formats it offers: the rich one must not be among them, although
    // GetRichText below still finds it.
    EXPECT_FALSE(gtk_clipboard_wait_is_target_available(board, gdk_atom_intern(ClipboardFormats::kRichTextFormatName,
                                                                                  FALSE)));
    EXPECT_EQ(clip.GetPlainText(8), "gr\xC3\xBC\xC3\x9F\nzwei");
    std::string rich;
    EXPECT_TRUE(clip.GetRichText(&rich));
    EXPECT_EQ(rich, "<b>r</b>");
    // Setting the text directly through GTK bypasses ClipboardFormats, which stands in for another
    // program's copy.
    gtk_clipboard_set_text(board, "fremd", -1);
    EXPECT_FALSE(clip.GetRichText(&rich)) << "another program's text hides our rich form";
    EXPECT_EQ(clip.GetPlainText(8), "fremd");
}

// The double-click time is the desktop's setting; a setting of 0 falls back to 500 ms.
TEST(GtkPlatformWindow, DoubleClickTimeFollowsTheDesktopSetting) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    GtkSettings* settings = gtk_settings_get_default();
    ASSERT_NE(settings, nullptr);
    gint saved = 0;
    // The setting is shared by the whole process, so it is saved here and put back at the end for
    // later tests.
    g_object_get(settings, "gtk-double-click-time", &saved, nullptr);
    GtkPlatformWindow window;
    for (const auto& [setting, expected] : {std::pair<gint, uint32_t>{321, 321}, {0, 500}}) {
        g_object_set(settings, "gtk-double-click-time", setting, nullptr);
        EXPECT_EQ(window.DoubleClickTime(), expected) << setting;
    }
    g_object_set(settings, "gtk-double-click-time", saved, nullptr);
}

// A character and a special key that share a number ('-' and Insert are both 45, '.'
// and Delete 46) stay two keys, and every punctuation character is its own key.
TEST(GtkPlatformWindow, AcceleratorsKeepCharactersApartFromSpecialKeys) {
    if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
    struct Case {
        Accelerator accelerator;
        guint keyval;
    };
    // The special keys and plain characters are listed by hand. With Shift, the expected key value
    // stays the lowercase 'o' and Shift appears only among the modifiers.
    std::vector<Case> cases = {
        {Accelerator::Key(KeyCodes::kInsert, kModControl), GDK_KEY_Insert},
        {Accelerator::Key(KeyCodes::kDelete, kModControl), GDK_KEY_Delete},
        {Accelerator::Key(KeyCodes::kRight, kModControl), GDK_KEY_Right},
        {Accelerator::Key(KeyCodes::kF1 + 4, kModControl), GDK_KEY_F5},
        {Accelerator::Character('o', kModControl | kModShift), GDK_KEY_o},
        {Accelerator::Character('7', kModAlt), GDK_KEY_7},
    };
    const std::string punctuation = "-.,/;'[]\\`=+!#*";
    for (char c : punctuation)
        cases.push_back(Case{Accelerator::Character(char32_t(c), kModControl), gdk_unicode_to_keyval(guint32(c))});
    std::vector<MenuItem> items;
    std::vector<RegisteredKey> expected;
    for (size_t i = 0; i < cases.size(); i++) {
        items.push_back(MenuItem::Command("Item " + std::to_string(i), uint32_t(100 + i), cases[i].accelerator));
        // Translates our modifier bits into GDK's, where Alt is MOD1. Control with Shift, for
        // example, becomes GDK_CONTROL_MASK | GDK_SHIFT_MASK.
        GdkModifierType modifiers = GdkModifierType(
            ((cases[i].accelerator.modifiers & kModControl) ? GDK_CONTROL_MASK : 0) |
            ((cases[i].accelerator.modifiers & kModShift) ? GDK_SHIFT_MASK : 0) |
            ((cases[i].accelerator.modifiers & kModAlt) ? GDK_MOD1_MASK : 0));
        expected.push_back(RegisteredKey{cases[i].keyval, modifiers});
    }
    // RegisteredAccelerators returns its keys sorted by the same operator<, so the menu order must
    // be sorted away before comparing.
    std::sort(expected.begin(), expected.end());
    GtkPlatformWindow window;
    ASSERT_TRUE(window.Create("Keys", 32, 16));
    window.SetMenuBar({MenuItem::Popup("&Keys", items)});
    // Comparing the whole lists also catches an accelerator that is missing, registered twice or
    // not expected at all.
    EXPECT_EQ(RegisteredAccelerators(window.TopLevel()), expected);
    window.Destroy();
}
