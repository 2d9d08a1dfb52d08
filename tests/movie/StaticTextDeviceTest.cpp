// Static text drawn with this computer's fonts, checked by properties only (families and
// widths differ between machines): which texts may be drawn so, ink where the text stands
// and nothing anywhere else on a transparent target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Definition.h"
#include "movie/StaticTextDevice.h"
#include "movie/TagTable.h"
#include "platform/DeviceFont.h"
#include "support/FontMovie.h"
#include "support/TestFont.h"

namespace {

constexpr uint16_t kFontId = 1, kTextId = 2;
constexpr uint32_t kBox = 2, kStem = 3, kRing = 4;
constexpr int32_t kWidth = 200, kHeight = 100;
// Twips to pixels.
const Matrix kToPixels = Matrix::Fixed(0x10000 / 20, 0, 0, 0x10000 / 20, 0, 0);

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
    int32_t answer = -1;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth * kHeight), 0);
    uint8_t textState = 0, fontState = 0;
};

Drawn DrawCase(const DeviceCase& c, const std::string& family) {
    FontEntry font = MakeTestFont(c.installedName ? family.c_str() : "No Such Family Anywhere");
    font.flags = c.fontFlags;
    MovieWriter w(9);
    if (c.secondFontTag) w.DefineFont2(kFontId, font);
    else w.DefineFont(kFontId, font);
    TextRecordEntry r;
    r.fontId = kFontId;
    r.height = 1024;
    r.hasColour = true;
    r.argb = 0xFFC00000;
    r.hasX = r.hasY = true;
    r.x = 200;
    r.y = 1200;
    r.glyphs = {{kBox, 600}, {kRing, 600}, {kStem, 400}};
    w.DefineText(kTextId, Rect::Of(0, 2000, 0, 1600), Matrix(), {r}, c.textCode);
    w.ShowFrame().End();
    LoadedFontMovie l(w);
    const Definition* text = l.movie.FindDefinition(kTextId);
    Drawn d;
    StaticText::DeviceTarget target;
    target.pixels = d.pixels.data();
    target.width = target.stride = kWidth;
    target.height = kHeight;
    target.clip[2] = kWidth;
    target.clip[3] = kHeight;
    d.answer = StaticText::RenderDevice(text, c.transform, ColorTransform(), 9, nullptr, target);
    d.textState = text->text.deviceTextState;
    d.fontState = l.movie.FindDefinition(kFontId)->font.deviceTextState;
    EXPECT_EQ(l.player.aborts, 0);
    return d;
}

TEST(StaticTextDevice, OnlyPlainFontsOfInstalledFamiliesUnderUprightScalesDraw) {
    const std::vector<std::string> families = EnumerateDeviceFonts(false);
    ASSERT_FALSE(families.empty()) << "scripts/setup installs fonts";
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
    EXPECT_EQ(outlines.textState, StaticText::kDeviceUsable);
}

}  // namespace
