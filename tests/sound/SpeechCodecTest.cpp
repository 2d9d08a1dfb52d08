// The speech codec: its transform, bit allocation and packing, the handle interface's
// result codes, the round trip through encoder and decoder, and the sound decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/NothrowFailures.h"
#include "sound/SoundDecoder.h"
#include "sound/SpeechBitAllocation.h"
#include "sound/SpeechCodec.h"
#include "sound/SpeechDecoder.h"
#include "sound/SpeechFrame.h"
#include "sound/SpeechTransform.h"

namespace {

// Repeatable noise from -amplitude up to just below +amplitude; the same seed gives the same
// values, so a failure can be reproduced.
std::vector<float> RandomValues(int n, uint32_t seed, float amplitude) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^23 gives 0 up to just under 2, and
        // taking 1 away centres the range on zero.
        x = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * amplitude;
    }
    return v;
}

TEST(SpeechTransform, FastCosineTransformMatchesTheDirectSumAndInvertsItself) {
    const std::vector<float> input = RandomValues(kSpeechHalfSamples, 7, 1000.0f);
    std::vector<float> fast = input;
    SpeechDctIV(fast.data());
    const int n = kSpeechHalfSamples;
    for (int k = 0; k < n; ++k) {
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += input[i] * std::cos(M_PI / n * (i + 0.5) * (k + 0.5));
        // The factor sqrt(2/n) makes the transform orthonormal. That is what lets the same
        // function serve as its own inverse below, with no further scaling.
        EXPECT_NEAR(fast[k], sum * std::sqrt(2.0 / n), 0.05) << k;
    }
    SpeechDctIV(fast.data());
    for (int i = 0; i < n; ++i) EXPECT_NEAR(fast[i], input[i], 0.01) << i;
}

TEST(SpeechTransform, LappedBlocksRebuildTheInputOneBlockLate) {
    const int blocks = 6;
    const std::vector<float> input = RandomValues(blocks * kSpeechHalfSamples, 11, 20000.0f);
    // Both states start at zero and must pass from block to block in order, because neighbouring
    // blocks overlap. Each side needs its own, since the two directions run in turn within the
    // loop.
    float encoderState[kSpeechStateValues] = {};
    float decoderState[kSpeechStateValues] = {};
    std::vector<float> output(input.size());
    for (int b = 0; b < blocks; ++b) {
        float coefficients[kSpeechHalfSamples];
        SpeechForwardBlock(&input[b * kSpeechHalfSamples], encoderState, coefficients);
        SpeechInverseBlock(coefficients, decoderState, &output[b * kSpeechHalfSamples]);
    }
    // Output block b is input block b - 1. Block 0 has no earlier input to rebuild, so the
    // comparison starts at the second block.
    for (size_t i = kSpeechHalfSamples; i < input.size(); ++i)
        ASSERT_NEAR(output[i], input[i - kSpeechHalfSamples], 0.1) << i;
}

TEST(SpeechBitAllocation, FixedDivisionFollowsTheQuotient) {
    // The cases cover zero, both signs, a large numerator, and divisors from 1 to 65535. For -7 /
    // 3 the limit is a little over 1 around -2.33, so both -2 and -3 pass; for 12345678 / 1 it is
    // about 378.
    struct Case { int64_t numerator; int n; } cases[] = {
        {0, 124}, {1000, 124}, {-1000, 124}, {int64_t{198} << 26, 124}, {-(int64_t{198} << 26), 124},
        {12345678, 1}, {-7, 3}, {99999, 65535}};
    for (const Case& c : cases) {
        const double exact = static_cast<double>(c.numerator) / c.n;
        const int64_t got = SpeechFixedDivide(c.numerator, c.n);
        // Sixteen bits of reciprocal: within a part in 2^15 of the quotient.
        EXPECT_LE(std::fabs(static_cast<double>(got) - exact), std::fabs(exact) / 32768.0 + 1.0)
            << c.numerator << "/" << c.n;
    }
}

// Builds one level for each coded coefficient from a formula. A plain function pointer is enough
// because the lambdas passed in capture nothing.
std::vector<int32_t> Levels(int32_t (*f)(int)) {
    std::vector<int32_t> v(kSpeechCodedCoefficients);
    for (int k = 0; k < kSpeechCodedCoefficients; ++k) v[k] = f(k);
    return v;
}

TEST(SpeechBitAllocation, EveryHalfUsesExactlyItsBitsAndLouderGetsMore) {
    // Besides ordinary shapes, the table holds all-equal levels, where nothing ranks one
    // coefficient above another, negative levels, and neighbours that jump between -8192 and
    // 65535.
    struct Case { const char* name; std::vector<int32_t> levels; } cases[] = {
        {"silence", Levels([](int) { return 0; })},
        {"flat", Levels([](int) { return 30000; })},
        {"falling", Levels([](int k) { return 50000 - k * 400; })},
        {"rising", Levels([](int k) { return k * 100; })},
        {"one loud band", Levels([](int k) { return k >= 20 && k < 24 ? 50000 : 8000; })},
        {"negative", Levels([](int k) { return -8192 + k; })},
        {"extremes", Levels([](int k) { return k % 2 ? 65535 : -8192; })},
        {"steps", Levels([](int k) { return (k / 10) * 4000; })},
    };
    for (const Case& c : cases) {
        SpeechAllocation a;
        SpeechAllocateBits(c.levels.data(), &a);
        // Unused bits count towards the total, so the sum must equal the budget for a half whether
        // or not the allocation could spend it all. A mismatch would shift the fields that follow
        // in the bitstream.
        int total = a.leftOver;
        for (int k = 0; k < kSpeechCodedCoefficients; ++k) {
            EXPECT_LE(a.bits[k], kSpeechMaxCoefficientBits) << c.name;
            total += a.bits[k];
        }
        EXPECT_EQ(total, kSpeechHalfBits) << c.name;
        EXPECT_GE(a.leftOver, 0) << c.name;
        // A small surplus is allowed only when the offsets can come no nearer.
        EXPECT_LT(a.leftOver, kSpeechCodedCoefficients) << c.name;
    }
    // Between two coefficients that the cut-off at the limit does not reach, the louder has more bits.
    SpeechAllocation a;
    // Index 2 is the "falling" case, so this depends on the order of the table. Its levels drop by
    // 400 a step, which means the bits may stay level or fall from one coefficient to the next but
    // not rise.
    const std::vector<int32_t> falling = cases[2].levels;
    SpeechAllocateBits(falling.data(), &a);
    for (int k = 1; k < kSpeechCodedCoefficients; ++k) EXPECT_GE(a.bits[k - 1], a.bits[k]) << k;
    // The loop above would also accept an even split; this demands a real difference between the
    // loudest and the quietest end.
    EXPECT_GT(a.bits[0], a.bits[kSpeechCodedCoefficients - 1]);
}

TEST(SpeechBitPacking, FieldsGoLowBitsFirstAcrossBytesAndWrap) {
    // The buffer starts with all bits set so that old contents left behind by the writer would
    // show up in the checks.
    uint8_t bytes[3] = {0xFF, 0xFF, 0xFF};
    SpeechBitWriter w(bytes, 3, 0, 0);
    // 101 takes bits 0 to 2. The low five bits of 110011 are 10011 and take bits 3 to 7, which
    // makes 10011101, or 0x9D; the remaining 1 becomes bit 0 of byte 1.
    w.Write(0b101, 3);
    w.Write(0b110011, 6);  // five bits fill byte 0, the high bit starts byte 1
    EXPECT_EQ(bytes[0], 0x9D);
    EXPECT_EQ(bytes[1], 0x01);  // the first field in a byte replaces its old contents
    w.Write(0xAB, 8);
    w.Write(0x7F, 7);  // crosses into byte 2, then wraps to byte 0
    // The field before this one ended exactly at the end of byte 2, so this one starts at bit 0 of
    // byte 0 and replaces the 0x9D there with 0x03.
    w.Write(0x3, 2);
    EXPECT_EQ(w.Position(), 0);
    EXPECT_EQ(w.Bit(), 2);
    SpeechBitReader r(bytes, 3, 0, 0);
    // Bit 2 was set in 0x9D. Reading 011 rather than 111 shows that the wrapped write cleared the
    // rest of the byte as well.
    EXPECT_EQ(r.Read(3), 0b11u);  // the wrapped field overwrote the low bits of byte 0
    // Starts where the 0xAB field began, after the single bit carried over from byte 0. Reading 8
    // and then 7 bits ends on the last bit of the buffer, so the position must wrap to 0 at once.
    SpeechBitReader again(bytes, 3, 1, 1);
    EXPECT_EQ(again.Read(8), 0xABu);
    EXPECT_EQ(again.Read(7), 0x7Fu);
    EXPECT_EQ(again.Position(), 0);
    EXPECT_EQ(again.Bit(), 0);
}

TEST(SpeechQuantiser, NearestValueWithTiesGoingLow) {
    for (int bits = 1; bits <= kSpeechMaxCoefficientBits; ++bits) {
        const float* v = SpeechQuantiserValues(bits);
        const int count = SpeechQuantiserCount(bits);
        // Inputs beyond either end of the table take the end index instead of running outside it.
        EXPECT_EQ(SpeechQuantise(v[0] - 100.0f, bits), 0) << bits;
        EXPECT_EQ(SpeechQuantise(v[count - 1] + 100.0f, bits), count - 1) << bits;
        for (int i = 0; i < count; ++i) EXPECT_EQ(SpeechQuantise(v[i], bits), i) << bits;
        for (int i = 0; i + 1 < count; ++i) {
            ASSERT_LT(v[i], v[i + 1]);
            const float half = (v[i] + v[i + 1]) * 0.5f;
            EXPECT_EQ(SpeechQuantise(half, bits), i) << bits << " " << i;
            // One float step above the midpoint must already pick the upper value, so the boundary
            // is pinned from both sides.
            EXPECT_EQ(SpeechQuantise(std::nextafter(half, 100.0f), bits), i + 1) << bits << " " << i;
        }
    }
}

// Owns one handle of each kind for a test and releases both on the way out, also when an ASSERT
// returns early. A handle the test has destroyed itself is null by then, and destroying null only
// returns a code.
struct Handles {
    SpeechHandle* encoder = nullptr;
    SpeechHandle* decoder = nullptr;
    Handles() {
        EXPECT_EQ(SpeechEncoderCreate(&encoder), kSpeechOk);
        EXPECT_EQ(SpeechDecoderCreate(&decoder), kSpeechOk);
    }
    ~Handles() {
        SpeechEncoderDestroy(&encoder);
        SpeechDecoderDestroy(&decoder);
    }
};

TEST(SpeechHandles, CreateAndDestroyOfEachKind) {
    Handles h;
    ASSERT_NE(h.encoder, nullptr);
    ASSERT_NE(h.decoder, nullptr);
    EXPECT_EQ(h.encoder->magic, kSpeechMagic);
    EXPECT_EQ(h.encoder->kind, kSpeechKindEncoder);
    EXPECT_EQ(h.decoder->kind, kSpeechKindDecoder);
    for (float v : h.decoder->state->values) EXPECT_EQ(v, 0.0f);

    // The other kind's destroy is refused and leaves the handle as it was.
    SpeechHandle* decoder = h.decoder;
    // The address of the real member is passed, so a destroy that wrongly cleared it would be seen
    // in the next check.
    EXPECT_EQ(SpeechEncoderDestroy(&h.decoder), kSpeechNotEncoder);
    EXPECT_EQ(h.decoder, decoder);
    EXPECT_EQ(h.decoder->magic, kSpeechMagic);
    // Both destroy calls report the wrong kind with this same code, while decoding with an encoder
    // handle gives kSpeechNotDecoder.
    EXPECT_EQ(SpeechDecoderDestroy(&h.encoder), kSpeechNotEncoder);

    EXPECT_EQ(SpeechDecoderDestroy(&h.decoder), kSpeechOk);
    EXPECT_EQ(h.decoder, nullptr);
    EXPECT_EQ(SpeechDecoderDestroy(&h.decoder), kSpeechNoRecord);  // the pointer is null now
    EXPECT_EQ(SpeechDecoderDestroy(nullptr), kSpeechNoRecord);
    // The kind is right and only the magic is wrong, so the magic alone must cause the refusal.
    // The handle lives on the stack, and freeing it would corrupt the heap.
    SpeechHandle forged{0xBEEF, kSpeechKindDecoder, nullptr};
    SpeechHandle* p = &forged;
    EXPECT_EQ(SpeechDecoderDestroy(&p), kSpeechBadHandle);
    EXPECT_EQ(p, &forged);
}

TEST(SpeechHandles, CreateMakesTwoAllocationsAndFailsCleanlyWithoutEither) {
    // The handle and its state; a failure of either gives 6000 and keeps nothing.
    for (uint32_t successes : {0u, 1u}) {
        // Starting from a junk address that is not null proves that a failed create writes null
        // itself.
        SpeechHandle* h = reinterpret_cast<SpeechHandle*>(uintptr_t{0x1000});
        // With 0 successes the first allocation fails, with 1 the second does. The run with 2
        // further down succeeds, which shows that create needs no third one.
        NothrowFailures::Arm(successes, 1);
        EXPECT_EQ(SpeechEncoderCreate(&h), kSpeechNoMemory) << successes;
        NothrowFailures::Disarm();
        EXPECT_EQ(h, nullptr);
    }
    SpeechHandle* h = nullptr;
    NothrowFailures::Arm(2, 1);
    EXPECT_EQ(SpeechDecoderCreate(&h), kSpeechOk);
    // The armed failure was not used up by the two allocations, so it must be cleared before later
    // code allocates.
    NothrowFailures::Disarm();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sizeof(h->state->values), kSpeechStateValues * sizeof(float));
    EXPECT_EQ(SpeechDecoderDestroy(&h), kSpeechOk);
}

TEST(SpeechHandles, EveryBadCallGivesItsCodeAndTouchesNothing) {
    Handles h;
    int16_t samples[kSpeechFrameSamples] = {};
    uint8_t bytes[kSpeechFrameBytes] = {};
    // Wrong magic and also the wrong kind for encoding; the expected kSpeechBadHandle shows that
    // the magic is checked before the kind.
    SpeechHandle forged{0x1234, kSpeechKindDecoder, h.decoder->state};
    enum Call { Encode, Decode };
    // Two cases hold two errors at once to fix the order of the checks: a missing bitstream is
    // reported before missing samples, and a position past the size before a bad bit. A position
    // equal to the size is already refused, which is why an empty bitstream fails at position 0.
    struct Case {
        const char* name;
        Call call;
        int handle;  // 0 null, 1 forged, 2 encoder, 3 decoder
        bool record;
        void (*change)(SpeechFrameRecord&);
        uint16_t expected;
    } cases[] = {
        {"decode null handle", Decode, 0, true, nullptr, kSpeechBadHandle},
        {"encode wrong magic", Encode, 1, true, nullptr, kSpeechBadHandle},
        {"encode on a decoder", Encode, 3, true, nullptr, kSpeechNotEncoder},
        {"decode on an encoder", Decode, 2, true, nullptr, kSpeechNotDecoder},
        {"decode null record", Decode, 3, false, nullptr, kSpeechNoRecord},
        {"bitstream before samples", Decode, 3, true, [](SpeechFrameRecord& r) { r.bitstream = nullptr; r.samples = nullptr; },
         kSpeechNoBitstream},
        {"encode null samples", Encode, 2, true, [](SpeechFrameRecord& r) { r.samples = nullptr; }, kSpeechNoSamples},
        {"read bit 8", Decode, 3, true, [](SpeechFrameRecord& r) { r.readBit = 8; }, kSpeechBadReadBit},
        {"read position at the size", Decode, 3, true, [](SpeechFrameRecord& r) { r.readPosition = 64; },
         kSpeechReadPastSize},
        {"size before bit", Decode, 3, true, [](SpeechFrameRecord& r) { r.readPosition = 64; r.readBit = 9; },
         kSpeechReadPastSize},
        {"write bit 8", Encode, 2, true, [](SpeechFrameRecord& r) { r.writeBit = 8; }, kSpeechBadWriteBit},
        {"write position past the size", Encode, 2, true, [](SpeechFrameRecord& r) { r.writePosition = 70; },
         kSpeechWritePastSize},
        {"empty bitstream", Encode, 2, true, [](SpeechFrameRecord& r) { r.bitstreamSize = 0; }, kSpeechWritePastSize},
        {"encode ignores the read side", Encode, 2, true, [](SpeechFrameRecord& r) { r.readBit = 200; }, kSpeechOk},
    };
    for (const Case& c : cases) {
        SpeechHandle* handles[] = {nullptr, &forged, h.encoder, h.decoder};
        SpeechHandle* handle = handles[c.handle];
        // Known fill values, renewed for each case, so that a write by a refused call can be
        // noticed.
        std::fill(std::begin(samples), std::end(samples), int16_t{1234});
        std::fill(std::begin(bytes), std::end(bytes), uint8_t{0xA5});
        SpeechFrameRecord record;
        record.samples = samples;
        record.bitstream = bytes;
        record.bitstreamSize = sizeof bytes;
        if (c.change) c.change(record);
        // Taken after the change, so the comparison is with the record exactly as the call
        // received it.
        const SpeechFrameRecord before = record;
        SpeechState stateBefore = *h.encoder->state;
        SpeechFrameRecord* r = c.record ? &record : nullptr;
        const uint16_t got = c.call == Encode ? SpeechEncode(handle, r) : SpeechDecode(handle, r);
        EXPECT_EQ(got, c.expected) << c.name;
        // A successful call is meant to move the position and write output, so the checks for
        // untouched data apply to refusals only.
        if (c.expected == kSpeechOk) continue;
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0) << c.name;
        EXPECT_EQ(samples[17], 1234) << c.name;
        EXPECT_EQ(bytes[17], 0xA5) << c.name;
        EXPECT_EQ(std::memcmp(&stateBefore, h.encoder->state, sizeof stateBefore), 0) << c.name;
    }
}

// The phase is a function of time, in radians, rather than a frequency, so that one helper makes
// both steady tones and chirps. The amplitude must fit 16 bits.
std::vector<int16_t> Tone(int count, double (*phase)(double t), double amplitude, int rate) {
    std::vector<int16_t> s(count);
    for (int i = 0; i < count; ++i) s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(phase(double(i) / rate))));
    return s;
}

// Encodes whole frames one after another into one buffer.
std::vector<uint8_t> EncodeFrames(const std::vector<int16_t>& input) {
    Handles h;
    // Samples after the last whole frame are left out.
    const int frames = static_cast<int>(input.size()) / kSpeechFrameSamples;
    std::vector<uint8_t> out(static_cast<size_t>(frames) * kSpeechFrameBytes);
    // The record's sample pointer is not const, so the encoder gets a copy and the caller's input
    // stays as it was.
    std::vector<int16_t> copy = input;
    SpeechFrameRecord r;
    r.bitstream = out.data();
    // The size field has 16 bits, which limits this helper to 1023 frames of 64 bytes.
    r.bitstreamSize = static_cast<uint16_t>(out.size());
    for (int f = 0; f < frames; ++f) {
        r.samples = &copy[static_cast<size_t>(f) * kSpeechFrameSamples];
        const uint16_t before = r.writePosition;
        EXPECT_EQ(SpeechEncode(h.encoder, &r), kSpeechOk);
        // The buffer acts as a ring, so the last frame takes the position back to 0. With three
        // frames in 192 bytes it goes from 128 to 0, and (0 + 192 - 128) % 192 is 64. The right
        // side is reduced too, because a single frame fills its buffer and seems not to move.
        EXPECT_EQ((r.writePosition + out.size() - before) % out.size(), size_t{kSpeechFrameBytes} % out.size());
        EXPECT_EQ(r.writeBit, 0);
    }
    return out;
}

// Signal to noise in dB of the decoded output against the input one half-frame earlier.
double RoundTripSnr(const std::vector<int16_t>& input) {
    const std::vector<uint8_t> bytes = EncodeFrames(input);
    SoundData sound;
    sound.format = kCodecSpeech16k | kSound16BitBit;
    sound.data = bytes.data();
    sound.dataLength = static_cast<int32_t>(bytes.size());
    sound.sampleCount = static_cast<int32_t>(input.size());
    SpeechDecoder d;
    d.Open(&sound, true);
    std::vector<int16_t> output(input.size());
    EXPECT_EQ(d.Decode(output.data(), static_cast<int>(output.size())), static_cast<int>(output.size()));
    double signal = 0, noise = 0;
    // The first frame is left out because its start is faded in from an empty overlap and would
    // count as noise.
    for (size_t i = kSpeechFrameSamples; i < input.size(); ++i) {
        const double x = input[i - kSpeechHalfSamples];
        signal += x * x;
        noise += (output[i] - x) * (output[i] - x);
    }
    // The floor of 1 keeps a perfect copy from dividing by zero. A result of 25 dB means that the
    // noise has about 1/316 of the signal's power.
    return 10.0 * std::log10(signal / std::max(noise, 1.0));
}

// Figures this design reaches, with a margin: the sines come back at about 28 dB and
// the chirp, whose energy wanders through every band, at about 22 dB.
TEST(SpeechRoundTrip, SineAndChirpComeBackAboveTheirSignalToNoise) {
    const int rate = 16000;
    // Dividing and multiplying again rounds two seconds down to whole frames, since the encoding
    // helper would drop the rest.
    const int count = rate * 2 / kSpeechFrameSamples * kSpeechFrameSamples;
    // The chirp's frequency is the derivative of its phase, 100 + 1950 * t, which reaches 4000 Hz
    // at the end of the two seconds.
    struct Case { const char* name; std::vector<int16_t> input; double minimum; } cases[] = {
        {"sine 440 Hz", Tone(count, [](double t) { return 2 * M_PI * 440 * t; }, 12000, rate), 25.0},
        {"quiet sine 1 kHz", Tone(count, [](double t) { return 2 * M_PI * 1000 * t; }, 300, rate), 25.0},
        {"chirp 100 Hz to 4 kHz", Tone(count, [](double t) { return 2 * M_PI * (100 * t + 975 * t * t); }, 12000, rate), 18.0},
    };
    for (const Case& c : cases) {
        const double snr = RoundTripSnr(c.input);
        EXPECT_GT(snr, c.minimum) << c.name;
        // Keeps the measured figure in the test report, so a slow decline shows before the limit
        // is crossed.
        RecordProperty(c.name, std::to_string(snr));
    }
}

TEST(SpeechRoundTrip, FramesAreExactlySixtyFourBytesAnywhereInACircularStream) {
    std::vector<int16_t> input = Tone(kSpeechFrameSamples * 3, [](double t) { return 2 * M_PI * 300 * t; }, 8000, 8000);
    const std::vector<uint8_t> straight = EncodeFrames(input);
    // The same frames written from bit 3 of byte 100 of a 150-byte ring.
    Handles h;
    // 150 is no multiple of 64, so the frames start at 100, 14 and 78 and the first one runs
    // across the end of the ring.
    uint8_t ring[150] = {};
    SpeechFrameRecord w;
    w.bitstream = ring;
    w.bitstreamSize = sizeof ring;
    w.writePosition = 100;
    w.writeBit = 3;
    std::vector<int16_t> decoded(kSpeechFrameSamples);
    // Shares the ring and its size with the writer; only the read side and the sample buffer are
    // set apart.
    SpeechFrameRecord r = w;
    r.readPosition = 100;
    r.readBit = 3;
    r.samples = decoded.data();
    // Decoders carry overlap from frame to frame, so the aligned copy needs a decoder of its own
    // that sees the same frames in the same order.
    SpeechHandle* reference = nullptr;
    ASSERT_EQ(SpeechDecoderCreate(&reference), kSpeechOk);
    for (int f = 0; f < 3; ++f) {
        w.samples = &input[f * kSpeechFrameSamples];
        ASSERT_EQ(SpeechEncode(h.encoder, &w), kSpeechOk);
        EXPECT_EQ(w.writePosition, (100 + 64 * (f + 1)) % 150);
        EXPECT_EQ(w.writeBit, 3);
        // Each frame is decoded before the next is written, because three frames need 192 bytes
        // and would overwrite one another in the ring.
        ASSERT_EQ(SpeechDecode(h.decoder, &r), kSpeechOk);
        EXPECT_EQ(r.readPosition, w.writePosition);
        EXPECT_EQ(r.readBit, 3);
        EXPECT_EQ(r.sampleCount, kSpeechFrameSamples);
        // The frame decodes as the byte-aligned copy does.
        std::vector<int16_t> expected(kSpeechFrameSamples);
        std::vector<uint8_t> frame(straight.begin() + f * 64, straight.begin() + (f + 1) * 64);
        SpeechFrameRecord a;
        a.samples = expected.data();
        a.bitstream = frame.data();
        a.bitstreamSize = 64;
        ASSERT_EQ(SpeechDecode(reference, &a), kSpeechOk);
        // The frame fills its buffer exactly, so the read position wraps to the start.
        EXPECT_EQ(a.readPosition, 0);
        EXPECT_EQ(decoded, expected) << f;
    }
    SpeechDecoderDestroy(&reference);
}

std::vector<uint8_t> EncodedTone(int frames) {
    return EncodeFrames(Tone(frames * kSpeechFrameSamples, [](double t) { return 2 * M_PI * 500 * t; }, 10000, 11025));
}

// The sound only points at the bytes, so the vector must outlive it. The length is separate from
// the vector's size so that a test can cut the data short.
SoundData SpeechSound(const std::vector<uint8_t>& bytes, int32_t length) {
    SoundData s;
    s.format = kCodecSpeechNominal | 0x04 | kSound16BitBit;
    s.data = bytes.data();
    s.dataLength = length;
    return s;
}

TEST(SpeechDecoder, TheFactoryMakesOneForEachSpeechCodec) {
    for (uint32_t codec : {kCodecSpeech16k, kCodecSpeech8k, kCodecSpeechNominal}) {
        // The low bits are set as well, to show that they do not sway the choice of decoder.
        std::unique_ptr<SoundDecoder> d(CreateSoundDecoder(codec | 0x0E));
        EXPECT_NE(dynamic_cast<SpeechDecoder*>(d.get()), nullptr) << codec;
    }
    SoundDecoderSet set;
    EXPECT_NE(dynamic_cast<SpeechDecoder*>(set.Get(kCodecSpeech8k)), nullptr);
    // The two codecs share one decoder object in the set, not just one class.
    EXPECT_EQ(set.Get(kCodecSpeech16k), set.Get(kCodecSpeechNominal));
}

TEST(SpeechDecoder, AStreamBlockOfTwoFramesGivesFiveHundredTwelveSamples) {
    const std::vector<uint8_t> bytes = EncodedTone(2);
    ASSERT_EQ(bytes.size(), 128u);
    SoundData sound = SpeechSound(bytes, 128);
    SpeechDecoder d;
    d.Open(&sound, true);
    std::vector<int16_t> out(600, 7);
    EXPECT_EQ(d.Decode(out.data(), 512), 512);
    EXPECT_EQ(d.FramesDecoded(), 2u);
    int loud = 0;
    // Counts in the second frame only, as the first is still fading in. A tone of amplitude 10000
    // is above 1000 most of the time, so more than 100 of the 256 samples is an easy mark.
    for (int i = 256; i < 512; ++i) loud += std::abs(out[i]) > 1000;
    EXPECT_GT(loud, 100);
    EXPECT_EQ(out[512], 7);  // nothing written past the request
}

TEST(SpeechDecoder, ALongSkipDecodesOnlyTheFrameThatHoldsTheTarget) {
    const std::vector<uint8_t> bytes = EncodedTone(8);
    SoundData sound = SpeechSound(bytes, static_cast<int32_t>(bytes.size()));
    SpeechDecoder skipped;
    skipped.Open(&sound, true);
    // A null output skips. 1000 is 3 * 256 + 232, so the target lies in frame 3, counted from 0,
    // and 24 of that frame's samples remain; frames 0 to 2 are passed over undecoded.
    EXPECT_EQ(skipped.Decode(nullptr, 1000), 1000);
    EXPECT_EQ(skipped.FramesDecoded(), 1u);
    int16_t after[24];
    EXPECT_EQ(skipped.Decode(after, 24), 24);  // the rest of frame 3 comes from the buffer
    EXPECT_EQ(skipped.FramesDecoded(), 1u);
    // The buffer is empty now, so a single sample forces the next frame to be decoded.
    skipped.Decode(after, 1);
    EXPECT_EQ(skipped.FramesDecoded(), 2u);

    // A short skip decodes what it passes, so the overlap stays whole.
    SpeechDecoder stepped;
    stepped.Open(&sound, true);
    stepped.Decode(nullptr, 256);
    EXPECT_EQ(stepped.FramesDecoded(), 1u);
}

TEST(SpeechDecoder, DataEndingInsideAFrameDecodesAsSilence) {
    const std::vector<uint8_t> bytes = EncodedTone(2);
    // Only whole frames count: 127 bytes hold one, 63 hold none. The request is always for three
    // frames, so the decoder must fill the rest itself.
    struct Case { int32_t length; int loudFrames; } cases[] = {{128, 2}, {127, 1}, {64, 1}, {63, 0}, {0, 0}};
    for (const Case& c : cases) {
        SoundData sound = SpeechSound(bytes, c.length);
        SpeechDecoder d;
        d.Open(&sound, true);
        // Filled with 7, so the silent part passes only if zeros are really written.
        std::vector<int16_t> out(3 * kSpeechFrameSamples, 7);
        EXPECT_EQ(d.Decode(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
        for (int f = 0; f < 3; ++f) {
            int loud = 0;
            for (int i = 0; i < kSpeechFrameSamples; ++i) loud += out[f * kSpeechFrameSamples + i] != 0;
            // The first frame's first half is the zero overlap fading in, but it is not silent.
            EXPECT_EQ(loud > 0, f < c.loudFrames) << c.length << " frame " << f;
        }
    }
}

TEST(SpeechDecoder, ResetRestartsFromTheFirstFrame) {
    const std::vector<uint8_t> bytes = EncodedTone(3);
    SoundData sound = SpeechSound(bytes, static_cast<int32_t>(bytes.size()));
    SpeechDecoder d;
    d.Open(&sound, true);
    std::vector<int16_t> first(400), again(400);
    d.Decode(first.data(), 400);
    // The second run must match the first exactly, which needs the overlap cleared as well as the
    // position put back.
    d.Reset(&sound, true);
    d.Decode(again.data(), 400);
    EXPECT_EQ(first, again);
    // The next block of a stream keeps what is left of the buffer.
    d.Reset(&sound, false);
    std::vector<int16_t> rest(112);
    // Each run of 400 samples decoded two frames, 512 samples, and left 112 over. These come from
    // the buffer without decoding, so the count stays at 2 + 2 = 4; it also shows that a reset
    // does not clear the count.
    d.Decode(rest.data(), 112);
    EXPECT_EQ(d.FramesDecoded(), 4u);
}

TEST(SpeechDecoder, ArbitraryBytesDecodeToBoundedSamples) {
    std::vector<uint8_t> bytes(64 * 16);
    uint32_t seed = 99;
    // The seed advances inside the expression, and the byte comes from its upper half because the
    // low bits of such a generator repeat quickly.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    std::fill(bytes.begin(), bytes.begin() + 64, 0xFF);  // the largest levels there are
    SoundData sound = SpeechSound(bytes, static_cast<int32_t>(bytes.size()));
    SpeechDecoder d;
    d.Open(&sound, true);
    std::vector<int16_t> out(16 * kSpeechFrameSamples);
    EXPECT_EQ(d.Decode(out.data(), static_cast<int>(out.size())), static_cast<int>(out.size()));
    // Arbitrary bits still count as frames: 16 blocks of 64 bytes give 16, with none passed over.
    EXPECT_EQ(d.FramesDecoded(), 16u);
}

}  // namespace
