#include <gtest/gtest.h>

#include <string>

#include "platform/TextMeasurer.h"

namespace {

// Every character (UTF-8 sequence) is 10 pixels wide; a split sequence counts 1000.
class FixedMeasurer : public TextMeasurer {
public:
    int32_t LineHeight() override { return 12; }
    int32_t TextWidth(const std::string& utf8) override {
        calls++;
        int32_t width = 0;
        for (size_t i = 0; i < utf8.size(); i++) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            if ((c & 0xC0) == 0x80) continue;
            size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            for (size_t k = 1; k < length; k++)
                if (i + k >= utf8.size() || (static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) return 1000;
            width += 10;
        }
        return width;
    }
    int32_t calls = 0;
};

using Mode = TextMeasurer::EllipsizeMode;

TEST(TextMeasurer, EllipsizeKeepsWhatEachModePromises) {
    struct Case {
        const char* text;
        char separator;
        int32_t width;
        Mode mode;
        const char* expected;
    };
    const Case cases[] = {
        // Fits: unchanged.
        {"/a/b.qvx", '/', 80, Mode::Plain, "/a/b.qvx"},
        {"", '/', 0, Mode::Plain, ""},
        // The file name stays; the front keeps what fits.
        {"/home/user/movies/clip.qvx", '/', 160, Mode::Plain, "/hom.../clip.qvx"},
        {"/home/user/movies/clip.qvx", '/', 130, Mode::Plain, "/.../clip.qvx"},
        {"/home/user/movies/clip.qvx", '/', 120, Mode::Plain, ".../clip.qvx"},
        {"/home/user/movies/clip.qvx", '/', 110, Mode::Plain, "...clip.qvx"},
        // Not even the last part fits: its end stays.
        {"/home/user/movies/clip.qvx", '/', 80, Mode::Plain, "...p.qvx"},
        // Domains lose whole labels from the front.
        {"www.media.example.test", '.', 150, Mode::Domain, "...example.test"},
        {"www.media.example.test", '.', 210, Mode::Domain, "...media.example.test"},
        {"www.media.example.test", '.', 200, Mode::Domain, "...example.test"},
        {"www.media.example.test", '.', 70, Mode::Domain, "...test"},
        {"www.media.example.test", '.', 60, Mode::Domain, "...est"},
        {"localhost-with-a-long-name", '.', 100, Mode::Domain, "...ng-name"},
        // Nothing fits at all.
        {"/home/user/clip.qvx", '/', 20, Mode::Plain, ""},
        {"a.b.c.d.e", '.', 29, Mode::Domain, ""},
    };
    for (const Case& c : cases) {
        FixedMeasurer m;
        const std::string got = m.EllipsizeToWidth(c.text, c.separator, c.width, c.mode);
        EXPECT_EQ(got, c.expected) << c.text << " in " << c.width;
        EXPECT_LE(m.TextWidth(got), c.width) << c.text << " in " << c.width;
    }
}

TEST(TextMeasurer, EllipsizeNeverSplitsACharacter) {
    // Two-, three- and four-byte characters on both sides of the cut.
    const std::string path = "/h\xC3\xA9llo/w\xE2\x82\xACrld/\xF0\x9F\x8E\xAC\xC3\xA9t\xC3\xA9.qvx";
    for (int32_t width = 30; width <= 200; width += 10) {
        for (Mode mode : {Mode::Plain, Mode::Domain}) {
            FixedMeasurer m;
            const std::string got = m.EllipsizeToWidth(path, mode == Mode::Plain ? '/' : '.', width, mode);
            EXPECT_LE(m.TextWidth(got), width) << width;  // a split sequence would measure 1000
        }
    }
}

TEST(DialogPlacement, CentredOverALargeOwnerElseCornerAtItsCentreThenKeptOnScreen) {
    struct Case {
        int32_t w, h, ownerX, ownerY, ownerW, ownerH, screenW, bottom;
        int32_t x, y;
    };
    const Case cases[] = {
        // Centred: the owner is more than 10 larger both ways.
        {200, 100, 100, 100, 600, 400, 1280, 1000, 300, 250},
        // 10 larger is not enough: top-left corner at the owner's centre.
        {200, 100, 100, 100, 210, 400, 1280, 1000, 205, 300},
        {200, 100, 100, 100, 600, 110, 1280, 1000, 400, 155},
        // A small owner near the right and bottom edges: pulled inside.
        {300, 200, 1100, 850, 150, 100, 1280, 1000, 970, 790},
        // Near the top-left: at least 10.
        {300, 200, -400, -300, 100, 100, 1280, 1000, 10, 10},
        // A screen narrower than the dialog: the 10-pixel margin wins.
        {300, 200, 0, 0, 100, 100, 200, 150, 10, 10},
    };
    for (const Case& c : cases) {
        const DialogPlacement p =
            PlaceDialogOverOwner(c.w, c.h, c.ownerX, c.ownerY, c.ownerW, c.ownerH, c.screenW, c.bottom);
        EXPECT_EQ(p.x, c.x) << c.ownerX << "," << c.ownerY << " " << c.ownerW << "x" << c.ownerH;
        EXPECT_EQ(p.y, c.y) << c.ownerX << "," << c.ownerY << " " << c.ownerW << "x" << c.ownerH;
    }
}

}  // namespace
