// Text fields on the stage through qvx-render: embedded-font fields are pinned byte
// for byte in the test font; device-font fields are checked by properties (ink inside
// the field, nothing when turned), since their pixels depend on this computer's fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "support/TestFont.h"
#include "tools/ToolTests.h"

#if defined(QVX_RENDER_PATH)

namespace {

constexpr uint16_t kFontId = 1;
constexpr uint16_t kFieldId = 2;
constexpr uint16_t kHasFont = 0x0001;
constexpr uint16_t kHasTextColor = 0x0004;
constexpr uint16_t kReadOnly = 0x0008;
constexpr uint16_t kPassword = 0x0010;
constexpr uint16_t kMultiline = 0x0020;
constexpr uint16_t kWordWrap = 0x0040;
constexpr uint16_t kHasText = 0x0080;
constexpr uint16_t kEmbedded = 0x0100;
constexpr uint16_t kBorder = 0x0800;
constexpr uint16_t kHasLayout = 0x2000;
constexpr uint32_t kStageRgb = 0x204060;
constexpr int32_t kStageW = 200;  // pixels
constexpr int32_t kStageH = 100;

struct FieldCase {
    const char* name;
    uint16_t flags;
    uint8_t alignment;
    const char* text;
    Rect bounds;    // twips, in the field's space
    Matrix matrix;  // where it stands on the stage
    uint64_t golden;
};
std::ostream& operator<<(std::ostream& out, const FieldCase& c) { return out << c.name; }

struct Picture {
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t width = 0, height = 0;
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + size_t(x)]; }
    uint64_t Hash() const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t p : pixels) h = (h ^ p) * 0x100000001b3ull;
        return h;
    }
};

// One frame with the field (in the test font when embedded, else in "_sans") rendered
// by the tool at high quality.
Picture Render(const std::string& name, uint16_t flags, uint8_t alignment, const char* text, const Rect& bounds,
               const Matrix& matrix) {
    const std::string dir = ToolTestFolder("qvx-render-field-" + name);
    MovieWriter w(8);
    w.SetFrameRect(0, kStageW * 20, 0, kStageH * 20).SetFrameRate(12);
    w.BackgroundColor(kStageRgb >> 16, (kStageRgb >> 8) & 0xFF, kStageRgb & 0xFF);
    if (flags & kEmbedded) w.DefineFont2(kFontId, MakeTestFont("Blocks"));
    EditTextRecord record;
    record.flags = uint16_t(flags | kHasFont | kHasTextColor | kHasText | kHasLayout);
    record.fontId = kFontId;
    record.fontHeight = 400;
    record.rgba = 0xC02010FF;
    record.alignment = alignment;
    record.leftMargin = 40;
    record.text = text;
    w.DefineEditText(kFieldId, bounds, record);
    w.PlaceObject(kFieldId, 1, matrix).ShowFrame().End();
    Picture p;
    const std::string movie = dir + "/movie.qvx";
    EXPECT_TRUE(w.WriteFile(movie));
    const ToolOutput r = RunToolCaptured(std::string(QVX_RENDER_PATH) + " '" + movie +
                                         "' --frame 1 --quality high --out '" + dir + "'");
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(ReadToolPng(dir + "/frame-1.png", &p.pixels, &p.width, &p.height));
    return p;
}

Picture Render(const FieldCase& c) { return Render(c.name, c.flags, c.alignment, c.text, c.bounds, c.matrix); }

class EmbeddedFieldGolden : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EmbeddedFieldGolden, RendersItsGolden) {
    const FieldCase& c = GetParam();
    const Picture p = Render(c);
    ASSERT_EQ(p.width, uint32_t(kStageW));
    EXPECT_EQ(p.Hash(), c.golden) << std::hex << "0x" << p.Hash();
}

const Matrix kAt = Matrix::Fixed(0x10000, 0, 0, 0x10000, 200, 300);
const Rect kLine = Rect::Of(0, 3000, 0, 700);
const Rect kBox = Rect::Of(0, 2400, 0, 1600);

const FieldCase kGoldens[] = {
    {"Plain", kReadOnly | kEmbedded, 0, "BOI Boo", kLine, kAt, 0x8c4eea68b98d1b20},
    {"BorderAndBackground", kReadOnly | kEmbedded | kBorder, 0, "BOI Boo", kLine, kAt, 0x6036e4a1c0caefdd},
    {"Right", kReadOnly | kEmbedded | kBorder, 1, "BOI", kLine, kAt, 0xcff3edc2fdaa3205},
    {"Centre", kReadOnly | kEmbedded | kBorder, 2, "BOI", kLine, kAt, 0xcba60d7f989cba62},
    {"WrappedLines", kReadOnly | kEmbedded | kBorder | kMultiline | kWordWrap, 0, "BOI Boo IOB oBo", kBox, kAt, 0xa23d89ec29401a2a},
    {"TurnedAndScaled", kReadOnly | kEmbedded | kBorder, 0, "BOI Boo", kLine,
     Matrix::Fixed(0xE000, 0x4000, -0x6000, 0x14000, 600, 100), 0x600221ee7c036ce6},
};
INSTANTIATE_TEST_SUITE_P(RenderTextFields, EmbeddedFieldGolden, ::testing::ValuesIn(kGoldens),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr uint32_t kTextRgb = 0xC02010;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// The field's box on the stage in pixels: kLine at kAt, the right and bottom border
// lines included.
constexpr int32_t kBoxX0 = 10, kBoxY0 = 15, kBoxX1 = 10 + 150 + 1, kBoxY1 = 15 + 35 + 1;

bool InBox(int32_t x, int32_t y) { return x >= kBoxX0 && x < kBoxX1 && y >= kBoxY0 && y < kBoxY1; }

TEST(RenderTextFields, DeviceTextInkStaysInsideItsBox) {
    const Picture p = Render("DeviceInk", kReadOnly | kBorder, 0, "Hello world", kLine, kAt);
    ASSERT_EQ(p.width, uint32_t(kStageW));
    int ink = 0;
    for (int32_t y = 0; y < kStageH; ++y)
        for (int32_t x = 0; x < kStageW; ++x) {
            const uint32_t c = p.At(x, y);
            if (!InBox(x, y)) {
                ASSERT_EQ(c, kStageRgb) << x << "," << y;
                continue;
            }
            const bool edge = x == kBoxX0 || x == kBoxX1 - 1 || y == kBoxY0 || y == kBoxY1 - 1;
            if (edge) {
                ASSERT_EQ(c, kBlack) << "the border at " << x << "," << y;
            } else if (c != kWhite) {
                // The platform's text is opaque: glyph pixels take the text colour whole.
                ASSERT_EQ(c, kTextRgb) << x << "," << y;
                ink++;
            }
        }
    EXPECT_GT(ink, 40);
}

TEST(RenderTextFields, TurnedDeviceFieldShowsNoText) {
    // Turned by about 30 degrees: the platform cannot draw it, so only the stage shows.
    const Picture p = Render("DeviceTurned", kReadOnly, 0, "Hello world", kLine,
                             Matrix::Fixed(0xDDB4, 0x8000, -0x8000, 0xDDB4, 600, 300));
    ASSERT_EQ(p.width, uint32_t(kStageW));
    for (uint32_t c : p.pixels) ASSERT_EQ(c, kStageRgb);
}

// The platform's text cannot skew or mirror either: a device-font field under such a
// matrix shows nothing, its box included, while the same field upright shows its text.
TEST(RenderTextFields, SkewedOrMirroredDeviceFieldShowsNothing) {
    struct Case {
        const char* name;
        Matrix matrix;
        bool shows;
    } cases[] = {
        {"DeviceUpright", kAt, true},
        {"DeviceSkewed", Matrix::Fixed(0x10000, 0, 0x4000, 0x10000, 200, 300), false},
        {"DeviceMirrored", Matrix::Fixed(-0x10000, 0, 0, 0x10000, 3400, 300), false},
        {"DeviceUpsideDown", Matrix::Fixed(0x10000, 0, 0, -0x10000, 200, 1000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = Render(c.name, kReadOnly | kBorder, 0, "Hello world", kLine, c.matrix);
        ASSERT_EQ(p.width, uint32_t(kStageW));
        size_t drawn = 0;
        for (uint32_t px : p.pixels) drawn += px != kStageRgb;
        if (c.shows) EXPECT_GT(drawn, 100u);
        else EXPECT_EQ(drawn, 0u);
    }
}

TEST(RenderTextFields, PasswordFieldShowsOneAsteriskPerCharacter) {
    const Picture hidden = Render("DevicePassword", kBorder | kPassword, 0, "Boo!", kLine, kAt);
    const Picture stars = Render("DeviceStars", kBorder, 0, "****", kLine, kAt);
    const Picture shorter = Render("DeviceFewerStars", kBorder, 0, "***", kLine, kAt);
    ASSERT_EQ(hidden.width, uint32_t(kStageW));
    EXPECT_EQ(hidden.pixels, stars.pixels);
    EXPECT_NE(hidden.pixels, shorter.pixels);
}

}  // namespace

#endif
