/*
 * Checks the bitmap's random noise and Perlin noise pixel by pixel against small models written
 * here. Lehmer supplies the random numbers for both: the noise test draws from it in the order the
 * bitmap must follow, and TurbulenceModel builds its lattice and gradient tables from it. The
 * Perlin test then turns the model's channel sums into stored pixel values, so rounding and
 * clamping are compared as well. Draw order is the shared contract, since one extra or missing
 * draw shifts the values that come after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/BitmapData.h"
#include "render/PixelArithmetic.h"

namespace {

struct Held {
    explicit Held(BitmapData* b) : bitmap(b) {}
    // Releasing in the destructor gives the reference back even when a failed ASSERT leaves the
    // test early.
    ~Held() { bitmap->Release(nullptr); }
    BitmapData* operator->() const { return bitmap; }
    BitmapData* bitmap;
};

// The Held is returned straight from the expression, so it is built in the caller and Release runs
// once.
Held Make(int32_t w, int32_t h, bool transparent) { return Held(new BitmapData(nullptr, w, h, transparent, 0)); }

// Collects the raw stored values row by row: pixel (x, y) lands at index y * width + x, and whole
// bitmaps compare as vectors.
std::vector<uint32_t> Stored(const BitmapData& b) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < b.Height(); y++)
        for (int32_t x = 0; x < b.Width(); x++) out.push_back(b.StoredAt(x, y));
    return out;
}

// The minimal standard generator by plain 64-bit arithmetic.
struct Lehmer {
    explicit Lehmer(int64_t seed) {
        // The remainder keeps the sign of the seed, so 0 becomes 1 - 0 = 1 and -1 becomes 1 + 1 =
        // 2.
        if (seed < 1) seed = 1 - seed % 2147483646;
        // The state must stay below the modulus 2147483647, because a state equal to it would give
        // 0 from then on.
        if (seed > 2147483646) seed = 2147483646;
        s = seed;
    }
    uint32_t Next() {
        // The state is below 2^31 and 16807 below 2^15, so the product fits easily in 64 bits.
        // Seed 1 gives 16807 first.
        s = s * 16807 % 2147483647;
        return uint32_t(s);
    }
    int64_t s;
};

TEST(BitmapNoise, NoiseFollowsTheGenerator) {
    struct Case {
        const char* name;
        int32_t seed;
        // Both ends of low..high are included. In channels, bit 1 is red, 2 green, 4 blue and 8
        // alpha.
        uint32_t low, high, channels;
        bool gray, transparent;
    };
    const Case cases[] = {
        {"all colours", 5, 0, 255, 7, false, false},
        {"red and blue in a range", 99, 10, 40, 5, false, false},
        {"grey", 1234567, 0, 255, 7, true, false},
        {"alpha on a transparent bitmap", 3, 0, 255, 15, false, true},
        {"alpha unselected is opaque", 3, 0, 255, 7, false, true},
        {"negative seed", -1, 0, 255, 7, false, false},
        {"huge seed", 2147483647, 0, 255, 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held b = Make(7, 5, c.transparent);
        b->Noise(c.seed, c.low, c.high, c.channels, c.gray);
        Lehmer g(c.seed);
        // For 10..40 the range is 31, so a draw modulo 31 plus 10 stays within both ends.
        const uint32_t range = c.high - c.low + 1;
        for (int32_t i = 0; i < 35; i++) {
            uint32_t rgb[3] = {0, 0, 0};
            if (c.gray) {
                // Grey takes a single draw per pixel and shares it between the three colours.
                rgb[0] = rgb[1] = rgb[2] = g.Next() % range + c.low;
            } else {
                // A channel that is not selected stays 0 and takes no draw, so the next selected
                // channel gets the number it would have had.
                for (int k = 0; k < 3; k++)
                    if (c.channels & (1u << k)) rgb[k] = g.Next() % range + c.low;
            }
            const uint32_t colour = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            uint32_t want = colour;
            // The alpha draw comes after the colour draws. An opaque bitmap takes none, even with
            // bit 8 set, and without the bit alpha is 255.
            if (c.transparent) want = ScaleArgb(colour, (c.channels & 8) ? g.Next() % range + c.low : 255);
            ASSERT_EQ(b->StoredAt(i % 7, i / 7), want) << i;
        }
    }
    // Seeds 0 and 1 start the generator in the same state, while -1 starts it at 2 and must give
    // another picture.
    Held zero = Make(6, 6, false), one = Make(6, 6, false), minus = Make(6, 6, false);
    zero->Noise(0, 0, 255, 7, false);
    one->Noise(1, 0, 255, 7, false);
    minus->Noise(-1, 0, 255, 7, false);
    EXPECT_EQ(Stored(*zero.bitmap), Stored(*one.bitmap));
    EXPECT_NE(Stored(*minus.bitmap), Stored(*one.bitmap));
    Held flat = Make(3, 3, false);
    // With low equal to high the range is 1, so each draw gives 0 and the result is 128, or 0x80.
    flat->Noise(42, 128, 128, 7, true);
    EXPECT_EQ(Stored(*flat.bitmap), std::vector<uint32_t>(9, 0xFF808080));
    // An empty range fills nothing.
    flat->Noise(42, 200, 100, 7, false);
    EXPECT_EQ(Stored(*flat.bitmap), std::vector<uint32_t>(9, 0xFF808080));
}

// The lattice turbulence written from its published formulation: the reference's
// tables and the octave loop, computed in double.
class TurbulenceModel {
public:
    // The gradients of the four tables are drawn first, two numbers per entry, and the shuffle
    // draws follow from the same generator. Swapping the two stages would change both.
    explicit TurbulenceModel(int32_t seed) {
        Lehmer g(seed);
        for (int k = 0; k < 4; k++) {
            for (int i = 0; i < 256; i++) {
                lattice[i] = i;
                // A draw of 0..511 becomes a component from -1 to 255/256, and the pair is then
                // scaled to unit length.
                for (int j = 0; j < 2; j++) grad[k][i][j] = double(int64_t(g.Next() % 512) - 256) / 256;
                const double s = std::sqrt(grad[k][i][0] * grad[k][i][0] + grad[k][i][1] * grad[k][i][1]);
                grad[k][i][0] /= s;
                grad[k][i][1] /= s;
            }
        }
        // Shuffles from the top down with one draw per step. The partner comes from all 256
        // entries and not just from those up to i.
        for (int i = 255; i > 0; i--) {
            const int j = int(g.Next() % 256);
            const int t = lattice[i];
            lattice[i] = lattice[j];
            lattice[j] = t;
        }
        // Repeats the start of the tables so that a sum of two indices needs no second mask:
        // lattice[i] + by0 reaches 510 at most. The loop must run upwards, as entries 256 and 257
        // are read as sources after i = 0 and 1 have filled them.
        for (int i = 0; i < 258; i++) {
            lattice[256 + i] = lattice[i];
            for (int k = 0; k < 4; k++) grad[k][256 + i][0] = grad[k][i][0], grad[k][256 + i][1] = grad[k][i][1];
        }
    }
    struct Stitch {
        int w, h, wrapX, wrapY;
    };
    double Noise2(int k, double vx, double vy, const Stitch* st) const {
        // 4096 is a multiple of 256, so the mask further down removes it again. Using floor and
        // not a plain cast keeps rx0 and ry0 in 0..1 for coordinates still below zero.
        const double t0 = vx + 4096, t1 = vy + 4096;
        int bx0 = int(std::floor(t0)), by0 = int(std::floor(t1));
        int bx1 = bx0 + 1, by1 = by0 + 1;
        const double rx0 = t0 - std::floor(t0), ry0 = t1 - std::floor(t1), rx1 = rx0 - 1, ry1 = ry0 - 1;
        // The wrap has to come before the mask, because wrapX and wrapY include the 4096 that the
        // mask takes away.
        if (st) {
            if (bx0 >= st->wrapX) bx0 -= st->w;
            if (bx1 >= st->wrapX) bx1 -= st->w;
            if (by0 >= st->wrapY) by0 -= st->h;
            if (by1 >= st->wrapY) by1 -= st->h;
        }
        bx0 &= 255, bx1 &= 255, by0 &= 255, by1 &= 255;
        const int i = lattice[bx0], j = lattice[bx1];
        const double* q;
        // The curve 3t² - 2t³ is flat at 0 and 1, so neighbouring cells join without a crease.
        const double sx = rx0 * rx0 * (3 - 2 * rx0), sy = ry0 * ry0 * (3 - 2 * ry0);
        q = grad[k][lattice[i + by0]];
        double u = rx0 * q[0] + ry0 * q[1];
        q = grad[k][lattice[j + by0]];
        double v = rx1 * q[0] + ry0 * q[1];
        const double a = u + sx * (v - u);
        q = grad[k][lattice[i + by1]];
        u = rx0 * q[0] + ry1 * q[1];
        q = grad[k][lattice[j + by1]];
        v = rx1 * q[0] + ry1 * q[1];
        const double b = u + sx * (v - u);
        return a + sy * (b - a);
    }
    // The channel's value before rounding, scaled to 0..255 as the bitmap takes it.
    double Sum(int k, double x, double y, double fx, double fy, int octaves, bool fractal, const Stitch* stitch,
               const std::vector<double>& ox, const std::vector<double>& oy) const {
        // Works on a copy because the tile doubles with each octave, while the caller passes the
        // same one for every pixel.
        Stitch st = stitch ? *stitch : Stitch{};
        double sum = 0, ratio = 255;
        for (int o = 0; o < octaves; o++) {
            // Offsets are in pixels and are added before the frequency is applied. An octave
            // beyond the end of the list uses 0.
            const double n = Noise2(k, (x + (o < int(ox.size()) ? ox[size_t(o)] : 0)) * fx,
                                    (y + (o < int(oy.size()) ? oy[size_t(o)] : 0)) * fy, stitch ? &st : nullptr);
            sum += ratio * (fractal ? n : std::fabs(n));
            fx *= 2, fy *= 2, ratio /= 2;
            // wrapX is w + 4096, so doubling it counts 4096 twice and one has to go: w = 3 has
            // 4099, and the next octave has w = 6 and 8198 - 4096 = 4102.
            st.w *= 2, st.h *= 2, st.wrapX = 2 * st.wrapX - 4096, st.wrapY = 2 * st.wrapY - 4096;
        }
        return sum;
    }

private:
    int lattice[514];
    double grad[4][514][2];
};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

TEST(BitmapNoise, PerlinNoiseMatchesTheReferenceFormulation) {
    struct Case {
        const char* name;
        int32_t w, h;
        bool transparent;
        double baseX, baseY;
        int octaves;
        int32_t seed;
        bool stitch, fractal, gray;
        uint32_t channels;
        std::vector<double> ox, oy;
    };
    const Case cases[] = {
        {"fractal colour", 16, 12, false, 8, 5, 3, 7, false, true, false, 7, {}, {}},
        {"turbulence with alpha", 16, 12, true, 10, 10, 2, 99, false, false, false, 15, {}, {}},
        {"grey turbulence", 9, 9, false, 4, 6, 4, -5, false, false, true, 7, {}, {}},
        {"green only with offsets", 10, 7, false, 6, 3, 2, 12, false, true, false, 2, {3.5, -20}, {100, 0.25}},
        {"stitched", 24, 16, true, 7, 5, 3, 1, true, true, false, 13, {}, {}},
        {"negative base", 8, 8, false, -4, -9, 1, 3, false, true, false, 7, {}, {}},
        // Eight octaves over a wider image, and offsets that take the lattice below zero.
        {"eight octaves", 67, 23, true, 30, 18, 8, 2024, false, true, false, 15, {}, {}},
        {"eight octaves stitched", 48, 20, false, 9, 7, 8, 5, true, false, false, 7, {}, {}},
        {"far negative offsets", 21, 13, true, 5, 7, 3, 77, false, true, false, 15, {-9000.25, 0.5, -4096},
         {-5000.75, 12, -8193}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held b = Make(c.w, c.h, c.transparent);
        ASSERT_TRUE(b->PerlinNoise(c.baseX, c.baseY, c.octaves, c.seed, c.stitch, c.fractal, c.channels, c.gray, c.ox,
                                   c.oy));
        const TurbulenceModel model(c.seed);
        double fx = 1 / std::fabs(c.baseX), fy = 1 / std::fabs(c.baseY);
        TurbulenceModel::Stitch st{};
        if (c.stitch) {
            // Moves the frequency to the nearer one, by ratio, that fits a whole number of cells
            // across the side. With side 24 and base 7, 24/7 is about 3.43 cells; 3 cells are off
            // by a factor of 1.143 and 4 by 1.167, so 3/24 is taken.
            auto tile = [](double f, int side) {
                const double lo = std::floor(side * f) / side, hi = std::ceil(side * f) / side;
                return f / lo < hi / f ? lo : hi;
            };
            fx = tile(fx, c.w);
            fy = tile(fy, c.h);
            // The product is whole apart from double rounding, and adding 0.5 stops the cast from
            // dropping to the number below.
            st.w = int(c.w * fx + 0.5);
            st.h = int(c.h * fy + 0.5);
            st.wrapX = st.w + 4096;
            st.wrapY = st.h + 4096;
        }
        std::vector<int> wanted;  // table index per output slot: red, green, blue, alpha; -1 none
        int next = 0;
        // Tables go to the selected channels in turn and not by colour: mask 13 gives red 0, blue
        // 1 and alpha 2. Grey uses table 0 for the three colours and leaves 1 for alpha.
        for (int k = 0; k < 3; k++) wanted.push_back(c.gray ? 0 : (c.channels & (1u << k)) ? next++ : -1);
        if (c.gray) next = 1;
        wanted.push_back(c.transparent && (c.channels & 8) ? next : -1);
        for (int32_t y = 0; y < c.h; y++) {
            for (int32_t x = 0; x < c.w; x++) {
                int v[4];
                for (int slot = 0; slot < 4; slot++) {
                    if (wanted[size_t(slot)] < 0) {
                        v[slot] = slot == 3 ? 255 : 0;
                        continue;
                    }
                    const double s = model.Sum(wanted[size_t(slot)], x, y, fx, fy, c.octaves, c.fractal,
                                               c.stitch ? &st : nullptr, c.ox, c.oy);
                    // Fractal sums run around zero, so they are shifted up by 255, rounded and
                    // only then halved: a sum of 0 gives 255 >> 1 = 127. Halving before rounding
                    // could differ by one.
                    v[slot] = c.fractal ? int(std::nearbyint(s + 255)) >> 1 : int(std::nearbyint(s));
                }
                // Alpha is clamped first because it is the ceiling for the colours: red 200 with
                // alpha 90 is stored as 90.
                const int a = Clamp(v[3], 0, 255);
                const uint32_t want = uint32_t(a) << 24 | uint32_t(Clamp(v[0], 0, a)) << 16 |
                                      uint32_t(Clamp(v[1], 0, a)) << 8 | uint32_t(Clamp(v[2], 0, a));
                ASSERT_EQ(b->StoredAt(x, y), want) << x << "," << y;
            }
        }
        // This compares the model with itself and reads no bitmap, so a failure here points at the
        // wrap in Noise2 or at the tile set up above.
        if (c.stitch) {
            // The tile repeats: the column past the right edge is the left edge again.
            for (int32_t y = 0; y < c.h; y++)
                EXPECT_NEAR(model.Sum(0, c.w, y, fx, fy, c.octaves, true, &st, {}, {}),
                            model.Sum(0, 0, y, fx, fy, c.octaves, true, &st, {}, {}), 1e-6);
        }
    }
}

TEST(BitmapNoise, PerlinNoiseEdges) {
    // No frequency: one value everywhere.
    Held flat = Make(5, 5, false);
    ASSERT_TRUE(flat->PerlinNoise(0, 0, 4, 9, false, true, 7, false, {}, {}));
    EXPECT_EQ(Stored(*flat.bitmap), std::vector<uint32_t>(25, flat->StoredAt(0, 0)));
    // Turbulence is never negative and fractal noise centres near the middle.
    Held turbulence = Make(32, 32, false), fractal = Make(32, 32, false);
    turbulence->PerlinNoise(8, 8, 3, 4, false, false, 1, false, {}, {});
    fractal->PerlinNoise(8, 8, 3, 4, false, true, 1, false, {}, {});
    double mean = 0;
    // The bitmap has 32 * 32 = 1024 pixels, so dividing each red value by 1024 adds up to the
    // mean.
    for (uint32_t v : Stored(*fractal.bitmap)) mean += (v >> 16 & 0xFF) / 1024.0;
    EXPECT_NEAR(mean, 127, 20);
    bool anyRed = false;
    for (uint32_t v : Stored(*turbulence.bitmap)) {
        EXPECT_EQ(v & 0xFF00FFFF, 0xFF000000u);  // only red, opaque
        anyRed |= (v >> 16 & 0xFF) != 0;
    }
    EXPECT_TRUE(anyRed);
    Held invalid = Make(0, 0, false);
    // A bitmap without pixels makes the call report false.
    EXPECT_FALSE(invalid->PerlinNoise(8, 8, 3, 4, false, false, 1, false, {}, {}));
}

}  // namespace
