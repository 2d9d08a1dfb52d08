// The scene root's view transform: scale modes, alignment, raster scales and the
// redraw that a changed view causes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "movie/SceneRoot.h"
#include "platform/DibSurface.h"
#include "render/RenderTarget.h"
#include "support/RenderHarness.h"

namespace {

const Rect kFrame{0, 11000, 0, 8000};  // 550 x 400 pixels
// In pixels, while the frame is in twips: twice the frame's 550 pixels across and the same 400
// down, so fitting the width and fitting the height give different scales.
const Rect kWide{0, 1100, 0, 400};

// The low two bits of `mode` hold the scale mode (0 show all, 1 no border, 2 exact fit, 3 no
// scale), with alignment flags added. The raster scale is 1 << `shift`, and the expected values
// leave it out.
struct ViewCase {
    const char* name;
    Rect window;
    int32_t shift;
    uint32_t mode;
    // Pixels per twip and the translation in pixels.
    double sx, sy, tx, ty;
};

TEST(SceneView, ScaleModesAndAlignment) {
    const uint32_t left = SceneRoot::kViewAlignLeft, right = SceneRoot::kViewAlignRight;
    const uint32_t top = SceneRoot::kViewAlignTop, bottom = SceneRoot::kViewAlignBottom;
    // Fitting across needs 1100 / 11000 = 0.1, fitting down 400 / 8000 = 0.05. At 0.05 the frame
    // is 550 pixels wide, leaving 550 to share; at 0.1 it is 800 high, 400 too many. The 300 x 200
    // window is smaller than the frame, so aligning right and bottom gives 300 - 550 and 200 -
    // 400.
    const std::vector<ViewCase> cases = {
        // The smaller scale, centred across with 275 pixels each side.
        {"show all", kWide, 0, 0, 0.05, 0.05, 275, 0},
        // The larger scale: top and bottom cut by 200 pixels each.
        {"no border", kWide, 0, 1, 0.1, 0.1, 0, -200},
        {"exact fit", kWide, 0, 2, 0.1, 0.05, 0, 0},
        {"no scale centred", kWide, 0, 3, 0.05, 0.05, 275, 0},
        {"no scale top left", kWide, 0, 3 | left | top, 0.05, 0.05, 0, 0},
        {"no scale bottom right", Rect{0, 300, 0, 200}, 0, 3 | right | bottom, 0.05, 0.05, -250, -200},
        {"show all at scale 4", kWide, 2, 0, 0.05, 0.05, 275, 0},
        {"no window: the frame's own size", Rect(), 1, 0, 0.05, 0.05, 0, 0},
    };
    for (bool floatForm : {false, true}) {
        for (const ViewCase& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(floatForm);
            SceneRoot scene;
            ASSERT_TRUE(scene.SetViewTransform(kFrame, c.window, c.shift, c.mode, floatForm));
            const Matrix& m = scene.viewMatrix;
            const int32_t s = 1 << c.shift;
            EXPECT_EQ(scene.viewScale, s);
            EXPECT_EQ(m.IsFloat(), floatForm);
            // The view matrix includes the raster scale: at shift 2 it holds 0.05 x 4 = 0.2, so it
            // is divided by `s` before the comparison.
            EXPECT_NEAR(m.GetA() / s, c.sx, 0.0001);
            EXPECT_NEAR(m.GetD() / s, c.sy, 0.0001);
            EXPECT_EQ(m.GetB(), 0);
            EXPECT_NEAR(double(m.tx) / s, c.tx, 1.0);
            EXPECT_NEAR(double(m.ty) / s, c.ty, 1.0);
            // Whole pixels at every raster scale.
            EXPECT_EQ(m.tx % s, 0);
            EXPECT_EQ(m.ty % s, 0);
            // Takes the raster scale out again. Dividing the translation as an integer loses
            // nothing, as it is a multiple of `s`.
            Matrix down = scene.ScaleDownMatrix();
            EXPECT_NEAR(down.GetA(), c.sx, 0.0001);
            EXPECT_EQ(down.tx, m.tx / s);
        }
    }
}

TEST(SceneView, FixedScalesAreTheRoundedQuotients) {
    SceneRoot scene;
    scene.SetViewTransform(kFrame, kWide, 0, 2, false);
    // 65536 x 0.1 is 6553.6 and 65536 x 0.05 is 3276.8, so both are rounded up.
    EXPECT_EQ(scene.viewMatrix.a, 6554);  // 1100 / 11000 in 16.16, rounded
    EXPECT_EQ(scene.viewMatrix.d, 3277);
    scene.SetViewTransform(kFrame, kWide, 0, 3, false);
    // No scale cuts the fraction off instead: 65536 / 20 is also 3276.8 but stays 3276.
    EXPECT_EQ(scene.viewMatrix.a, 3276);  // (1 << 16) / 20
}

TEST(SceneView, UnchangedViewLeavesTheStageCleanAndAChangeRedrawsIt) {
    RenderScene surface(200, 100, DibSurface::kArgb32, 1);
    SceneRoot scene;
    RenderTarget* stage = scene.StageTarget();
    ASSERT_NE(stage, nullptr);
    stage->SetTarget(surface.surface.get());
    ASSERT_TRUE(scene.SetViewTransform(kFrame, Rect{0, 200, 0, 100}, 0, 0, true));
    // The first view may have left the stage dirty and the root marked; both are cleared so the
    // repeated call is seen alone.
    stage->ClearDirty();
    scene.root.flags &= ~PlacedObject::kChanged;
    EXPECT_FALSE(scene.SetViewTransform(kFrame, Rect{0, 200, 0, 100}, 0, 0, true));
    EXPECT_EQ(stage->dirtyCount, 0);
    EXPECT_FALSE(scene.root.flags & PlacedObject::kChanged);
    // Another raster scale is a change: the whole stage is dirty and the root marked.
    EXPECT_TRUE(scene.SetViewTransform(kFrame, Rect{0, 200, 0, 100}, 1, 0, true));
    ASSERT_EQ(stage->dirtyCount, 1);
    // The dirty area is in raster units: 200 x 100 at raster scale 2.
    EXPECT_EQ(stage->dirtyRects[0], (Rect{0, 400, 0, 200}));
    EXPECT_TRUE(scene.root.flags & PlacedObject::kChanged);
    EXPECT_EQ(scene.rasterModeWord, 1u);  // smoothing at scales above 1
    EXPECT_EQ(stage->rasterizer.IndexDitherMode(), 2);
    stage->SetTarget(nullptr);
}

// The 31-bit coordinates a movie header can hold, and the whole 32-bit range beyond.
constexpr int32_t kHeaderTop = (1 << 30) - 1, kHeaderBottom = -(1 << 30);
constexpr int32_t kOffsetLimit = 1 << 30;

TEST(SceneView, InvertedAndHugeRectanglesGiveAClampedView) {
    const uint32_t left = SceneRoot::kViewAlignLeft, right = SceneRoot::kViewAlignRight;
    const uint32_t top = SceneRoot::kViewAlignTop, bottom = SceneRoot::kViewAlignBottom;
    // The order is xmin, xmax, ymin, ymax, so all but the third and the last are inverted. The
    // last spans 2^32 - 1, more than a signed 32-bit difference can hold.
    const Rect frames[] = {
        {1000, -1000, 800, -800},
        {kHeaderTop, kHeaderBottom, kHeaderTop, kHeaderBottom},
        {kHeaderBottom, kHeaderTop, kHeaderBottom, kHeaderTop},
        {1000, kHeaderBottom, 1000, kHeaderBottom},
        {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN},
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
    };
    const Rect windows[] = {kWide, Rect(), Rect{1000, -1000, 0, 400}, Rect{-(1 << 29), 1 << 29, -(1 << 29), 1 << 29}};
    const uint32_t modes[] = {0, 1, 2, 3, 3 | left | top, 3 | right | bottom, 2 | right | top, left | bottom};
    int i = 0;
    for (const Rect& frame : frames) {
        for (const Rect& window : windows) {
            for (uint32_t mode : modes) {
                for (int32_t shift = 0; shift <= 2; shift++) {
                    for (bool floatForm : {false, true}) {
                        SCOPED_TRACE(i++);
                        SceneRoot scene;
                        scene.SetViewTransform(frame, window, shift, mode, floatForm);
                        const Matrix& m = scene.viewMatrix;
                        // A zero or negative scale would collapse or mirror the picture, so it
                        // must stay positive even for an inverted frame.
                        EXPECT_GT(m.GetA(), 0);
                        EXPECT_GT(m.GetD(), 0);
                        // Widened first, because the absolute value of INT32_MIN does not fit in
                        // 32 bits.
                        EXPECT_LE(std::abs(int64_t(m.tx)), kOffsetLimit);
                        EXPECT_LE(std::abs(int64_t(m.ty)), kOffsetLimit);
                        EXPECT_EQ(m.tx % scene.viewScale, 0);
                    }
                }
            }
        }
    }
}

TEST(SceneView, AnInvertedFrameCountsSixteenTwipsWide) {
    for (bool floatForm : {false, true}) {
        SCOPED_TRACE(floatForm);
        SceneRoot scene;
        // Exact fit: 1100 / 16 and 400 / 16 pixels per twip, about the frame's centre.
        scene.SetViewTransform(Rect{1000, -1000, 800, -800}, kWide, 0, 2, floatForm);
        EXPECT_NEAR(scene.viewMatrix.GetA(), 68.75, 0.0001);
        EXPECT_NEAR(scene.viewMatrix.GetD(), 25, 0.0001);
        // The inverted frame is centred on 0, so the translation is just the window's centre, 1100
        // / 2 and 400 / 2.
        EXPECT_EQ(scene.viewMatrix.tx, 550);
        EXPECT_EQ(scene.viewMatrix.ty, 200);
        // An anchor far out at that scale puts the translation at its limit.
        scene.SetViewTransform(Rect{1000, kHeaderBottom, 1000, kHeaderBottom}, kWide, 0, 2, floatForm);
        // The frame's centre is near -2^29. Times 68.75 across and 25 down, the offset needed is
        // far above 2^30, so both stop at the limit.
        EXPECT_EQ(scene.viewMatrix.tx, kOffsetLimit);
        EXPECT_EQ(scene.viewMatrix.ty, kOffsetLimit);
    }
}

TEST(SceneView, LockedViewChangesOnlyWithTheRasterScale) {
    SceneRoot scene;
    scene.SetViewTransform(kFrame, kWide, 0, 0, false);
    const Matrix before = scene.viewMatrix;
    scene.viewLocked = true;
    // Unlocked, this window would lower the scale from 0.05 to 300 / 11000, about 0.027. The lock
    // keeps the old view and the call answers false.
    EXPECT_FALSE(scene.SetViewTransform(kFrame, Rect{0, 300, 0, 300}, 0, 0, false));
    EXPECT_EQ(scene.viewMatrix.a, before.a);
    // The lock does not hold back a new raster scale: shift 2 gives 4.
    EXPECT_TRUE(scene.SetViewTransform(kFrame, Rect{0, 300, 0, 300}, 2, 0, false));
    EXPECT_EQ(scene.viewScale, 4);
}

}  // namespace
