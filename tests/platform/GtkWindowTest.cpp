#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/ClipboardFormats.h"
#include "platform/Clock.h"
#include "platform/DibSurface.h"
#include "platform/gtk/GtkPlatformWindow.h"

namespace {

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
        for (int x = 0; x < 32; ++x) std::memcpy(surface.bits + y * surface.rowBytes + x * 4, &red, 4);
    }
    GtkPlatformWindow window;
    PaintAndQuit handler(window, surface);
    window.SetHandler(&handler);
    ASSERT_TRUE(window.Create("Player", 32, 16));
    MenuItem quit = MenuItem::Command("E&xit", 42, 'Q', kModControl);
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
    EXPECT_EQ(window.BackingPixel(3, 3), 0xFF0000u);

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
    poster.join();
    g_source_remove(guard);
    EXPECT_TRUE(handler.commandSeen);
    EXPECT_EQ(code, 5);

    ClipboardFormats clip(window.Clipboard());
    clip.SetPlainAndRichText("a\r\nb", "<b>r</b>");
    EXPECT_EQ(clip.GetPlainText(8), "a\nb");
    std::string rich;
    EXPECT_TRUE(clip.GetRichText(&rich));
    EXPECT_EQ(rich, "<b>r</b>");
    window.Destroy();
}
