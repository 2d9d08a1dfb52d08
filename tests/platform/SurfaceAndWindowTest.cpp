/*
 * Checks pixel surfaces and the in-memory window that the tests use in place of a real one. The
 * surface tests cover row size, orientation and what remains after a destroy or a refused
 * creation. The window tests draw surfaces and read back the recorded pixels, then send keys,
 * dropped files and dialog calls. Input is queued first and reaches the handler only when the
 * queue is dispatched or the message loop runs. Dialogs take their answers from lists filled
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/DibSurface.h"
#include "platform/TestWindow.h"

TEST(DibSurface, ScreenCompatibleIsBottomUp32BitRgb) {
    DibSurface surface(nullptr, 5, 3);
    ASSERT_NE(surface.bits, nullptr);
    EXPECT_EQ(surface.format, DibSurface::kRgb32);
    EXPECT_TRUE(surface.bottomUp);
    // Five pixels of 4 bytes each need no padding.
    EXPECT_EQ(surface.rowBytes, 20);
    // Recreating for a new size replaces the pixels.
    EXPECT_TRUE(surface.CreateScreenCompatible(7, 2));
    EXPECT_EQ(surface.width, 7);
    EXPECT_EQ(surface.rowBytes, 28);
    // A zero width is refused, and the 7 x 2 pixels from the call before are gone as well.
    EXPECT_FALSE(surface.CreateScreenCompatible(0, 2));
    EXPECT_EQ(surface.bits, nullptr);
}

TEST(DibSurface, RowBytesPerFormat) {
    struct Case {
        SurfaceFormat format;
        int32_t width, height, rowBytes;
    };
    // Rows are padded to a multiple of 4 bytes: three 24-bit pixels take 9 bytes and become 12,
    // three 16-bit pixels take 6 and become 8.
    const Case kCases[] = {
        {DibSurface::kArgb32, 3, 2, 12}, {DibSurface::kRgb24, 3, 1, 12}, {DibSurface::kRgb565, 3, 1, 8},
        {DibSurface::kRgb555, 2, 1, 4},  {DibSurface::kRgb32, 1, 1, 4},
    };
    for (const Case& c : kCases) {
        DibSurface s(nullptr, c.width, c.height, c.format, nullptr, DibSurface::kBottomUpFlag);
        ASSERT_NE(s.bits, nullptr) << SurfaceFormatIndex(c.format);
        EXPECT_EQ(s.rowBytes, c.rowBytes) << SurfaceFormatIndex(c.format);
        EXPECT_TRUE(s.bottomUp);
    }
    // Indexed formats need a palette from the context.
    DibSurface indexed(nullptr, 4, 4, DibSurface::kIndexed8, nullptr, 0);
    EXPECT_EQ(indexed.bits, nullptr);
    // 0x10000 x 0x10000 pixels of 4 bytes would need 2^34 bytes, and the pixel count alone, 2^32,
    // no longer fits in 32 bits.
    DibSurface huge(nullptr, 0x10000, 0x10000, DibSurface::kRgb32, nullptr, 0);
    EXPECT_EQ(huge.bits, nullptr);
}

TEST(DibSurface, DestroyedOrRefusedSurfacesKeepNoSize) {
    DibSurface surface(nullptr, 6, 4);
    ASSERT_NE(surface.bits, nullptr);
    surface.Destroy();
    EXPECT_EQ(surface.bits, nullptr);
    EXPECT_EQ(surface.width, 0);
    EXPECT_EQ(surface.height, 0);
    EXPECT_EQ(surface.rowBytes, 0);
    EXPECT_FALSE(surface.bottomUp);
    surface.Destroy();  // twice is harmless

    // A refused recreate leaves nothing of the surface before it.
    ASSERT_TRUE(surface.CreateScreenCompatible(6, 4));
    EXPECT_FALSE(surface.CreateWithFormat(DibSurface::kRgb32, nullptr, 0x10000, 0x10000, true));
    EXPECT_EQ(surface.bits, nullptr);
    EXPECT_EQ(surface.width, 0);
    EXPECT_EQ(surface.height, 0);
    EXPECT_EQ(surface.rowBytes, 0);
    // Even a 1 x 1 rectangle at the origin has nothing to overlap once the size is zero.
    int32_t x = 0, y = 0, w = 1, h = 1;
    EXPECT_FALSE(surface.ClipRect(&x, &y, &w, &h));
}

TEST(TestWindow, RecordsDrawnPixelsTopRowFirst) {
    TestWindow window;
    window.Create("Player", 4, 2);
    DibSurface surface(nullptr, 4, 2);  // bottom-up: stored row 0 is the bottom row
    uint32_t top = 0x00FF0000, bottom = 0x000000FF;
    for (int x = 0; x < 4; ++x) {
        // With two rows stored bottom first, row 1 is the top of the picture.
        std::memcpy(surface.bits + surface.rowBytes * 1 + x * 4, &top, 4);
        std::memcpy(surface.bits + x * 4, &bottom, 4);
    }
    // Starting at x = 1 leaves 4 - 1 = 3 columns, and the height of 10 is cut to 2. The recorded
    // rows are therefore 3 pixels long, which makes pixels[3] the first pixel of the second row.
    EXPECT_TRUE(window.DrawSurface(surface, 1, 0, 10, 10));  // clipped to 3 x 2
    ASSERT_EQ(window.drawn.size(), 1u);
    const TestWindow::Drawn& d = window.drawn[0];
    EXPECT_EQ(d.width, 3);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.pixels[0], top);
    EXPECT_EQ(d.pixels[3], bottom);
    // Source coordinates count from the top, so y = 1 picks the bottom row although it is stored
    // first. The lock count must be back at zero after the blit.
    EXPECT_TRUE(surface.BlitToWindow(window, 0, 1, 4, 1));
    EXPECT_EQ(surface.lockCount, 0);
    ASSERT_EQ(window.drawn.size(), 2u);
    EXPECT_EQ(window.drawn[1].pixels[0], bottom);
    // x = 4 equals the width, so no column is left to draw and the call answers false.
    EXPECT_FALSE(surface.BlitToWindow(window, 4, 0, 1, 1));  // outside
    DibSurface wrongFormat(nullptr, 4, 2, DibSurface::kRgb24, nullptr, 0);
    EXPECT_FALSE(window.DrawSurface(wrongFormat, 0, 0, 4, 2));
}

namespace {
// Keeps a copy of each message in the order of delivery, so that a test can compare the whole
// sequence after dispatching.
class Recorder final : public WindowHandler {
public:
    intptr_t HandleMessage(const Message& m) override {
        seen.push_back(m);
        return 0;
    }
    std::vector<Message> seen;
};
}  // namespace

TEST(TestWindow, MenuCommandsAcceleratorsAndDrops) {
    TestWindow window;
    Recorder recorder;
    window.SetHandler(&recorder);
    window.Create("Player", 100, 80);
    MenuItem open = MenuItem::Command("&Open...", 1001, Accelerator::Character('O', kModControl));
    MenuItem quit = MenuItem::Command("E&xit", 1002, Accelerator::Character('Q', kModControl));
    MenuItem loop = MenuItem::Command("&Loop", 1010);
    loop.checkable = true;
    MenuItem file = MenuItem::Popup("&File", {open, MenuItem::Separator(), quit});
    MenuItem view = MenuItem::Popup("&View", {loop});
    window.SetMenuBar({file, view});
    window.SetMenuItemState(1010, true, true);
    ASSERT_NE(window.FindMenuItem(1010), nullptr);
    EXPECT_TRUE(window.FindMenuItem(1010)->checked);
    // Disabling the item also switches off its accelerator, so Ctrl+Q below arrives as an ordinary
    // key message.
    window.SetMenuItemState(1002, false, false);

    window.SendKey(WindowMessage::kKeyDown, 'O', kModControl);   // the accelerator
    window.SendKey(WindowMessage::kKeyDown, 'Q', kModControl);   // disabled: a plain key
    window.SendKey(WindowMessage::kKeyDown, 'O', 0);             // no modifier: a plain key
    window.DropFiles({"/m/a.qvx"});                              // not accepted yet
    window.SetAcceptsDroppedFiles(true);
    window.DropFiles({"/m/a.qvx", "/m/b.qvx"});
    EXPECT_TRUE(window.DispatchPending());
    // Five inputs give four messages, because the drop made before files were accepted leaves
    // nothing in the queue.
    ASSERT_EQ(recorder.seen.size(), 4u);
    EXPECT_EQ(recorder.seen[0].id, WindowMessage::kCommand);
    EXPECT_EQ(recorder.seen[0].wParam, 1001u);
    EXPECT_EQ(recorder.seen[1].id, WindowMessage::kKeyDown);
    EXPECT_EQ(recorder.seen[2].id, WindowMessage::kKeyDown);
    EXPECT_EQ(recorder.seen[3].id, WindowMessage::kDropFiles);
    EXPECT_EQ(recorder.seen[3].paths.size(), 2u);
}

TEST(TestWindow, DialogsAnswerFromTheirResponders) {
    TestWindow window;
    // Answers are used up one per call. With the list empty, a yes/no box answers No, a file
    // dialog returns false and a popup menu returns 0.
    window.messageBoxAnswers = {MessageBoxAnswer::Yes};
    EXPECT_EQ(window.ShowMessageBox("Stop the script?", "Player", MessageBoxKind::YesNo), MessageBoxAnswer::Yes);
    EXPECT_EQ(window.ShowMessageBox("Stop the script?", "Player", MessageBoxKind::YesNo), MessageBoxAnswer::No);
    window.fileAnswers = {"/m/a.qvx"};
    std::string path;
    EXPECT_TRUE(window.ChooseFileToOpen("Open", {{"QVX movies", "*.qvx;*.pqo"}}, &path));
    EXPECT_EQ(path, "/m/a.qvx");
    EXPECT_FALSE(window.ChooseFileToOpen("Open", {}, &path));
    EXPECT_FALSE(window.AskLocation("Open location", "Address:", &path));
    window.ShowAbout("About", "QVX player");
    // Calls that got no prepared answer are recorded too: two message boxes, two file dialogs, one
    // location prompt and one about box.
    ASSERT_EQ(window.asked.size(), 6u);
    EXPECT_EQ(window.asked[0].kind, "message");
    EXPECT_EQ(window.asked[5].kind, "about");
    EXPECT_TRUE(window.SetCursor(CursorKind::Hand));
    EXPECT_EQ(window.cursor, CursorKind::Hand);
    // A value outside the known cursors is refused and the previous cursor stays.
    EXPECT_FALSE(window.SetCursor(CursorKind(9)));
    EXPECT_EQ(window.cursor, CursorKind::Hand);
    window.popupAnswers = {7};
    EXPECT_EQ(window.TrackPopupMenu({MenuItem::Command("Zoom In", 7)}, 3, 4), 7u);
    EXPECT_EQ(window.TrackPopupMenu({MenuItem::Command("Zoom In", 7)}, 3, 4), 0u);
}

TEST(TestWindow, QuitEndsTheLoopWithItsCode) {
    TestWindow window;
    Recorder recorder;
    window.SetHandler(&recorder);
    // The tick is queued ahead of the quit, so it is still delivered. The quit ends the loop and
    // supplies its return value, and the handler never sees it.
    window.Queue().PostTick();
    window.Queue().PostQuit(3);
    EXPECT_EQ(window.RunMessageLoop(), 3);
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0].id, WindowMessage::kTick);
}
