// Generated fills of the scripts' bitmap object: random noise and fractal Perlin noise
// (the lattice turbulence with four gradient tables and optional stitching), both from
// the minimal standard generator.
#include <cmath>
#include <memory>
#include <new>

#include "render/BitmapData.h"
#include "render/PixelArithmetic.h"

namespace {

constexpr int32_t kGeneratorMax = 2147483646;
constexpr int32_t kLatticeSize = 256;
constexpr int32_t kLatticeEntries = kLatticeSize + kLatticeSize + 2;
constexpr int32_t kNoiseTables = 4;
constexpr double kLatticeOffset = 4096.0;
constexpr uint32_t kOpaque = 0xFF000000u;

// The minimal standard generator, stepped by Schrage's method.
class Generator {
public:
    explicit Generator(int32_t seed) {
        if (seed < 1) seed = 1 - seed % kGeneratorMax;
        else if (seed > kGeneratorMax) seed = kGeneratorMax;
        state = seed;
    }
    int32_t Step() {
        state = 16807 * (state % 127773) - 2836 * (state / 127773);
        if (state <= 0) state += 2147483647;
        return state;
    }

private:
    int32_t state;
};

struct Gradient {
    double x, y;
};

struct PerlinTables {
    int32_t lattice[kLatticeEntries];
    Gradient gradient[kNoiseTables][kLatticeEntries];
};

void BuildTables(int32_t seed, PerlinTables* t) {
    Generator random(seed);
    for (int32_t k = 0; k < kNoiseTables; k++) {
        for (int32_t i = 0; i < kLatticeSize; i++) {
            t->lattice[i] = i;
            Gradient& g = t->gradient[k][i];
            g.x = double(random.Step() % (2 * kLatticeSize) - kLatticeSize) / kLatticeSize;
            g.y = double(random.Step() % (2 * kLatticeSize) - kLatticeSize) / kLatticeSize;
            const double length = std::sqrt(g.x * g.x + g.y * g.y);
            // Both parts zero has no direction: it stays zero.
            if (length > 0) g.x /= length, g.y /= length;
        }
    }
    for (int32_t i = kLatticeSize - 1; i > 0; i--) {
        const int32_t j = random.Step() % kLatticeSize;
        std::swap(t->lattice[i], t->lattice[j]);
    }
    for (int32_t i = 0; i < kLatticeSize + 2; i++) {
        t->lattice[kLatticeSize + i] = t->lattice[i];
        for (int32_t k = 0; k < kNoiseTables; k++) t->gradient[k][kLatticeSize + i] = t->gradient[k][i];
    }
}

struct Stitch {
    bool on = false;
    int32_t width = 0, height = 0, wrapX = 0, wrapY = 0;
};

double SCurve(double t) { return t * t * (3.0 - 2.0 * t); }
double Lerp(double t, double a, double b) { return a + t * (b - a); }

// The lattice noise at (px, py) for channels 0..n-1.
void LatticeNoise(const PerlinTables& t, double px, double py, const Stitch& stitch, int32_t n, double* out) {
    const double tx = px + kLatticeOffset, ty = py + kLatticeOffset;
    int32_t bx0 = int32_t(std::floor(tx)), by0 = int32_t(std::floor(ty));
    const double rx0 = tx - bx0, ry0 = ty - by0, rx1 = rx0 - 1.0, ry1 = ry0 - 1.0;
    int32_t bx1 = bx0 + 1, by1 = by0 + 1;
    if (stitch.on) {
        if (bx0 >= stitch.wrapX) bx0 -= stitch.width;
        if (bx1 >= stitch.wrapX) bx1 -= stitch.width;
        if (by0 >= stitch.wrapY) by0 -= stitch.height;
        if (by1 >= stitch.wrapY) by1 -= stitch.height;
    }
    bx0 &= 0xFF, bx1 &= 0xFF, by0 &= 0xFF, by1 &= 0xFF;
    const int32_t i = t.lattice[bx0], j = t.lattice[bx1];
    const int32_t b00 = t.lattice[i + by0], b10 = t.lattice[j + by0], b01 = t.lattice[i + by1],
                  b11 = t.lattice[j + by1];
    const double sx = SCurve(rx0), sy = SCurve(ry0);
    for (int32_t k = 0; k < n; k++) {
        const Gradient* g = t.gradient[k];
        const double a = Lerp(sx, rx0 * g[b00].x + ry0 * g[b00].y, rx1 * g[b10].x + ry0 * g[b10].y);
        const double b = Lerp(sx, rx0 * g[b01].x + ry1 * g[b01].y, rx1 * g[b11].x + ry1 * g[b11].y);
        out[k] = Lerp(sy, a, b);
    }
}

// A base frequency moved to the nearest one that tiles `side` pixels.
double StitchedFrequency(double f, int32_t side) {
    if (f == 0) return f;
    const double lo = std::floor(side * f) / side, hi = std::ceil(side * f) / side;
    return f / lo < hi / f ? lo : hi;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

}  // namespace

void BitmapData::Noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale) {
    // An empty range fills nothing.
    if (!IsValid() || high < low) return;
    const uint32_t range = high - low + 1;
    Generator random(seed);
    auto next = [&] { return uint32_t(random.Step()) % range + low; };
    const bool alphaChannel = Transparent() && (channels & kAlpha);
    for (int32_t y = 0; y < Height(); y++) {
        for (int32_t x = 0; x < Width(); x++) {
            uint32_t r = 0, g = 0, b = 0;
            if (grayScale) {
                r = g = b = next();
            } else {
                if (channels & kRed) r = next();
                if (channels & kGreen) g = next();
                if (channels & kBlue) b = next();
            }
            const uint32_t colour = kOpaque | r << 16 | g << 8 | b;
            if (!Transparent()) {
                Store(x, y, colour);
                continue;
            }
            Store(x, y, ScaleArgb(colour, alphaChannel ? next() : 255));
        }
    }
    NotifyChanged(Bounds());
}

bool BitmapData::PerlinNoise(double baseX, double baseY, int32_t octaves, int32_t seed, bool stitch,
                             bool fractalNoise, uint32_t channels, bool grayScale, const std::vector<double>& offsetsX,
                             const std::vector<double>& offsetsY) {
    if (!IsValid()) return false;
    std::unique_ptr<PerlinTables> tables(new (std::nothrow) PerlinTables);
    if (!tables) return true;
    BuildTables(seed, tables.get());
    double fx = baseX == 0 ? 0 : 1.0 / std::fabs(baseX), fy = baseY == 0 ? 0 : 1.0 / std::fabs(baseY);
    const bool alphaChannel = Transparent() && (channels & kAlpha);
    int32_t colourChannels = grayScale ? 1 : int32_t((channels & kRed) != 0) + ((channels & kGreen) != 0) + ((channels & kBlue) != 0);
    const int32_t n = colourChannels + (alphaChannel ? 1 : 0);
    Stitch base;
    if (stitch) {
        fx = StitchedFrequency(fx, Width());
        fy = StitchedFrequency(fy, Height());
        base.on = true;
        base.width = int32_t(std::lround(Width() * fx));
        base.height = int32_t(std::lround(Height() * fy));
        base.wrapX = base.width + int32_t(kLatticeOffset);
        base.wrapY = base.height + int32_t(kLatticeOffset);
    }
    auto offset = [](const std::vector<double>& v, int32_t i) { return size_t(i) < v.size() ? v[size_t(i)] : 0.0; };
    for (int32_t y = 0; y < Height(); y++) {
        for (int32_t x = 0; x < Width(); x++) {
            double sums[kNoiseTables] = {0, 0, 0, 0}, noise[kNoiseTables];
            double ratio = 255.0, freqX = fx, freqY = fy;
            Stitch s = base;
            for (int32_t octave = 0; octave < octaves; octave++) {
                LatticeNoise(*tables, (x + offset(offsetsX, octave)) * freqX, (y + offset(offsetsY, octave)) * freqY,
                             s, n, noise);
                for (int32_t k = 0; k < n; k++) sums[k] += ratio * (fractalNoise ? noise[k] : std::fabs(noise[k]));
                freqX *= 2;
                freqY *= 2;
                ratio /= 2;
                if (s.on) {
                    s.width *= 2;
                    s.height *= 2;
                    s.wrapX = 2 * s.wrapX - int32_t(kLatticeOffset);
                    s.wrapY = 2 * s.wrapY - int32_t(kLatticeOffset);
                }
            }
            int32_t values[kNoiseTables];
            for (int32_t k = 0; k < n; k++) {
                values[k] = fractalNoise ? int32_t(std::nearbyint(sums[k] + 255)) >> 1 : int32_t(std::nearbyint(sums[k]));
            }
            int32_t r = 0, g = 0, b = 0, next = 0;
            if (grayScale) {
                r = g = b = values[next++];
            } else {
                if (channels & kRed) r = values[next++];
                if (channels & kGreen) g = values[next++];
                if (channels & kBlue) b = values[next++];
            }
            const int32_t a = alphaChannel ? Clamp(values[next], 0, 255) : 255;
            Store(x, y, uint32_t(a) << 24 | uint32_t(Clamp(r, 0, a)) << 16 | uint32_t(Clamp(g, 0, a)) << 8 |
                            uint32_t(Clamp(b, 0, a)));
        }
    }
    NotifyChanged(Bounds());
    return true;
}
