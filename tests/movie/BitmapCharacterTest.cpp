// Bitmap characters of movies: decoded from their tags on first use, the movie's shared
// JPEG tables, freeing to make room, and shapes filled with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"
#include "render/PixelBuffer.h"
#include "render/RenderTables.h"
#include "support/ShapeScene.h"
#include "support/ShapeWriter.h"

namespace {

// Counts abort requests instead of acting on them, so a test can tell a bitmap that merely failed
// to decode from one that stopped the movie.
class AbortCounter : public MoviePlayerHooks {
public:
    // Called through the player pointer that both the movie's services and the scene hold.
    void SetAbortFlag() override { aborts++; }
    int aborts = 0;
};

// A movie of the given tags, loaded whole.
struct LoadedBitmaps {
    // The member order below matters here: player is constructed before movie and scene take its
    // address, and file stays in place for as long as the movie exists. Frame 0 is entered only
    // after the whole file has been received and the scene attached.
    explicit LoadedBitmaps(const MovieWriter& w) : movie(Services()), scene(&player) {
        file = w.FinishPlain();
        movie.ReceiveData(file.data(), int32_t(file.size()));
        movie.AttachToScene(&scene);
        movie.GotoFrame(0, false);
    }
    // Members are destroyed in reverse order, scene before movie, so the movie lets go of its
    // content and of the scene while both still exist.
    ~LoadedBitmaps() {
        movie.ReleaseContent();
        movie.AttachToScene(nullptr);
    }
    // Runs inside the initialiser list, before movie exists. It may touch only player, which is
    // declared earlier and so is already constructed.
    MovieServices Services() {
        MovieServices s;
        s.player = &player;
        return s;
    }
    // Null means either an unknown id or a bitmap that did not decode; a test that needs to tell
    // them apart has to look at the definition itself.
    PixelBuffer* Decode(uint16_t id) {
        Definition* d = movie.FindDefinition(id);
        return d ? d->DecodeBitmap() : nullptr;
    }
    AbortCounter player;
    std::vector<uint8_t> file;
    Movie movie;
    SceneRoot scene;
};

// Packed RGB samples, three bytes a pixel: red rises to the right, green downwards, and blue is
// the low byte of x * y. Both sides must be at least 2, as w - 1 and h - 1 are divisors. With w =
// 16, x = 1 gives red 17 and x = 15 gives 255.
std::vector<uint8_t> Ramp(int32_t w, int32_t h) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            out.insert(out.end(), {uint8_t(x * 255 / (w - 1)), uint8_t(y * 255 / (h - 1)), uint8_t((x * y) & 0xFF)});
    return out;
}

// Row by row, a where x + y is odd and b where it is even, so the top left pixel is b. A 3 x 2
// board reads b a b, then a b a.
std::vector<uint32_t> Checker(int32_t w, int32_t h, uint32_t a, uint32_t b) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) out.push_back(((x + y) & 1) ? a : b);
    return out;
}

// Rows are rowBytes apart, which need not equal width * 4. Nothing is checked: the buffer must
// hold 32-bit pixels and x, y must lie inside it. The memcpy avoids reading bytes through a
// uint32_t pointer.
uint32_t PixelOf(PixelBuffer& b, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, b.bits + size_t(y) * size_t(b.rowBytes) + 4 * size_t(x), 4);
    return v;
}

TEST(BitmapCharacter, DecodedOnceAndAgainAfterBeingFreed) {
    MovieWriter w;
    w.Tag(kTagCodeLosslessBitmap2,
          BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 4, 5, 3, 2, {}, Checker(3, 2, 0xFF102030, 0x80400000)));
    w.ShowFrame().End();
    LoadedBitmaps l(w);
    PixelBuffer* image = l.Decode(4);
    ASSERT_NE(image, nullptr);
    // 0 + 0 is even, so this is the second colour, and its alpha of 0x80 must come through along
    // with its red.
    EXPECT_EQ(PixelOf(*image, 0, 0), 0x80400000u);
    EXPECT_EQ(PixelOf(*image, 1, 0), 0xFF102030u);
    // The same pointer shows that the second call reuses the buffer rather than making another.
    EXPECT_EQ(l.Decode(4), image);
    // Freeing drops the pixels but keeps the PixelBuffer object, so image stays a valid pointer
    // and the next decode fills that same object again.
    l.movie.FreeDecodedBitmaps();
    EXPECT_FALSE(image->HasPixels());
    ASSERT_EQ(l.Decode(4), image);
    EXPECT_EQ(PixelOf(*image, 1, 1), 0x80400000u);
    EXPECT_EQ(l.player.aborts, 0);
}

TEST(BitmapCharacter, LockedPixelsSurviveMakingRoom) {
    MovieWriter w;
    w.Tag(kTagCodeLosslessBitmap,
          BitmapWriter::Lossless(kTagCodeLosslessBitmap, 1, 5, 2, 2, {}, Checker(2, 2, 0xFFFFFFFF, 0xFF000000)));
    w.Tag(kTagCodeLosslessBitmap,
          BitmapWriter::Lossless(kTagCodeLosslessBitmap, 2, 5, 2, 2, {}, Checker(2, 2, 0xFFFFFFFF, 0xFF000000)));
    w.ShowFrame().End();
    LoadedBitmaps l(w);
    PixelBuffer* held = l.Decode(1);
    PixelBuffer* spare = l.Decode(2);
    ASSERT_TRUE(held && spare);
    // Both bitmaps are decoded and alike, so the lock is the only difference when room is made.
    held->LockBits();
    l.movie.FreeDecodedBitmaps();
    EXPECT_TRUE(held->HasPixels());
    EXPECT_FALSE(spare->HasPixels());
    held->UnlockBits();
}

// The first tables tag that reads as tables serves every tag 6; later ones are ignored.
TEST(BitmapCharacter, SharedTablesComeFromTheFirstUsableTablesTag) {
    const std::vector<uint8_t> samples = Ramp(16, 16);
    // The same samples at qualities 90 and 10 give different quantisation tables, so decoding the
    // fine image with the coarse tables would show up in the pixels.
    BitmapWriter::SplitJpeg fine = BitmapWriter::JpegSplit(16, 16, 3, samples, 90);
    BitmapWriter::SplitJpeg coarse = BitmapWriter::JpegSplit(16, 16, 3, samples, 10);
    const std::vector<uint8_t> junk = {0x01, 0x02, 0x03};
    PixelBuffer reference;
    {
        MovieWriter w;
        w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(1, BitmapWriter::Jpeg(16, 16, 3, samples, 90)));
        w.ShowFrame().End();
        LoadedBitmaps l(w);
        PixelBuffer* whole = l.Decode(1);
        ASSERT_NE(whole, nullptr);
        // The pixels are copied out because the movie that owns them is destroyed at the end of
        // this block. Copying whole rows relies on both buffers having the same row length, which
        // holds for equal format and size.
        reference.Init(PixelBuffer::kArgb32, 16, 16, nullptr, 0, false);
        std::memcpy(reference.bits, whole->bits, size_t(whole->rowBytes) * 16);
    }
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> tables;  // tag 8 bodies in order
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"no tables", {}, false},
        {"one", {fine.tables}, true},
        {"a bad one, then a good one", {junk, fine.tables}, true},
        {"a good one, then others", {fine.tables, coarse.tables, junk}, true},
        {"only bad ones", {junk, junk}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriter w;
        for (const auto& t : c.tables) w.Tag(kTagCodeJpegTables, t);
        // The image half is the same in every case, so the result depends only on which tables tag
        // the movie picked.
        w.Tag(kTagCodeBitmap, BitmapWriter::JpegBody(3, fine.image));
        w.ShowFrame().End();
        LoadedBitmaps l(w);
        PixelBuffer* image = l.Decode(3);
        EXPECT_EQ(image != nullptr, c.decodes);
        if (image) {
            // An exact match with the self-contained JPEG of equal quality proves that the first
            // good tables were used, not just some tables that happen to decode.
            EXPECT_EQ(std::memcmp(image->bits, reference.bits, size_t(image->rowBytes) * 16), 0);
        }
        EXPECT_EQ(l.player.aborts, 0);
    }
}

TEST(BitmapCharacter, BadHuffmanTableStopsTheMovie) {
    std::vector<uint8_t> jpeg = BitmapWriter::Jpeg(8, 8, 1, std::vector<uint8_t>(64, 0x40));
    // Finds the first Huffman table segment: marker FF C4, two length bytes, one class and id
    // byte, then 16 counts of codes per length from i + 5 to i + 20. The loop bound keeps i + 20
    // inside the data. Counts of 255 announce 16 * 255 = 4080 codes, far beyond the 256 symbols a
    // table can have.
    for (size_t i = 0; i + 21 < jpeg.size(); i++) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
            for (size_t k = 0; k < 16; k++) jpeg[i + 5 + k] = 0xFF;
            break;
        }
    }
    MovieWriter w;
    w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(1, jpeg));
    w.Tag(kTagCodeBitmap2, BitmapWriter::JpegBody(2, {1, 2, 3, 4}));
    w.ShowFrame().End();
    LoadedBitmaps l(w);
    // The merely unreadable bitmap is decoded first, while the count is still zero, so the one
    // abort seen at the end belongs to the Huffman table.
    EXPECT_EQ(l.Decode(2), nullptr);
    EXPECT_EQ(l.player.aborts, 0);  // other damage only leaves the bitmap empty
    EXPECT_EQ(l.Decode(1), nullptr);
    EXPECT_EQ(l.player.aborts, 1);
}

// ---- Bitmap fills in shapes --------------------------------------------------------------

// A shape of one rectangle filled with a bitmap whose pixels are `pixelTwips` twips.
std::vector<uint8_t> BitmapShape(uint16_t id, uint16_t bitmapId, uint8_t fillType, const Matrix& fill, int32_t w,
                                 int32_t h) {
    // The rectangle starts at the shape's own origin and its sides are in twips. The fill matrix
    // maps bitmap pixels to twips, so a scale of 20 makes one bitmap pixel as wide as one stage
    // pixel.
    ShapeWriter s(kTagCodeShape3);
    s.Fill1(s.AddFill(FillStyle::Bitmap(fillType, bitmapId, fill))).Rect(0, 0, w, h);
    return s.ShapeTagBody(id, Rect::FromPoints(0, 0, w, h));
}

TEST(BitmapFillInMovies, PixelForPixelPlacementShowsTheBitmapAndRepeatsIt) {
    // 8 x 6 opaque pixels, each a distinct colour; one bitmap pixel per stage pixel.
    std::vector<uint32_t> pixels;
    // Red alone keeps the colours apart, since i * 5 reaches only 235. The last pixel, i = 47, has
    // red 235, green 114 and blue 1739 & 0xFF = 203.
    for (uint32_t i = 0; i < 48; i++) pixels.push_back(0xFF000000u | (i * 5) << 16 | (255 - i * 3) << 8 | (i * 37 & 0xFF));
    const Matrix onePixel = Matrix::Fixed(20 << 16, 0, 0, 20 << 16, 0, 0);
    MovieWriter w;
    // 2000 x 1000 twips are 100 x 50 pixels, the size the movie is played at below, so no stage
    // scaling comes between bitmap and screen.
    w.SetFrameRect(0, 2000, 0, 1000);
    w.Tag(kTagCodeLosslessBitmap2, BitmapWriter::Lossless(kTagCodeLosslessBitmap2, 1, 5, 8, 6, {}, pixels));
    w.Tag(kTagCodeShape3, BitmapShape(2, 1, 0x43, onePixel, 8 * 20, 6 * 20));       // clipped, unsmoothed
    w.Tag(kTagCodeShape3, BitmapShape(3, 1, 0x42, onePixel, 16 * 20, 12 * 20));     // repeated, unsmoothed
    w.PlaceObject(2, 1, Matrix::Fixed(0x10000, 0, 0, 0x10000, 10 * 20, 5 * 20));
    w.PlaceObject(3, 2, Matrix::Fixed(0x10000, 0, 0, 0x10000, 40 * 20, 5 * 20));
    w.ShowFrame().End();
    // The edges of shapes and bitmap pixels fall on whole stage pixels, so the colours must be
    // exact at every quality tried.
    for (int32_t quality : {1, 2, 4}) {
        SCOPED_TRACE(quality);
        PlayedMovie m(w, 100, 50, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        for (int32_t y = 0; y < 6; y++) {
            for (int32_t x = 0; x < 8; x++) {
                const uint32_t p = pixels[size_t(y * 8 + x)];
                EXPECT_EQ(m.Pixel(10 + x, 5 + y), p) << x << "," << y;
                EXPECT_EQ(m.Pixel(40 + x, 5 + y), p) << x << "," << y;
                // 48 is 40 + 8 and 11 is 5 + 6: the tile one bitmap width to the right and one
                // height down.
                EXPECT_EQ(m.Pixel(48 + x, 11 + y), p) << "repeat " << x << "," << y;
            }
        }
        // The clipped shape covers columns 10 to 17, so column 18 is the first to show the white
        // stage.
        EXPECT_EQ(m.Pixel(18, 8), 0xFFFFFFFFu);  // beyond the shape
    }
}

const QualityGolden kBitmapFillGoldens[] = {
#include "BitmapFillGoldens.inc"
};

// Bitmap fills of every kind in one frame: colour-mapped and 15-bit lossless, JPEG
// with shared tables and JPEG with an alpha plane; repeated, clipped, smoothed and not,
// scaled, turned, and through a colour transform.
void WriteBitmapFillScene(MovieWriter& w) {
    w.SetFrameRect(0, 6400, 0, 3200);
    std::vector<uint32_t> table = {0xFFE03030, 0xFF30A030, 0xFF3030E0, 0xFFF0F0F0};
    std::vector<uint32_t> indices;
    // Diagonal steps of 2 x 2 blocks through the four colours: the top row is 0 0 1 1 2 2 3 3, and
    // x = 6, y = 2 wraps from 4 to 0.
    for (int32_t y = 0; y < 8; y++)
        for (int32_t x = 0; x < 8; x++) indices.push_back(uint32_t((x / 2 + y / 2) % 4));
    w.Tag(kTagCodeLosslessBitmap, BitmapWriter::Lossless(kTagCodeLosslessBitmap, 1, 3, 8, 8, table, indices));
    // Five bits a channel, red from bit 10, green from bit 5. The factor 6 keeps x and y at 30 or
    // below; x = 5, y = 0 gives 0x7806.
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < 6; y++)
        for (int32_t x = 0; x < 6; x++) words.push_back(uint32_t((x * 6) << 10 | (y * 6) << 5 | (31 - x * 5)));
    w.Tag(kTagCodeLosslessBitmap, BitmapWriter::Lossless(kTagCodeLosslessBitmap, 2, 4, 6, 6, {}, words));
    BitmapWriter::SplitJpeg split = BitmapWriter::JpegSplit(24, 24, 3, Ramp(24, 24), 85);
    w.Tag(kTagCodeJpegTables, split.tables);
    w.Tag(kTagCodeBitmap, BitmapWriter::JpegBody(3, split.image));
    // One alpha byte a pixel, from clear at the left to opaque at the right, as 15 * 17 = 255.
    std::vector<uint8_t> alpha;
    for (int32_t y = 0; y < 16; y++)
        for (int32_t x = 0; x < 16; x++) alpha.push_back(uint8_t(x * 17));
    w.Tag(kTagCodeBitmap3, BitmapWriter::JpegWithAlphaBody(4, BitmapWriter::Jpeg(16, 16, 3, Ramp(16, 16), 85), alpha));

    // A dark strip at the lowest depth, crossing the bottom of the bitmap shapes, so that what
    // their alpha lets through is visible.
    ShapeWriter band(kTagCodeShape3);
    band.Fill1(band.AddFill(FillStyle::Solid(0xFF202020))).Rect(0, 2200, 6400, 2600);
    w.Tag(kTagCodeShape3, band.ShapeTagBody(10, Rect::FromPoints(0, 2200, 6400, 2600)));
    const double kDegrees = 3.14159265358979323846 / 180;
    // Scale is in twips per bitmap pixel and the angle in degrees; the results are cut to 16.16
    // fixed point. turned(200, 0, 100, 100) gives 200 * 65536 on the diagonal and zeros beside it.
    auto turned = [&](double scale, double angle, int32_t tx, int32_t ty) {
        double c = std::cos(angle * kDegrees) * scale, s = std::sin(angle * kDegrees) * scale;
        return Matrix::Fixed(int32_t(c * 65536), int32_t(s * 65536), int32_t(-s * 65536), int32_t(c * 65536), tx, ty);
    };
    // An 8 pixel tile at 30 twips is 240 twips wide, so it repeats nearly six times across the
    // 1400 twip square.
    w.Tag(kTagCodeShape3, BitmapShape(11, 1, 0x40, turned(30, 20, 0, 0), 1400, 1400));           // repeated, smoothed
    w.Tag(kTagCodeShape3, BitmapShape(12, 2, 0x41, turned(200, 0, 100, 100), 1400, 1400));       // clipped, smoothed
    w.Tag(kTagCodeShape3, BitmapShape(13, 3, 0x42, turned(40, -30, 0, 0), 1400, 1400));          // repeated, hard
    w.Tag(kTagCodeShape3, BitmapShape(14, 4, 0x43, turned(70, 0, 0, 0), 1400, 1400));            // clipped, hard
    w.PlaceObject(10, 1, Matrix());
    for (int i = 0; i < 4; i++) w.PlaceObject(uint16_t(11 + i), uint16_t(2 + i), Matrix::Fixed(0x10000, 0, 0, 0x10000, 100 + i * 1600, 1200));
    PlaceRecord tinted;
    // The flag bits announce a character id, a matrix and a colour transform, and must agree with
    // the fields set below.
    tinted.flags = 0x02 | 0x04 | 0x08;
    tinted.id = 11;
    tinted.depth = 9;
    tinted.matrix = Matrix::Fixed(0x8000, 0, 0, 0x8000, 100, 100);
    tinted.colorTransform.redMultiplier = 128;
    tinted.colorTransform.blueOffset = 60;
    tinted.colorTransform.alphaMultiplier = 200;
    // Called after the multipliers and offsets are set, because the flags are worked out from
    // them.
    tinted.colorTransform.UpdateFlags();
    w.Place(tinted);
    w.ShowFrame().End();
}

TEST(BitmapFillInMovies, FillsOfEveryKindGolden) {
    // Stays on until the last quality is drawn, so all three pictures are made under the same
    // setting.
    ForcePlainForms(true);
    MovieWriter w;
    WriteBitmapFillScene(w);
    for (int32_t quality : {1, 2, 4}) {
        PlayedMovie m(w, 320, 160, quality);
        m.StepTo(1);
        ASSERT_TRUE(m.Draw());
        // Every bitmap drew something of its own (not the white stage or the empty paint).
        for (int i = 0; i < 4; i++) EXPECT_NE(m.Pixel(10 + i * 80, 95), 0xFFFFFFFFu) << i;
        ExpectQualityGolden(m.scene, "bitmap-fills-q" + std::to_string(quality), kBitmapFillGoldens, quality);
    }
    ForcePlainForms(false);
}

}  // namespace
