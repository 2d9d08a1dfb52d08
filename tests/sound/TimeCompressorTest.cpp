// The time compressor: block sizes, staging, splices, pitch and smoothness.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/TimeCompressor.h"

namespace {

const double kPi = 3.14159265358979323846;

// Each sample is rounded to the nearest integer before the cast, so the amplitude has to stay
// within the 16-bit range.
std::vector<int16_t> Sine(int frames, double freq, int rate, double amplitude) {
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(amplitude * std::sin(2 * kPi * freq * i / rate)));
    return v;
}

// A vowel-like signal: glottal pulses at f0 through two resonances, with a slow
// loudness contour.
std::vector<int16_t> SpeechLike(int frames, int rate, double f0) {
    std::vector<int16_t> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        double s = 0;
        for (int h = 1; h <= 12; ++h) {
            // With f0 at 140 Hz the fifth harmonic lands on the 700 Hz resonance and gets about
            // 0.2 + 1.5 * 1.04 = 1.76, more than the fundamental's 1.01. The strongest partial is
            // therefore at 700 Hz and not at f0.
            double f = h * f0;
            double formant = std::exp(-std::pow((f - 700) / 250, 2)) + 0.6 * std::exp(-std::pow((f - 1200) / 300, 2));
            // Adding h radians to harmonic h only shifts the whole pulse in time; the shape of the
            // wave stays the same.
            s += (1.0 / h + 1.5 * formant) * std::sin(2 * kPi * f * t + h);
        }
        // The loudness swings between 0.2 and 1.0 three times a second and never reaches silence.
        double envelope = 0.6 + 0.4 * std::sin(2 * kPi * 3.0 * t);
        v[static_cast<size_t>(i)] = static_cast<int16_t>(std::lrint(3000 * envelope * s));
    }
    return v;
}

// Strongest frequency between lo and hi Hz: Goertzel power over a Hann window,
// a coarse scan then a fine one around the peak.
double DominantFrequency(const std::vector<int16_t>& x, int rate, double lo, double hi) {
    std::vector<double> w(x.size());
    // The window fades both ends to zero, so a tone that does not fit a whole number of cycles
    // leaks little power into distant frequencies.
    for (size_t n = 0; n < x.size(); ++n) w[n] = x[n] * (0.5 - 0.5 * std::cos(2 * kPi * double(n) / double(x.size())));
    auto power = [&](double f) {
        const double c = 2 * std::cos(2 * kPi * f / rate);
        double s1 = 0, s2 = 0;
        for (double v : w) {
            // The recurrence keeps just two past values, and the squared magnitude follows from
            // them after the last sample. The frequency need not be a whole number of cycles per
            // window.
            double s0 = v + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    // Starting below zero lets the first candidate win even on silence, where the result is lo.
    double best = lo, bestPower = -1;
    // A Hann peak over one second is about 4 Hz wide, and wider for shorter signals, so steps of 2
    // Hz cannot jump over it.
    for (double f = lo; f <= hi; f += 2.0) {
        double p = power(f);
        if (p > bestPower) bestPower = p, best = f;
    }
    const double centre = best;
    // The best power carries over from the coarse scan, so the result moves only to a stronger
    // frequency.
    for (double f = centre - 2; f <= centre + 2; f += 0.1) {
        double p = power(f);
        if (p > bestPower) bestPower = p, best = f;
    }
    return best;
}

// Feeds the input in chunks and joins what comes out. Flush stays false, so a rest shorter than
// one input block remains staged and is missing from the result.
std::vector<int16_t> Compress(TimeCompressor& tc, const std::vector<int16_t>& in, int chunk) {
    std::vector<int16_t> out;
    for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(chunk)) {
        int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), in.size() - pos));
        int capacity = 0;
        // This call offers no room and serves to learn the need. The same frames go in again
        // below, which works only if this call has not consumed them.
        tc.Process(in.data() + pos, n, nullptr, &capacity, false);
        // One spare sample keeps the buffer pointer usable when the need is zero. Capacity comes
        // back as the number of frames written, so the spare is not copied to the result.
        std::vector<int16_t> buf(static_cast<size_t>(capacity) + 1);
        capacity = static_cast<int>(buf.size());
        EXPECT_TRUE(tc.Process(in.data() + pos, n, buf.data(), &capacity, false));
        out.insert(out.end(), buf.begin(), buf.begin() + capacity);
    }
    return out;
}

TEST(TimeCompressor, OutputBlockFollowsTheRateTable) {
    struct Row { int rate, m; } rows[] = {{8000, 270}, {10000, 270}, {11000, 360}, {11025, 360}, {12000, 370},
                                          {16000, 510}, {22000, 730}, {22050, 730}, {44000, 1200}, {44100, 1480},
                                          {48000, 1567}, {32000, 1044}};
    for (const Row& r : rows) EXPECT_EQ(TimeCompressor::OutputBlockFor(r.rate), r.m) << r.rate;
}

TEST(TimeCompressor, FactorNeedsAtLeastOneInTwo) {
    double f = 0;
    // One in one would leave 4096 - 4096 = 0 frames to divide by, one in zero has no quotient, and
    // an empty block has nothing to shorten.
    EXPECT_FALSE(TimeCompressor::FactorForDroppingOneIn(4096, 1, &f));
    EXPECT_FALSE(TimeCompressor::FactorForDroppingOneIn(4096, 0, &f));
    EXPECT_FALSE(TimeCompressor::FactorForDroppingOneIn(0, 10, &f));
    ASSERT_TRUE(TimeCompressor::FactorForDroppingOneIn(4096, 10, &f));
    // The dropped count is a whole number: 4096 / 10 gives 409, so the factor is 4096 / 3687,
    // about 1.1109 and slightly under 10/9.
    EXPECT_DOUBLE_EQ(f, 4096.0 / (4096 - 409));
    ASSERT_TRUE(TimeCompressor::FactorForDroppingOneIn(4096, 2, &f));
    EXPECT_DOUBLE_EQ(f, 2.0);
    TimeCompressor tc;
    EXPECT_FALSE(tc.Create(0.5, 22050));  // lengthening is refused
}

TEST(TimeCompressor, OneInTenAt22kShortensBlocksOf811To730) {
    TimeCompressor tc;
    ASSERT_TRUE(tc.Create(10.0 / 9.0, 22050));
    EXPECT_EQ(tc.OutputBlock(), 730);
    // 730 * 10 / 9 is 811.1, of which the whole frames count.
    EXPECT_EQ(tc.InputBlock(), 811);
    std::vector<int16_t> in = Sine(8110, 440, 22050, 8000);
    std::vector<int16_t> out(7300);
    int capacity = 7300;
    ASSERT_TRUE(tc.Process(in.data(), 8110, out.data(), &capacity, false));
    EXPECT_EQ(capacity, 7300);
}

TEST(TimeCompressor, FirstBlocksPassThroughUntilTheHeldFramesAllowASplice) {
    TimeCompressor tc;
    ASSERT_TRUE(tc.Create(10.0 / 9.0, 22050));
    std::vector<int16_t> in = Sine(811 * 12, 440, 22050, 8000);
    std::vector<int16_t> out(730);
    for (int block = 1; block <= 9; ++block) {
        int capacity = 730;
        ASSERT_TRUE(tc.Process(in.data() + (block - 1) * 811, 811, out.data(), &capacity, false));
        // Each unspliced block takes in 811 frames and gives out 730, so the backlog grows by 81.
        EXPECT_EQ(tc.Held(), 81 * block);
        if (block == 1) {
            for (int i = 0; i < 730; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], in[static_cast<size_t>(i)]);
        }
    }
    // With 2M - N = 1460 - 811 = 649, eight blocks hold 648 frames and nine hold 729, so the tenth
    // block is the first to start with more than that.
    int capacity = 730;
    ASSERT_TRUE(tc.Process(in.data() + 9 * 811, 811, out.data(), &capacity, false));
    EXPECT_LT(tc.Held(), 81 * 10);  // the tenth block spliced
}

TEST(TimeCompressor, ShortChunkIsOnlyStaged) {
    TimeCompressor tc;
    ASSERT_TRUE(tc.Create(10.0 / 9.0, 22050));
    std::vector<int16_t> in = Sine(1000, 300, 22050, 5000);
    int16_t out[730];
    int capacity = 730;
    ASSERT_TRUE(tc.Process(in.data(), 500, out, &capacity, false));
    EXPECT_EQ(capacity, 0);
    EXPECT_EQ(tc.Staged(), 500);
    // Capacity is both input and output: the call before left it at 0, so the room has to be
    // stated again.
    capacity = 730;
    ASSERT_TRUE(tc.Process(in.data() + 500, 500, out, &capacity, false));
    EXPECT_EQ(capacity, 730);
    EXPECT_EQ(tc.Staged(), 1000 - 811);
    // The block is made of the 500 staged frames and 311 from the second chunk; comparing across
    // frame 500 shows that the seam loses nothing.
    for (int i = 0; i < 730; ++i) ASSERT_EQ(out[i], in[static_cast<size_t>(i)]);
}

TEST(TimeCompressor, SmallCapacityReportsTheNeed) {
    TimeCompressor tc;
    ASSERT_TRUE(tc.Create(10.0 / 9.0, 22050));
    std::vector<int16_t> in(2000);
    std::vector<int16_t> out(10);
    int capacity = 10;
    EXPECT_FALSE(tc.Process(in.data(), 2000, out.data(), &capacity, false));
    // 2000 frames hold two whole blocks of 811, and the other 378 would only be staged. A refused
    // call reports the need and must leave the stage empty, so the caller can repeat it with the
    // same input.
    EXPECT_EQ(capacity, 730 * 2);
    EXPECT_EQ(tc.Staged(), 0);
    // With flush, the staged rest counts as well.
    capacity = 10;
    EXPECT_FALSE(tc.Process(in.data(), 2000, out.data(), &capacity, true));
    // The rest of 378 frames shortens to 340, which makes 1800 in all.
    EXPECT_EQ(capacity, 730 * 2 + static_cast<int>(std::trunc((2000 - 2 * 811) / (10.0 / 9.0))));
}

TEST(TimeCompressor, FlushWritesTheStagedRestShortened) {
    TimeCompressor tc;
    ASSERT_TRUE(tc.Create(10.0 / 9.0, 22050));
    std::vector<int16_t> in = Sine(1000, 300, 22050, 5000);
    std::vector<int16_t> out(2000);
    int capacity = 2000;
    ASSERT_TRUE(tc.Process(in.data(), 1000, out.data(), &capacity, true));
    // One block gives 730 frames and the 189 left over give 170, together 900.
    EXPECT_EQ(capacity, 730 + static_cast<int>(std::trunc(189 / (10.0 / 9.0))));
    EXPECT_EQ(tc.Staged(), 0);
}

TEST(TimeCompressor, InputBlockIsClampedToTheInputArea) {
    TimeCompressor tc;
    ASSERT_TRUE(tc.Create(2.5, 44100));
    // Unclamped, the block would be 1480 * 2.5 = 3700 frames. The clamp to 3000 lowers the real
    // ratio to about 2.03.
    EXPECT_EQ(tc.InputBlock(), TimeCompressor::kInputFrames);
    std::vector<int16_t> in = Sine(30000, 440, 44100, 10000);
    std::vector<int16_t> out = Compress(tc, in, 4096);
    EXPECT_EQ(out.size(), static_cast<size_t>(1480 * (30000 / 3000)));
}

// One signal and rate for the pitch test, with one frame in k to be dropped. The name becomes part
// of the test's name, so it must be unique and made of letters and digits.
struct PitchCase {
    const char* name;
    int rate;
    int k;
    bool speech;
};

class TimeCompressorPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(TimeCompressorPitch, ShortensByTheFactorKeepingPitchWithoutClicks) {
    const PitchCase c = GetParam();
    const int frames = c.rate;  // one second
    const double freq = c.speech ? 140.0 : 440.0;
    std::vector<int16_t> in = c.speech ? SpeechLike(frames, c.rate, freq) : Sine(frames, freq, c.rate, 10000);
    double factor = 0;
    ASSERT_TRUE(TimeCompressor::FactorForDroppingOneIn(4096, c.k, &factor));
    TimeCompressor tc;
    ASSERT_TRUE(tc.Create(factor, c.rate));
    std::vector<int16_t> out = Compress(tc, in, 4096);
    const int m = tc.OutputBlock(), n = tc.InputBlock();
    // Only whole input blocks come out. At 11025 Hz with one in two, M is 360 and N is 720, so 15
    // blocks give 5400 frames.
    EXPECT_EQ(out.size(), static_cast<size_t>(m * (frames / n)));
    // Frames still staged are left out of the ratio. The one percent allows for N being a whole
    // number: 1973 / 1480 is 1.3331 where 1.3333 was asked for.
    double achieved = double(frames / n * n) / double(out.size());
    EXPECT_NEAR(achieved, factor, factor * 0.01);

    // Pitch: the strongest partial stays where it was.
    std::vector<int16_t> inPart(in.begin(), in.begin() + static_cast<long>(out.size()));
    // Both signals are measured over the same number of frames, so their peaks are equally sharp.
    // Merely playing faster by one in ten would move 440 Hz to about 489, far outside the one
    // percent.
    double fin = DominantFrequency(inPart, c.rate, 80, 1500);
    double fout = DominantFrequency(out, c.rate, 80, 1500);
    EXPECT_NEAR(fout, fin, fin * 0.01) << "in " << fin << " out " << fout;

    // Splices: the crossfade of two pieces of amplitude A over H frames changes the
    // signal by at most A * pi / H per frame beyond its own slope, with H > 2M - N.
    int maxIn = 0, maxOut = 0, peak = 0;
    for (size_t i = 1; i < in.size(); ++i) maxIn = std::max(maxIn, std::abs(in[i] - in[i - 1]));
    for (size_t i = 1; i < out.size(); ++i) maxOut = std::max(maxOut, std::abs(out[i] - out[i - 1]));
    for (int16_t s : in) peak = std::max(peak, std::abs(int(s)));
    // For the 44100 Hz sine M is 1480 and N is 1973, so the crossfade term is 2 * 10000 * pi /
    // 987, about 64, on top of the sine's own step of about 627.
    const double bound = maxIn + 2.0 * peak * kPi / (2 * m - n) + 2;
    EXPECT_LE(maxOut, bound);
}

INSTANTIATE_TEST_SUITE_P(Signals, TimeCompressorPitch,
                         ::testing::Values(PitchCase{"Sine22kOneInTen", 22050, 10, false},
                                           PitchCase{"Sine44kOneInFour", 44100, 4, false},
                                           PitchCase{"Sine11kOneInTwo", 11025, 2, false},
                                           PitchCase{"Speech22kOneInTen", 22050, 10, true},
                                           PitchCase{"Speech16kOneInFive", 16000, 5, true},
                                           PitchCase{"Speech8kOneInThree", 8000, 3, true}),
                         [](const ::testing::TestParamInfo<PitchCase>& i) { return i.param.name; });

}  // namespace
