// Settings tag bodies read into a text's anti-aliasing settings, short ones included.
#include "text/TextRenderSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TextRenderSettings, SettingsTagBodies) {
    struct Case {
        std::vector<uint8_t> body;
        int32_t antiAlias, gridFit;
        float thickness, sharpness;
    } cases[] = {
        // 0x50: kind 1, fitting 2; 1.0 and -2.0 as little-endian floats.
        {{0x50, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00}, 1, 2, 1.0f, -2.0f},
        {{0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 7, 0, 0},  // the low three bits are reserved
        {{0x08, 0x00, 0x00, 0x80, 0x3F}, 0, 1, 1.0f, 0},   // no sharpness
        {{0x40, 0x00, 0x00}, 1, 0, 0, 0},                   // a float cut short reads 0
        {{}, TextRenderSettings::kAntiAliasNormal, TextRenderSettings::kGridFitUnset, 0, 0},
    };
    for (const Case& c : cases) {
        const TextRenderSettings s = TextRenderSettings::FromSettingsTag(c.body.data(), c.body.size());
        EXPECT_EQ(s.antiAliasType, c.antiAlias) << c.body.size();
        EXPECT_EQ(s.gridFitType, c.gridFit) << c.body.size();
        EXPECT_EQ(s.thickness, c.thickness) << c.body.size();
        EXPECT_EQ(s.sharpness, c.sharpness) << c.body.size();
    }
}

}  // namespace
