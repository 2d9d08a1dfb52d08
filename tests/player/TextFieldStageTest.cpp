// Fields on the stage beyond plain drawing: an embedded-font field that scrolls sideways
// is cut to its text area and moved by its horizontal scroll, and a field used as a
// clip layer masks by its shape (its glyphs, or its box).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "movie/DisplayRender.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/SceneRoot.h"
#include "platform/DibSurface.h"
#include "player/PlayerText.h"
#include "render/RasterHost.h"
#include "render/Rasterizer.h"
#include "support/PlayerFixtures.h"
#include "support/ShapeWriter.h"
#include "support/TestFont.h"
#include "text/TextField.h"

namespace {

constexpr uint16_t kFontId = 1, kFieldId = 2, kCoverId = 3;
constexpr uint16_t kHasFont = 0x0001, kHasTextColor = 0x0004, kReadOnly = 0x0008, kHasText = 0x0080;
constexpr uint16_t kEmbedded = 0x0100, kBorder = 0x0800, kHasLayout = 0x2000;
constexpr int32_t kStageW = 200, kStageH = 100;  // pixels, 20 twips each
constexpr uint32_t kWhite = 0xFFFFFF, kCoverRgb = 0x00A040, kTextRgb = 0xC02010;
// The field stands at (20, 20) pixels; its bounds are kFieldW x kFieldH pixels.
constexpr int32_t kFieldX = 20, kFieldY = 20, kFieldW = 60, kFieldH = 30;
// The text area lies 40 twips (2 pixels) inside the bounds.
constexpr int32_t kInset = 2;

struct Stage {
    std::vector<uint32_t> pixels;  // 0xRRGGBB
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y * kStageW + x)]; }
    uint64_t Hash() const {
        uint64_t h = 0xcbf29ce484222325ull;
        for (uint32_t p : pixels) h = (h ^ p) * 0x100000001b3ull;
        return h;
    }
    int32_t Count(uint32_t rgb, int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) n += At(x, y) == rgb;
        return n;
    }
};

struct FieldMovie {
    uint16_t flags = kReadOnly | kEmbedded;
    const char* text = "BOI Boo IOB oBo BOI";
    bool background = false;  // drawn with the border flag, which also fills the box
    bool asClip = false;      // a clip layer over a cover filling the stage
};

class TextFieldStageTest : public PlayerTest {
protected:
    // Opens the movie and draws its first frame at high quality after `prepare` has
    // had the field's engine.
    Stage Draw(const FieldMovie& m, const std::function<void(TextFieldEngine&)>& prepare = nullptr,
               bool focus = false) {
        MovieWriter w(8);
        w.SetFrameRect(0, kStageW * 20, 0, kStageH * 20).SetFrameRate(12);
        w.BackgroundColor(0xFF, 0xFF, 0xFF);
        w.DefineFont2(kFontId, MakeTestFont("Blocks"));
        EditTextRecord record;
        record.flags = uint16_t(m.flags | kHasFont | kHasTextColor | kHasText | kHasLayout |
                                (m.background ? kBorder : 0));
        record.fontId = kFontId;
        record.fontHeight = 400;
        record.rgba = (kTextRgb << 8) | 0xFF;
        record.text = m.text;
        w.DefineEditText(kFieldId, Rect::Of(0, kFieldW * 20, 0, kFieldH * 20), record);
        w.RectangleShape(kCoverId, Rect::Of(0, kStageW * 20, 0, kStageH * 20), kCoverRgb >> 16,
                         (kCoverRgb >> 8) & 0xFF, kCoverRgb & 0xFF);
        PlaceRecord field;
        field.flags = 0x02 | 0x04 | (m.asClip ? 0x40 : 0);
        field.id = kFieldId;
        field.depth = 1;
        field.clipDepth = m.asClip ? 2 : 0;
        field.matrix = Matrix::Fixed(0x10000, 0, 0, 0x10000, kFieldX * 20, kFieldY * 20);
        w.Place(field);
        if (m.asClip) w.PlaceObject(kCoverId, 2, Matrix());
        w.ShowFrame().End();
        player.Open(WriteMovie(w).c_str(), true);
        PlacedObject* root = player.levels.MainMovie()->GetOwnObject();
        Stage stage;
        if (!root) {
            ADD_FAILURE() << "no movie";
            return stage;
        }
        PlacedObject* object = root->ChildAtDepth(1);
        if (!object || !object->Extra().textField) {
            ADD_FAILURE() << "no field";
            return stage;
        }
        if (prepare) prepare(*PlayerText::EngineOf(object->Extra().textField));
        if (focus) player.focus.SetTextFocus(object);
        DibSurface surface(nullptr, kStageW, kStageH);
        Rasterizer rasterizer(DefaultRasterHost());
        constexpr int32_t kFactor = 4;
        rasterizer.SetTarget(&surface, nullptr, kFactor);
        const Matrix view = Matrix::Fixed(0x10000 * kFactor / 20, 0, 0, 0x10000 * kFactor / 20, 0, 0);
        EXPECT_TRUE(RenderDisplayFrame(root, kWhite, view, &rasterizer, DefaultRasterHost()));
        for (int32_t y = 0; y < kStageH; y++) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(surface.TopDownRow(y));
            for (int32_t x = 0; x < kStageW; x++) stage.pixels.push_back(row[x] & 0xFFFFFF);
        }
        return stage;
    }

    HeadlessMoviePlayer player;
};

bool InRect(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

constexpr int32_t kAreaX0 = kFieldX + kInset, kAreaX1 = kFieldX + kFieldW - kInset;
constexpr int32_t kAreaY0 = kFieldY + kInset, kAreaY1 = kFieldY + kFieldH - kInset;

TEST_F(TextFieldStageTest, ALineLongerThanTheAreaIsCutToIt) {
    const Stage s = Draw(FieldMovie{});
    int32_t ink = 0;
    for (int32_t y = 0; y < kStageH; y++)
        for (int32_t x = 0; x < kStageW; x++) {
            if (s.At(x, y) == kWhite) continue;
            ink++;
            ASSERT_TRUE(InRect(x, y, kAreaX0, kAreaY0, kAreaX1, kAreaY1)) << x << "," << y;
        }
    EXPECT_GT(ink, 100);
}

TEST_F(TextFieldStageTest, HorizontalScrollMovesTheTextInsideTheArea) {
    constexpr int32_t kShift = 30;  // pixels
    const Stage still = Draw(FieldMovie{});
    const Stage moved = Draw(FieldMovie{}, [](TextFieldEngine& e) { e.hscroll = kShift * 20; });
    int32_t compared = 0, differing = 0, inkMoved = 0;
    for (int32_t y = kAreaY0; y < kAreaY1; y++)
        for (int32_t x = kAreaX0; x + kShift < kAreaX1; x++) {
            compared++;
            differing += moved.At(x, y) != still.At(x + kShift, y);
            inkMoved += moved.At(x, y) != kWhite;
        }
    EXPECT_GT(compared, 0);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inkMoved, 50);
    // The text brought in from the right stays inside the area too.
    for (int32_t y = 0; y < kStageH; y++)
        for (int32_t x = 0; x < kStageW; x++)
            if (moved.At(x, y) != kWhite) {
                ASSERT_TRUE(InRect(x, y, kAreaX0, kAreaY0, kAreaX1, kAreaY1)) << x << "," << y;
            }
    EXPECT_NE(moved.pixels, still.pixels);
}

// A field as a clip layer over a cover: the cover shows through the field's shape only.
struct ClipCase {
    const char* label;
    FieldMovie movie;
    bool wholeBox;  // the cover fills a rectangle exactly: the bounds, or the text area
    int32_t x0, y0, x1, y1;
};

TEST_F(TextFieldStageTest, AFieldAsAClipLayerMasksByItsShape) {
    FieldMovie glyphs;
    glyphs.asClip = true;
    glyphs.text = "BOI";
    FieldMovie boxed = glyphs;
    boxed.background = true;
    FieldMovie device = glyphs;
    device.flags = kReadOnly;
    FieldMovie deviceBoxed = boxed;
    deviceBoxed.flags = kReadOnly;
    const ClipCase cases[] = {
        {"embedded glyphs", glyphs, false, kAreaX0, kAreaY0, kAreaX1, kAreaY1},
        {"an embedded field with a background", boxed, true, kFieldX, kFieldY, kFieldX + kFieldW, kFieldY + kFieldH},
        {"a device-font field", device, true, kAreaX0, kAreaY0, kAreaX1, kAreaY1},
        {"a device-font field with a box", deviceBoxed, true, kFieldX, kFieldY, kFieldX + kFieldW, kFieldY + kFieldH},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Stage s = Draw(c.movie);
        int32_t cover = 0;
        for (int32_t y = 0; y < kStageH; y++)
            for (int32_t x = 0; x < kStageW; x++) {
                const uint32_t p = s.At(x, y);
                const bool inside = InRect(x, y, c.x0, c.y0, c.x1, c.y1);
                if (p == kCoverRgb) cover++;
                if (!inside) {
                    ASSERT_EQ(p, kWhite) << x << "," << y;
                }
                if (c.wholeBox && inside) {
                    ASSERT_EQ(p, kCoverRgb) << x << "," << y;
                }
            }
        EXPECT_GT(cover, 50);
        if (!c.wholeBox) {
            // The glyphs' edges blend; the field's own colours never show.
            EXPECT_LT(cover, (c.x1 - c.x0) * (c.y1 - c.y0) / 2);
        }
        for (uint32_t p : s.pixels) ASSERT_NE(p, kTextRgb);
    }
}

// The highlight of an embedded-font field: black behind white glyphs in the focused
// field, grey in one without focus; an editable focused field without a selection
// shows its caret in the text colour. Byte-exact in the test font.
TEST_F(TextFieldStageTest, SelectionAndCaretOfAnEmbeddedField) {
    constexpr uint32_t kBlack = 0x000000, kGrey = 0x555555;
    struct Case {
        const char* label;
        uint16_t flags;
        int32_t anchor, caret;
        bool focus;
        uint32_t highlight;  // 0xFFFFFFFF: none
        uint64_t golden;
    } cases[] = {
        {"focused", kReadOnly | kEmbedded, 0, 3, true, kBlack, 0xae3e3dd1ad5e64e8},
        {"without focus", kReadOnly | kEmbedded, 0, 3, false, kGrey, 0xe516c0de4a89cf14},
        {"caret", kEmbedded, 0, 0, true, 0xFFFFFFFF, 0xf99e28849c0d6ae8},
        {"no caret without focus", kEmbedded, 0, 0, false, 0xFFFFFFFF, 0x900a2275a9f392cf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FieldMovie m;
        m.flags = c.flags;
        m.text = "BOI";
        const Stage s = Draw(m, [&](TextFieldEngine& e) {
            e.selectionAnchor = c.anchor;
            e.selectionCaret = c.caret;
        }, c.focus);
        const int32_t text = s.Count(kTextRgb, kAreaX0, kAreaY0, kAreaX1, kAreaY1);
        if (c.highlight != 0xFFFFFFFF) {
            EXPECT_GT(s.Count(c.highlight, kAreaX0, kAreaY0, kAreaX1, kAreaY1), 100);
            EXPECT_GT(s.Count(kWhite, kAreaX0 + 2, kAreaY0, kAreaX0 + 30, kAreaY0 + 16), 20) << "white glyphs";
            EXPECT_EQ(text, 0);
            EXPECT_EQ(s.Count(c.highlight == kBlack ? kGrey : kBlack, 0, 0, kStageW, kStageH), 0);
        } else {
            // The caret stands at the area's left edge, one pixel wide, the glyphs after it.
            const int32_t caret = s.Count(kTextRgb, kAreaX0, kAreaY0, kAreaX0 + 1, kAreaY1);
            if (c.focus) EXPECT_GT(caret, 10);
            else EXPECT_EQ(caret, 0);
            EXPECT_GT(text, 100);
        }
        EXPECT_EQ(s.Hash(), c.golden) << std::hex << "0x" << s.Hash();
    }
}

}  // namespace
