// The ADPCM decoder against an encoder built from the same reconstruction rules, and its
// tables against the standard values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/AdpcmDecoder.h"

namespace {

// Packs values most significant bit first, the order in which the tests below spell out the
// stream. A zero byte is appended when its first bit arrives, so `bytes` holds `count` bits
// rounded up to whole bytes and the unused tail of the last byte reads as zero.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (count % 8 == 0) bytes.push_back(0);
            // Bit `count % 8` of a byte is counted from the top: putting the value 2 in 2 bits
            // into an empty writer gives the byte 0x80.
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
            ++count;
        }
    }
    std::vector<uint8_t> bytes;
    long count = 0;
};

// Decodes frames from hand-written bits.
std::vector<int16_t> DecodeBits(const BitWriter& w, uint32_t format, int frames) {
    // `sound` only points into the writer's bytes, so `w` must stay alive and unchanged until
    // decoding ends. The result holds `frames` samples per channel, and the caller must ask for as
    // many frames as it wrote codes for, plus the header frame.
    SoundData sound;
    sound.format = format;
    sound.data = w.bytes.data();
    sound.dataLength = static_cast<int32_t>(w.bytes.size());
    AdpcmDecoder d;
    d.Open(&sound, true);
    std::vector<int16_t> out(static_cast<size_t>(frames) * SoundFormatChannels(format));
    d.Decode(out.data(), frames);
    return out;
}

// The coding is lossy, so tests compare the decoder with `reconstructed` and not with the signal
// given to `Encode`.
struct Encoded {
    std::vector<uint8_t> bytes;
    std::vector<int16_t> reconstructed;  // what a decoder must give back, interleaved
};

// Chooses each code greedily and tracks the decoder's state exactly.
Encoded Encode(const std::vector<int16_t>& pcm, int channels, int codeSize) {
    Encoded e;
    BitWriter w;
    // The code size is written once, ahead of the first packet, as size minus 2, so sizes 2 to 5
    // fit in two bits. Later packets repeat only the sample and index headers.
    w.Put(static_cast<uint32_t>(codeSize - 2), 2);
    const int frames = static_cast<int>(pcm.size()) / channels;
    const int8_t* indexTable = AdpcmIndexTable(codeSize);
    const int signBit = 1 << (codeSize - 1);
    int predicted[2] = {0, 0}, index[2] = {0, 0};
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            int s = pcm[static_cast<size_t>(f) * channels + ch];
            if (f % kAdpcmPacketFrames == 0) {
                predicted[ch] = s;
                // A start index from the signal's local slope.
                index[ch] = (f / kAdpcmPacketFrames * 7 + ch * 13) % 64;
                // The first frame of a packet is stored as the raw sample and is therefore exact.
                // The modulo above keeps the index within its 6 bits; the second channel of the
                // second packet, for example, starts at (1 * 7 + 13) % 64 = 20, which makes a
                // decoder that fails to reload the index at a packet boundary show up.
                w.Put(static_cast<uint16_t>(s), 16);
                w.Put(static_cast<uint32_t>(index[ch]), 6);
                e.reconstructed.push_back(static_cast<int16_t>(s));
                continue;
            }
            // Tries every code and keeps the one whose saturated result lies nearest the input. A
            // negative `bestErr` marks that nothing was tried yet, and the strict comparison
            // leaves ties with the lower code.
            int best = 0;
            long bestErr = -1;
            int bestPredicted = 0;
            for (int code = 0; code < (1 << codeSize); ++code) {
                int step = kAdpcmStepTable[index[ch]];
                int diff = 0;
                // Walks the magnitude bits from the top, halving the step after each one. What is
                // left of the step is added whatever the code is, so code 0 still moves the sample
                // once the step is large enough. With 4-bit codes, code 7 at step 7 gives 7 + 3 +
                // 1 + 0 = 11.
                for (int bit = 1 << (codeSize - 2); bit; bit >>= 1) {
                    if (code & bit) diff += step;
                    step >>= 1;
                }
                diff += step;
                if (code & signBit) diff = -diff;
                int p = predicted[ch] + diff;
                // Saturating before the error is measured makes the search judge the value that
                // the decoder will really hold.
                if (p > 32767) p = 32767;
                if (p < -32768) p = -32768;
                long err = std::labs(long(p) - s);
                if (bestErr < 0 || err < bestErr) {
                    bestErr = err;
                    best = code;
                    bestPredicted = p;
                }
            }
            // The decoder keeps the unsaturated sum only until it saturates it.
            predicted[ch] = bestPredicted;
            // The sign bit is masked off because the adjustment depends on the magnitude alone.
            // The new index counts from this channel's next sample, and the clamp to 0..88 keeps
            // it inside the 89-entry step table.
            index[ch] += indexTable[best & (signBit - 1)];
            if (index[ch] < 0) index[ch] = 0;
            if (index[ch] > 88) index[ch] = 88;
            w.Put(static_cast<uint32_t>(best), codeSize);
            e.reconstructed.push_back(static_cast<int16_t>(bestPredicted));
        }
    }
    e.bytes = w.bytes;
    return e;
}

// Builds a repeatable signal: two sines plus noise from a fixed seed, with a different frequency
// and noise draw for each channel, so swapped channels would not compare equal. Frames 4500 to
// 5999 are the first full-scale square wave, so inputs longer than 4500 frames also cover
// saturation.
std::vector<int16_t> TestSignal(int frames, int channels) {
    std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
    uint32_t seed = 7;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Unsigned arithmetic wraps by definition, which keeps the sequence the same
            // everywhere. The top 12 bits minus 2048 give noise from -2048 to 2047.
            seed = seed * 1103515245u + 12345u;
            double s = 20000 * std::sin(i * (0.03 + 0.02 * c)) + 8000 * std::sin(i * 0.31) + int(seed >> 20) - 2048;
            // Full-scale stretches make the predictor saturate.
            if ((i / 1500) % 4 == 3) s = (i % 40 < 20) ? 32767 : -32768;
            if (s > 32767) s = 32767;
            if (s < -32768) s = -32768;
            v[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(s);
        }
    return v;
}

struct AdpcmCase {
    int codeSize;
    int channels;
};

class AdpcmRoundTrip : public ::testing::TestWithParam<AdpcmCase> {};

TEST_P(AdpcmRoundTrip, DecodesExactlyAcrossPacketsInAnyRequestSize) {
    const AdpcmCase c = GetParam();
    const int frames = 2 * kAdpcmPacketFrames + 1234;
    Encoded e = Encode(TestSignal(frames, c.channels), c.channels, c.codeSize);
    SoundData sound;
    // Bit 0 selects stereo. The 0x08 bit is left out in the other tests, which expect the same
    // samples without it.
    sound.format = 0x10 | 0x02 | (c.channels == 2 ? 1u : 0u) | 0x08;
    sound.data = e.bytes.data();
    sound.dataLength = static_cast<int32_t>(e.bytes.size());
    sound.sampleCount = frames;
    // Size 1 makes the decoder carry its state across every call, 333 does not divide the packet
    // length so some requests straddle a boundary, 4096 lines up with the packets, and 10000 takes
    // all 9426 frames in one call.
    for (int piece : {1, 333, 4096, 10000}) {
        AdpcmDecoder d;
        d.Open(&sound, true);
        std::vector<int16_t> out;
        std::vector<int16_t> buf(static_cast<size_t>(piece) * c.channels);
        int done = 0;
        while (done < frames) {
            int n = frames - done < piece ? frames - done : piece;
            EXPECT_EQ(d.Decode(buf.data(), n), n);
            out.insert(out.end(), buf.begin(), buf.begin() + n * c.channels);
            done += n;
        }
        ASSERT_EQ(out.size(), e.reconstructed.size());
        EXPECT_EQ(out, e.reconstructed) << "piece " << piece;
    }
}

TEST_P(AdpcmRoundTrip, SkipsFromTheStartLandOnTheSameSamples) {
    const AdpcmCase c = GetParam();
    const int frames = 3 * kAdpcmPacketFrames + 77;
    Encoded e = Encode(TestSignal(frames, c.channels), c.channels, c.codeSize);
    SoundData sound;
    sound.format = 0x12 | (c.channels == 2 ? 1u : 0u);
    sound.data = e.bytes.data();
    sound.dataLength = static_cast<int32_t>(e.bytes.size());
    sound.sampleCount = frames;
    // The skips land on the start, inside a packet, and just before, on and after a boundary. The
    // last one ends exactly where the fourth packet's header begins.
    for (int skip : {0, 1, 100, 4095, 4096, 4097, 8192, 9000, 3 * kAdpcmPacketFrames}) {
        AdpcmDecoder d;
        d.Open(&sound, true);
        // A null buffer discards the output, but the call must still report and consume the full
        // count.
        EXPECT_EQ(d.Decode(nullptr, skip), skip);
        std::vector<int16_t> out(static_cast<size_t>(50) * c.channels);
        d.Decode(out.data(), 50);
        for (int i = 0; i < 50 && skip + i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ(out[static_cast<size_t>(i) * c.channels + ch],
                          e.reconstructed[static_cast<size_t>(skip + i) * c.channels + ch])
                    << "skip " << skip << " frame " << i;
    }
}

TEST_P(AdpcmRoundTrip, DataEndingMidPacketZeroFillsTheRest) {
    const AdpcmCase c = GetParam();
    const int frames = kAdpcmPacketFrames + 500;
    Encoded e = Encode(TestSignal(frames, c.channels), c.channels, c.codeSize);
    SoundData sound;
    sound.format = 0x12 | (c.channels == 2 ? 1u : 0u);
    sound.data = e.bytes.data();
    // Cut in the middle of the second packet.
    const long bitsPerFrame = long(c.codeSize) * c.channels;
    // Counts the 2 size bits, the whole first packet, the second packet's headers and 200 coded
    // frames. For mono 4-bit codes that is 2 + 16402 + 22 + 800 = 17226 bits, which the division
    // cuts to 2153 bytes.
    const long keepBits = 2 + long(c.channels) * (22 + c.codeSize * 4095L) + c.channels * 22L + 200 * bitsPerFrame;
    sound.dataLength = static_cast<int32_t>(keepBits / 8);
    sound.sampleCount = frames;
    AdpcmDecoder d;
    d.Open(&sound, true);
    // The non-zero fill tells samples that the decoder set to zero from samples it never wrote.
    std::vector<int16_t> out(static_cast<size_t>(frames) * c.channels, 0x5555);
    EXPECT_EQ(d.Decode(out.data(), frames), frames);
    // A frame decodes only when all of its bits arrived.
    const long firstPacketBits = long(c.channels) * (22 + c.codeSize * 4095L);
    const long bits = long(sound.dataLength) * 8;
    // The added 1 is the second packet's first frame, which its header carries. In the mono 4-bit
    // case 17224 bits remain, leaving 798 for codes, so 199 whole codes fit and 4097 + 199 = 4296
    // frames decode.
    const long decodable = kAdpcmPacketFrames + 1 + (bits - 2 - firstPacketBits - c.channels * 22L) / bitsPerFrame;
    // Makes sure that some frames are left for the zero-fill check.
    ASSERT_LT(decodable, frames);
    for (long i = 0; i < frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch) {
            int16_t got = out[static_cast<size_t>(i) * c.channels + ch];
            if (i < decodable) ASSERT_EQ(got, e.reconstructed[static_cast<size_t>(i) * c.channels + ch]) << i;
            else ASSERT_EQ(got, 0) << i;
        }
}

INSTANTIATE_TEST_SUITE_P(CodeSizes, AdpcmRoundTrip,
                         ::testing::Values(AdpcmCase{2, 1}, AdpcmCase{3, 1}, AdpcmCase{4, 1}, AdpcmCase{5, 1},
                                           AdpcmCase{2, 2}, AdpcmCase{3, 2}, AdpcmCase{4, 2}, AdpcmCase{5, 2}),
                         [](const ::testing::TestParamInfo<AdpcmCase>& i) {
                             return "Bits" + std::to_string(i.param.codeSize) + (i.param.channels == 2 ? "Stereo" : "Mono");
                         });

// Code 7 at index 0 uses step 7 and adds 7 + 3 + 1 + 0. Its adjustment of 8 then selects step 16,
// and code 0 adds only the leftover 2, giving 1000, 1011, 1013.
TEST(AdpcmDecoder, FourBitCodeSevenAddsElevenAndMovesTheIndexToEight) {
    BitWriter w;
    w.Put(2, 2);      // code size 4
    w.Put(1000, 16);  // first sample
    w.Put(0, 6);      // index 0
    w.Put(0x7, 4);    // 0111
    w.Put(0x0, 4);    // step 16 at index 8: diff = 16 >> 3 = 2
    std::vector<int16_t> out = DecodeBits(w, 0x12, 3);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 1011);
    EXPECT_EQ(out[2], 1011 + 2);
}

// The standard 89 steps and the index adjustments of each code size, written out here so that
// a wrong entry in the decoder's tables shows in what it decodes.
const int32_t kStandardSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by code size and then by the code without its sign bit, so size n has 2^(n-1) entries.
// Sizes 0 and 1 are empty placeholders.
const std::vector<int> kStandardIndexSteps[6] = {
    {}, {}, {-1, 2}, {-1, -1, 2, 4}, {-1, -1, -1, -1, 2, 4, 6, 8},
    {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};

// A positive code with every magnitude bit set adds the step and each of its halvings, one per
// magnitude bit; the sum grows with the step, so it tells the steps apart.
int32_t FullMagnitudeDiff(int32_t step, int codeSize) {
    int32_t diff = 0;
    // There are `codeSize` terms: one for each of the `codeSize - 1` magnitude bits and one for
    // the leftover step. Step 16 with 4-bit codes gives 16 + 8 + 4 + 2 = 30.
    for (int halvings = 0; halvings < codeSize; ++halvings) diff += step >> halvings;
    return diff;
}

// Starting at the floor also leaves room above: the largest sum, step 32767 with 5-bit codes, is
// 63483 and ends at 30715, so the final positive code never saturates and the step can be read
// from it.
constexpr int32_t kLowest = -32768;
constexpr int kHighestStartIndex = 63;  // the header holds 6 bits of index

// A packet header at the lowest sample, then the given codes.
std::vector<int16_t> DecodeCodesFrom(int startIndex, int codeSize, const std::vector<uint32_t>& codes) {
    // Returns the header's sample followed by one sample per code, in mono.
    BitWriter w;
    w.Put(static_cast<uint32_t>(codeSize - 2), 2);
    w.Put(static_cast<uint16_t>(kLowest), 16);
    w.Put(static_cast<uint32_t>(startIndex), 6);
    for (uint32_t code : codes) w.Put(code, codeSize);
    return DecodeBits(w, 0x12, 1 + static_cast<int>(codes.size()));
}

// Negative codes keep the sample saturated at the lowest value while they move the index, so a
// final positive code with every magnitude bit shows the step at the index reached.
TEST(AdpcmDecoder, EveryStepIsTheStandardOne) {
    constexpr int kCodeSize = 5;
    // Only 5-bit codes have an adjustment of exactly +1, which lets the test stop on any index
    // above 63.
    constexpr uint32_t kUpOne = 0x10 | 0x8;  // negative; its index adjustment is +1
    for (int index = 0; index < 89; ++index) {
        // Indexes up to 63 come straight from the header. Index 70 starts at 63 and needs seven
        // `kUpOne` codes.
        const int start = std::min(index, kHighestStartIndex);
        std::vector<uint32_t> codes(static_cast<size_t>(index - start), kUpOne);
        codes.push_back(0xF);
        std::vector<int16_t> out = DecodeCodesFrom(start, kCodeSize, codes);
        EXPECT_EQ(out.back(), kLowest + FullMagnitudeDiff(kStandardSteps[index], kCodeSize)) << "index " << index;
    }
}

TEST(AdpcmDecoder, EveryIndexAdjustmentIsTheStandardOneAndClamps) {
    for (int codeSize = 2; codeSize <= 5; ++codeSize) {
        const uint32_t signBit = 1u << (codeSize - 1);
        const std::vector<int>& adjust = kStandardIndexSteps[codeSize];
        // The largest adjustment repeated from the highest start index ends clamped at the top.
        const std::vector<uint32_t> climbToTop(88 / adjust.back() + 1, signBit | (signBit - 1));
        // Index 0 exercises the lower clamp and 88 the upper one, while from 44 no adjustment
        // reaches either end. The header cannot express 88, hence the climb.
        struct Start {
            int header;
            bool climb;
            int index;
        } starts[] = {{0, false, 0}, {44, false, 44}, {kHighestStartIndex, true, 88}};
        for (const Start& start : starts) {
            for (uint32_t magnitude = 0; magnitude < signBit; ++magnitude) {
                std::vector<uint32_t> codes = start.climb ? climbToTop : std::vector<uint32_t>{};
                // The negative code under test changes only the index; the positive code after it
                // makes that index visible in the last sample.
                codes.push_back(signBit | magnitude);
                codes.push_back(signBit - 1);
                std::vector<int16_t> out = DecodeCodesFrom(start.header, codeSize, codes);
                const int moved = std::clamp(start.index + adjust[magnitude], 0, 88);
                SCOPED_TRACE(testing::Message()
                             << codeSize << "-bit code " << magnitude << " from index " << start.index);
                // If the sample had left the floor, the final difference would no longer identify
                // the step.
                EXPECT_EQ(out[out.size() - 2], kLowest);
                EXPECT_EQ(out.back(), kLowest + FullMagnitudeDiff(kStandardSteps[moved], codeSize));
            }
        }
    }
}

// After the size bits come both channels' sample and index, left first, and only then the
// interleaved codes.
TEST(AdpcmDecoder, StereoHeadersPrecedeTheFirstCodes) {
    BitWriter w;
    w.Put(3, 2);  // 5-bit codes
    w.Put(static_cast<uint16_t>(-500), 16);
    w.Put(10, 6);
    w.Put(700, 16);
    w.Put(20, 6);
    w.Put(0x10 | 0x8, 5);  // left: negative, top magnitude bit
    w.Put(0x08, 5);        // right: positive, top magnitude bit
    std::vector<int16_t> out = DecodeBits(w, 0x13, 2);
    EXPECT_EQ(out[0], -500);
    EXPECT_EQ(out[1], 700);
    auto diffFor = [](int index) {
        int step = kAdpcmStepTable[index];
        // With 5-bit codes the top magnitude bit adds the full step, and the leftover after four
        // halvings is step >> 4. Index 10 has step 19 and gives 19 + 1 = 20, so left ends at -520;
        // index 20 has step 50 and gives 53, so right ends at 753.
        int diff = step;  // top bit set
        step >>= 1;
        step >>= 1;
        step >>= 1;
        step >>= 1;
        return diff + step;
    };
    EXPECT_EQ(out[2], -500 - diffFor(10));
    EXPECT_EQ(out[3], 700 + diffFor(20));
}

TEST_P(AdpcmRoundTrip, FrameCountIsWhatTheBitsHold) {
    const AdpcmCase c = GetParam();
    for (int frames : {1, 2, 4095, 4096, 4097, 9000}) {
        Encoded e = Encode(TestSignal(frames, c.channels), c.channels, c.codeSize);
        const long packets = (frames + kAdpcmPacketFrames - 1) / kAdpcmPacketFrames;
        // Each packet spends 22 bits per channel on its first frame, so only `frames - packets`
        // frames are stored as codes.
        const long used = 2 + packets * 22L * c.channels + (frames - packets) * long(c.codeSize) * c.channels;
        // Padding bits of the last byte hold one more frame when there are enough,
        // unless that frame would start a packet (22 bits per channel).
        const long padding = long(e.bytes.size()) * 8 - used;
        const long roomInPacket = frames % kAdpcmPacketFrames ? kAdpcmPacketFrames - frames % kAdpcmPacketFrames : 0;
        // Two mono frames of 2-bit codes use 26 bits of 4 bytes. The 6 padding bits read as three
        // more codes, so the expected count is 5. After a full packet the room is 0, because fewer
        // than 8 spare bits cannot hold a header.
        const long extra = std::min(roomInPacket, padding / (long(c.codeSize) * c.channels));
        EXPECT_EQ(AdpcmFrameCount(e.bytes.data(), static_cast<int>(e.bytes.size()), c.channels == 2), frames + extra)
            << frames;
    }
    EXPECT_EQ(AdpcmFrameCount(nullptr, 0, false), 0);
}

TEST(AdpcmDecoder, EmptyDataDecodesSilence) {
    SoundData sound;
    sound.format = 0x12;
    uint8_t none = 0;
    // Points at a real byte so that the zero length alone, and not a null pointer, marks the data
    // as empty.
    sound.data = &none;
    sound.dataLength = 0;
    AdpcmDecoder d;
    d.Open(&sound, true);
    // Filled with ones so that the zeros checked below must have been written by the decoder.
    int16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(d.Decode(out, 8), 8);
    for (int16_t s : out) EXPECT_EQ(s, 0);
}

}  // namespace
