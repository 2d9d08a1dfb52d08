/*
 * Checks the bitmap's per-pixel operations: threshold, palette mapping, merging, channel copies,
 * comparison, flood fill, colour bounds, hit tests and dissolve. Each test builds small bitmaps
 * through Make or From, runs one operation and compares the result with a table of expected values
 * or a simple model such as ModelFill. Two forms of a pixel matter throughout: Store and StoredAt
 * handle the raw stored value, while SetPixel32 and GetPixel32 handle the plain colour. On
 * transparent bitmaps the stored form is premultiplied, so a plain colour may come back slightly
 * rounded.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "render/BitmapData.h"

namespace {

struct Held {
    explicit Held(BitmapData* b) : bitmap(b) {}
    ~Held() {
        // The pointer is null after a move, and also when Compare found nothing to return.
        if (bitmap) bitmap->Release(nullptr);
    }
    // Lets From return its local variable. Clearing the source leaves one owner, so the bitmap is
    // released once.
    Held(Held&& other) noexcept : bitmap(other.bitmap) { other.bitmap = nullptr; }
    BitmapData* operator->() const { return bitmap; }
    BitmapData* get() const { return bitmap; }
    BitmapData* bitmap;
};

Held Make(int32_t w, int32_t h, bool transparent, uint32_t fill = 0) {
    return Held(new BitmapData(nullptr, w, h, transparent, fill));
}

// Stored values written directly, row by row.
Held From(int32_t w, int32_t h, bool transparent, const std::vector<uint32_t>& stored) {
    Held b = Make(w, h, transparent);
    for (int32_t i = 0; i < w * h; i++) b->Store(i % w, i / w, stored[size_t(i)]);
    return b;
}

std::vector<uint32_t> Stored(const BitmapData& b) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b.Height(); y++)
        for (int32_t x = 0; x < b.Width(); x++) out.push_back(b.StoredAt(x, y));
    return out;
}

// Rect::Of takes xmin, xmax, ymin, ymax in that order, so a bitmap of 4 by 2 is Rect::Of(0, 4, 0,
// 2).
bool SameRect(const Rect& a, const Rect& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}

// Holds the threshold value 0x80808080 itself, another pixel with the same alpha, and one pixel
// with alpha 0, so equality behaves differently under the different masks.
const std::vector<uint32_t> kRamp = {0x00000000, 0x10203040, 0x80808080, 0xFF112233,
                                     0x7F000000, 0xFFFFFFFF, 0x01010101, 0x80FF0000};

TEST(BitmapPixelOps, ThresholdEveryOperator) {
    // The position in the array is the operator number passed to Threshold. The comparisons are
    // unsigned: as signed numbers, pixels with alpha 0x80 or more would count as negative and sort
    // first.
    const std::function<bool(uint32_t, uint32_t)> ops[6] = {
        std::less<uint32_t>(),       std::greater<uint32_t>(),       std::equal_to<uint32_t>(),
        std::not_equal_to<uint32_t>(), std::less_equal<uint32_t>(), std::greater_equal<uint32_t>()};
    const uint32_t kMarker = 0x12345678, kBefore = 0xCAFEBABE;
    for (int op = 0; op < 6; op++) {
        for (bool copySource : {false, true}) {
            for (uint32_t mask : {0xFFFFFFFFu, 0xFF000000u, 0x0000FF00u}) {
                SCOPED_TRACE(std::to_string(op) + " " + std::to_string(copySource) + " " + std::to_string(mask));
                Held source = From(4, 2, true, kRamp);
                Held destination = Make(4, 2, true);
                // Gives the destination a recognisable value, so pixels that must stay untouched
                // can be told from copied ones.
                for (int32_t i = 0; i < 8; i++) destination->Store(i % 4, i / 4, kBefore);
                const uint32_t threshold = 0x80808080;
                const int32_t n = source->Threshold(destination.get(), Rect::Of(0, 4, 0, 2), Point{0, 0}, threshold,
                                                    kMarker, mask, op, copySource);
                int32_t expectCount = 0;
                for (int32_t i = 0; i < 8; i++) {
                    // The mask applies to both sides. Under 0xFF000000 the pixels 0x80808080 and
                    // 0x80FF0000 both equal the threshold.
                    const bool hit = ops[op](kRamp[size_t(i)] & mask, threshold & mask);
                    expectCount += hit;
                    // A hit writes the marker as given. A miss copies the whole source pixel,
                    // without the mask, or leaves the destination alone.
                    const uint32_t want = hit ? kMarker : copySource ? kRamp[size_t(i)] : kBefore;
                    EXPECT_EQ(destination->StoredAt(i % 4, i / 4), want) << i;
                }
                EXPECT_EQ(n, expectCount);
            }
        }
    }
    // The transparent pixels exactly: alpha equal to 0.
    Held source = From(4, 2, true, kRamp);
    Held destination = Make(4, 2, true);
    EXPECT_EQ(source->Threshold(destination.get(), Rect::Of(0, 4, 0, 2), Point{0, 0}, 0, 0xFFFFFFFF, 0xFF000000, 2,
                                false),
              1);
    // Clipped against both: only the overlap is read and written.
    Held small = Make(2, 2, true, 0);
    // Mask 0 turns the test into 0 == 0, so each pixel that is visited hits and the count gives
    // the size of the overlap. Starting at (1,1) in a 2 by 2 bitmap, that is one pixel.
    EXPECT_EQ(source->Threshold(small.get(), Rect::Of(0, 10, 0, 2), Point{1, 1}, 0, 7, 0, 2, false), 1);
    EXPECT_EQ(Stored(*small.get()), (std::vector<uint32_t>{0, 0, 0, 7}));
    // The destination point lies outside the small bitmap, so nothing is visited.
    EXPECT_EQ(source->Threshold(small.get(), Rect::Of(0, 4, 0, 2), Point{5, 5}, 0, 7, 0, 2, false), 0);
}

TEST(BitmapPixelOps, PaletteMapSumsTheTables) {
    std::vector<uint32_t> red(256), blue(256), alpha(256);
    // Red is inverted and blue halved: red 0x40 gives 255 - 64 = 0xBF, and blue 0x10 gives 0x08.
    for (uint32_t i = 0; i < 256; i++) {
        red[i] = (255 - i) << 16;
        blue[i] = i / 2;
        alpha[i] = 0xFF000000;
    }
    std::vector<uint32_t> spill(256, 0x01000000);  // larger than a red value: reaches alpha
    struct Case {
        const char* name;
        const uint32_t *r, *g, *b, *a;
        // A channel without a table adds its own bits. In the spill case 0x01000000 is added to
        // the kept 0xFF000000 and 0x2010, and the carry leaves 32 bits, which gives 0x00002010.
        uint32_t expect;  // for the plain source 0x80402010 (opaque source 0xFF402010)
        bool transparentSource;
    };
    const Case cases[] = {
        {"no tables keep the pixel", nullptr, nullptr, nullptr, nullptr, 0xFF402010, false},
        {"red only", red.data(), nullptr, nullptr, nullptr, 0xFFBF2010, false},
        {"red and blue", red.data(), nullptr, blue.data(), nullptr, 0xFFBF2008, false},
        {"unmasked sum spills", spill.data(), nullptr, nullptr, nullptr, 0x00002010, false},
        {"plain source on a transparent bitmap", nullptr, nullptr, nullptr, alpha.data(), 0xFF402010, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held source = Make(1, 1, c.transparentSource);
        // The transparent source is set as a plain colour, and the expected 0x402010 shows that
        // the mapping works on plain channels and not on premultiplied ones.
        source->SetPixel32(0, 0, c.transparentSource ? 0x80402010 : 0xFF402010);
        Held destination = Make(1, 1, true);
        source->PaletteMap(destination.get(), Rect::Of(0, 1, 0, 1), Point{0, 0}, c.r, c.g, c.b, c.a);
        // The sum is stored as it is.
        EXPECT_EQ(destination->StoredAt(0, 0), c.expect);
    }
}

TEST(BitmapPixelOps, MergeAndCopyChannel) {
    struct MergeCase {
        const char* name;
        bool transparent;
        // The weight of the source out of 256, with the rest going to the destination. At 128, red
        // is (0x20 + 0x80) / 2 = 0x50 and alpha is (0xFF + 0x80) / 2, cut down to 0xBF.
        uint32_t m;
        uint32_t expect;  // plain
    };
    // Source plain 0xFF204060 over destination plain 0xFF80A0C0 (the opaque case) or
    // 0x80.. (transparent: alpha merges too).
    const MergeCase merges[] = {
        {"256 copies the source", false, 256, 0xFF204060},
        {"0 keeps the destination", false, 0, 0xFF80A0C0},
        {"128 halves", false, 128, 0xFF507090},
        {"above 256 acts as 256", false, 1000, 0xFF204060},
        {"transparent 256", true, 256, 0xFF204060},
        {"transparent 128", true, 128, 0xBF507090},
    };
    for (const MergeCase& c : merges) {
        SCOPED_TRACE(c.name);
        Held source = Make(1, 1, c.transparent, 0xFF204060);
        Held destination = Make(1, 1, c.transparent, c.transparent ? 0x8080A0C0 : 0xFF80A0C0);
        // The same weight goes to all four channels. On an opaque destination alpha stays 255.
        destination->Merge(source.get(), Rect::Of(0, 1, 0, 1), Point{0, 0}, c.m, c.m, c.m, c.m);
        const uint32_t got = destination->GetPixel32(0, 0);
        // The premultiplied store may round each colour channel by one.
        EXPECT_EQ(got >> 24, c.expect >> 24);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(double(got >> shift & 0xFF), double(c.expect >> shift & 0xFF), c.transparent ? 1 : 0);
    }
    struct ChannelCase {
        const char* name;
        // These are channel bits, not indexes. A source value such as 3 names no single channel
        // and reads 0, and an unknown destination such as 16 writes nothing.
        uint32_t from, to;
        bool transparent;
        uint32_t expect;  // plain destination after, from source 0xFF336699 onto 0xFF102030
    };
    const ChannelCase channels[] = {
        {"red to blue", BitmapData::kRed, BitmapData::kBlue, false, 0xFF102033},
        {"blue to green", BitmapData::kBlue, BitmapData::kGreen, false, 0xFF109930},
        {"alpha to red", BitmapData::kAlpha, BitmapData::kRed, false, 0xFFFF2030},
        {"red to alpha makes a mask", BitmapData::kRed, BitmapData::kAlpha, true, 0x33102030},
        {"no such source reads 0", 3, BitmapData::kGreen, false, 0xFF100030},
        {"no such destination changes nothing", BitmapData::kRed, 16, false, 0xFF102030},
        {"alpha onto an opaque bitmap stays 255", BitmapData::kRed, BitmapData::kAlpha, false, 0xFF102030},
    };
    for (const ChannelCase& c : channels) {
        SCOPED_TRACE(c.name);
        Held source = Make(1, 1, false, 0xFF336699);
        Held destination = Make(1, 1, c.transparent, 0xFF102030);
        destination->CopyChannel(source.get(), Rect::Of(0, 1, 0, 1), Point{0, 0}, c.from, c.to);
        const uint32_t got = destination->GetPixel32(0, 0);
        EXPECT_EQ(got >> 24, c.expect >> 24);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(double(got >> shift & 0xFF), double(c.expect >> shift & 0xFF), c.transparent ? 4 : 0);
    }
}

TEST(BitmapPixelOps, CompareGivesTheDifferences) {
    Held a = Make(3, 1, true, 0xFF808080);
    // A null result covers three cases here: no difference, unequal sizes and no other bitmap.
    EXPECT_EQ(a->Compare(a.get()), nullptr);
    Held other = Make(3, 2, true, 0xFF808080);
    EXPECT_EQ(a->Compare(other.get()), nullptr);
    EXPECT_EQ(a->Compare(nullptr), nullptr);
    Held b = Make(3, 1, true, 0xFF808080);
    b->SetPixel32(1, 0, 0xEF808080);  // alpha only, by 0x10
    b->SetPixel32(2, 0, 0xFF907F80);
    // Compare hands over a new bitmap, which Held releases at the end of the test.
    Held result(a->Compare(b.get()));
    ASSERT_NE(result.get(), nullptr);
    EXPECT_TRUE(result->Transparent());
    EXPECT_EQ(result->GetPixel32(0, 0), 0u);
    // When only alpha differs, the difference goes into the alpha byte and the colour is white:
    // 0xFF - 0xEF = 0x10. A colour difference takes priority and gives alpha 0xFF with each
    // channel subtracted modulo 256.
    EXPECT_EQ(result->GetPixel32(1, 0), 0x10FFFFFFu);
    EXPECT_EQ(result->GetPixel32(2, 0), 0xFFF00100u);  // 0x80 - 0x90, 0x80 - 0x7F, 0
    // An opaque bitmap compares with its alpha as 255.
    Held c = Make(2, 1, false, 0xFF102030);
    Held d = Make(2, 1, false, 0xFF102030);
    // Store puts a 0 into the alpha byte, which SetPixel32 would not do on an opaque bitmap. The
    // comparison must ignore it.
    d->Store(0, 0, 0x00102030);
    EXPECT_EQ(c->Compare(d.get()), nullptr);
}

// Fills from (x, y) in a model: 4-connected pixels of the seed's value.
std::vector<uint32_t> ModelFill(std::vector<uint32_t> pixels, int32_t w, int32_t h, int32_t x, int32_t y,
                                uint32_t colour) {
    const uint32_t seed = pixels[size_t(y * w + x)];
    // Needed for the loop to end: if the new colour equalled the seed, painted pixels would still
    // match and be queued again without limit.
    if (seed == colour) return pixels;
    std::deque<Point> queue = {{x, y}};
    pixels[size_t(y * w + x)] = colour;
    while (!queue.empty()) {
        const Point p = queue.front();
        queue.pop_front();
        const Point next[4] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (Point n : next) {
            // The bounds are tested before the pixel is read, so the index stays inside the
            // vector.
            if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h || pixels[size_t(n.y * w + n.x)] != seed) continue;
            // Painting when a pixel is queued, and not when it is taken out, keeps it from being
            // queued twice.
            pixels[size_t(n.y * w + n.x)] = colour;
            queue.push_back(n);
        }
    }
    return pixels;
}

TEST(BitmapPixelOps, FloodFillMatchesAConnectedFill) {
    // '#' walls around rooms, a spiral and a one-pixel column.
    const std::vector<std::string> maps[] = {
        {"....#....", "..#.#.#..", "..#...#..", "###.#.###", "....#...."},
        {"#########", "#.......#", "#.#####.#", "#.#...#.#", "#.#.#.#.#", "#...#...#", "#########"},
        {"##.##", "##.##", "##.##", "##.##"},
        {"."},
        {".#.#.#.#.#", "#.#.#.#.#.", ".#.#.#.#.#"},
    };
    // One seed per map, in the same order, each on an open pixel. In the last map open pixels
    // touch only at corners, so the fill must change just the seed.
    const Point seeds[] = {{0, 0}, {3, 3}, {2, 2}, {0, 0}, {4, 2}};
    for (size_t k = 0; k < 5; k++) {
        SCOPED_TRACE(k);
        const int32_t w = int32_t(maps[k][0].size()), h = int32_t(maps[k].size());
        std::vector<uint32_t> pixels;
        for (const std::string& row : maps[k])
            for (char c : row) pixels.push_back(c == '#' ? 0xFF000000 : 0xFFFFFFFF);
        Held b = From(w, h, false, pixels);
        Rect changed;
        EXPECT_TRUE(b->FloodFill(b->Bounds(), seeds[k].x, seeds[k].y, 0xFF00FF00, &changed));
        EXPECT_EQ(Stored(*b.get()), ModelFill(pixels, w, h, seeds[k].x, seeds[k].y, 0xFF00FF00));
        // The seed already has the fill colour by now, so the second call reports that nothing
        // changed.
        EXPECT_FALSE(b->FloodFill(b->Bounds(), seeds[k].x, seeds[k].y, 0xFF00FF00, &changed));
    }
    Held one = Make(1, 1, true, 0);
    Rect changed;
    EXPECT_TRUE(one->FloodFill(one->Bounds(), 0, 0, 5, &changed));
    // The far edges of the changed rectangle are inclusive here: pixel (0,0) gives 0,0,0,0, while
    // GetColorBoundsRect below gives 0,1,0,1 for the same pixel.
    EXPECT_TRUE(SameRect(changed, Rect::Of(0, 0, 0, 0)));
    EXPECT_EQ(one->StoredAt(0, 0), 5u);
    EXPECT_FALSE(one->FloodFill(one->Bounds(), 1, 0, 6, &changed));  // seed outside
}

TEST(BitmapPixelOps, FloodFillStopsWhenItsStackIsFull) {
    // Bands of three rows: open; teeth at every even column; closed but below the last
    // tooth. Each band leaves a pending segment under every tooth, about 1,440.
    const int32_t w = 2880;
    // Pending segments add up over the bands: 4 bands leave about 5,760, which fit, while 20 bands
    // leave about 28,800, which do not.
    for (int32_t bands : {4, 20}) {
        SCOPED_TRACE(bands);
        const int32_t h = 3 * bands + 1;
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                // The only way from one band to the next is column w - 2, the last tooth, so the
                // fill crosses the full width with the other teeth still waiting.
                const bool open = y % 3 == 0 || (y % 3 == 1 && x % 2 == 0) || (y % 3 == 2 && x == w - 2);
                pixels.push_back(open ? 0xFFFFFFFF : 0xFF000000);
            }
        Held b = From(w, h, false, pixels);
        Rect changed;
        // The call reports true in both cases, so the return value does not tell a full fill from
        // one that stopped early.
        EXPECT_TRUE(b->FloodFill(b->Bounds(), 0, 0, 0xFF0000FF, &changed));
        const std::vector<uint32_t> full = ModelFill(pixels, w, h, 0, 0, 0xFF0000FF);
        const std::vector<uint32_t> got = Stored(*b.get());
        for (size_t i = 0; i < got.size(); i++) {
            // Whatever was filled, the whole fill fills too.
            if (got[i] != pixels[i]) {
                ASSERT_EQ(got[i], full[i]) << i;
            }
        }
        // Looks at the first pixel of the bottom row, which belongs to the open area and is
        // painted only if the fill got through all the bands.
        const bool reachedTheEnd = got[size_t(w) * size_t(h - 1)] == 0xFF0000FFu;
        EXPECT_EQ(reachedTheEnd, bands == 4);
        if (bands == 4) {
            EXPECT_EQ(got, full);
        }
    }
}

TEST(BitmapPixelOps, ColorBounds) {
    struct Case {
        const char* name;
        std::vector<Point> matches;
        // True asks for the bounds of the pixels that match, false for the bounds of those that do
        // not.
        bool findColor;
        // The far edges are exclusive: the spread covers x 2..7 and y 1..9 and gives 2, 8, 1, 10.
        // Without a match the rectangle is 0, 0, 0, 0.
        Rect expect;
    };
    const Case cases[] = {
        {"one at 5,7", {{5, 7}}, true, Rect::Of(5, 6, 7, 8)},
        {"one at the origin", {{0, 0}}, true, Rect::Of(0, 1, 0, 1)},
        {"none", {}, true, Rect::Of(0, 0, 0, 0)},
        {"a spread", {{2, 9}, {7, 1}, {4, 4}}, true, Rect::Of(2, 8, 1, 10)},
        {"everything but", {{0, 0}}, false, Rect::Of(0, 10, 0, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held b = Make(10, 10, true, 0x20202020);
        for (Point p : c.matches) b->Store(p.x, p.y, 0xFF00FF00);
        Rect out;
        b->GetColorBoundsRect(b->Bounds(), 0xFFFFFFFF, 0xFF00FF00, c.findColor, &out);
        EXPECT_TRUE(SameRect(out, c.expect)) << out.xmin << " " << out.xmax << " " << out.ymin << " " << out.ymax;
    }
    // An opaque bitmap matches with alpha forced into the mask and colour.
    Held opaque = Make(4, 4, false, 0xFF000000);
    // The plain colour has alpha 0, but the bitmap is opaque, so the pixel is held as solid red.
    opaque->SetPixel32(1, 2, 0x00FF0000);
    Rect out;
    opaque->GetColorBoundsRect(opaque->Bounds(), 0x00FF0000, 0x00FF0000, true, &out);
    EXPECT_TRUE(SameRect(out, Rect::Of(1, 2, 2, 3)));
}

TEST(BitmapPixelOps, HitTests) {
    Held solid = Make(4, 4, false, 0xFF000000);
    Held ghost = Make(4, 4, true, 0);
    ghost->SetPixel32(1, 1, 0x80FFFFFF);
    ghost->SetPixel32(3, 3, 0xFFFFFFFF);
    // The place of the bitmap's top left corner. Test points are in the same space, so (11,21)
    // falls on pixel (1,1).
    const Point at{10, 20};
    struct PointCase {
        const BitmapData* b;
        uint32_t threshold;
        Point p;
        bool hit;
    };
    // The point (14,24) is at local (4,4), one past the last pixel. An opaque bitmap still counts
    // it, and (15,24) is the first miss. A pixel with alpha 0 does not hit even at threshold 0.
    const PointCase points[] = {
        {solid.get(), 0, {10, 20}, true}, {solid.get(), 0, {14, 24}, true},   // the far edge hits opaque
        {solid.get(), 0, {15, 24}, false}, {ghost.get(), 0, {14, 24}, false},  // but reads 0 transparent
        {ghost.get(), 0, {11, 21}, true},  {ghost.get(), 0x81, {11, 21}, false},
        {ghost.get(), 0x80, {11, 21}, true},  // the plain colour lifts it above 0x80000000
        {ghost.get(), 0x7F, {11, 21}, true}, {ghost.get(), 0, {10, 20}, false},
    };
    for (const PointCase& c : points) EXPECT_EQ(c.b->HitTestPoint(c.threshold, at, c.p), c.hit) << c.p.x << "," << c.p.y;
    // The rectangle has no width or height, yet it tests pixel (1,1), because its edges are
    // inclusive.
    EXPECT_TRUE(ghost->HitTestRect(0x80, at, Rect::Of(11, 11, 21, 21)));
    EXPECT_FALSE(ghost->HitTestRect(0x81, at, Rect::Of(11, 12, 21, 22)));
    // The large rectangle is cut down to the bitmap, where pixel (3,3) has the full alpha of 0xFF
    // that the threshold asks for.
    EXPECT_TRUE(ghost->HitTestRect(0xFF, at, Rect::Of(0, 100, 0, 100)));
    EXPECT_FALSE(ghost->HitTestRect(0, at, Rect::Of(0, 5, 0, 5)));
    EXPECT_TRUE(solid->HitTestRect(0, at, Rect::Of(14, 30, 24, 30)));  // touching counts
    // The second bitmap starts exactly at the far corner of the first. Touching counts as a hit,
    // and one more column to the right does not.
    EXPECT_TRUE(solid->HitTestBitmap(0, at, solid.get(), 0, Point{14, 24}));
    EXPECT_FALSE(solid->HitTestBitmap(0, at, solid.get(), 0, Point{15, 24}));
    EXPECT_TRUE(solid->HitTestBitmap(0, at, ghost.get(), 0xF0, Point{8, 18}));   // ghost's (3,3) on solid's (1,1)
    EXPECT_FALSE(solid->HitTestBitmap(0, at, ghost.get(), 0xF0, Point{12, 22})); // only (1,1) under solid: too faint
    Held other = Make(2, 2, true, 0xFFFFFFFF);
    // The first pixel of the other bitmap lies on ghost's (1,1), whose alpha is 0x80. That passes
    // at 0x80 and fails at 0x81, and ghost's (3,3) is out of reach of the 2 by 2 bitmap.
    EXPECT_TRUE(ghost->HitTestBitmap(0x80, at, other.get(), 0xFF, Point{11, 21}));
    EXPECT_FALSE(ghost->HitTestBitmap(0x81, at, other.get(), 0xFF, Point{11, 21}));
}

TEST(BitmapPixelOps, PixelDissolveVisitsEveryPixelOnce) {
    struct Case {
        int32_t w, h;
    };
    for (Case c : {Case{5, 3}, Case{8, 8}, Case{7, 13}, Case{2, 2}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Held b = Make(c.w, c.h, true, 0);
        // The same surface: the colour is written; each pixel counts its visits in the
        // colour's low byte through a source whose pixels are numbered.
        const int32_t count = c.w * c.h - 1;
        // With the same bitmap as source and destination, the fill colour in the last argument is
        // what gets written.
        const int32_t seed = b->PixelDissolve(b.get(), b->Bounds(), Point{0, 0}, 0, count, 0xFF00FF00);
        EXPECT_NE(seed, 0);
        for (int32_t y = 0; y < c.h; y++)
            for (int32_t x = 0; x < c.w; x++) ASSERT_EQ(b->StoredAt(x, y), 0xFF00FF00u) << x << "," << y;
        // From another bitmap: source pixels, in two calls that chain their seeds.
        Held source = Make(c.w, c.h, true, 0);
        // The alpha byte keeps pixel 0 from being 0, so a non-zero target pixel means that it was
        // written.
        for (int32_t i = 0; i < c.w * c.h; i++) source->Store(i % c.w, i / c.w, 0xFF000000u | uint32_t(i));
        Held target = Make(c.w, c.h, true, 0);
        const int32_t half = count / 2;
        const int32_t next = target->PixelDissolve(source.get(), source->Bounds(), Point{0, 0}, 0, half, 0);
        int32_t written = 0;
        for (int32_t i = 0; i < c.w * c.h; i++) written += target->StoredAt(i % c.w, i / c.w) != 0;
        EXPECT_EQ(written, half + 1);
        // For 5 by 3 the count is 14 and half is 7: the first call writes 8 pixels and the second
        // must supply the other 7, continuing from the returned seed. Any skipped pixel would
        // remain 0 and fail the comparison.
        target->PixelDissolve(source.get(), source->Bounds(), Point{0, 0}, next, count - half, 0);
        EXPECT_EQ(Stored(*target.get()), Stored(*source.get()));
    }
    // One pixel wide: nothing, and the seed comes back.
    Held thin = Make(1, 9, true, 0);
    // The seed 77 is returned unchanged, so a caller that chains its calls keeps its place.
    EXPECT_EQ(thin->PixelDissolve(thin.get(), thin->Bounds(), Point{0, 0}, 77, 100, 0xFFFFFFFF), 77);
    EXPECT_EQ(thin->StoredAt(0, 0), 0u);
    // A count past what the register can visit ends after one period.
    Held big = Make(16, 16, false, 0);
    // The count is far larger than the 256 pixels. The call must still come back, with each pixel
    // filled.
    big->PixelDissolve(big.get(), big->Bounds(), Point{0, 0}, 0, 0x7FFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(Stored(*big.get()), std::vector<uint32_t>(256, 0xFFFFFFFF));
}

}  // namespace
