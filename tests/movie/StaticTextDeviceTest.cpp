// Static text drawn with this computer's fonts, checked by properties only (families and
// widths differ between machines): which texts may be drawn so, ink where the text stands
// and nothing anywhere else on a transparent target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Definition.h"
#include "movie/SceneRoot.h"
#include "movie/StaticTextDevice.h"
#include "movie/TagTable.h"
#include "platform/DeviceFont.h"
#include "support/FontMovie.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"
#include "support/TestFont.h"

namespace {

constexpr uint16_t kFontId = 1, kTextId = 2;
// Glyph indexes in the test font, given to MakeTextRun in pairs with their advances.
constexpr uint32_t kBox = 2, kStem = 3, kRing = 4;
constexpr int32_t kWidth = 200, kHeight = 100;
// Twips to pixels.
const Matrix kToPixels = Matrix::Fixed(0x10000 / 20, 0, 0, 0x10000 / 20, 0, 0);

// The defaults describe the one combination that is drawn with device glyphs; the refused cases in
// the table change one condition at a time.
struct DeviceCase {
    const char* label;
    bool installedName = true;
    uint8_t fontFlags = 0x10;  // ANSI
    bool secondFontTag = false;
    int textCode = kTagCodeStaticText;
    Matrix transform = kToPixels;
    int32_t answer = 1;
};

struct Drawn {
    // Starts at -1, which is neither of the two expected answers, so a result that was never set
    // cannot pass.
    int32_t answer = -1;
    // Zero is fully transparent, so a pixel that is not zero afterwards was written by the text.
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth * kHeight), 0);
    uint8_t textState = 0, fontState = 0;
};

Drawn DrawCase(const DeviceCase& c, const std::string& family) {
    FontEntry font = MakeTestFont(c.installedName ? family.c_str() : "No Such Family Anywhere");
    font.flags = c.fontFlags;
    MovieWriter w(9);
    if (c.secondFontTag) w.DefineFont2(kFontId, font);
    else w.DefineFont(kFontId, font);
    // In pixels: an em of 51, the pen at (10, 60), and advances of 30, 30 and 20.
    const TextRecordEntry r = MakeTextRun(kFontId, 1024, 0xFFC00000, 200, 1200, {{kBox, 600}, {kRing, 600}, {kStem, 400}});
    w.DefineText(kTextId, Rect::Of(0, 2000, 0, 1600), Matrix(), {r}, c.textCode);
    w.ShowFrame().End();
    LoadedFontMovie l(w);
    const Definition* text = l.movie.FindDefinition(kTextId);
    Drawn d;
    StaticText::DeviceTarget target;
    // The target borrows the buffer of d.pixels, so the vector must not be resized before the
    // drawing is done.
    target.pixels = d.pixels.data();
    target.width = target.stride = kWidth;
    target.height = kHeight;
    // Right and bottom edges of the clip rectangle; here they let the whole target be drawn on.
    target.clip[2] = kWidth;
    target.clip[3] = kHeight;
    d.answer = StaticText::RenderDevice(text, c.transform, ColorTransform(), 9, nullptr, target);
    // The check leaves its verdict in the text and font definitions, which belong to the loaded
    // movie, so both are copied out before that movie goes away.
    d.textState = text->text.deviceTextState;
    d.fontState = l.movie.FindDefinition(kFontId)->font.deviceTextState;
    EXPECT_EQ(l.player.aborts, 0);
    return d;
}

TEST(StaticTextDevice, OnlyPlainFontsOfInstalledFamiliesUnderUprightScalesDraw) {
    const std::vector<std::string> families = EnumerateDeviceFonts(false);
    // Fatal, because families.front() below needs at least one entry.
    ASSERT_FALSE(families.empty()) << "scripts/setup installs fonts";
    // The turned and mirrored matrices keep the scale of 1/20 (3277 of 65536), so the orientation
    // is what sets them apart from the first case.
    DeviceCase cases[] = {
        {"an installed single-byte font"},
        {"a family that is not installed", false, 0x10, false, kTagCodeStaticText, kToPixels, 0},
        {"a Shift-JIS font", true, 0x40, false, kTagCodeStaticText, kToPixels, 0},
        {"a font without font info", true, 0x10, true, kTagCodeStaticText, kToPixels, 0},
        {"the second static-text tag", true, 0x10, false, kTagCodeStaticText2, kToPixels, 0},
        {"a turned transform", true, 0x10, false, kTagCodeStaticText, Matrix::Fixed(0, 3277, -3277, 0, 2000, 0), 0},
        {"a mirrored transform", true, 0x10, false, kTagCodeStaticText, Matrix::Fixed(-3277, 0, 0, 3277, 4000, 0), 0},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.label);
        Drawn d = DrawCase(c, families.front());
        EXPECT_EQ(d.answer, c.answer);
        int32_t ink = 0, outside = 0;
        for (int32_t y = 0; y < kHeight; y++) {
            for (int32_t x = 0; x < kWidth; x++) {
                uint32_t p = d.pixels[size_t(y * kWidth + x)];
                if (p == 0) continue;
                ink++;
                // The pen starts at 10 pixels with the baseline at 60; three glyphs of a
                // 51-pixel em stay well inside 5..160 x 0..80.
                if (x < 5 || x >= 160 || y >= 80) outside++;
                if ((p >> 24) == 0xFF) {
                    // Fully covered pixels must have the exact text colour. Edge pixels are
                    // blended with transparency and are left out of this check.
                    EXPECT_EQ(p, 0xFFC00000u) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(outside, 0);
        if (c.answer == 1) EXPECT_GT(ink, 50);
        else EXPECT_EQ(ink, 0);
    }
}

TEST(StaticTextDevice, TheCheckIsKeptInTheRecords) {
    const std::vector<std::string> families = EnumerateDeviceFonts(false);
    ASSERT_FALSE(families.empty());
    Drawn usable = DrawCase(DeviceCase{"usable"}, families.front());
    // The verdict is kept twice, for the text and for the font it uses, and the two agree here and
    // in the refused case.
    EXPECT_EQ(usable.textState, StaticText::kDeviceUsable);
    EXPECT_EQ(usable.fontState, StaticText::kDeviceUsable);
    DeviceCase missing{"missing"};
    missing.installedName = false;
    missing.answer = 0;
    Drawn refused = DrawCase(missing, families.front());
    EXPECT_EQ(refused.textState, StaticText::kDeviceUnusable);
    EXPECT_EQ(refused.fontState, StaticText::kDeviceUnusable);
    // A turned transform draws outlines but keeps the fonts usable.
    DeviceCase turned{"turned"};
    turned.transform = Matrix::Fixed(0, 3277, -3277, 0, 2000, 0);
    Drawn outlines = DrawCase(turned, families.front());
    EXPECT_EQ(outlines.answer, 0);
    // The refusal came from the transform of this one drawing, so it is not stored: the same text
    // can still use device glyphs when it stands upright.
    EXPECT_EQ(outlines.textState, StaticText::kDeviceUsable);
}

// On the stage: a static text whose font names an installed family draws with that
// family's glyphs (its own outlines are empty here, so any ink is device text), in its
// place in the drawing order, under the object's colour transform and clip layers.
struct StageCase {
    const char* label;
    bool installedName = true;
    bool sceneDeviceText = true;
    // 400 by 200 twips puts the text's origin at pixel (20, 10), on which the expected ink area
    // depends.
    Matrix place = Matrix::Fixed(0x10000, 0, 0, 0x10000, 400, 200);
    bool redToBlue = false;  // a colour transform that swaps red for blue
    bool masked = false;     // a clip layer over the left 60 pixels
    bool ink = true;
};

constexpr int32_t kStageW = 200, kStageH = 100;
// The text's bounds at the placement above, in pixels, and the clip layer's right edge.
constexpr int32_t kInkX0 = 20, kInkX1 = 140, kInkY0 = 10, kInkY1 = 90, kMaskX1 = 60;
constexpr uint32_t kWhite = 0xFFFFFFFF;

struct StageInk {
    int32_t count = 0, outside = 0, beyondMask = 0, solid = 0, offColour = 0;
};

StageInk DrawOnStage(const StageCase& c, const std::string& family, int32_t quality) {
    FontEntry font = MakeTestFont(c.installedName ? family.c_str() : "No Such Family Anywhere");
    font.flags = 0x10;
    for (FontGlyphEntry& g : font.glyphs) g.outline = font.glyphs[0].outline;  // the space's: empty
    MovieWriter w(9);
    w.SetFrameRect(0, kStageW * 20, 0, kStageH * 20);
    w.DefineFont(kFontId, font);
    // In pixels: an em of 30, the pen at (5, 45) within the text, and advances adding up to 90, so
    // the run crosses the mask's edge at 60.
    const TextRecordEntry r =
        MakeTextRun(kFontId, 600, 0xFFC00000, 100, 900, {{kBox, 500}, {kRing, 500}, {kStem, 300}, {kBox, 500}});
    // 2400 x 1600 twips are 120 x 80 pixels; placed at (20, 10) they give the ink limits 20 to 140
    // by 10 to 90.
    w.DefineText(kTextId, Rect::Of(0, 2400, 0, 1600), Matrix(), {r}, kTagCodeStaticText);
    ShapeWriter mask(kTagCodeShape3);
    // Green occurs in neither text colour, so a mask that was painted instead of used for clipping
    // would be counted as offColour.
    mask.Fill1(mask.AddFill(FillStyle::Solid(0xFF00FF00))).Rect(0, 0, kMaskX1 * 20, kStageH * 20);
    w.Tag(kTagCodeShape3, mask.ShapeTagBody(3, Rect::FromPoints(0, 0, kMaskX1 * 20, kStageH * 20)));
    if (c.masked) {
        PlaceRecord clip;
        clip.flags = 0x02 | 0x04 | 0x40;
        clip.id = 3;
        clip.depth = 1;
        // The clip reaches up to depth 2, where the text is placed.
        clip.clipDepth = 2;
        w.Place(clip);
    }
    PlaceRecord text;
    text.flags = 0x02 | 0x04 | (c.redToBlue ? 0x08 : 0);
    text.id = kTextId;
    text.depth = 2;
    text.matrix = c.place;
    if (c.redToBlue) {
        // Red is multiplied away and blue is raised by 0xC0, which turns 0xFFC00000 into
        // 0xFF0000C0, the full colour expected below.
        text.colorTransform.redMultiplier = 0;
        text.colorTransform.blueOffset = 0xC0;
        text.colorTransform.UpdateFlags();
    }
    w.Place(text);
    w.ShowFrame().End();
    PlayedMovie m(w, kStageW, kStageH, quality);
    // Set before the first step and draw, so the whole run uses the case's choice.
    m.root.deviceText = c.sceneDeviceText;
    m.StepTo(1);
    EXPECT_TRUE(m.Draw());
    const uint32_t full = c.redToBlue ? 0xFF0000C0u : 0xFFC00000u;
    StageInk ink;
    for (int32_t y = 0; y < kStageH; y++) {
        for (int32_t x = 0; x < kStageW; x++) {
            const uint32_t p = m.Pixel(x, y);
            if (p == kWhite) continue;
            ink.count++;
            // Allows one pixel of smoothing around the text's bounds.
            if (x < kInkX0 - 1 || x > kInkX1 || y < kInkY0 - 1 || y > kInkY1) ink.outside++;
            if (x > kMaskX1) ink.beyondMask++;
            if (p == full) ink.solid++;
            // Between the text colour and the white below: the channel the colour lacks
            // stays equal to the other one it lacks.
            const uint32_t g = (p >> 8) & 0xFF, other = c.redToBlue ? (p >> 16) & 0xFF : p & 0xFF;
            // Half-covered red over white is about 0xFFDF7F7F, with green and blue equal. Glyphs
            // smoothed per colour channel would break that equality.
            if (g != other || (p >> 24) != 0xFF) ink.offColour++;
        }
    }
    return ink;
}

TEST(StaticTextDevice, OnTheStageTheDeviceGlyphsStandWhereTheTextDoes) {
    const std::vector<std::string> families = EnumerateDeviceFonts(false);
    ASSERT_FALSE(families.empty()) << "scripts/setup installs fonts";
    StageCase turned{"turned: the outlines, empty here"};
    // 0xDDB4 is about 0.866 and 0x8000 is 0.5, a turn by 30 degrees without a change of size.
    turned.place = Matrix::Fixed(0xDDB4, 0x8000, -0x8000, 0xDDB4, 1200, 200);
    turned.ink = false;
    StageCase missing{"a family this computer lacks"};
    missing.installedName = false;
    missing.ink = false;
    StageCase off{"the stage draws outlines only"};
    off.sceneDeviceText = false;
    off.ink = false;
    StageCase transformed{"under a colour transform"};
    transformed.redToBlue = true;
    StageCase masked{"under a clip layer"};
    masked.masked = true;
    const StageCase cases[] = {StageCase{"upright"}, turned, missing, off, transformed, masked};
    for (int32_t quality : {1, 4}) {
        for (const StageCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.label << " at quality " << quality);
            const StageInk ink = DrawOnStage(c, families.front(), quality);
            if (!c.ink) {
                // These cases fall back to the outlines, which were emptied, so the stage must
                // stay entirely white.
                EXPECT_EQ(ink.count, 0);
                continue;
            }
            EXPECT_GT(ink.count, 50);
            EXPECT_GT(ink.solid, 10);
            EXPECT_EQ(ink.outside, 0);
            EXPECT_EQ(ink.offColour, 0);
            // The unmasked cases must have ink beyond column 60; without that, finding none under
            // the mask would prove nothing.
            if (c.masked) EXPECT_EQ(ink.beyondMask, 0);
            else EXPECT_GT(ink.beyondMask, 0);
        }
    }
}

}  // namespace
