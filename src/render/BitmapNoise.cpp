// Generated fills of the scripts' bitmap object: random noise and fractal Perlin noise
// (the lattice turbulence with four gradient tables and optional stitching), both from
// the minimal standard generator.
#include <algorithm>
#include <cmath>
#include <emmintrin.h>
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

// One lattice entry's gradients for the four channels, x parts then y parts, so that
// two channels at a time are worked in one register.
struct alignas(16) Gradients {
    double x[kNoiseTables];
    double y[kNoiseTables];
};

struct PerlinTables {
    int32_t lattice[kLatticeEntries];
    Gradients gradient[kLatticeEntries];
};

void BuildTables(int32_t seed, PerlinTables* t) {
    Generator random(seed);
    for (int32_t k = 0; k < kNoiseTables; k++) {
        for (int32_t i = 0; i < kLatticeSize; i++) {
            t->lattice[i] = i;
            double& gx = t->gradient[i].x[k];
            double& gy = t->gradient[i].y[k];
            gx = double(random.Step() % (2 * kLatticeSize) - kLatticeSize) / kLatticeSize;
            gy = double(random.Step() % (2 * kLatticeSize) - kLatticeSize) / kLatticeSize;
            const double length = std::sqrt(gx * gx + gy * gy);
            // Both parts zero has no direction: it stays zero.
            if (length > 0) gx /= length, gy /= length;
        }
    }
    for (int32_t i = kLatticeSize - 1; i > 0; i--) {
        const int32_t j = random.Step() % kLatticeSize;
        std::swap(t->lattice[i], t->lattice[j]);
    }
    for (int32_t i = 0; i < kLatticeSize + 2; i++) {
        t->lattice[kLatticeSize + i] = t->lattice[i];
        t->gradient[kLatticeSize + i] = t->gradient[i];
    }
}

struct Stitch {
    bool on = false;
    int32_t width = 0, height = 0, wrapX = 0, wrapY = 0;
};

double SCurve(double t) { return t * t * (3.0 - 2.0 * t); }

// The lattice noise at (px, py) is split by axis: the column part (x's lattice cells,
// offsets and curve) depends on x and the octave only, the row part on y and the octave,
// so each is worked out once. The arithmetic per pixel is the plain formulation's,
// operation for operation, so the bytes do not change.
struct LatticeAxis {
    int32_t cell0 = 0, cell1 = 0;  // lattice cells, wrapped and masked
    double r0 = 0, r1 = 0, curve = 0;
};

LatticeAxis AxisAt(double p, int32_t wrapAt, int32_t period, bool wrap) {
    LatticeAxis a;
    const double t = p + kLatticeOffset;
    int32_t b0 = int32_t(std::floor(t));
    a.r0 = t - b0;
    a.r1 = a.r0 - 1.0;
    int32_t b1 = b0 + 1;
    if (wrap) {
        if (b0 >= wrapAt) b0 -= period;
        if (b1 >= wrapAt) b1 -= period;
    }
    a.cell0 = b0 & 0xFF;
    a.cell1 = b1 & 0xFF;
    a.curve = SCurve(a.r0);
    return a;
}

struct alignas(16) Sums {
    double v[kNoiseTables] = {0, 0, 0, 0};
};

// One octave's frequencies, offsets, weight and stitching.
struct NoiseOctave {
    double freqX = 0, freqY = 0, offsetX = 0, offsetY = 0, ratio = 0;
    Stitch stitch;
};

void PlanOctaves(double fx, double fy, Stitch s, const std::vector<double>& offsetsX,
                 const std::vector<double>& offsetsY, int32_t octaves, NoiseOctave* plan) {
    auto offset = [](const std::vector<double>& v, int32_t i) { return size_t(i) < v.size() ? v[size_t(i)] : 0.0; };
    double ratio = 255.0;
    for (int32_t octave = 0; octave < octaves; octave++) {
        plan[octave] = {fx, fy, offset(offsetsX, octave), offset(offsetsY, octave), ratio, s};
        fx *= 2;
        fy *= 2;
        ratio /= 2;
        if (s.on) {
            s.width *= 2;
            s.height *= 2;
            s.wrapX = 2 * s.wrapX - int32_t(kLatticeOffset);
            s.wrapY = 2 * s.wrapY - int32_t(kLatticeOffset);
        }
    }
}

// A column's lattice entries for one octave: the permuted cells of its two x cells.
struct LatticeColumn {
    int32_t i = 0, j = 0;
    LatticeAxis axis;
};

void ColumnsOfOctave(const PerlinTables& t, const NoiseOctave& o, int32_t width, LatticeColumn* out) {
    for (int32_t x = 0; x < width; x++) {
        const LatticeAxis a = AxisAt((x + o.offsetX) * o.freqX, o.stitch.wrapX, o.stitch.width, o.stitch.on);
        out[x] = {t.lattice[a.cell0], t.lattice[a.cell1], a};
    }
}

LatticeAxis RowOfOctave(const NoiseOctave& o, int32_t y) {
    return AxisAt((y + o.offsetY) * o.freqY, o.stitch.wrapY, o.stitch.height, o.stitch.on);
}

// Two channels at once: each lane does the scalar formulation's operations in its
// order (no fused or reordered arithmetic), so the lanes equal the scalar results.
__m128d Dot(__m128d rx, __m128d ry, const Gradients& g, int32_t k) {
    return _mm_add_pd(_mm_mul_pd(rx, _mm_load_pd(g.x + k)), _mm_mul_pd(ry, _mm_load_pd(g.y + k)));
}
__m128d LerpPair(__m128d t, __m128d a, __m128d b) { return _mm_add_pd(a, _mm_mul_pd(t, _mm_sub_pd(b, a))); }

// Adds one octave of a row to its sums (kNoiseTables per pixel) for channels 0..n-1
// (the lanes past n are worked too, and never read).
void AddOctaveRow(const PerlinTables& t, const NoiseOctave& o, const LatticeAxis& row, const LatticeColumn* columns,
                  int32_t width, int32_t n, bool fractal, double* sums) {
    const __m128d ry0 = _mm_set1_pd(row.r0), ry1 = _mm_set1_pd(row.r1), sy = _mm_set1_pd(row.curve);
    const __m128d ratio = _mm_set1_pd(o.ratio);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    for (int32_t x = 0; x < width; x++) {
        const LatticeColumn& c = columns[x];
        const LatticeAxis& col = c.axis;
        const Gradients& g00 = t.gradient[t.lattice[c.i + row.cell0]];
        const Gradients& g10 = t.gradient[t.lattice[c.j + row.cell0]];
        const Gradients& g01 = t.gradient[t.lattice[c.i + row.cell1]];
        const Gradients& g11 = t.gradient[t.lattice[c.j + row.cell1]];
        const __m128d rx0 = _mm_set1_pd(col.r0), rx1 = _mm_set1_pd(col.r1), sx = _mm_set1_pd(col.curve);
        double* sum = sums + size_t(x) * kNoiseTables;
        for (int32_t k = 0; k < n; k += 2) {
            const __m128d a = LerpPair(sx, Dot(rx0, ry0, g00, k), Dot(rx1, ry0, g10, k));
            const __m128d b = LerpPair(sx, Dot(rx0, ry1, g01, k), Dot(rx1, ry1, g11, k));
            __m128d noise = LerpPair(sy, a, b);
            if (!fractal) noise = _mm_and_pd(noise, magnitude);
            _mm_store_pd(sum + k, _mm_add_pd(_mm_load_pd(sum + k), _mm_mul_pd(ratio, noise)));
        }
    }
}

// A base frequency moved to the nearest one that tiles `side` pixels.
double StitchedFrequency(double f, int32_t side) {
    if (f == 0) return f;
    const double lo = std::floor(side * f) / side, hi = std::ceil(side * f) / side;
    return f / lo < hi / f ? lo : hi;
}

// std::nearbyint in the current rounding mode, to an integer: the processor's conversion
// rounds by the same mode, without the library call's saving of the floating-point state.
int32_t RoundToInt(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }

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
    const int32_t levels = std::max(octaves, 0);
    const std::unique_ptr<NoiseOctave[]> plan(new (std::nothrow) NoiseOctave[size_t(levels)]);
    const std::unique_ptr<LatticeColumn[]> columns(new (std::nothrow) LatticeColumn[size_t(levels) * size_t(Width())]);
    // Aligned for the pairs of channels.
    const std::unique_ptr<Sums[]> sums(new (std::nothrow) Sums[size_t(Width())]);
    if ((levels && (!plan || !columns)) || !sums) return true;
    PlanOctaves(fx, fy, base, offsetsX, offsetsY, levels, plan.get());
    for (int32_t o = 0; o < levels; o++) ColumnsOfOctave(*tables, plan[size_t(o)], Width(), &columns[size_t(o) * size_t(Width())]);
    for (int32_t y = 0; y < Height(); y++) {
        std::fill(sums.get(), sums.get() + Width(), Sums{});
        for (int32_t o = 0; o < levels; o++)
            AddOctaveRow(*tables, plan[size_t(o)], RowOfOctave(plan[size_t(o)], y), &columns[size_t(o) * size_t(Width())],
                         Width(), n, fractalNoise, sums[0].v);
        for (int32_t x = 0; x < Width(); x++) {
            const double* sum = sums[size_t(x)].v;
            int32_t values[kNoiseTables];
            for (int32_t k = 0; k < n; k++) {
                values[k] = fractalNoise ? RoundToInt(sum[k] + 255) >> 1 : RoundToInt(sum[k]);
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
