// The SSE2 forms of the filter kernels give the same bytes as the plain forms, on random
// images of odd sizes and every width and pass count the kernels take.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FilterTestSurface.h"
#include "platform/Cpu.h"
#include "render/FilterBlur.h"
#include "render/FilterConvolutionPaths.h"
#include "render/FilterKinds.h"
#include "render/RenderTables.h"

namespace {

// A linear congruential generator whose state wraps at 2^32 by unsigned arithmetic. Its low bits
// repeat quickly (the lowest just alternates), so Next drops the low eight; otherwise a choice
// such as Next() % 8 would run in a short cycle. A fixed seed repeats the same images on each run.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Premultiplied pixels with transparent runs, opaque runs and, in `wild` images, colour
// above alpha (which the kernels must treat alike all the same).
std::vector<uint32_t> RandomPixels(size_t count, uint32_t seed, bool wild) {
    Random random{seed};
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; i++) {
        // Kind 0 is clear and 1 opaque; the other six take any alpha, which may again be 0 or 255,
        // so both ends come up far more often than 1 in 256.
        const uint32_t kind = random.Next() % 8;
        const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : random.Next() & 0xFF;
        uint32_t v = a << 24;
        for (int32_t shift = 0; shift < 24; shift += 8) {
            // A remainder by a + 1 lies in 0..a, which keeps the colour premultiplied. Wild pixels
            // take any byte, even where alpha is 0.
            const uint32_t c = wild ? random.Next() & 0xFF : (a == 0 ? 0 : random.Next() % (a + 1));
            v |= c << shift;
        }
        pixels[i] = v;
    }
    return pixels;
}

std::vector<uint8_t> RandomMask(size_t count, uint32_t seed) {
    Random random{seed};
    std::vector<uint8_t> mask(count);
    for (uint8_t& m : mask) {
        const uint32_t kind = random.Next() % 4;
        m = uint8_t(kind == 0 ? 0 : kind == 1 ? 255 : random.Next() & 0xFF);
    }
    return mask;
}

// Reads through At, row by row, so two surfaces can be compared by their pixels with one ==.
std::vector<uint32_t> PixelsOf(FilterTestSurface& s) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < s.surface.height; y++)
        for (int32_t x = 0; x < s.surface.width; x++) out.push_back(s.At(x, y));
    return out;
}

// The choice between plain and SSE2 is a switch shared by the kernels, not an argument, so it
// stays as set until the next call changes it. Without SSE2 there would be no second form to
// compare, and the tests are skipped.
class ProcessorForms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasSse2()) GTEST_SKIP() << "no SSE2 on this processor";
    }
    // Runs after a failed test too, so a forced plain form does not carry over into the next test.
    void TearDown() override { ForcePlainForms(false); }

    // Runs `run` with the plain forms and then the SSE2 forms.
    template <typename Result, typename Run>
    static void BothForms(Run run, Result* plain, Result* fast) {
        // Both runs must start from the same data, so run has to build its own output or working
        // copy and leave its captured input alone. The switch ends on SSE2.
        ForcePlainForms(true);
        *plain = run();
        ForcePlainForms(false);
        *fast = run();
    }
};

// Widths around every change of the unit weight (powers of two), fractional taps that
// round to 0, power-of-two totals (a shift), w = 1 above 128, the 254 limit and more
// than half the line.
const double kWidths[] = {1.001, 1.25, 1.5, 2.0, 2.6, 3.0, 3.99, 4.0, 5.5, 7.9, 8.0, 9.0, 15.3, 16.0,
                          33.0, 63.7, 64.0, 100.5, 127.9, 128.0, 129.0, 200.0, 254.0, 300.0};

TEST_F(ProcessorForms, ColourPassGivesThePlainBytes) {
    const int32_t sizes[][2] = {{1, 1}, {7, 3}, {13, 17}, {37, 5}, {101, 33}, {300, 19}};
    uint32_t seed = 1;
    for (const auto& size : sizes) {
        const int32_t length = size[0], lines = size[1];
        for (double width : kWidths) {
            // Steps by 1 up to 4 and then by 5: 1, 2, 3, 4, 9 and 14 passes.
            for (int32_t passes = 1; passes <= 15; passes += (passes < 4 ? 1 : 5)) {
                SCOPED_TRACE(testing::Message() << length << "x" << lines << " width " << width << " passes "
                                                << passes);
                seed++;
                const std::vector<uint32_t> source = RandomPixels(size_t(length) * lines, seed, seed % 3 == 0);
                using Pixels = std::vector<uint32_t>;
                Pixels plain, fast;
                BothForms(
                    [&] {
                        // Both forms start from the same fill, so a pixel that only one of them
                        // writes shows as a difference.
                        Pixels out(source.size(), 0xDEADBEEF);
                        // The output is turned: a source line holds length pixels, an output line
                        // holds lines pixels, and pixel x of line y lands in line x at position y.
                        // For 7 x 3 the steps are 28 and 12 bytes, and both buffers hold 21
                        // pixels.
                        EXPECT_TRUE(BoxBlurPass(reinterpret_cast<const uint8_t*>(source.data()), length * 4,
                                                reinterpret_cast<uint8_t*>(out.data()), lines * 4, length, lines,
                                                width, passes));
                        return out;
                    },
                    &plain, &fast);
                ASSERT_EQ(plain, fast);
            }
        }
    }
}

TEST_F(ProcessorForms, MaskPassGivesThePlainBytes) {
    const int32_t sizes[][2] = {{1, 2}, {9, 31}, {33, 33}, {65, 7}, {260, 45}};
    uint32_t seed = 100;
    for (const auto& size : sizes) {
        const int32_t length = size[0], lines = size[1];
        for (double width : kWidths) {
            for (int32_t passes : {1, 2, 3, 7, 15}) {
                SCOPED_TRACE(testing::Message() << length << "x" << lines << " width " << width << " passes "
                                                << passes);
                const std::vector<uint8_t> source = RandomMask(size_t(length) * lines, seed++);
                using Mask = std::vector<uint8_t>;
                Mask plain, fast;
                BothForms(
                    [&] {
                        Mask out(source.size(), 0xA5);
                        // One byte per pixel, so the steps are the plain counts: for 9 x 31, 9 for
                        // the source and 31 for the turned output.
                        EXPECT_TRUE(BoxBlurPassAlpha(source.data(), length, out.data(), lines, length, lines, width,
                                                     passes));
                        return out;
                    },
                    &plain, &fast);
                ASSERT_EQ(plain, fast);
            }
        }
    }
}

TEST_F(ProcessorForms, TwoWayBlursGiveThePlainBytes) {
    struct Case {
        int32_t width, height, stride;
        double blurX, blurY;
        int32_t quality;
    };
    // Strides above the width, 40 for 31 and 9 for 5, leave padding after each line; it holds
    // random pixels and is compared too. A blur of 1.0 leaves the work to the other axis.
    const Case cases[] = {
        {31, 29, 31, 6.0, 6.0, 1},  {31, 29, 40, 2.5, 17.0, 3}, {70, 3, 70, 40.0, 1.0, 2},
        {5, 90, 9, 1.0, 12.0, 15},  {129, 65, 129, 255.0, 3.3, 2},
    };
    uint32_t seed = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.blurX << "/" << c.blurY << " q"
                                        << c.quality);
        const std::vector<uint32_t> image = RandomPixels(size_t(c.stride) * c.height, seed++, false);
        std::vector<uint32_t> plain, fast;
        BothForms(
            [&] {
                std::vector<uint32_t> work = image;
                EXPECT_TRUE(BlurArgbImage(work.data(), c.width, c.height, c.stride, c.blurX, c.blurY, c.quality));
                return work;
            },
            &plain, &fast);
        ASSERT_EQ(plain, fast);
        // Without this, two forms that both did nothing would pass.
        EXPECT_NE(plain, image);
        // The mask call takes no stride, so the mask is packed to width x height even where the
        // colour image has padding.
        const std::vector<uint8_t> mask = RandomMask(size_t(c.width) * c.height, seed++);
        std::vector<uint8_t> plainMask, fastMask;
        BothForms(
            [&] {
                std::vector<uint8_t> work = mask;
                EXPECT_TRUE(BlurAlphaImage(work.data(), c.width, c.height, c.blurX, c.blurY, c.quality));
                return work;
            },
            &plainMask, &fastMask);
        ASSERT_EQ(plainMask, fastMask);
    }
}

TEST_F(ProcessorForms, BottomUpStridesGiveThePlainBytes) {
    // Negative strides: the lines run upwards in memory, as in a bottom-up surface.
    const int32_t length = 23, lines = 19;
    const std::vector<uint32_t> source = RandomPixels(size_t(length) * lines, 77, false);
    std::vector<uint32_t> plain, fast;
    BothForms(
        [&] {
            std::vector<uint32_t> out(source.size(), 0);
            // Start of the last source line, pixel 23 x 18 = 414 of 437; each step of -92 bytes
            // goes one line up.
            const uint8_t* last = reinterpret_cast<const uint8_t*>(source.data() + size_t(length) * (lines - 1));
            // The output is turned, 23 lines of 19 pixels, so its last line starts at 19 x 22 =
            // 418. The source's 414 would be 4 too low and the walk up would leave the front of
            // the buffer.
            uint8_t* lastOut = reinterpret_cast<uint8_t*>(out.data() + size_t(lines) * (length - 1));
            EXPECT_TRUE(BoxBlurPass(last, -length * 4, lastOut, -lines * 4, length, lines, 5.5, 2));
            return out;
        },
        &plain, &fast);
    ASSERT_EQ(plain, fast);
}

struct Kernel {
    const char* name;
    int32_t columns, rows;
    std::vector<float> taps;
    float divisor, bias;
};

// Kernels of whole numbers (sharpen, edges, box, large and lopsided factors, a 1 x 1
// doubling, a 5 x 3) with divisors and biases that are and are not whole, and divisors
// of 0 and 1e-40 (infinite factor).
const std::vector<Kernel>& IntegerKernels() {
    // Built once and returned by reference, because jobs keep pointers to the taps and the kernels
    // must outlive them. 40000 does not fit a signed 16-bit number, which ends at 32767. The taps
    // of the tiny divisor sum to 0, and over an even colour 0 x infinity is not a number, so the
    // forms must agree on that as well.
    static const std::vector<Kernel> kernels = {
        {"sharpen", 3, 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 0},
        {"box", 3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0},
        {"edges with bias", 3, 3, {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 1, 128},
        {"emboss fractional divisor", 3, 3, {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 2.5f, 0.75f},
        {"large factors", 3, 3, {127, -127, 127, -127, 127, -127, 127, -127, 127}, 200, -3},
        {"beyond sixteen bits", 3, 3, {0, 0, 0, 0, 40000, 0, 0, 0, 0}, 40000, 0},
        {"divisor zero", 3, 3, {0, 1, 0, 1, -3, 1, 0, 1, 0}, 0, 10},
        {"tiny divisor", 3, 3, {0, 1, 0, 1, -4, 1, 0, 1, 0}, 1e-40f, 0},
        {"double", 1, 1, {2}, 1, 0},
        {"five by three", 5, 3, {1, 2, 3, 2, 1, 0, 0, 0, 0, 0, -1, -2, -3, -2, -1}, 3, 0.5f},
    };
    return kernels;
}

// A random unpremultiplied input and a job of each flag combination over it.
convolution::Job JobFor(const Kernel& k, const FilterImage& input, int32_t flags) {
    // Bits of flags: 1 premultiplied, 2 preserveAlpha, 4 clamp, 8 an offset of (1, -2). The job
    // stores pointers to input and to the kernel's factors, so both must stay alive and in place
    // while it is used.
    convolution::Job job;
    job.input = &input;
    job.dx = flags & 8 ? 1 : 0;
    job.dy = flags & 8 ? -2 : 0;
    job.columns = k.columns;
    job.rows = k.rows;
    job.coefficients = k.taps.data();
    for (int32_t j = 0; j < k.rows; j++) {
        for (int32_t i = 0; i < k.columns; i++) {
            const float c = k.taps[size_t(j * k.columns + i)];
            // Only non-zero factors are listed, each with its place relative to the centre: in the
            // 5 x 3 kernel i = 0 gives 0 - 5 / 2 = -2 and i = 4 gives 2. The full array stays
            // reachable through coefficients.
            if (c != 0) job.taps.push_back(convolution::Tap{i - k.columns / 2, j - k.rows / 2, c});
        }
    }
    // A divisor of 0 counts as 1. For the emboss kernel m = 1 / 2.5 = 0.4 and b = 0.75 - 0.499 =
    // 0.251.
    job.m = k.divisor != 0 ? 1.0f / k.divisor : 1.0f;
    job.b = k.bias - 0.499f;
    job.premultiplied = (flags & 1) != 0;
    job.preserveAlpha = (flags & 2) != 0;
    job.clamp = (flags & 4) != 0;
    job.defaultColor = 0x80FF4020;
    return job;
}

TEST_F(ProcessorForms, IntegerConvolutionGivesTheSinglePrecisionBytes) {
    const int32_t sizes[][2] = {{1, 1}, {2, 5}, {3, 3}, {4, 7}, {17, 9}, {40, 13}};
    uint32_t seed = 900;
    for (const Kernel& k : IntegerKernels()) {
        for (const auto& size : sizes) {
            FilterImage input;
            ASSERT_TRUE(input.Init(size[0], size[1]));
            // Wild colours suit unpremultiplied input, where a colour may exceed its alpha.
            input.pixels = RandomPixels(input.pixels.size(), seed++, true);
            for (int32_t flags = 0; flags < 16; flags++) {
                SCOPED_TRACE(testing::Message() << k.name << " " << size[0] << "x" << size[1] << " flags " << flags);
                const convolution::Job job = JobFor(k, input, flags);
                ASSERT_TRUE(convolution::HasIntegerTaps(job));
                // The area reaches past the input on every side.
                const Rect area = Rect::Of(-2, size[0] + 1, -1, size[1] + 2);
                FilterImage single, plain, fast;
                ASSERT_TRUE(single.Init(filterpixels::Width(area), filterpixels::Height(area)));
                ASSERT_TRUE(plain.Init(single.width, single.height));
                ASSERT_TRUE(fast.Init(single.width, single.height));
                // The single-precision result is the reference. Both integer forms are compared
                // with it, which also makes them equal to each other.
                convolution::ConvolveFloat(job, area, &single);
                // Set by hand rather than through BothForms, as there are three results; SSE2 is
                // back on before an assertion can leave the test.
                ForcePlainForms(true);
                convolution::ConvolveInteger(job, area, &plain);
                ForcePlainForms(false);
                convolution::ConvolveInteger(job, area, &fast);
                ASSERT_EQ(single.pixels, plain.pixels);
                ASSERT_EQ(single.pixels, fast.pixels);
            }
        }
    }
}

TEST_F(ProcessorForms, ConvolutionFilterGivesThePlainBytes) {
    // Whole filters, surface to surface, with the destination offset from the source.
    uint32_t seed = 1200;
    for (const Kernel& k : IntegerKernels()) {
        for (int32_t flags = 0; flags < 4; flags++) {
            SCOPED_TRACE(testing::Message() << k.name << " flags " << flags);
            FilterTestSurface source(37, 21);
            const std::vector<uint32_t> pixels = RandomPixels(37 * 21, seed++, false);
            for (int32_t i = 0; i < 37 * 21; i++) source.At(i % 37, i / 37) = pixels[size_t(i)];
            ConvolutionFilter f;
            f.SetMatrixSize(k.columns, k.rows);
            for (size_t i = 0; i < k.taps.size(); i++) f.coefficients[i] = k.taps[i];
            f.divisor = k.divisor;
            f.bias = k.bias;
            f.preserveAlpha = (flags & 1) != 0;
            f.clamp = (flags & 2) != 0;
            f.defaultColor = 0x40102030;
            std::vector<uint32_t> plain, fast;
            BothForms(
                [&] {
                    // The 33 x 19 source area lands at (4, 3) and ends at (37, 22), inside 40 x
                    // 24, so a margin surrounds it and a stray write by one form would show.
                    FilterTestSurface destination(40, 24);
                    EXPECT_TRUE(f.Apply(&source.surface, Rect::Of(2, 35, 1, 20), &destination.surface, Point{4, 3},
                                        source.Bounds(), FilterScale{}));
                    return PixelsOf(destination);
                },
                &plain, &fast);
            ASSERT_EQ(plain, fast);
        }
    }
}

TEST_F(ProcessorForms, ColorMatrixGivesThePlainBytes) {
    struct Matrix {
        const char* name;
        float values[20];
    };
    // The factor 15 is 30720 in steps of 1/2048 and still fits a signed 16-bit number; the 20 of
    // the last matrix does not, so that case runs in double precision whichever way the switch
    // stands.
    const Matrix matrices[] = {
        {"grey with offsets", {0.3f, 0.59f, 0.11f, 0, 10, 0.3f, 0.59f, 0.11f, 0, 10, 0.3f, 0.59f, 0.11f, 0, 10, 0, 0,
                               0, 1, 0}},
        {"negative factors and offsets", {-1, 0.5f, 0.25f, 0.1f, 255, 0.2f, -0.7f, 1.5f, 0, -40, 2, 2, -3, 0.5f, 7, 0.1f,
                                          0.2f, 0.3f, 0.4f, -20}},
        {"alpha offset makes clear pixels opaque", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 255}},
        {"sums beyond sixteen bits", {15, 15, 15, 0, 8000, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"alpha only", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0.37f, 0}},
        {"alpha only, full", {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
        {"double precision", {20, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}},
    };
    const SurfaceFormat formats[] = {DibSurface::kArgb32, DibSurface::kRgb32};
    uint32_t seed = 3000;
    for (const Matrix& matrix : matrices) {
        ColorMatrixFilter f;
        for (int32_t i = 0; i < 20; i++) f.matrix[i] = matrix.values[i];
        f.PrepareMatrix();
        for (SurfaceFormat from : formats) {
            for (SurfaceFormat to : formats) {
                for (bool wild : {false, true}) {
                    SCOPED_TRACE(testing::Message() << matrix.name << " formats " << int(from) << "/" << int(to)
                                                    << (wild ? " wild" : ""));
                    // 29 x 11: runs that are no multiple of eight, and more than one run.
                    FilterTestSurface source(29, 11, from);
                    const std::vector<uint32_t> pixels = RandomPixels(29 * 11, seed++, wild);
                    for (int32_t i = 0; i < 29 * 11; i++) source.At(i % 29, i / 29) = pixels[size_t(i)];
                    std::vector<uint32_t> plain, fast;
                    BothForms(
                        [&] {
                            // 29 x 11 at (1, 1) ends at (30, 12), which leaves a free column on
                            // each side and a free row on top, where stray writes show.
                            FilterTestSurface destination(31, 12, to);
                            EXPECT_TRUE(f.Apply(&source.surface, source.Bounds(), &destination.surface, Point{1, 1},
                                                source.Bounds(), FilterScale{}));
                            return PixelsOf(destination);
                        },
                        &plain, &fast);
                    ASSERT_EQ(plain, fast);
                }
            }
        }
    }
}

}  // namespace
