/*
 * Checks how a player's view maps movie twips to window pixels: a test gives a headless player a
 * window and a movie, changes the view mode, quality or zoom, and reads the scales and offsets
 * that result. A pixel position is offset + twips * scale. After SetClientSize the tests call
 * UpdateViewScale before they read anything, while the results of quality and zoom calls are read
 * directly. The zoom rectangle is kept in movie twips, and an empty one means that the view is not
 * zoomed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/PlayerFixtures.h"

namespace {

// The movies are 550 x 400 pixels (11000 x 8000 twips).

struct ScaleCase {
    // The low two bits choose the scale mode. 0x10 and 0x20 align left and right, 0x40 and 0x80
    // top and bottom; an axis with neither of its bits set is centred.
    uint32_t mode;
    int32_t width, height;
    // Scales are in pixels per twip, so 0.05 is one pixel for 20 twips. Offsets are the window
    // pixels where the movie's left and top edges fall.
    double scaleX, scaleY, offsetX, offsetY;
};

using ViewScalePlayer = PlayerTest;

// The view's scales are the scene root's float or 16.16 matrix entries divided by the
// raster scale: within one 16.16 step of the quotients. The offsets are whole pixels.
constexpr double kScaleTolerance = 1.0 / 65536;

TEST_F(ViewScalePlayer, ScaleModesAndAlignments) {
    // For a window of 1100 x 400 the ratios are 1100 / 11000 = 0.1 and 400 / 8000 = 0.05. Show all
    // takes the smaller: the movie is 550 pixels wide, and half of the 550 left over gives the
    // offset 275. No border takes the larger: the movie is 800 pixels high, and (400 - 800) / 2
    // gives -200. Exact fit uses each ratio on its own axis.
    const ScaleCase cases[] = {
        {0, 550, 400, 0.05, 0.05, 0, 0},                              // show all, same size
        {0, 1100, 400, 0.05, 0.05, 275, 0},                           // show all, centred
        {0x10, 1100, 400, 0.05, 0.05, 0, 0},                          // left
        {0x20, 1100, 400, 0.05, 0.05, 550, 0},                        // right
        {0, 550, 800, 0.05, 0.05, 0, 200},                            // centred vertically
        {0x40, 550, 800, 0.05, 0.05, 0, 0},                           // top
        {0x80, 550, 800, 0.05, 0.05, 0, 400},                         // bottom
        {1, 1100, 400, 0.1, 0.1, 0, -200},                            // no border crops
        {1 | 0x40, 1100, 400, 0.1, 0.1, 0, 0},                        // no border, top
        {2, 1100, 400, 0.1, 0.05, 0, 0},                              // exact fit
        {3, 1100, 400, 0.05, 0.05, 275, 0},                           // no scale, centred
        {3 | 0x10 | 0x40, 1100, 800, 0.05, 0.05, 0, 0},               // no scale, top left
        {3 | 0x20 | 0x80, 1100, 800, 0.05, 0.05, 550, 400},           // no scale, bottom right
    };
    // Both number forms of the view: 16.16 for version 7, floats from version 8.
    for (int version : {7, 9}) {
        // One player goes through all the rows, so a row also shows that nothing is left over from
        // the mode and window size before it.
        HeadlessMoviePlayer player;
        player.Open(WriteMovie(PlainMovie(2, 12, version)).c_str(), true);
        for (const ScaleCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "version " << version << " mode " << std::hex << c.mode << std::dec
                                            << " " << c.width << "x" << c.height);
            player.SetClientSize(c.width, c.height);
            player.view.SetViewMode(c.mode);
            player.view.UpdateViewScale(0);
            const ViewTransform& v = player.view.GetViewTransform();
            EXPECT_NEAR(v.scaleX, c.scaleX, kScaleTolerance);
            EXPECT_NEAR(v.scaleY, c.scaleY, kScaleTolerance);
            EXPECT_DOUBLE_EQ(v.offsetX, c.offsetX);
            EXPECT_DOUBLE_EQ(v.offsetY, c.offsetY);
            // A shift of 2 means a raster 4 times as fine as the window in each direction.
            EXPECT_EQ(v.antiAliasShift, 2);
        }
    }
}

TEST_F(ViewScalePlayer, FrameOffsetIsTakenOut) {
    HeadlessMoviePlayer player;
    MovieWriter w = PlainMovie(2, 12);
    // The frame has the usual size but starts at (2000, 1000). At a scale of 0.05 the offsets must
    // be -100 and -50 to bring that corner to the window's origin.
    w.SetFrameRect(2000, 13000, 1000, 9000);
    player.Open(WriteMovie(w).c_str(), true);
    const ViewTransform& v = player.view.GetViewTransform();
    EXPECT_NEAR(v.offsetX + 2000 * v.scaleX, 0, 1e-4);
    EXPECT_NEAR(v.offsetY + 1000 * v.scaleY, 0, 1e-4);
}

TEST_F(ViewScalePlayer, EmptyWindowFallsBackToOnePixelPerTwentyTwips) {
    // The ratios of a window without area would be 0 and the movie would shrink to nothing, so a
    // fixed scale takes their place.
    HeadlessMoviePlayer player(0, 0);
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    const ViewTransform& v = player.view.GetViewTransform();
    EXPECT_NEAR(v.scaleX, 0.05, kScaleTolerance);
    EXPECT_NEAR(v.scaleY, 0.05, kScaleTolerance);
}

TEST_F(ViewScalePlayer, EveryQualityKeepsTheTranslationOnWholePixels) {
    // Centred without scaling in an odd window: the centre falls between raster units.
    HeadlessMoviePlayer player(551, 401);
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    player.view.SetViewMode(3);
    for (int quality : {0, 1, 2}) {
        SCOPED_TRACE(quality);
        player.view.SetQuality(quality);
        const ViewTransform& v = player.view.GetViewTransform();
        EXPECT_EQ(v.antiAliasShift, quality);
        EXPECT_EQ(player.scene.viewScale, 1 << quality);
        // The spare pixel leaves half a pixel on each side. That is 1 raster unit at quality 1 and
        // 2 units at quality 2, neither of them a whole pixel of 2 or 4 units, so the translation
        // has to be rounded. At quality 0 a unit is a pixel and the check always holds.
        EXPECT_EQ(player.scene.viewMatrix.tx % (1 << quality), 0);
        EXPECT_EQ(player.scene.viewMatrix.ty % (1 << quality), 0);
        EXPECT_NEAR(v.scaleX, 0.05, kScaleTolerance);
    }
}


TEST_F(ViewScalePlayer, NoScaleResizeBroadcastsOncePerSizeChange) {
    HeadlessMoviePlayer player;
    player.view.SetViewMode(3);
    player.view.UpdateViewScale(0);  // the stage size starts at 0: the first update is a resize
    EXPECT_EQ(player.resizeBroadcasts, 1);
    // The reset of an open is silent, and the movie's window has not changed size.
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    EXPECT_EQ(player.resizeBroadcasts, 1);
    player.SetClientSize(600, 400);
    player.view.UpdateViewScale(0);
    EXPECT_EQ(player.resizeBroadcasts, 2);
    // Without scaling the stage size follows the window, and this change of size is what scripts
    // are told about.
    EXPECT_EQ(player.view.StageWidth(), 600);
    EXPECT_EQ(player.view.StageHeight(), 400);
    // The window still has the same size, so a further update must stay silent.
    player.view.UpdateViewScale(0);
    EXPECT_EQ(player.resizeBroadcasts, 2);
}

// With show all the stage size is that of the movie, 11000 / 20 by 8000 / 20 pixels, whatever the
// window does. As it does not change, there is nothing to broadcast.
TEST_F(ViewScalePlayer, ShowAllResizeKeepsTheMovieSizeAndIsSilent) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    player.SetClientSize(800, 700);
    player.view.UpdateViewScale(0);
    EXPECT_EQ(player.view.StageWidth(), 550);
    EXPECT_EQ(player.view.StageHeight(), 400);
    EXPECT_EQ(player.resizeBroadcasts, 0);
}

TEST_F(ViewScalePlayer, ZoomInTwiceShowsAQuarterAndNeverBelowOneTwipPerPixel) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    // The factor is a 16.16 number applied to the visible rectangle: 0x8000 is one half, so two
    // calls leave a quarter of each side. Without a point the centre stays where it is.
    player.view.Zoom(0x8000, nullptr);
    player.view.Zoom(0x8000, nullptr);
    Rect z = player.view.GetZoomRect();
    ASSERT_FALSE(z.IsEmpty());
    EXPECT_EQ(z.xmax - z.xmin, 11000 / 4);
    EXPECT_EQ(z.ymax - z.ymin, 8000 / 4);
    EXPECT_EQ((z.xmin + z.xmax) / 2, 5500);
    EXPECT_EQ((z.ymin + z.ymax) / 2, 4000);
    // Twelve more halvings would take 2750 twips to less than one. The rectangle stops at 550 x
    // 400 twips instead, one twip for each pixel of the window.
    for (int i = 0; i < 12; i++) player.view.Zoom(0x8000, nullptr);
    z = player.view.GetZoomRect();
    EXPECT_GE(z.xmax - z.xmin, 550);
    EXPECT_GE(z.ymax - z.ymin, 400);
}

TEST_F(ViewScalePlayer, ZoomAtAPointNearTheEdgeStaysInsideTheFrame) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    // Half the frame laid around this point would reach past the left and top edges. The rectangle
    // is moved back inside and not cut, so it keeps its full 5500 x 4000.
    Point corner{10, 10};
    player.view.Zoom(0x8000, &corner);
    Rect z = player.view.GetZoomRect();
    EXPECT_EQ(z.xmin, 0);
    EXPECT_EQ(z.ymin, 0);
    EXPECT_EQ(z.xmax, 5500);
    EXPECT_EQ(z.ymax, 4000);
}

TEST_F(ViewScalePlayer, ZoomOutFromUnzoomedShowsAll) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    // 0x20000 is a factor of 2. There is nothing larger than the whole frame to show, so the view
    // stays unzoomed.
    player.view.Zoom(0x20000, nullptr);
    EXPECT_TRUE(player.view.GetZoomRect().IsEmpty());
    // Halving and then doubling gives the whole frame again, which must be stored as the empty
    // rectangle and not as one of the frame's size.
    player.view.Zoom(0x8000, nullptr);
    player.view.Zoom(0x20000, nullptr);
    EXPECT_TRUE(player.view.GetZoomRect().IsEmpty());
}

TEST_F(ViewScalePlayer, ActualSizeAndShowAllSwitchScaleModeKeepingAlignment) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    // Mode 0x11 is no border, aligned left. Actual size changes only the low bits, giving 0x13,
    // and show all clears them, giving 0x10. Both also drop the zoom.
    player.view.SetViewMode(0x10 | 1);
    player.view.Zoom(0x8000, nullptr);
    player.view.ShowActualSize();
    EXPECT_EQ(player.view.GetViewMode(), 0x10u | 3u);
    EXPECT_TRUE(player.view.GetZoomRect().IsEmpty());
    player.view.ShowAll();
    EXPECT_EQ(player.view.GetViewMode(), 0x10u);
}

// Stage rectangles a header can hold that no real movie has: inverted, or spanning the
// whole 31-bit range. Every view operation stays defined and keeps its offsets in
// range, for the 16.16 views before version 8 and the float views from it.
TEST_F(ViewScalePlayer, InvertedAndHugeStagesGiveClampedViews) {
    // kTop - kBottom is exactly INT32_MAX, the widest extent that still fits in 32 bits; adding
    // even 1 to it would overflow.
    constexpr int32_t kTop = (1 << 30) - 1, kBottom = -(1 << 30);
    const Rect stages[] = {
        {1000, -1000, 800, -800}, {kTop, kBottom, kTop, kBottom}, {kBottom, kTop, kBottom, kTop}, {1000, kBottom, 0, 8000}};
    const Point corner{10, 10};
    for (int version : {5, 7, 8, 9}) {
        for (const Rect& stage : stages) {
            SCOPED_TRACE(testing::Message() << "version " << version << " stage " << stage.xmin << "," << stage.xmax);
            HeadlessMoviePlayer player;
            MovieWriter w = PlainMovie(2, 12, version);
            w.SetFrameRect(stage);
            player.Open(WriteMovie(w).c_str(), true);
            ASSERT_NE(player.levels.MainMovie(), nullptr);
            // The odd rectangle must not keep the header from being accepted, or the view calls
            // below would not be working on it.
            ASSERT_TRUE(player.levels.MainMovie()->IsMovieHeaderParsed());
            for (uint32_t mode : {0u, 1u, 2u, 3u, 3u | 0x10 | 0x40, 0x20u | 0x80}) {
                player.view.SetViewMode(mode);
                for (int quality : {0, 1, 2}) player.view.SetQuality(quality);
                player.view.Zoom(0x8000, &corner);
                player.view.Zoom(0x8000, nullptr);
                // The arguments are the centre, then the width and height: here a far-off centre
                // with a negative width and a height close to the 32-bit limit.
                player.view.SetZoomRect(INT32_MAX / 2, INT32_MAX / 2, INT32_MIN + 1, INT32_MAX - 1);
                player.view.Zoom(0x20000, nullptr);
                player.view.ShowActualSize();
                player.view.ShowAll();
                player.RunFor(clock, 100);
                const ViewTransform& v = player.view.GetViewTransform();
                // Even an inverted stage must end with positive scales. These comparisons also
                // fail for a NaN.
                EXPECT_GT(v.scaleX, 0);
                EXPECT_GT(v.scaleY, 0);
                EXPECT_LE(std::abs(v.offsetX), double(1 << 30));
                EXPECT_LE(std::abs(v.offsetY), double(1 << 30));
            }
        }
    }
}

TEST_F(ViewScalePlayer, ZoomedViewMapsTheZoomRectOntoTheWindow) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    // A rectangle of 5500 x 4000 around the frame's centre starts at (2750, 2000). Stretched over
    // 550 pixels its scale is 0.1, and the offsets -275 and -200 bring its corner to the window's
    // origin.
    player.view.SetZoomRect(5500, 4000, 5500, 4000);
    const ViewTransform& v = player.view.GetViewTransform();
    EXPECT_NEAR(v.scaleX, 0.1, kScaleTolerance);
    EXPECT_NEAR(v.offsetX + 2750 * v.scaleX, 0, 1e-4);
    EXPECT_NEAR(v.offsetY + 2000 * v.scaleY, 0, 1e-4);
}

}  // namespace
