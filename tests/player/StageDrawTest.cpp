// The player's stage bitmap: what a ticking player shows is what the headless renderer
// draws for the same frame, and a tick repaints only the rectangles that changed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie/DisplayRender.h"
#include "movie/Movie.h"
#include "movie/SceneRoot.h"
#include "platform/DibSurface.h"
#include "player/StageDraw.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "support/PlayerFixtures.h"
#include "support/ShapeWriter.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Pixels(const DibSurface& s) {
    return std::vector<uint8_t>(s.bits, s.bits + size_t(s.rowBytes) * size_t(s.height));
}

// Frame n (1 first) as the headless renderer's tool draws it: the main timeline stepped
// without scripts, the whole frame painted at the stage's own size into a stage-format
// surface, one raster unit per 20 / factor twips.
std::vector<uint8_t> RendererFrame(const std::vector<uint8_t>& file, int n, int factor) {
    Movie movie;
    movie.ReceiveData(file.data(), int32_t(file.size()));
    SceneRoot scene;
    movie.AttachToScene(&scene);
    for (int shown = 0; shown < n; shown++) {
        scene.StepWithoutScripts(movie);
    }
    const Rect& stage = movie.GetFrameRect();
    DibSurface surface(nullptr, (stage.xmax - stage.xmin) / 20, (stage.ymax - stage.ymin) / 20);
    std::vector<uint8_t> out;
    if (surface.bits) {
        Rasterizer rasterizer(DefaultRasterHost());
        rasterizer.SetTarget(&surface, nullptr, factor);
        double k = factor / 20.0;
        int32_t fixedK = int32_t(std::lround(k * 65536));
        Matrix view = Matrix::Fixed(fixedK, 0, 0, fixedK, int32_t(std::lround(-stage.xmin * k)),
                                    int32_t(std::lround(-stage.ymin * k)));
        EXPECT_TRUE(RenderDisplayFrame(&scene.root, StageBackgroundRgb(scene.GetBackgroundColor()), view, &rasterizer,
                                       DefaultRasterHost()));
        out = Pixels(surface);
    }
    movie.ReleaseContent();
    movie.AttachToScene(nullptr);
    return out;
}

Matrix Moved(int32_t x, int32_t y) { return Matrix::Fixed(65536, 0, 0, 65536, x, y); }

using StageDrawTest = PlayerTest;

// Opens the movie and shows frame n (1 first): each tick after the first frame advances
// one frame and updates the screen.
void ShowFrame(HeadlessMoviePlayer& player, const std::string& path, int n) {
    player.drawsStage = true;
    player.Open(path.c_str(), true);
    ASSERT_TRUE(player.timing.IsTimingActive());
    if (n == 1) player.view.UpdateScreen();
    for (int i = 1; i < n; i++) player.timing.Tick(false);
}

TEST_F(StageDrawTest, TickedPlayerShowsWhatTheRendererDrawsForThatFrame) {
    MovieWriter w;
    WriteShapesDemo(w, 12);
    const std::string path = WriteMovie(w, "demo.qvx");
    const std::vector<uint8_t> file = ReadFile(path);
    struct Case {
        int frame;
        int quality;
        int factor;
    };
    for (Case c : {Case{1, PlayerView::kQualityHigh, 4}, Case{7, PlayerView::kQualityHigh, 4},
                   Case{12, PlayerView::kQualityLow, 1}, Case{5, PlayerView::kQualityMedium, 2}}) {
        SCOPED_TRACE("frame " + std::to_string(c.frame) + " quality " + std::to_string(c.quality));
        HeadlessMoviePlayer player(550, 400);
        player.view.SetQuality(c.quality);
        ShowFrame(player, path, c.frame);
        ASSERT_EQ(player.levels.MainMovie()->GetCurrentFrame(), c.frame - 1);
        const DibSurface* bitmap = player.view.StageBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->format, DibSurface::kRgb32);
        EXPECT_EQ(bitmap->width, 550);
        EXPECT_EQ(bitmap->height, 400);
        std::vector<uint8_t> expected = RendererFrame(file, c.frame, c.factor);
        ASSERT_EQ(expected.size(), Pixels(*bitmap).size());
        EXPECT_TRUE(Pixels(*bitmap) == expected);
        EXPECT_EQ(player.paints, 0);  // no colour fill once there is a bitmap
    }
}

TEST_F(StageDrawTest, MovingOneShapeRedrawsOnlyItsRectanglesAndMatchesAFullRedraw) {
    MovieWriter w;
    w.SetFrameRect(0, 4000, 0, 3000).BackgroundColor(0x20, 0x40, 0x60);
    w.RectangleShape(1, Rect{0, 400, 0, 400}, 0xFF, 0, 0);
    w.RectangleShape(2, Rect{0, 600, 0, 300}, 0, 0xFF, 0);
    w.PlaceObject(1, 1, Moved(200, 200)).PlaceObject(2, 2, Moved(2400, 2000)).ShowFrame();
    w.MoveObject(1, Moved(1000, 400)).ShowFrame();
    w.ShowFrame().End();
    const std::string path = WriteMovie(w);
    const std::vector<uint8_t> file = ReadFile(path);

    HeadlessMoviePlayer player(200, 150);
    ShowFrame(player, path, 1);
    const DibSurface* bitmap = player.view.StageBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(player.shownRects.size() > 0, true);
    const std::vector<uint8_t> first = Pixels(*bitmap);
    ASSERT_TRUE(first == RendererFrame(file, 1, 4));

    player.shownRects.clear();
    player.timing.Tick(false);
    ASSERT_EQ(player.view.StageBitmap(), bitmap);
    const std::vector<uint8_t> second = Pixels(*bitmap);
    EXPECT_TRUE(second == RendererFrame(file, 2, 4));
    EXPECT_FALSE(second == first);

    // At most four rectangles, inside the moved square's old and new places (pixels
    // 10..30 and 50..70 across, grown for anti-aliasing), never the other shape.
    ASSERT_GE(player.shownRects.size(), 1u);
    ASSERT_LE(player.shownRects.size(), 4u);
    std::vector<bool> shown(size_t(bitmap->width) * size_t(bitmap->height));
    for (const PixelRect& r : player.shownRects) {
        EXPECT_GE(r.left, 8);
        EXPECT_LE(r.right, 72);
        EXPECT_GE(r.top, 8);
        EXPECT_LE(r.bottom, 52);
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, bitmap->height); y++)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, bitmap->width); x++)
                shown[size_t(y) * size_t(bitmap->width) + size_t(x)] = true;
    }
    // Everything outside them kept its bytes; the rows are stored last row first.
    int32_t outsideChanged = 0;
    for (int32_t y = 0; y < bitmap->height; y++) {
        size_t row = size_t(bitmap->height - 1 - y) * size_t(bitmap->rowBytes);
        for (int32_t x = 0; x < bitmap->width; x++) {
            if (shown[size_t(y) * size_t(bitmap->width) + size_t(x)]) continue;
            if (std::memcmp(&first[row + size_t(x) * 4], &second[row + size_t(x) * 4], 4) != 0) outsideChanged++;
        }
    }
    EXPECT_EQ(outsideChanged, 0);

    // A frame that changes nothing hands nothing to the window.
    player.shownRects.clear();
    player.timing.Tick(false);
    EXPECT_TRUE(player.shownRects.empty());
    EXPECT_TRUE(Pixels(*bitmap) == second);
}

TEST_F(StageDrawTest, BitmapFollowsTheDrawableSizeAndPaintRectShowsOnlyTheBitmap) {
    MovieWriter w;
    WriteShapesDemo(w, 3);
    const std::string path = WriteMovie(w);
    HeadlessMoviePlayer player(275, 200);
    ShowFrame(player, path, 2);
    ASSERT_NE(player.view.StageBitmap(), nullptr);
    EXPECT_EQ(player.view.StageBitmap()->width, 275);

    player.SetClientSize(550, 400);
    player.shownRects.clear();
    ASSERT_TRUE(player.view.PaintRect(PixelRect{500, 350, 700, 600}));
    const DibSurface* bitmap = player.view.StageBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 550);
    EXPECT_EQ(bitmap->height, 400);
    ASSERT_EQ(player.shownRects.size(), 1u);
    EXPECT_EQ(player.shownRects[0].right, 550);
    EXPECT_EQ(player.shownRects[0].bottom, 400);
    // The remade bitmap was drawn whole, at the new view: frame 2 as the renderer draws it.
    EXPECT_TRUE(Pixels(*bitmap) == RendererFrame(ReadFile(path), 2, 4));
    // The rest of the redrawn bitmap reaches the window with the next update.
    player.shownRects.clear();
    player.view.UpdateScreen();
    ASSERT_EQ(player.shownRects.size(), 1u);
    EXPECT_EQ(player.shownRects[0].left, 0);
    EXPECT_EQ(player.shownRects[0].right, 550);

    // Without a drawable area there is no bitmap to make: the window takes the colour.
    HeadlessMoviePlayer empty(0, 0);
    empty.drawsStage = true;
    empty.Open(path.c_str(), true);
    EXPECT_TRUE(empty.view.PaintRect(PixelRect{0, 0, 10, 10}));
    EXPECT_EQ(empty.view.StageBitmap(), nullptr);
    EXPECT_EQ(empty.paints, 1);
}

}  // namespace
