// Device-font fields: checked by properties (ink inside the field, opaque ink only,
// line counts), never by pixel widths, which depend on this computer's fonts.
#include "text/TextFieldDraw.h"

#include <gtest/gtest.h>

#include <memory>

#include "TextFieldFixture.h"
#include "text/DeviceFontContext.h"

namespace {

using qvx::test::EditTextDefinition;

// The canvas in pixels. It is larger than the default field, which is 200 by 60 pixels at 20 twips
// to the pixel, so ink that strays past the right or bottom edge can be seen.
constexpr int32_t kW = 240;
constexpr int32_t kH = 80;
constexpr uint32_t kRed = 0xFF0000FF;  // format colour: red in the low byte
// The same red as a pixel. Pixels keep red in bits 16 to 23, so drawing swaps the red and blue
// bytes of a format colour.
constexpr uint32_t kRedPixel = 0xFFFF0000;

// Owns a field, the device-font context built from it and the pixels it draws into. Members are
// destroyed in reverse order, so the context goes before the field it was built from.
struct DeviceField {
    std::unique_ptr<TextFieldEngine> field;
    std::unique_ptr<DeviceFontContext> context;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kW * kH, 0);

    // Bounds in twips; the layout scale maps 20 twips to a pixel.
    DeviceField(uint32_t flags, const std::string& text, int version = 8, Rect bounds = Rect::Of(0, 4000, 0, 1200)) {
        EditTextDefinition d;
        // The definition holds 16 bits of flags, so flags passed in must fit in them; higher bits
        // would be cut off by the cast.
        d.flags = static_cast<uint16_t>(flags | TextFieldEngine::kHasFont | TextFieldEngine::kHasTextColor);
        // 360 twips, which is 18 pixels at the layout scale set below.
        d.fontHeight = 360;
        d.fontId = 1;
        d.rgba = 0xFF0000FF;
        std::vector<uint8_t> bytes = d.Bytes();
        auto lookup = [](void*, uint16_t, TextFieldEngine::FontInfo* out) {
            out->name = "_sans";
            return true;
        };
        field = std::make_unique<TextFieldEngine>(version, bounds, bytes.data(), bytes.size(), lookup, nullptr);
        context = std::make_unique<DeviceFontContext>(*field);
        // The context and the scale are in place before the text is set, so the text is measured
        // with the device font. Text area, character positions and line metrics then come out in
        // pixels and can be used directly as pixel coordinates.
        field->SetFontContext(context.get());
        field->SetLayoutScale(0.05, 0.05);
        field->UpdateLayout();
        field->SetTextUtf8(text);
    }

    // Draws over what the pixels already hold, without clearing them first.
    void Draw(bool focused = false, bool caretOn = false) {
        TextDrawState state;
        state.focused = focused;
        state.caretOn = caretOn;
        DrawTextField(*field, *context, {pixels.data(), kW, kH, kW}, state);
    }
    // x must lie in 0 to 239 and y in 0 to 79. There is no check: an x of 240 would read the first
    // pixel of the next row.
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y * kW + x)]; }
    int Count(uint32_t pixel) const { return int(std::count(pixels.begin(), pixels.end(), pixel)); }
    // Counts each pixel that is no longer 0, whatever drew it.
    int Ink() const { return kW * kH - Count(0); }
};

TEST(TextFieldDraw, DeviceTextIsOpaqueInkInsideTheTextArea) {
    DeviceField f(TextFieldEngine::kReadOnly, "Hello world");
    f.Draw();
    const Rect& area = f.field->TextArea();
    EXPECT_EQ(area.xmin, 2);
    EXPECT_EQ(area.ymin, 2);
    // Guards the loop below, which would pass on an empty canvas.
    ASSERT_GT(f.Ink(), 30);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            if (f.At(x, y) == 0) continue;
            // An exact match, so a glyph edge blended with the background would fail here.
            EXPECT_EQ(f.At(x, y), kRedPixel);
            EXPECT_TRUE(x >= area.xmin && x < area.xmax && y >= area.ymin && y < area.ymax) << x << "," << y;
        }
}

TEST(TextFieldDraw, BorderAndBackgroundFillTheBox) {
    DeviceField f(TextFieldEngine::kReadOnly | TextFieldEngine::kBorder, "");
    f.field->backgroundColor = 0xFF00FF00;  // green
    // Blue in format order, which becomes the pixel 0xFF0000FF. The green above has equal red and
    // blue bytes and stays the same.
    f.field->borderColor = 0xFFFF0000;      // blue
    f.Draw();
    EXPECT_EQ(f.At(0, 0), 0xFF0000FFu) << "the border's corner";
    EXPECT_EQ(f.At(100, 0), 0xFF0000FFu);
    // The field is 200 pixels wide, and its right border stands in column 200, just past columns 0
    // to 199; the bottom border stands in row 60 in the same way. Column 201 is the first one
    // outside.
    EXPECT_EQ(f.At(200, 30), 0xFF0000FFu) << "the right side";
    EXPECT_EQ(f.At(100, 60), 0xFF0000FFu) << "the bottom";
    EXPECT_EQ(f.At(100, 30), 0xFF00FF00u) << "the background inside";
    EXPECT_EQ(f.At(201, 30), 0u) << "nothing outside the box";
}

TEST(TextFieldDraw, SelectionIsBlackWhenFocusedAndGreyOtherwise) {
    for (bool focused : {true, false}) {
        DeviceField f(0, "Hello world");
        f.field->selectionAnchor = 0;
        // Selects "Hello" and leaves " world" outside, so both white and red glyphs must appear in
        // one drawing.
        f.field->selectionCaret = 5;
        f.Draw(focused);
        const uint32_t highlight = focused ? kSelectionFocused : kSelectionUnfocused;
        const uint32_t other = focused ? kSelectionUnfocused : kSelectionFocused;
        EXPECT_GT(f.Count(highlight), 50) << focused;
        EXPECT_EQ(f.Count(other), 0) << focused;
        EXPECT_GT(f.Count(kSelectedText), 5) << "selected glyphs are white";
        EXPECT_GT(f.Count(kRedPixel), 5) << "the rest keeps its colour";
    }
}

TEST(TextFieldDraw, PasswordDrawsOneStarPerCharacter) {
    DeviceField secret(TextFieldEngine::kPassword | TextFieldEngine::kReadOnly, "abcd");
    DeviceField stars(TextFieldEngine::kReadOnly, "****");
    secret.Draw();
    stars.Draw();
    EXPECT_GT(secret.Ink(), 0);
    // The whole canvases are compared, which holds with whatever font the computer has. The ink
    // check before it keeps two blank canvases from passing.
    EXPECT_EQ(secret.pixels, stars.pixels);
}

TEST(TextFieldDraw, UnderlineRunsUnderTheText) {
    DeviceField f(TextFieldEngine::kReadOnly, "Hello");
    DeviceField plain(TextFieldEngine::kReadOnly, "Hello");
    TextStyle underlined = f.field->currentFormat;
    underlined.flags |= TextStyle::kUnderline;
    f.field->currentFormat = underlined;
    // The text is set again after the format changes, so that it takes on the underline.
    f.field->SetTextUtf8("Hello");
    f.Draw();
    plain.Draw();
    const LineMetrics m = f.field->GetLineMetrics(0);
    // The underline is expected halfway into the descent, rounded down: with a top of 2, an ascent
    // of 17 and a descent of 5 the row is 2 + 17 + 2 = 21.
    const int32_t y = f.field->TextArea().ymin + m.ascent + m.descent / 2;
    const int32_t x0 = f.field->GetCharX(0, 0), x1 = f.field->GetCharX(0, 5);
    for (int32_t x = x0; x < x1; ++x) EXPECT_EQ(f.At(x, y), kRedPixel) << x;
    int plainRow = 0;
    for (int32_t x = x0; x < x1; ++x) plainRow += plain.At(x, y) == kRedPixel;
    EXPECT_LT(plainRow, x1 - x0) << "without the flag the row has gaps";
}

TEST(TextFieldDraw, CaretOnlyInAnEditableFieldWithFocus) {
    const struct {
        uint32_t flags;
        bool caretOn;
        bool drawn;
    } cases[] = {{0, true, true}, {0, false, false}, {TextFieldEngine::kReadOnly, true, false}};
    for (const auto& c : cases) {
        DeviceField f(c.flags, "");
        f.Draw(true, c.caretOn);
        const int32_t x = f.field->TextArea().xmin;
        const LineMetrics m = f.field->GetLineMetrics(0);
        int column = 0;
        // The field is empty and has no border, so red in this column can come from the caret
        // alone. It must cover the full height of the line.
        for (int32_t y = 0; y < kH; ++y) column += f.At(x, y) == kRedPixel;
        EXPECT_EQ(column, c.drawn ? m.ascent + m.descent : 0) << c.flags << " " << c.caretOn;
    }
}

TEST(TextFieldDraw, DeviceFieldWrapsIntoLinesThatFit) {
    DeviceField f(TextFieldEngine::kWordWrap | TextFieldEngine::kMultiline | TextFieldEngine::kReadOnly,
                  "one two three four five six seven eight nine ten", 8, Rect::Of(0, 2000, 0, 4000));
    ASSERT_GE(f.field->LineCount(), 3);
    const Rect& area = f.field->TextArea();
    for (int32_t i = 0; i < f.field->LineCount(); ++i) {
        const TextLine& l = f.field->Line(i);
        // Spaces at the end of a line may hang over the right edge, so they are left out before
        // measuring: "one two " is measured up to index 7.
        int32_t end = l.Count();
        while (end > 0 && l.chars[size_t(end - 1)].code == ' ') --end;
        EXPECT_LE(f.field->MeasureLineX(i, 0, end, false, true), area.xmax) << i;
    }
    // Both counters are read after the measuring above and before the first drawing, so even that
    // first drawing must reuse the layout and the faces.
    const uint32_t layouts = f.field->LayoutCount();
    const int faces = f.context->FacesMade();
    f.Draw();
    f.Draw();
    EXPECT_EQ(f.field->LayoutCount(), layouts) << "drawing an unchanged field lays nothing out";
    EXPECT_EQ(f.context->FacesMade(), faces);
}

}  // namespace
