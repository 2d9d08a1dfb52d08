// The player's menu bar in a real window (a virtual X server in CI): every shortcut as
// GTK registered it, each pressed through GTK's own key handling, and every menu opened
// once (the check marks of the View and Control menus are drawn from icons).

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gtk/GtkPlatformWindow.h"
#include "platform/GtkKeys.h"
#include "shell/PlayerCommands.h"

using namespace PlayerCommand;

namespace {

class RecordCommands final : public WindowHandler {
public:
    intptr_t HandleMessage(const Message& m) override {
        if (m.id == WindowMessage::kCommand) commands.push_back(m.wParam);
        return 0;
    }
    std::vector<uint32_t> commands;
};

class PlayerMenusGtkTest : public ::testing::Test {
protected:
    static constexpr gint64 kMapWaitMicroseconds = 10 * 1000 * 1000;

    void SetUp() override {
        if (!GtkPlatformWindow::InitDisplay()) GTEST_SKIP() << "no display";
        window.SetHandler(&recorder);
        ASSERT_TRUE(window.Create("Menus", 64, 48));
        window.SetMenuBar(PlayerMenuBar());
        window.Show();
        GtkPlatformWindow::ProcessEvents();
    }
    void TearDown() override { window.Destroy(); }

    // The commands that pressing the key gave.
    std::vector<uint32_t> Press(guint keyval, GdkModifierType modifiers) {
        recorder.commands.clear();
        EXPECT_TRUE(PressKey(window.TopLevel(), keyval, modifiers)) << gdk_keyval_name(keyval);
        GtkPlatformWindow::ProcessEvents();
        window.DispatchPending();
        return recorder.commands;
    }

    GtkMenuShell* MenuBar() {
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(window.TopLevel()));
        GList* children = gtk_container_get_children(GTK_CONTAINER(box));
        GtkMenuShell* bar = nullptr;
        for (GList* c = children; c && !bar; c = c->next)
            if (GTK_IS_MENU_BAR(c->data)) bar = GTK_MENU_SHELL(c->data);
        g_list_free(children);
        return bar;
    }

    // Pops up every menu below the shell, submenus within their menu, each drawn once;
    // answers how many were shown.
    int OpenEveryMenu(GtkWidget* shell) {
        int shown = 0;
        GList* items = gtk_container_get_children(GTK_CONTAINER(shell));
        for (GList* i = items; i; i = i->next) {
            if (!GTK_IS_MENU_ITEM(i->data)) continue;
            GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(i->data));
            if (!menu) continue;
            // Opened as a click on its item opens it.
            GdkWindow* at = gtk_widget_get_window(window.TopLevel());
            GdkEvent* click = gdk_event_new(GDK_BUTTON_PRESS);
            click->button.window = GDK_WINDOW(g_object_ref(at));
            click->button.button = 1;
            click->button.time = GDK_CURRENT_TIME;
            gdk_event_set_device(click, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(at))));
            gtk_menu_popup_at_widget(GTK_MENU(menu), GTK_WIDGET(i->data), GDK_GRAVITY_SOUTH_WEST,
                                     GDK_GRAVITY_NORTH_WEST, click);
            gdk_event_free(click);
            // A loaded X server can take a while to map it: wait on the clock, not a count of rounds.
            for (gint64 until = g_get_monotonic_time() + kMapWaitMicroseconds;
                 !gtk_widget_get_mapped(menu) && g_get_monotonic_time() < until;) {
                GtkPlatformWindow::ProcessEvents();
                if (!gtk_widget_get_mapped(menu)) g_usleep(1000);
            }
            GtkPlatformWindow::ProcessEvents();
            if (gtk_widget_get_mapped(menu)) shown++;
            shown += OpenEveryMenu(menu);
            gtk_menu_popdown(GTK_MENU(menu));
            GtkPlatformWindow::ProcessEvents();
        }
        g_list_free(items);
        return shown;
    }

    RecordCommands recorder;
    GtkPlatformWindow window;
};

struct Shortcut {
    guint keyval;
    uint32_t command;
};

const Shortcut kShortcuts[] = {
    {GDK_KEY_o, kOpenFile},   {GDK_KEY_l, kOpenLocation}, {GDK_KEY_w, kClose},   {GDK_KEY_q, kExit},
    {GDK_KEY_equal, kZoomIn}, {GDK_KEY_minus, kZoomOut},  {GDK_KEY_1, kActualSize}, {GDK_KEY_p, kPlay},
    {GDK_KEY_Right, kForward}, {GDK_KEY_Left, kBack},
};

TEST_F(PlayerMenusGtkTest, EveryShortcutIsTheKeyItsMenuShowsAndGivesItsCommand) {
    std::vector<RegisteredKey> expected;
    for (const Shortcut& s : kShortcuts) expected.push_back(RegisteredKey{s.keyval, GDK_CONTROL_MASK});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(RegisteredAccelerators(window.TopLevel()), expected);

    for (const Shortcut& s : kShortcuts)
        EXPECT_EQ(Press(s.keyval, GDK_CONTROL_MASK), std::vector<uint32_t>{s.command}) << gdk_keyval_name(s.keyval);
    // The special keys that share a number with '-' and '.' are nobody's shortcut.
    for (guint keyval : {GDK_KEY_Insert, GDK_KEY_Delete, GDK_KEY_period})
        EXPECT_TRUE(Press(keyval, GDK_CONTROL_MASK).empty()) << gdk_keyval_name(keyval);
    // A shortcut needs its modifier.
    EXPECT_TRUE(Press(GDK_KEY_minus, GdkModifierType(0)).empty());
}

TEST_F(PlayerMenusGtkTest, EveryMenuOpensAndCloses) {
    GtkMenuShell* bar = MenuBar();
    ASSERT_NE(bar, nullptr);
    // Checked as the player shows them while a movie plays (a checked item draws its mark).
    for (uint32_t id : {kActualSize, kShowAll, kQualityHigh, kPlay, kLoop}) window.SetMenuItemState(id, true, true);
    EXPECT_EQ(OpenEveryMenu(GTK_WIDGET(bar)), 5);  // File, View, Quality, Control, Help
    EXPECT_TRUE(recorder.commands.empty());
}

}  // namespace
