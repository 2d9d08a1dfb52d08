// Our decoder against the reference decoder over encoder-made fixtures.
#include <gtest/gtest.h>

#include <cmath>

#include "sound/MpegAudioHeader.h"
#include "sound/SoundFixtures.h"

using namespace soundtest;

namespace {

// The name becomes part of the gtest test name, so it must be unique in the table and hold only
// letters, digits or underscores.
struct OracleCase {
    const char* name;
    Signal signal;
    EncodeOptions options;
};

// gtest finds this overload through the argument's namespace and calls it for failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

// Leaves vbrQuality at its default, which has to be negative for EncodeMp3 to take the
// constant-bitrate branch. A mode of 0 passes no channel-mode option, so the encoder picks one
// itself.
EncodeOptions Cbr(int rate, int channels, int bitrate, char mode = 0, bool crc = false) {
    EncodeOptions o;
    o.rate = rate;
    o.channels = channels;
    o.bitrate = bitrate;
    o.mode = mode;
    o.crc = crc;
    return o;
}
// Any quality from 0 up selects variable bitrate in EncodeMp3, so 0 is a real setting and not
// "off".
EncodeOptions Vbr(int rate, int channels, int quality) {
    EncodeOptions o;
    o.rate = rate;
    o.channels = channels;
    o.vbrQuality = quality;
    return o;
}

// Each rate used here must be in the list that DecodeWithReference allows, because the reference
// accepts no other output format.
const OracleCase kCases[] = {
    {"Mpeg1SineMono128", Signal::Sine, Cbr(44100, 1, 128)},
    {"Mpeg1SweepJointStereo320", Signal::Sweep, Cbr(44100, 2, 320, 'j')},
    {"Mpeg1NoiseStereo64", Signal::Noise, Cbr(44100, 2, 64, 's')},
    {"Mpeg1ClippedSquare128", Signal::ClippedSquare, Cbr(44100, 2, 128)},
    {"Mpeg1ClicksShortBlocks", Signal::Clicks, Cbr(44100, 2, 128)},
    {"Mpeg1NoiseVariable", Signal::Noise, Vbr(44100, 1, 2)},
    {"Mpeg1SweepCrc", Signal::Sweep, Cbr(44100, 2, 128, 'j', true)},
    {"Mpeg1Sweep48k", Signal::Sweep, Cbr(48000, 2, 128)},
    {"Mpeg1Sweep32kDual", Signal::Sweep, Cbr(32000, 2, 128, 'd')},
    {"Mpeg2SineMono32", Signal::Sine, Cbr(22050, 1, 32)},
    {"Mpeg2NoiseStereo64", Signal::Noise, Cbr(22050, 2, 64)},
    {"Mpeg2ClicksVariable", Signal::Clicks, Vbr(22050, 2, 4)},
    {"Mpeg2Sweep24kMono", Signal::Sweep, Cbr(24000, 1, 64)},
    {"Mpeg2Silence16k", Signal::Silence, Cbr(16000, 2, 32)},
    {"Mpeg25SweepMono32", Signal::Sweep, Cbr(11025, 1, 32)},
    {"Mpeg25ClippedStereo64", Signal::ClippedSquare, Cbr(11025, 2, 64)},
    {"Mpeg25NoiseVariable", Signal::Noise, Vbr(11025, 2, 0)},
    {"Mpeg25Clicks8k", Signal::Clicks, Cbr(8000, 1, 16)},
};

class MpegOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(MpegOracle, MatchesReferenceWithinFullAccuracy) {
    const OracleCase& c = GetParam();
    // The lower rates code 576 samples per frame instead of 1152, yet run at far fewer samples per
    // second. At 8000 Hz, 1.5 seconds still gives about 20 frames.
    const double seconds = c.options.rate >= 32000 ? 1.0 : 1.5;
    std::vector<int16_t> pcm = MakeSignal(c.signal, c.options.rate, c.options.channels, seconds);
    std::vector<uint8_t> mp3 = EncodeMp3(pcm, c.options);
    ASSERT_FALSE(mp3.empty()) << "the encoder failed";
    ReferenceDecode ref = DecodeWithReference(mp3);
    ASSERT_FALSE(ref.samples.empty());
    DecodeResult ours = DecodeWithFrameDecoder(mp3, 1000);
    // finalStatus is the status that ended the decode loop once the whole stream had been fed and
    // marked as ended.
    EXPECT_EQ(ours.finalStatus, 0x81010004u);
    EXPECT_EQ(ours.rate, ref.rate);
    EXPECT_EQ(ours.channels, ref.channels);
    EXPECT_EQ(ours.samples.size(), ref.samples.size());
    // The list holds only values that MpegStatusIsSuccess accepted; each must also be exactly
    // zero.
    for (uint32_t s : ours.statuses) EXPECT_EQ(s, 0u);
    // Searches 600 sample frames in both directions, so a shifted output is reported as a non-zero
    // offset and not just as a huge error.
    Comparison cmp = Compare(ours.samples, ref.samples, ours.channels, 600);
    // Both decoders output every frame from the first: no offset between them.
    EXPECT_EQ(cmp.offset, 0);
    // About 0.289 of a 16-bit step, the RMS of an error spread evenly over one step. If all
    // differences are 0 or 1, fewer than one sample in twelve may differ.
    EXPECT_LT(cmp.rms, 1.0 / std::sqrt(12.0));
    EXPECT_LE(cmp.maxDifference, 1);
    // Compare skips samples without a partner, so good figures from a small overlap must not pass.
    EXPECT_GT(cmp.compared, ref.samples.size() * 9 / 10);
    RecordProperty("rms", std::to_string(cmp.rms));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MpegOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OracleCase>& info) { return info.param.name; });

// With one byte per feed the decoder has to keep partial headers and frames between calls. Both
// runs use the same decoder, so the samples must be identical and not merely close.
TEST(MpegOracleFeeding, ByteByByteFeedGivesTheSameSamples) {
    std::vector<int16_t> pcm = MakeSignal(Signal::Sweep, 22050, 2, 0.5);
    std::vector<uint8_t> mp3 = EncodeMp3(pcm, Cbr(22050, 2, 64));
    ASSERT_FALSE(mp3.empty());
    DecodeResult whole = DecodeWithFrameDecoder(mp3);
    DecodeResult bytewise = DecodeWithFrameDecoder(mp3, 1);
    EXPECT_EQ(whole.samples, bytewise.samples);
    // Two failed decodes would also compare equal, so an empty result is ruled out.
    EXPECT_FALSE(whole.samples.empty());
}

}  // namespace

namespace {

// Where the side information keeps each granule's fields: MPEG-1 holds 59 bits per
// granule and channel after 20 (stereo) or 18 (mono) bits, the lower rates 63 bits
// after 10 or 9; the window-switching bit follows the scale-factor compress field.
struct SideLayout {
    // All values are in bits from the start of the side information, except parts, which counts
    // granules times channels. Parts are ordered by granule first, then channel.
    int start, step, compressBits, parts;
    // The 29 bits skipped are the 12-bit data length, the 9-bit big-values count and the 8-bit
    // global gain. For MPEG-1 stereo, part 1 gives 20 + 59 + 29 + 4 = 112.
    int Switching(int part) const { return start + step * part + 29 + compressBits; }
};

// The numbers can be checked against the side information sizes: MPEG-1 stereo is 20 + 4 * 59 =
// 256 bits or 32 bytes, and lower-rate mono is 9 + 63 = 72 bits or 9 bytes.
SideLayout LayoutOf(const MpegAudioHeaderInfo& h) {
    const bool lsf = h.version != 0;
    SideLayout l;
    l.start = lsf ? (h.channels == 2 ? 10 : 9) : (h.channels == 2 ? 20 : 18);
    l.step = lsf ? 63 : 59;
    l.compressBits = lsf ? 9 : 4;
    l.parts = (lsf ? 1 : 2) * h.channels;
    return l;
}

// Bits count from the most significant end of each byte: bit 53 is in byte 6, shifted down by 2.
int SideBit(const std::vector<uint8_t>& mp3, size_t side, int b) {
    return (mp3[side + static_cast<size_t>(b / 8)] >> (7 - b % 8)) & 1;
}

// Calls visit(side offset, layout, header) for every frame.
template <typename Visit>
void ForEachFrame(std::vector<uint8_t>& mp3, Visit visit) {
    size_t pos = 0;
    MpegAudioHeaderInfo h;
    // The 40-byte margin covers the 4-byte header and the largest side information, 32 bytes, so
    // visitors can read both without their own bounds checks. The walk ends at the first position
    // that does not parse as a header.
    while (pos + 40 <= mp3.size() && ParseMpegAudioHeader(&mp3[pos], &h)) {
        visit(pos, LayoutOf(h), h);
        // The stride comes from the header parsed before the visit, so edits made by the visitor
        // do not affect it.
        pos += static_cast<size_t>(h.FrameBytes());
    }
}

// Sets the intensity bit of every joint-stereo header, so that the right channel's
// scale factors become intensity positions; the encoder itself never does this.
std::vector<uint8_t> WithIntensityStereo(std::vector<uint8_t> mp3, std::vector<bool>* windowSwitched) {
    ForEachFrame(mp3, [&](size_t pos, const SideLayout& l, const MpegAudioHeaderInfo& h) {
        // Channel mode 1 is joint stereo. In the fourth header byte 0x10 is the intensity bit; the
        // mid/side bit beside it, 0x20, keeps its value.
        if (h.channelMode == 1) mp3[pos + 3] |= 0x10;
        bool switched = false;
        // One switched granule in either channel marks the whole frame. The flag also covers the
        // start and stop windows around short blocks.
        for (int k = 0; k < l.parts; ++k) switched |= SideBit(mp3, pos + 4, l.Switching(k)) != 0;
        windowSwitched->push_back(switched);
    });
    return mp3;
}

class MpegOracleIntensity : public ::testing::TestWithParam<int> {};

TEST_P(MpegOracleIntensity, LongBlockIntensityStereoMatchesReference) {
    const int rate = GetParam();
    std::vector<int16_t> pcm = MakeSignal(rate > 24000 ? Signal::Sine : Signal::Noise, rate, 2, rate > 12000 ? 1.0 : 2.0);
    std::vector<bool> switched;
    std::vector<uint8_t> mp3 =
        WithIntensityStereo(EncodeMp3(pcm, Cbr(rate, 2, rate > 24000 ? 128 : 48, 'j')), &switched);
    ASSERT_GT(switched.size(), 30u);
    ReferenceDecode ref = DecodeWithReference(mp3);
    DecodeResult ours = DecodeWithFrameDecoder(mp3);
    ASSERT_EQ(ours.samples.size(), ref.samples.size());
    // Counts interleaved values of both channels, 2304 or 1152 per frame, so that frame f starts
    // at f * frameSamples in the output.
    const size_t frameSamples = static_cast<size_t>(rate > 24000 ? 1152 : 576) * 2;
    int compared = 0;
    // The last frame is left out of the comparison.
    for (size_t f = 0; f + 1 < switched.size(); ++f) {
        // A frame and the one after it carry a short block's output.
        if (switched[f] || (f > 0 && switched[f - 1])) continue;
        for (size_t i = f * frameSamples; i < (f + 1) * frameSamples; ++i)
            ASSERT_LE(std::abs(ours.samples[i] - ref.samples[i]), 1) << "frame " << f;
        ++compared;
    }
    // The loop skips frames, so without this a stream made almost wholly of switched frames would
    // pass with nothing compared.
    EXPECT_GT(compared, 15);
}

INSTANTIATE_TEST_SUITE_P(Rates, MpegOracleIntensity, ::testing::Values(44100, 22050));

// Sets the mixed-block flag of short-block granules whose first scale factors take
// no bits (MPEG-1: compress below 4; lower rates: below 80), so that the bits still
// parse as the encoder meant them.
std::vector<uint8_t> WithMixedBlocks(std::vector<uint8_t> mp3, int* changed) {
    *changed = 0;
    ForEachFrame(mp3, [&](size_t pos, const SideLayout& l, const MpegAudioHeaderInfo& h) {
        const size_t side = pos + 4;
        for (int k = 0; k < l.parts; ++k) {
            const int b = l.Switching(k);
            int compress = 0;
            // Reads the compress field, which ends just before the switching bit, most significant
            // bit first. For MPEG-1 stereo part 0 these are bits 49 to 52.
            for (int j = 0; j < l.compressBits; ++j) compress = (compress << 1) | SideBit(mp3, side, b - l.compressBits + j);
            const bool noFirstBits = h.version != 0 ? compress < 80 : compress < 4;
            // The two bits after the switching bit are the block type, and 1 then 0 means type 2,
            // short blocks. The mixed flag is the bit after them.
            if (noFirstBits && SideBit(mp3, side, b) && SideBit(mp3, side, b + 1) == 1 && SideBit(mp3, side, b + 2) == 0) {
                mp3[side + static_cast<size_t>((b + 3) / 8)] |= static_cast<uint8_t>(0x80 >> ((b + 3) % 8));
                // Counts granule and channel parts, not frames, so a single MPEG-1 stereo frame
                // can add up to four.
                ++*changed;
            }
        }
    });
    return mp3;
}

class MpegOracleMixed : public ::testing::TestWithParam<int> {};

TEST_P(MpegOracleMixed, MixedBlocksMatchReference) {
    const int rate = GetParam();
    std::vector<int16_t> pcm = MakeSignal(Signal::Clicks, rate, 2, 1.0);
    int changed = 0;
    std::vector<uint8_t> mp3 = WithMixedBlocks(EncodeMp3(pcm, Cbr(rate, 2, rate > 24000 ? 128 : 32, 's')), &changed);
    // If hardly any part qualified, the comparison would say nothing about mixed blocks.
    ASSERT_GT(changed, 2);
    ReferenceDecode ref = DecodeWithReference(mp3);
    DecodeResult ours = DecodeWithFrameDecoder(mp3);
    ASSERT_EQ(ours.samples.size(), ref.samples.size());
    // A search range of 0 tries offset 0 alone, so the samples are compared index by index.
    Comparison cmp = Compare(ours.samples, ref.samples, 2, 0);
    EXPECT_LT(cmp.rms, 1.0 / std::sqrt(12.0));
    EXPECT_LE(cmp.maxDifference, 1);
}

// Two rates for each of the two side information layouts.
INSTANTIATE_TEST_SUITE_P(Rates, MpegOracleMixed, ::testing::Values(44100, 32000, 22050, 16000));

}  // namespace

