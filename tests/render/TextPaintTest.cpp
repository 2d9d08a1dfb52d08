/*
 * Glyph coverage images are drawn through text paints onto small 32-bit surfaces, and the
 * resulting pixels are compared with worked values or stored hashes. The scene tests add glyphs to
 * a paint's record first and then fill a path with that paint between Begin and End. The record
 * tests skip the surface and call Init, AddGlyph, PrepareRow and Release directly, watching counts
 * and cached row ranges. Images are reference counted throughout: a glyph in a record holds its
 * own reference beside the creator's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Golden.h"
#include "render/PixelArithmetic.h"
#include "render/RasterLayerStack.h"
#include "render/RenderTables.h"
#include "render/TextPaint.h"
#include "support/RenderHarness.h"

namespace {

// The row offset is counted in bytes and x in 32-bit words, so this fits 32-bit surfaces alone.
// Nothing checks x or y against the surface.
uint32_t PixelAt(const RenderScene& s, int32_t x, int32_t y) {
    return reinterpret_cast<const uint32_t*>(s.surface->bits + size_t(y) * size_t(s.surface->rowBytes))[x];
}

const uint32_t kSettings[7] = {1, 2, 3, 4, 5, 6, 7};

// A hand-made glyph: a disk of coverage (kind 4) or the same disk per channel with the
// channels shifted sideways (kind 3), with runs of empty words on the left.
CoverageImage* DiskImage(int32_t size, bool words) {
    // The caller owns the reference made here and must release it. With words set a pixel takes
    // four bytes, otherwise one.
    CoverageImage* image = CoverageImage::Create(size, size, words);
    double r = size / 2.0;
    for (int32_t y = 0; y < size; y++) {
        for (int32_t x = 0; x < size; x++) {
            // Coverage rises by 128 per pixel of distance inside the rim, so the soft edge is
            // about two pixels wide. For size 9, the middle pixel gives 4.5 x 128 = 576, clamped
            // to 255, and the leftmost pixel of the middle row gives 0.5 x 128 = 64.
            auto cov = [&](double dx) {
                double d = std::hypot(x + 0.5 + dx - r, y + 0.5 - r);
                return uint32_t(std::clamp((r - d) * 128.0, 0.0, 255.0));
            };
            if (!words) {
                image->rows[y * image->rowBytes + x] = uint8_t(cov(0));
                continue;
            }
            // The three samples fill the low 24 bits, which leaves the top byte at 0, meaning no
            // run of empty words.
            uint32_t w = cov(-0.33) | cov(0) << 8 | cov(0.33) << 16;
            std::memcpy(image->rows.get() + y * image->rowBytes + 4 * x, &w, 4);
        }
        if (words && size > 3) {
            // The top byte counts the empty words that follow this one, so 2 covers three pixels
            // in all. The size check above keeps the run inside the row. Words 1 and 2 still hold
            // the disk's coverage, but the run passes over them.
            uint32_t skip = 2u << 24;  // the first three pixels are empty
            std::memcpy(image->rows.get() + y * image->rowBytes, &skip, 4);
        }
    }
    return image;
}

class TextScene : public ::testing::Test {
protected:
    // The switch outlives a single test, so TearDown must put it back for tests outside this
    // fixture.
    void SetUp() override { ForcePlainForms(true); }
    void TearDown() override { ForcePlainForms(false); }

    static RasterPaint* Text(RenderScene& s, uint8_t kind) {
        RasterPaint* p = s.NewPaint(kind);
        p->blend = RasterPaint::kTranslucent;
        return p;
    }
    // The paint must be of a text kind, because its kindData is cast to a TextRecord. Right and
    // bottom are one past the last pixel: a 4-wide image at 2 spans 2 to 6. The caller keeps its
    // own reference to the image.
    static void AddGlyph(RasterPaint* p, int16_t x, int16_t y, CoverageImage* image, uint32_t colour) {
        TextGlyph g;
        g.left = x, g.top = y;
        g.right = int16_t(x + image->width), g.bottom = int16_t(y + image->height);
        g.colour = colour;
        g.image = image;
        TextPaint::AddGlyph(static_cast<TextRecord*>(p->kindData), g, kSettings);
    }
};

TEST_F(TextScene, FullCoverageFollowsTheFormulaAndIsWithinOneOfAnOpaqueFill) {
    CoverageImage* full = CoverageImage::Create(4, 4, false);
    std::memset(full->rows.get(), 255, 16);
    RenderScene s(10, 10, DibSurface::kArgb32, 1);
    s.Begin(0x000000);
    RasterPaint* p = Text(s, RasterPaint::kTextAlt);
    AddGlyph(p, 2, 2, full, 0xFFC8C8C8);  // 200 in every channel
    s.Fill(PathBuilder().Rect(0, 0, 10, 10), p);
    s.End();
    EXPECT_EQ(PixelAt(s, 3, 3), 0xFFC7C7C7u);  // 0 + (255 x 200 >> 8) = 199
    for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR(int(PixelAt(s, 3, 3) >> shift & 0xFF), 200, 1);
    EXPECT_EQ(PixelAt(s, 1, 3), 0xFF000000u);  // outside the glyph nothing changes
    full->Release();
}

TEST_F(TextScene, SubpixelTextKeepsATransparentPixelsAlpha) {
    CoverageImage* image = CoverageImage::Create(2, 1, true);
    // All three channels have full coverage, and the zero top byte starts no run.
    uint32_t w = 0x00FFFFFF;
    std::memcpy(image->rows.get(), &w, 4);
    std::memcpy(image->rows.get() + 4, &w, 4);
    RenderScene s(4, 2, DibSurface::kArgb32, 1);
    s.Begin(-1);  // transparent, kept
    RasterPaint* p = Text(s, RasterPaint::kText);
    AddGlyph(p, 1, 0, image, 0xFF804020);
    s.Fill(PathBuilder().Rect(0, 0, 4, 2), p);
    s.End();
    EXPECT_EQ(PixelAt(s, 1, 0) >> 24, 0u);
    // By channel: 128 x 255 >> 8 = 127, 64 x 255 >> 8 = 63 and 32 x 255 >> 8 = 31. The colour is
    // written although alpha stays 0.
    EXPECT_EQ(PixelAt(s, 1, 0) & 0xFFFFFF, 0x7F3F1Fu);  // 255 x c >> 8
    EXPECT_EQ(PixelAt(s, 1, 1), 0u);  // a row with no glyph stays as it was
    image->Release();
}

TEST(TextRecordTest, AddingAfterDrawingStartsAFreshListAndSettingsAreShared) {
    TextRecord r;
    ASSERT_TRUE(TextPaint::Init(&r));
    CoverageImage* image = CoverageImage::Create(3, 3, false);
    TextGlyph g;
    g.image = image;
    g.right = 3, g.bottom = 3;
    uint32_t other[7] = {9, 9, 9, 9, 9, 9, 9};
    // AddGlyph returns the number of glyphs now in the list. Two settings arrays alternate over
    // the 40 calls, yet two entries are stored.
    for (int i = 0; i < 40; i++) EXPECT_EQ(TextPaint::AddGlyph(&r, g, i % 2 ? other : kSettings), i + 1);
    EXPECT_EQ(r.settingsCount, 2);
    EXPECT_EQ(r.glyphCapacity, 64);
    // One reference from Create and one for each of the 40 glyphs.
    EXPECT_EQ(image->refCount, 41);
    TextPaint::PrepareRow(&r, nullptr, 1);
    EXPECT_EQ(r.rowCount, 40);
    // An end mark follows the last entry, so the list needs room for one more than rowCount.
    EXPECT_EQ(r.rowList[40].key, TextRecord::kNoRow);
    EXPECT_EQ(TextPaint::AddGlyph(&r, g, kSettings), 1);  // sorted since: emptied first
    // Emptying the list gave back 40 references and the new glyph took one: 41 - 40 + 1 = 2.
    EXPECT_EQ(image->refCount, 2);
    TextPaint::Release(&r);
    EXPECT_EQ(image->refCount, 1);
    image->Release();
}

TEST(TextRecordTest, GlyphsAreRenderedOnFirstNeedAndTheRowListIsCached) {
    class Renderer : public TextGlyphRenderer, public TextPaintOwner {
    public:
        CoverageImage* RenderGlyph(const TextGlyph& glyph, const uint32_t* settings) override {
            calls++;
            lastSetting = settings[6];
            return CoverageImage::Create(glyph.right - glyph.left, glyph.bottom - glyph.top, false);
        }
        TextGlyphRenderer* GlyphRenderer() override { return this; }
        int calls = 0;
        uint32_t lastSetting = 0;
    } renderer;
    TextRecord r;
    ASSERT_TRUE(TextPaint::Init(&r));
    r.owner = &renderer;
    TextGlyph a, b;
    a.left = 0, a.right = 4, a.top = 0, a.bottom = 10;
    b.left = 10, b.right = 12, b.top = 20, b.bottom = 25;
    // The lower glyph goes in first, so the row lookups below depend on the record sorting by top.
    // Neither glyph has an image, which is what makes the record ask its owner's renderer.
    TextPaint::AddGlyph(&r, b, kSettings);
    TextPaint::AddGlyph(&r, a, kSettings);
    TextPaint::PrepareRow(&r, nullptr, 3);
    EXPECT_EQ(renderer.calls, 1);
    EXPECT_EQ(renderer.lastSetting, 7u);
    // Both cached bounds are inclusive: glyph a has bottom 10, so its list holds for rows 0 to 9.
    EXPECT_EQ(r.cachedTop, 0);
    EXPECT_EQ(r.cachedBottom, 9);
    // Row 12 lies between the glyphs. The empty list is cached too, for the whole gap from 10 to
    // 19.
    TextPaint::PrepareRow(&r, nullptr, 12);
    EXPECT_EQ(r.rowCount, 0);
    EXPECT_EQ(r.cachedTop, 10);
    EXPECT_EQ(r.cachedBottom, 19);
    TextPaint::PrepareRow(&r, nullptr, 22);
    EXPECT_EQ(renderer.calls, 2);
    TextPaint::PrepareRow(&r, nullptr, 4);
    EXPECT_EQ(renderer.calls, 2);  // rendered once each
    TextPaint::Release(&r);
}

void DrawText(RenderScene& s, bool layered) {
    s.Begin(0xF8F4E0);
    s.Fill(PathBuilder().Rect(0, 30, 120, 60), s.Solid(0xFF203050));
    RasterPaint* grey = s.NewPaint(RasterPaint::kTextAlt);
    RasterPaint* sub = s.NewPaint(RasterPaint::kText);
    grey->blend = sub->blend = RasterPaint::kTranslucent;
    CoverageImage* disks[3] = {DiskImage(9, false), DiskImage(15, false), DiskImage(11, true)};
    TextGlyph g;
    // The tops cycle through 8, 24 and 40, so some glyphs cross the band filled above. For i = 4
    // the grey disk is the 9-pixel one at (60, 24), and the subpixel disk lands over it at (63,
    // 30). Every third grey glyph is half transparent.
    for (int i = 0; i < 8; i++) {
        CoverageImage* img = disks[i % 2];
        g.left = int16_t(4 + i * 14), g.top = int16_t(8 + (i % 3) * 16);
        g.right = int16_t(g.left + img->width), g.bottom = int16_t(g.top + img->height);
        g.colour = i % 3 ? 0xFFB02010 : 0x80004080;
        g.image = img;
        TextPaint::AddGlyph(static_cast<TextRecord*>(grey->kindData), g, kSettings);
        img = disks[2];
        g.top = int16_t(g.top + 6), g.left = int16_t(g.left + 3);
        g.right = int16_t(g.left + img->width), g.bottom = int16_t(g.top + img->height);
        g.colour = 0xFF10D040;
        g.image = img;
        TextPaint::AddGlyph(static_cast<TextRecord*>(sub->kindData), g, kSettings);
    }
    // The glyphs hold references of their own, so the images last until they are drawn.
    for (CoverageImage* d : disks) d->Release();
    RasterLayerStack layers;
    layers.Push(kBlendDifference, 0);
    // Edges at half pixels put partial path coverage on the border, which has to combine with the
    // glyph coverage.
    s.Fill(PathBuilder().Rect(2.5, 2.5, 117.5, 77.5), grey, EdgeRecord::kRuleOnePaint, nullptr, layered ? &layers : nullptr);
    s.Fill(PathBuilder().Rect(8.5, 12.5, 100.5, 60.5), sub);  // cuts through glyphs: partial pixels
    s.End();
}

TEST_F(TextScene, CoverageImagesInBothKindsGolden) {
    for (bool layered : {false, true}) {
        for (int32_t scale : {1, 4}) {
            RenderScene s(120, 80, DibSurface::kArgb32, scale);
            DrawText(s, layered);
            std::string name = std::string("text-") + (layered ? "layered-" : "") + "s" + std::to_string(scale);
            // Setting the variable also writes a picture to look at; the hash is compared either
            // way.
            if (std::getenv("QVX_WRITE_PNG")) s.WritePng(name, 4);
            EXPECT_SCENE_HASH(s, name, GoldenHash(name.c_str()));
        }
    }
}

}  // namespace
