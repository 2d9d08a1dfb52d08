#include <gtest/gtest.h>

#include <cstring>

#include "Golden.h"
#include "render/RenderTables.h"
#include "support/RenderHarness.h"

namespace {

// The scene every format and quality level draws: a rectangle, a circle, two stars
// (even-odd and winding) and translucent overlaps.
void DrawReference(RenderScene& s) {
    s.Begin(0xFFFFFF);
    s.Fill(PathBuilder().Rect(4.5, 4.25, 40.75, 30), s.Solid(0xFF2040C0));
    s.Fill(PathBuilder().Circle(60, 30, 22.3), s.Solid(0xFFE03020));
    s.Fill(PathBuilder().Star(30, 62, 25), s.Solid(0xFF10A040), EdgeRecord::kRuleOnePaint);
    s.Fill(PathBuilder().Star(80, 62, 25), s.Solid(0xFF10A040), EdgeRecord::kRuleWinding);
    s.Fill(PathBuilder().Circle(45, 45, 18), s.Solid(0x80FFD000));
    s.Fill(PathBuilder().Rect(50, 20, 95, 50), s.Solid(0x400000FF));
    s.End();
}

class RasterizerGolden : public ::testing::Test {
protected:
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }
};

TEST_F(RasterizerGolden, ReferenceSceneInEveryFormatAndQuality) {
    int32_t count = 0;
    const GoldenCase* cases = GoldenCases(&count);
    for (int32_t i = 0; i < count; i++) {
        const GoldenCase& c = cases[i];
        if (std::strncmp(c.name, "reference-", 10) != 0) continue;
        RenderScene s(100, 90, static_cast<SurfaceFormat>(c.format), c.scale);
        s.rasterizer->SetIndexDitherMode(c.ditherMode);
        s.rasterizer->SetTarget(s.surface.get(), nullptr, 0);
        DrawReference(s);
        EXPECT_SCENE_HASH(s, c.name, c.hash);
    }
}

// Hundreds of shapes over one another, so that the active paint list grows long: opaque
// and translucent, even-odd and winding, with runs of translucent ones between occluders.
void DrawCrowd(RenderScene& s, int32_t shapes, bool withOccluders) {
    s.Begin(0xFFFFFF);
    uint32_t seed = 20261228;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int32_t i = 0; i < shapes; i++) {
        double x = 10 + next() % 100, y = 10 + next() % 80, r = 8 + next() % 40;
        bool opaque = withOccluders && next() % 3 == 0;
        uint32_t colour = (opaque ? 0xFF000000u : (0x20u + next() % 0xB0) << 24) | (next() & 0xFFFFFF);
        if (i % 5 == 0) {
            s.Fill(PathBuilder().Star(x, y, r), s.Solid(colour), i % 2 ? EdgeRecord::kRuleWinding : EdgeRecord::kRuleOnePaint);
        } else if (i % 5 == 1) {
            s.Fill(PathBuilder().Rect(x - r, y - r / 2, x + r, y + r / 3), s.Solid(colour));
        } else {
            s.Fill(PathBuilder().Circle(x, y, r), s.Solid(colour));
        }
    }
    s.End();
}

// The paint order decides every pixel, so a long list gives the same bytes as it always has.
TEST_F(RasterizerGolden, CrowdedScenesKeepTheirDepthOrder) {
    struct Case {
        const char* name;
        int32_t shapes;
        bool occluders;
        int32_t scale;
    };
    const Case cases[] = {
        {"crowd-300-s1", 300, true, 1},     {"crowd-300-s4", 300, true, 4},
        {"crowd-300-clear-s4", 300, false, 4}, {"crowd-40-s2", 40, true, 2},
    };
    for (const Case& c : cases) {
        RenderScene s(120, 100, DibSurface::kArgb32, c.scale);
        DrawCrowd(s, c.shapes, c.occluders);
        EXPECT_SCENE_HASH(s, c.name, GoldenHash(c.name));
    }
}

// Where the processor forms compute the plain formulas, whole scenes come out the same.
TEST(RasterizerProcessorForms, SceneMatchesPlainFormsWhereFormulasAgree) {
    for (SurfaceFormat format : {DibSurface::kRgb555, DibSurface::kRgb24, DibSurface::kRgb32, DibSurface::kArgb32}) {
        for (int32_t scale : {1, 4}) {
            ForcePlainForms(true);
            RenderScene plain(100, 90, format, scale);
            DrawReference(plain);
            ForcePlainForms(false);
            RenderScene fast(100, 90, format, scale);
            DrawReference(fast);
            std::string what = "forms-f" + std::to_string(SurfaceFormatIndex(format)) + "-s" + std::to_string(scale);
            EXPECT_TRUE(SurfacesEqual(*fast.surface, *plain.surface, what));
        }
    }
}

}  // namespace
