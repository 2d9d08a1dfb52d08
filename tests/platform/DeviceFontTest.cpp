// Device fonts are checked by their properties only: the families and pixel widths
// differ between machines.
#include "platform/DeviceFont.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Widens each ASCII byte to one 16-bit unit. The end comes from strlen, so no terminating zero is
// stored and "" gives an empty vector. Only plain ASCII fits: the bytes of a longer UTF-8
// character would become separate units instead of one decoded character.
std::vector<uint16_t> Units(const char* ascii) { return std::vector<uint16_t>(ascii, ascii + strlen(ascii)); }

int32_t Width(DeviceFace& face, const char* ascii) {
    std::vector<uint16_t> u = Units(ascii);
    return face.Measure(u.data(), static_cast<int32_t>(u.size()));
}

// Every request names a fallback family, so a test that wants a particular face must check
// Family() or the widths, not just that a face came back. The result can be null, and callers
// assert on it before they use it.
std::unique_ptr<DeviceFace> Face(const std::string& names, int32_t pixels = 20) {
    DeviceFontRequest request;
    request.names = names;
    request.fallback = "Times New Roman";
    request.pixelHeight = pixels;
    return DeviceFace::Create(request);
}

TEST(DeviceFont, GenericNamesMapWhateverTheirCase) {
    // Folding case must not turn into prefix matching: "_SANS" maps like "_sans", but "_sansx"
    // comes back unchanged, as does a real family such as "Verdana".
    const struct {
        const char* name;
        const char* family;
    } cases[] = {{"_sans", "Arial"},         {"_SANS", "Arial"},     {"_Serif", "Times New Roman"},
                 {"_typewriter", "Courier New"}, {"Verdana", "Verdana"}, {"_sansx", "_sansx"}};
    for (const auto& c : cases) EXPECT_EQ(MapDeviceFontName(c.name), c.family) << c.name;
}

TEST(DeviceFont, InstalledMeansThatExactFamily) {
    const std::vector<std::string> fonts = EnumerateDeviceFonts(false);
    ASSERT_FALSE(fonts.empty()) << "scripts/setup installs fonts";
    const std::string& some = fonts.front();
    EXPECT_TRUE(IsFontInstalled(some));
    std::string upper = some;
    // The cast to unsigned char comes first because toupper is undefined for negative values,
    // which the bytes of a non-ASCII family name would be where char is signed.
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsFontInstalled(upper)) << "ASCII capitals fold";
    EXPECT_FALSE(IsFontInstalled(some.substr(0, some.size() - 1))) << "never the best match";
    EXPECT_FALSE(IsFontInstalled("No Such Family Anywhere"));
    EXPECT_FALSE(IsFontInstalled(""));
}

TEST(DeviceFont, ListIsSortedUniqueWithoutAtNamesAndEmptyWhenDisabled) {
    const std::vector<std::string> fonts = EnumerateDeviceFonts(false);
    EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
    // Looking at neighbours is enough to find duplicates because the list is sorted, which puts
    // equal names side by side.
    EXPECT_EQ(std::adjacent_find(fonts.begin(), fonts.end()), fonts.end());
    for (const std::string& f : fonts) EXPECT_NE(f[0], '@') << f;
    EXPECT_TRUE(EnumerateDeviceFonts(true).empty());
}

TEST(DeviceFont, FaceMeasuresWiderTextWider) {
    std::unique_ptr<DeviceFace> face = Face("_sans");
    ASSERT_TRUE(face);
    EXPECT_GT(face->Ascent(), 0);
    EXPECT_GT(face->Descent(), 0);
    // A loose ceiling, 60 pixels for a 20-pixel request, since the exact metrics depend on the
    // installed font.
    EXPECT_LE(face->Ascent() + face->Descent(), 3 * 20);
    EXPECT_EQ(Width(*face, ""), 0);
    EXPECT_GT(Width(*face, "a"), 0);
    EXPECT_GT(Width(*face, "ab"), Width(*face, "a"));
    EXPECT_GT(Width(*face, "WWW"), Width(*face, "iii")) << "a proportional face";
    std::unique_ptr<DeviceFace> big = Face("_sans", 40);
    ASSERT_TRUE(big);
    EXPECT_GT(Width(*big, "hello"), Width(*face, "hello"));
}

TEST(DeviceFont, NameListTakesTheFirstInstalledItem) {
    const std::vector<std::string> fonts = EnumerateDeviceFonts(false);
    ASSERT_FALSE(fonts.empty());
    // The first item is not installed, so the search has to move on to the second, and the blank
    // after the comma must not count as part of that name.
    std::unique_ptr<DeviceFace> face = Face("No Such Family, " + fonts.back());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->Family(), fonts.back());
    std::unique_ptr<DeviceFace> mono = Face("_typewriter");
    ASSERT_TRUE(mono);
    EXPECT_EQ(Width(*mono, "WWW"), Width(*mono, "iii")) << "the typewriter face is fixed-pitch";
}

TEST(DeviceFont, DrawingSetsOpaqueInkInsideTheClipAndLeavesTheRest) {
    std::unique_ptr<DeviceFace> face = Face("_sans", 24);
    ASSERT_TRUE(face);
    constexpr int32_t w = 120, h = 40;
    // Each colour channel (10, 20, 30) stays at or below the alpha of 40, as premultiplied pixels
    // require.
    const uint32_t background = 0x40102030;  // a half-transparent premultiplied pixel
    std::vector<uint32_t> pixels(w * h, background);
    std::vector<uint16_t> text = Units("Hgx");
    const int32_t clip[4] = {0, 0, 60, h};
    const int32_t end = face->Draw(pixels.data(), w, h, w, 4, 30, text.data(), 3, 0x336699, clip);
    // Draw returns the pen position after the text: the starting x of 4 plus the width Measure
    // gives for the same three units.
    EXPECT_EQ(end, 4 + face->Measure(text.data(), 3));
    int inked = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y * w + x)];
            if (p == background) continue;
            // Ink has to be the text colour at full alpha, whatever lay beneath. A blended edge
            // pixel would have some other value and fail here, so this also demands glyphs without
            // smoothed edges.
            EXPECT_EQ(p, 0xFF336699u) << x << "," << y;
            EXPECT_LT(x, 60) << "ink stays inside the clip";
            ++inked;
        }
    // Without this count the loop would pass on a buffer where nothing had been drawn.
    EXPECT_GT(inked, 20);
}

TEST(DeviceFont, BadRequestsMakeNoFace) {
    DeviceFontRequest request;
    request.names = "_sans";
    // The name is a valid one, so the zero height alone must be what prevents the face.
    request.pixelHeight = 0;
    EXPECT_FALSE(DeviceFace::Create(request));
}

}  // namespace
