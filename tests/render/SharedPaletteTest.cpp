/*
 * Checks how colour tables are built, inverted and shared. A registry belongs to a PaletteContext
 * and hands out counted palettes: equal tables get the same palette, and each FindOrCreate needs
 * its own Release, the last of which removes the palette. Indexed surfaces draw on the same
 * registry for a default palette by depth, so the surface tests watch the same counts.
 */
#include <gtest/gtest.h>

#include "platform/DibSurface.h"
#include "render/SharedPalette.h"

namespace {

TEST(SharedPalette, ColorCubeEntries) {
    ColorTable t;
    // Set before the build to show that only the three colour bytes are written.
    t.entries[5] = 0x7F000000;
    BuildColorCube(&t);
    EXPECT_EQ(t.count, 216u);
    EXPECT_EQ(t.entries[5] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(t.entries[5] >> 24, 0x7Fu);  // fourth byte untouched
    EXPECT_EQ(t.entries[180], 0x0000FFu);
    EXPECT_EQ(t.entries[215], 0xFFFFFFu);
    // Red steps fastest, then green by 6 and blue by 36, in levels of 51. Index 51 is therefore
    // blue 1, green 2, red 3: 51, 102 and 153.
    EXPECT_EQ(t.entries[36 + 12 + 3], uint32_t(153 << 16 | 102 << 8 | 51));
}

TEST(SharedPalette, CubeInverseMapFindsOwnEntries) {
    PaletteContext context;
    ColorTable t;
    BuildColorCube(&t);
    SharedPalette* p = PaletteRegistry::Get(&context)->FindOrCreate(t, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->NearestIndex(255, 0, 0), 5);
    EXPECT_EQ(p->NearestIndex(0, 0, 255), 180);
    EXPECT_EQ(p->NearestIndex(255, 255, 255), 215);
    EXPECT_EQ(p->NearestIndex(0, 0, 0), 0);
    // Every cube colour maps to itself.
    for (uint32_t i = 0; i < 216; i++) {
        uint32_t e = t.entries[i];
        // The levels 0, 51 and so on to 255 have the top four bits 0, 3, 6, 9, 12 and 15. They all
        // differ, so a map with four bits per channel still keeps the cube colours apart.
        ASSERT_EQ(p->NearestIndex(e >> 16 & 0xFF, e >> 8 & 0xFF, e & 0xFF), i);
    }
    EXPECT_NE(p->AsPlatformPalette(), nullptr);
    EXPECT_EQ(context.paletteRegistry->Release(p), 0);
}

TEST(SharedPalette, BlackAndWhiteSplitsAtMidGrey) {
    ColorTable t;
    t.count = 2;
    t.entries[0] = 0;
    t.entries[1] = 0xFFFFFF;
    uint8_t map[4096];
    for (uint8_t& m : map) m = 7;
    SharedPalette::BuildInverseMap(t, map);
    // A cell is indexed by the top four bits of red, green and blue: 127 >> 4 is 7 and 128 >> 4 is
    // 8, so the split falls between these two cells.
    EXPECT_EQ(map[7 << 8 | 7 << 4 | 7], 0);  // (127, 127, 127)
    EXPECT_EQ(map[8 << 8 | 8 << 4 | 8], 1);  // (128, 128, 128)
    for (uint8_t m : map) ASSERT_LE(m, 1);   // every cell filled
    ColorTable empty;
    uint8_t keep[4096];
    for (uint8_t& m : keep) m = 9;
    // An empty table has no colour to map to, and the buffer keeps what it held.
    SharedPalette::BuildInverseMap(empty, keep);
    EXPECT_EQ(keep[123], 9);
}

TEST(PaletteRegistry, SharesEqualTablesAndIgnoresFourthByte) {
    PaletteContext context;
    PaletteRegistry* r = PaletteRegistry::Get(&context);
    ASSERT_EQ(PaletteRegistry::Get(&context), r);
    ColorTable a, b;
    a.count = b.count = 3;
    a.entries[0] = 0x00102030;
    b.entries[0] = 0xFF102030;
    SharedPalette* p = r->FindOrCreate(a, false);
    SharedPalette* q = r->FindOrCreate(b, false);
    EXPECT_EQ(p, q);
    EXPECT_EQ(p->referenceCount, 2);
    EXPECT_EQ(r->paletteCount, 1);
    // With true as the second argument an equal table still gets a palette of its own.
    SharedPalette* n = r->FindOrCreate(a, true);
    EXPECT_NE(n, p);
    EXPECT_EQ(r->paletteCount, 2);
    b.count = 4;
    EXPECT_FALSE(ColorTablesEqual(a, b));
    r->current = n;
    // Release returns the references left. Dropping the last one also clears current if it pointed
    // there, so it does not dangle.
    EXPECT_EQ(r->Release(n), 0);
    EXPECT_EQ(r->current, nullptr);
    EXPECT_EQ(r->Release(p), 1);
    EXPECT_EQ(r->Release(p), 0);
    EXPECT_EQ(r->paletteCount, 0);
    EXPECT_EQ(r->head, nullptr);
    EXPECT_EQ(r->Release(nullptr), 0);
}

TEST(PaletteRegistry, IndexedSurfacesTakeDefaultPalettesByDepth) {
    PaletteContext context;
    DibSurface mono(&context, 10, 2, DibSurface::kIndexed1, nullptr, 0);
    ASSERT_NE(mono.bits, nullptr);
    ASSERT_NE(mono.palette, nullptr);
    EXPECT_EQ(mono.palette->colourTable.count, 2u);
    // Rows are padded to four bytes: 10 pixels of one bit need 2 bytes and take 4. Likewise 5
    // bytes become 8, and 15 become 16 further down.
    EXPECT_EQ(mono.rowBytes, 4);
    DibSurface grey(&context, 3, 2, DibSurface::kIndexed4, nullptr, 0);
    ASSERT_NE(grey.palette, nullptr);
    EXPECT_EQ(grey.palette->colourTable.entries[15], 0xFFFFFFu);
    EXPECT_EQ(grey.palette->colourTable.entries[3], 0x303030u);
    DibSurface cube1(&context, 5, 5, DibSurface::kIndexed8, nullptr, 0);
    DibSurface cube2(&context, 7, 7, DibSurface::kIndexed8, nullptr, 0);
    EXPECT_EQ(cube1.palette, cube2.palette);
    EXPECT_EQ(cube1.palette->referenceCount, 2);
    EXPECT_EQ(cube1.rowBytes, 8);
    cube2.Destroy();
    EXPECT_EQ(cube1.palette->referenceCount, 1);
    // One palette each for the 1-bit and 4-bit surfaces, and one for the 8-bit pair, still held by
    // cube1.
    EXPECT_EQ(context.paletteRegistry->paletteCount, 3);
    // Without a context an indexed surface gets no pixels; a 32-bit one does.
    DibSurface orphan(nullptr, 5, 5, DibSurface::kIndexed8, nullptr, 0);
    EXPECT_EQ(orphan.bits, nullptr);
    EXPECT_FALSE(orphan.Lock());
    orphan.Unlock();
    DibSurface plain(nullptr, 5, 5, DibSurface::kRgb24, nullptr, 0);
    EXPECT_EQ(plain.rowBytes, 16);
    EXPECT_TRUE(plain.Lock());
    EXPECT_EQ(plain.lockCount, 1);
    // 40000 x 40000 x 4 is 6.4 thousand million bytes, more than 32 bits can count, so the surface
    // ends up without pixels.
    DibSurface huge(nullptr, 40000, 40000, DibSurface::kArgb32, nullptr, 0);
    EXPECT_EQ(huge.bits, nullptr);
}

TEST(DibSurface, IndexedSurfacesTakeTheDefaultPaletteOfTheirDepth) {
    PaletteContext context;
    {
        DibSurface grey(&context, 3, 2, DibSurface::kIndexed4, nullptr, 0);
        ASSERT_NE(grey.bits, nullptr);
        ASSERT_NE(grey.palette, nullptr);
        const ColorTable& table = grey.palette->colourTable;
        ASSERT_EQ(table.count, 16u);
        EXPECT_EQ(table.entries[1] & 0xFF, 16u);
        EXPECT_EQ(table.entries[14] & 0xFF, 224u);
        // The greys step by 16, which would end at 240, so the last entry is set to full white.
        EXPECT_EQ(table.entries[15] & 0xFF, 255u);
        EXPECT_EQ(grey.rowBytes, 4);
        // Recreating gives the old palette back before taking the new one.
        EXPECT_TRUE(grey.CreateWithFormat(DibSurface::kIndexed1, nullptr, 9, 1, false));
        ASSERT_NE(grey.palette, nullptr);
        EXPECT_EQ(grey.palette->colourTable.count, 2u);
    }
}

}  // namespace
