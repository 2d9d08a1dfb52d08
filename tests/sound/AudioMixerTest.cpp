/*
 * Plays generated PCM sounds through an AudioMixer and checks what reaches a recording output
 * device, along with which channels are let in, stopped and reported finished. The usual path is
 * to build a PcmSound, make a channel for it, set the channel's fields, admit it, advance playback
 * with PlayFor, and then compare single frames of the recording with values worked out by hand.
 * Channel hosts, script objects and the stream feeder are small doubles that return stored values
 * or count calls. Format conversion, envelopes and transform combination are also tested directly
 * on buffers and values, without a mixer. Positions and play lengths are counted in 44 kHz frames,
 * whatever the rate of the sound.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "sound/MixerHarness.h"
#include "sound/SampleConversion.h"

using qvx::test::ChannelRef;
using qvx::test::kMono11;
using qvx::test::kMono22;
using qvx::test::kMono44;
using qvx::test::kMono5;
using qvx::test::kStereo44;
using qvx::test::MixerHarness;
using qvx::test::PcmSound;

namespace {

// Builds a sound whose samples all have the same value, so any change in the output comes from the
// mixer. The length is in frames; a stereo format doubles the number of samples.
std::unique_ptr<PcmSound> Constant16(int32_t frames, int16_t value, uint32_t format = kMono44) {
    return PcmSound::Of16(std::vector<int16_t>(static_cast<size_t>(frames) * SoundFormatChannels(format), value),
                          format);
}

// Recordings are interleaved stereo, so frame n has its left sample at 2n and its right one at 2n
// + 1. Using at() makes a recording that is too short throw instead of reading past its end.
int16_t Left(const std::vector<int16_t>& stereo, size_t frame) { return stereo.at(frame * 2); }
int16_t Right(const std::vector<int16_t>& stereo, size_t frame) { return stereo.at(frame * 2 + 1); }

// Each row starts a number of channels of one movie version and then tries one more of another.
// Eight channels of version 6 or 7 block a further old one but not one of version 8 or 9, and 24
// channels of version 9 leave room for an old one, so newer channels do not use up the old movies'
// eight. Thirty-two channels block even version 9.
TEST(AudioMixerAdmission, OldMoviesShareEightChannelsAndAllShareThirtyTwo) {
    struct Case {
        int32_t earlierVersion;
        int earlier;
        int32_t version;
        bool admitted;
    } cases[] = {
        {6, 8, 6, false}, {6, 8, 9, true}, {7, 8, 7, false}, {6, 8, 8, true},
        {6, 7, 6, true},  {9, 32, 9, false}, {9, 31, 9, true}, {9, 24, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.earlier << " of v" << c.earlierVersion << " then v" << c.version);
        // A new harness for each row makes the channel count start from zero.
        MixerHarness h;
        auto sound = Constant16(44100, 0);
        std::vector<ChannelRef> playing;
        for (int i = 0; i < c.earlier; ++i) playing.push_back(h.Start(sound->data, c.earlierVersion));
        // If an earlier start failed, the last one would be judged against the wrong number of
        // channels, so the row stops here.
        for (const ChannelRef& p : playing) ASSERT_TRUE(p);
        EXPECT_EQ(static_cast<bool>(h.Start(sound->data, c.version)), c.admitted);
        // A refused start must not leave a channel behind in the mixer's count.
        EXPECT_EQ(h.mixer.ChannelCount(), c.earlier + (c.admitted ? 1 : 0));
    }
}

TEST(AudioMixerAdmission, StopRequestsAndNoMultiple) {
    MixerHarness h;
    auto a = Constant16(44100, 0);
    auto b = Constant16(44100, 0);
    // At the limit, a refused stop request still stops the sound's other instances.
    std::vector<ChannelRef> playing;
    // Seven instances of one sound and one of the other fill the eight places open to old movies,
    // so the stop request for the first sound arrives exactly at the limit.
    for (int i = 0; i < 7; ++i) playing.push_back(h.Start(a->data, 6));
    playing.push_back(h.Start(b->data, 6));
    // Make returns a channel the mixer does not know yet, which lets the flags be set before Admit
    // looks at them.
    ChannelRef stop = MixerHarness::Make(a->data);
    stop->flags = AudioChannel::kStopRequest;
    EXPECT_FALSE(h.Admit(std::move(stop), 6));
    // All seven instances of the first sound are gone and the single channel of the second is
    // left.
    EXPECT_EQ(h.mixer.ChannelCount(), 1);
    EXPECT_TRUE(h.mixer.IsSoundPlaying(&b->data));
    // Below the limit the stop request stops the others and starts nothing.
    ChannelRef stopB = MixerHarness::Make(b->data);
    stopB->flags = AudioChannel::kStopRequest;
    EXPECT_FALSE(h.Admit(std::move(stopB), 9));
    EXPECT_EQ(h.mixer.ChannelCount(), 0);
    // A no-multiple sound started twice plays once.
    ChannelRef first = MixerHarness::Make(a->data);
    first->flags = AudioChannel::kNoMultiple;
    ChannelRef second = MixerHarness::Make(a->data);
    second->flags = AudioChannel::kNoMultiple;
    EXPECT_TRUE(h.Admit(std::move(first)));
    EXPECT_FALSE(h.Admit(std::move(second)));
    EXPECT_EQ(h.mixer.ChannelCount(), 1);
}

TEST(AudioMixerAdmission, ImpossibleStartsAreRefused) {
    MixerHarness h;
    auto sound = Constant16(1000, 0);
    ChannelRef pastEnd = MixerHarness::Make(sound->data);
    // The sound has frames 0 to 999, so an in point of 1000 leaves nothing to play.
    pastEnd->inPoint = 1000;
    EXPECT_FALSE(h.Admit(std::move(pastEnd)));
    // The format is altered in a copy of the SoundData, so the sound built above keeps its own
    // format.
    SoundData noCodec = sound->data;
    noCodec.format |= 0x70;
    EXPECT_FALSE(h.Start(noCodec));
    // Neither refused start may open the device; opening belongs to a start that succeeds.
    EXPECT_FALSE(h.device.IsOpen());
}

// Samples are added as signed distances from silence and clamped once the sum leaves the range. In
// 16 bits three channels of 20000 make 60000, which becomes 32767. In 8 bits silence is 128: three
// channels of 200 give 3 * 72 + 128 = 344, clamped to 255; two of 60 give 128 - 136 = -8, clamped
// to 0; two of 150 give 172. Three silent channels must stay at 128 and not drift.
TEST(AudioMixerSum, SaturatesAndCentresEightBitSilence) {
    struct Case {
        uint32_t capabilities;
        bool wide;
        int value;
        int channels;
        int expected;
    } cases[] = {
        {kWaveAllFormats, true, 32767, 2, 32767},  {kWaveAllFormats, true, -32768, 2, -32768},
        {kWaveAllFormats, true, 20000, 3, 32767},  {kWaveAllFormats, true, 1000, 3, 3000},
        {kWaveAllFormats, true, 1000, 1, 1000},    {0, false, 128, 3, 128},
        {0, false, 200, 3, 255},                   {0, false, 60, 2, 0},
        {0, false, 150, 2, 172},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.value);
        // With no wave formats offered by the device, the mixer falls back to 11 kHz mono 8-bit
        // output, which the format check below confirms. The 8-bit sounds have that same format,
        // so their expected values depend on the summing alone.
        MixerHarness h(c.capabilities);
        std::unique_ptr<PcmSound> sound =
            c.wide ? Constant16(22050, static_cast<int16_t>(c.value))
                   : PcmSound::Of8(std::vector<uint8_t>(11025, static_cast<uint8_t>(c.value)), kMono11);
        std::vector<ChannelRef> playing;
        for (int i = 0; i < c.channels; ++i) playing.push_back(h.Start(sound->data));
        h.PlayFor(3000);
        const std::vector<uint8_t>& raw = h.device.Recording();
        // The 8-bit branch indexes the raw bytes without a bounds check, up to 2500, so the
        // recording must be known to be long enough first.
        ASSERT_GE(raw.size(), 4000u);
        if (c.wide) {
            std::vector<int16_t> out = h.Recorded16();
            // These are indexes of interleaved samples, not frames: 5000 is the left sample of
            // frame 2500, which lies in the second 2048-frame buffer.
            for (size_t i : {size_t{0}, size_t{1}, size_t{2047}, size_t{2048}, size_t{5000}}) EXPECT_EQ(out[i], c.expected);
        } else {
            EXPECT_EQ(h.device.Format() & 0x0F, kMono11);
            for (size_t i : {size_t{0}, size_t{1023}, size_t{1024}, size_t{2500}}) EXPECT_EQ(raw[i], c.expected);
        }
    }
}

// Runs ConvertSampleFormat on one buffer that serves as both input and output, and returns the
// result as plain ints so the tables can mix 8-bit and 16-bit cases. The previous frame is given
// in the source format, because interpolation starts before any width or channel change; four
// bytes hold the largest such frame, 16-bit stereo.
std::vector<int> Convert(std::vector<int> in, bool inWide, uint32_t from, uint32_t to, std::vector<int> previous) {
    uint8_t buffer[256] = {};
    uint8_t prev[4] = {};
    auto store = [](uint8_t* p, bool wide, const std::vector<int>& v) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (wide) {
                int16_t s = static_cast<int16_t>(v[i]);
                // Samples are copied bytewise because a uint8_t array gives no promise of int16_t
                // alignment.
                std::memcpy(p + 2 * i, &s, 2);
            } else {
                p[i] = static_cast<uint8_t>(v[i]);
            }
        }
    };
    store(buffer, inWide, in);
    store(prev, inWide, previous);
    // The input is a list of samples, so the frame count is its size divided by the channel count:
    // four stereo samples are two frames.
    const int32_t frames = static_cast<int32_t>(in.size()) / SoundFormatChannels(from);
    ConvertSampleFormat(buffer, SoundFramesToUnits(frames, from), from, to, prev);
    // The output length goes through 44 kHz units. Two frames at 22 kHz are 4 units, which is 4
    // frames at 44 kHz; two frames at 44 kHz are 2 units, which is 1 frame at 22 kHz. Multiplying
    // by the target's channels then gives samples.
    const int32_t outSamples = (SoundFramesToUnits(frames, from) >> SoundFormatRateShift(to)) * SoundFormatChannels(to);
    std::vector<int> out;
    for (int32_t i = 0; i < outSamples; ++i) {
        if (SoundFormatIs16Bit(to)) {
            int16_t s;
            std::memcpy(&s, buffer + 2 * i, 2);
            out.push_back(s);
        } else {
            out.push_back(buffer[i]);
        }
    }
    return out;
}

// Doubling emits the midpoint to the previous frame and then the frame itself, so 100 and 200
// after 0 become 50, 100, 150, 200. Halving averages pairs in stereo but keeps the first of each
// pair in mono. Widening is (v - 128) * 256, so 255 becomes 32512; narrowing takes the high byte
// and adds 128, so -1 becomes 127. Averages drop the fraction toward zero: -5 and 0 give -2, not
// -3.
TEST(SampleConversion, RatesWidthsAndChannels) {
    constexpr uint32_t k16 = kSound16BitBit;
    constexpr uint32_t kSt = kSoundStereoBit;
    struct Case {
        const char* what;
        std::vector<int> in;
        bool inWide;
        uint32_t from, to;
        std::vector<int> previous;
        std::vector<int> expected;
    } cases[] = {
        {"doubling interpolates from the previous frame", {100, 200}, true, kMono22 | k16, kMono44 | k16, {0},
         {50, 100, 150, 200}},
        {"stereo halves by averaging each side", {10, -10, 20, -30, 5, 7, 6, 8}, true, kStereo44 | k16,
         kMono22 | kSt | k16, {0, 0}, {15, -20, 5, 7}},
        {"mono halves by keeping every other sample", {10, 20, 30, 40}, true, kMono44 | k16, kMono22 | k16, {0},
         {10, 30}},
        {"averages truncate toward zero", {-3, -4}, true, kMono44 | k16, kMono22 | kSt | k16, {0}, {-3, -3}},
        {"8-bit widens around 128", {128, 255, 0}, false, kMono44, kMono44 | k16, {128}, {0, 32512, -32768}},
        {"16-bit narrows to its high byte", {0, 32767, -32768, -1}, true, kMono44 | k16, kMono44, {0},
         {128, 255, 0, 127}},
        {"stereo to mono averages the sides", {100, 300, -5, 0}, true, kStereo44 | k16, kMono44 | k16, {0, 0},
         {200, -2}},
        {"mono to stereo duplicates", {7, -9}, true, kMono44 | k16, kStereo44 | k16, {0}, {7, 7, -9, -9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Convert(c.in, c.inWide, c.from, c.to, c.previous), c.expected);
    }
    // 5512 Hz mono 8-bit into 44 kHz 16-bit stereo: three doublings with midpoints from
    // the previous frame, then widened and duplicated.
    std::vector<int> expected;
    // The inputs lie 8 and 16 above silence, or 2048 and 4096 once widened. Each makes eight
    // output frames, so the ramp rises by 2048 / 8 = 256 a frame, from 256 up to 4096, the same on
    // both sides. Differences of 8 halve evenly three times, so no rounding enters the expected
    // values.
    for (int i = 1; i <= 16; ++i) expected.insert(expected.end(), {i * 256, i * 256});
    EXPECT_EQ(Convert({136, 144}, false, kMono5, kStereo44 | k16, {128}), expected);
}

// Guards the frame that is carried from one block to the next. Without it the first frames of a
// block would ramp from a wrong level and be heard as a click at each buffer boundary.
TEST(AudioMixerConversion, EachBlockInterpolatesFromTheLastFrameOfTheBlockBefore) {
    MixerHarness h;
    // 256 frames of a 5512 Hz sound fill one 2048-frame output buffer.
    std::vector<uint8_t> frames(1024, 128);
    // The jump falls exactly on the block boundary: frames 0 to 255 are silent and fill the first
    // buffer, and frame 256 opens the second at 192, which is 64 * 256 = 16384 in 16 bits.
    std::fill(frames.begin() + 256, frames.end(), 192);
    auto sound = PcmSound::Of8(frames, kMono5);
    ChannelRef ch = h.Start(sound->data);
    h.PlayFor(4096);
    std::vector<int16_t> out = h.Recorded16();
    EXPECT_EQ(Left(out, 0), 0);
    EXPECT_EQ(Left(out, 2047), 0);
    // One 5512 Hz frame covers eight output frames, so the rise from 0 to 16384 takes eight steps
    // of 2048. The first frame of the second buffer is already 2048, which is only possible if the
    // last frame of the first buffer was remembered.
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(Left(out, 2048 + t), (t + 1) * 2048) << t;
        EXPECT_EQ(Right(out, 2048 + t), (t + 1) * 2048) << t;
    }
    EXPECT_EQ(Left(out, 3000), 16384);
}

// Envelope points hold a position in 44 kHz frames, then a left and a right level, with 32768 as
// full volume. Levels are interpolated between points, and the first and last levels hold outside
// them. Over one second the sound of 16384 reaches 8192 at frame 22050 and about 760 at frame
// 2047; frame 2048 must carry on from there and not restart the ramp with the new buffer.
TEST(AudioMixerEnvelope, RampsAcrossBuffersAndPiecewiseInsideOne) {
    struct Case {
        const char* what;
        std::vector<SoundEnvelope::Point> points;
        std::vector<std::pair<size_t, int>> expected;  // frame, value within 2
    } cases[] = {
        {"one second ramp over buffer boundaries",
         {{0, 0, 0}, {44100, 32768, 32768}},
         {{0, 0}, {2047, 760}, {2048, 761}, {22050, 8192}, {44099, 16383}, {44100, 16384}, {50000, 16384}}},
        {"points inside one buffer",
         {{100, 32768, 32768}, {200, 0, 0}, {300, 32768, 32768}},
         {{0, 16384}, {99, 16384}, {150, 8192}, {200, 0}, {250, 8192}, {400, 16384}}},
        {"two sides ramp apart",
         {{0, 32768, 0}, {4410, 0, 32768}},
         {{0, 16384}, {2205, 8192}, {4410, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixerHarness h;
        auto sound = Constant16(60000, 16384);
        ChannelRef ch = MixerHarness::Make(sound->data);
        // Only the first count entries of the envelope's points are in use, so the count has to
        // match the points copied in.
        ch->envelope.count = static_cast<int32_t>(c.points.size());
        for (size_t i = 0; i < c.points.size(); ++i) ch->envelope.points[i] = c.points[i];
        // Admit takes over the reference passed to it and returns one, empty on refusal, so ch
        // must be assigned again before it is used.
        ASSERT_TRUE((ch = h.Admit(std::move(ch))));
        h.PlayFor(51000);
        std::vector<int16_t> out = h.Recorded16();
        for (auto [frame, value] : c.expected) EXPECT_NEAR(Left(out, frame), value, 2) << frame;
        // Picks out the row that starts with the left side alone; its right side must rise from
        // silence to full while the left falls.
        if (c.points[0].right == 0 && c.points[0].left != 0) {
            EXPECT_NEAR(Right(out, 0), 0, 2);
            EXPECT_NEAR(Right(out, 4410), 16384, 2);
        }
    }
}

// Positions 3 and 5 both fall in frame 0, and 16, 16 and 17 all fall in frame 2, so the ramp
// between neighbouring points has no length. The walk through the points must still move on and
// settle at the last level.
TEST(AudioMixerEnvelope, PointsCloserThanOneFrameStillEnd) {
    // At 5512 Hz eight 44 kHz units make one frame: these points give a span of 0.
    for (std::vector<SoundEnvelope::Point> points :
         {std::vector<SoundEnvelope::Point>{{3, 0, 0}, {5, 32768, 32768}},
          std::vector<SoundEnvelope::Point>{{16, 0, 0}, {16, 32768, 32768}, {17, 0, 0}}}) {
        SoundEnvelope env;
        env.count = static_cast<int32_t>(points.size());
        for (size_t i = 0; i < points.size(); ++i) env.points[i] = points[i];
        std::vector<uint8_t> buffer(64, 228);
        // The length is passed in 44 kHz units: 64 frames of 8 units each, starting from position
        // 0.
        ApplyEnvelope(kMono5, buffer.data(), 64 * 8, 0, env);
        // Past the last point the last level holds for every frame.
        const int last = points.back().left == 0 ? 128 : 228;
        EXPECT_EQ(buffer[63], last);
        EXPECT_EQ(buffer[10], last);
    }
}

// The length of a row is the number of passes times the distance from in point to out point, with
// the sound's end standing for an unset out point. Three passes from 22050 to 44100 make 66150
// frames, and two from 4410 to 8820 make 8820. A loop count of 0 plays once, the same as 1.
TEST(AudioMixerLoops, LoopCountsInAndOutPoints) {
    struct Case {
        int32_t loops, in, out;
        size_t length;                 // frames of sound before the silence
        std::vector<size_t> restarts;  // output frames where the in-point plays again
    } cases[] = {
        {3, 22050, AudioChannel::kNoOutPoint, 66150, {22050, 44100}},
        {0, 0, AudioChannel::kNoOutPoint, 44100, {}},
        {1, 0, 11025, 11025, {}},
        {2, 4410, 8820, 8820, {4410}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loops << " loops from " << c.in << " to " << c.out);
        MixerHarness h;
        std::vector<int16_t> frames(44100);
        // The values run from 1 to 22050, so they fit in 16 bits and are never zero. A zero in the
        // recording therefore means silence, and any other value tells which pair of frames was
        // played.
        for (size_t k = 0; k < frames.size(); ++k) frames[k] = static_cast<int16_t>(k / 2 + 1);
        auto sound = PcmSound::Of16(frames, kMono44);
        ChannelRef ch = MixerHarness::Make(sound->data);
        ch->loopCount = c.loops;
        ch->inPoint = c.in;
        ch->outPoint = c.out;
        ch->soundOfMovie = true;
        ASSERT_TRUE((ch = h.Admit(std::move(ch))));
        // Two buffers more than the sound needs give the mixer time to find the end and let the
        // channel go.
        h.PlayFor(static_cast<int64_t>(c.length) + 4096);
        std::vector<int16_t> out = h.Recorded16();
        EXPECT_EQ(Left(out, 0), static_cast<int16_t>(c.in / 2 + 1));
        EXPECT_NE(Left(out, c.length - 1), 0);
        EXPECT_EQ(Left(out, c.length), 0);
        EXPECT_EQ(Left(out, c.length + 100), 0);
        for (size_t r : c.restarts) {
            EXPECT_EQ(Left(out, r), static_cast<int16_t>(c.in / 2 + 1)) << r;
            // The frame before a restart must be the last one before the out point, which shows
            // that no frame is dropped or repeated at the seam. For an out point of 8820 that is
            // frame 8819, with the value 4410.
            EXPECT_EQ(Left(out, r - 1), static_cast<int16_t>((std::min(c.out, 44100) - 1) / 2 + 1)) << r;
        }
        // The test's own reference keeps the channel alive, so it can still be asked after the
        // mixer has dropped it.
        EXPECT_TRUE(ch->IsFinished());
        EXPECT_FALSE(ch->IsAdmitted());
    }
}

// Returns the same target transform whatever clip is asked about, so a test only has to mark the
// channel as targeted.
struct TransformHost : AudioChannelHost {
    VolumeTransform global;
    VolumeTransform target;
    VolumeTransform GlobalTransform() override { return global; }
    VolumeTransform TargetTransform(void*) override { return target; }
};

// A transform is a volume followed by four percentages: left into left, right into left, left into
// right, right into right. In the saturating row the left side is 2 * (10000 + 20000) = 60000 and
// the right 2 * 20000 = 40000, and both clamp to 32767. Global and own transforms multiply, so two
// halves turn 10000 into 2500. A channel's own transform replaces the target's, even when the
// target's volume is 0.
TEST(AudioMixerTransform, OwnTargetAndGlobalTransforms) {
    int clip = 0;
    struct Case {
        const char* what;
        VolumeTransform global, target;
        bool own, targeted;
        VolumeTransform ownTransform;
        int left, right;
    } cases[] = {
        {"identity", {}, {}, false, false, {}, 10000, 20000},
        {"half volume", {}, {}, true, false, {50, 100, 0, 0, 100}, 5000, 10000},
        {"sides swapped", {}, {}, true, false, {100, 0, 100, 100, 0}, 20000, 10000},
        {"global then own", {50, 100, 0, 0, 100}, {}, true, false, {50, 100, 0, 0, 100}, 2500, 5000},
        {"target clip muted right", {}, {100, 100, 0, 0, 0}, false, true, {}, 10000, 0},
        {"own wins over the target", {}, {0, 100, 0, 0, 100}, true, true, {100, 100, 0, 0, 100}, 10000, 20000},
        {"saturates", {}, {}, true, false, {200, 100, 100, 0, 100}, 32767, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixerHarness h;
        TransformHost host;
        host.global = c.global;
        host.target = c.target;
        std::vector<int16_t> frames;
        for (int i = 0; i < 4410; ++i) frames.insert(frames.end(), {10000, 20000});
        auto sound = PcmSound::Of16(frames, kStereo44);
        ChannelRef ch = MixerHarness::Make(sound->data, &host);
        if (c.own) ch->SetTransform(c.ownTransform);
        // The host ignores the pointer, so any non-null address marks the channel as having a
        // target.
        if (c.targeted) ch->targetClip = &clip;
        ASSERT_TRUE((ch = h.Admit(std::move(ch))));
        h.PlayFor(100);
        std::vector<int16_t> out = h.Recorded16();
        EXPECT_EQ(Left(out, 10), c.left);
        EXPECT_EQ(Right(out, 10), c.right);
    }
}

// The order matters once the sides are mixed: sending both inputs left and then swapping puts
// everything on the right, while swapping first and then sending both left leaves everything on
// the left. Volumes multiply, so two halves give 25.
TEST(VolumeTransformCombine, AppliesTheFirstThenTheSecond) {
    const VolumeTransform half{50, 100, 0, 0, 100};
    const VolumeTransform swap{100, 0, 100, 100, 0};
    const VolumeTransform leftOnly{100, 100, 100, 0, 0};  // both inputs to the left
    struct Case {
        VolumeTransform a, b, expected;
    } cases[] = {
        {half, half, {25, 100, 0, 0, 100}},
        {swap, swap, {100, 100, 0, 0, 100}},
        {leftOnly, swap, {100, 0, 0, 100, 100}},
        {swap, leftOnly, {100, 100, 100, 0, 0}},
    };
    for (const Case& c : cases) {
        VolumeTransform out = c.a;
        // The output is also the first operand, so Combine has to read everything it needs from it
        // before writing the result.
        VolumeTransform::Combine(out, out, c.b);
        EXPECT_EQ(out, c.expected);
    }
}

// Counts references without ever deleting, since the tests keep these objects on the stack. The
// count starts at 1 for the test itself.
struct CountedObject : AudioChannelObject {
    int references = 1;
    int32_t position = 0;
    void AddRef() override { ++references; }
    void Release() override { --references; }
    void SetPosition(int32_t units) override { position = units; }
};

// Keeps the raw pointer without releasing it; the reference that comes with ChannelFinished has to
// be given back by the test.
struct CompletionHost : AudioChannelHost {
    std::vector<AudioChannel*> finished;
    void ChannelFinished(AudioChannel& c) override { finished.push_back(&c); }
};

TEST(AudioMixerReports, SnapshotPositionLinkAndCompletion) {
    MixerHarness h;
    CompletionHost host;
    auto plain = Constant16(44100, 1234);
    ChannelRef first = h.Start(plain->data);
    h.PlayFor(100);
    // A sound without a script object does not turn the snapshot on; admitting the scripted
    // channel below does.
    EXPECT_FALSE(h.mixer.SnapshotOn());
    auto scripted = Constant16(4410, 100);
    CountedObject object;
    CountedObject link;
    ChannelRef ch = MixerHarness::Make(scripted->data, &host);
    // These references are for the channel, which takes the bare pointers assigned below.
    object.AddRef();
    link.AddRef();
    ch->scriptObject = &object;
    ch->positionLink = &link;
    ASSERT_TRUE((ch = h.Admit(std::move(ch))));
    EXPECT_TRUE(h.mixer.SnapshotOn());
    h.PlayFor(3000);
    // The snapshot holds the mix of both channels, 1234 + 100 = 1334, and returns to 1234 once the
    // scripted one has ended.
    EXPECT_EQ(h.mixer.SnapshotLeft(0), 1334);
    EXPECT_EQ(h.mixer.SnapshotRight(511), 1334);
    h.PlayFor(10000);
    // The finished scripted channel goes to its player with the mixer's reference.
    ASSERT_EQ(host.finished.size(), 1u);
    EXPECT_EQ(host.finished[0], ch.get());
    EXPECT_TRUE(ch->IsFinished());
    // Finishing does not drop the script object: the test's reference and the channel's are both
    // still held, as the channel itself is still alive.
    EXPECT_EQ(object.references, 2);
    host.finished[0]->Release();
    EXPECT_EQ(h.mixer.SnapshotLeft(0), 1234);
}

struct DomainHost : AudioChannelHost {
    bool MayAccess(const SecurityContext* accessor, const SecurityContext* target) override {
        return accessor == target;
    }
};

// Four channels differ in sound, player, context, owner, name and character, and each row names
// the ones a stop call must spare. Asking for "TUNE" stops "Tune" and "tune" of the same owner, so
// case is ignored, but spares the "tune" of the other owner. A null name matches every name of the
// owner, and a null player matches the channel that was made without a host.
TEST(AudioMixerStop, BySoundOwnerCharacterDomainPlayerAndAll) {
    // DomainHost compares contexts by address alone, so two distinct made-up addresses are enough.
    const auto* ctxA = reinterpret_cast<const SecurityContext*>(0x1000);
    const auto* ctxB = reinterpret_cast<const SecurityContext*>(0x2000);
    int ownerX = 0;
    int ownerY = 0;
    int character = 0;
    struct Case {
        const char* what;
        // The mixer, host and sound are created anew for each row and so come in as arguments,
        // while the owners and the character outlive the loop and are captured.
        std::function<void(AudioMixer&, AudioChannelHost*, SoundData*)> stop;
        std::vector<int> remaining;  // indexes of the four channels below still playing
    };
    std::vector<Case> cases = {
        {"sound", [](AudioMixer& m, AudioChannelHost*, SoundData* a) { m.StopSoundData(a); }, {2, 3}},
        {"owner and name", [&](AudioMixer& m, AudioChannelHost*, SoundData*) { m.StopSoundsOf(&ownerX, "TUNE"); },
         {1, 3}},
        {"owner", [&](AudioMixer& m, AudioChannelHost*, SoundData*) { m.StopSoundsOf(&ownerX, nullptr); }, {3}},
        {"character", [&](AudioMixer& m, AudioChannelHost*, SoundData*) { m.StopChannelsOfCharacter(&character); },
         {0, 1, 2}},
        {"domain", [&](AudioMixer& m, AudioChannelHost* p, SoundData*) { m.StopSoundsOfDomain(ctxA, p); }, {1, 3}},
        {"other player", [](AudioMixer& m, AudioChannelHost*, SoundData*) { m.StopSoundsOfPlayer(nullptr); },
         {0, 1, 2}},
        {"player", [](AudioMixer& m, AudioChannelHost* p, SoundData*) { m.StopSoundsOfPlayer(p); }, {3}},
        {"all", [](AudioMixer& m, AudioChannelHost*, SoundData*) { m.StopAll(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MixerHarness h;
        DomainHost host;
        auto a = Constant16(44100, 0);
        auto b = Constant16(44100, 0);
        struct Setup {
            SoundData* sound;
            AudioChannelHost* host;
            const SecurityContext* context;
            void* owner;
            const char* name;
            const void* character;
        } setups[] = {
            {&a->data, &host, ctxA, &ownerX, "Tune", nullptr},
            {&a->data, &host, ctxB, &ownerX, "other", nullptr},
            {&b->data, &host, ctxA, &ownerX, "tune", nullptr},
            {&b->data, nullptr, ctxB, &ownerY, "tune", &character},
        };
        std::vector<ChannelRef> channels;
        for (const Setup& s : setups) {
            ChannelRef ch(new AudioChannel(s.host, s.context));
            ch->sound = s.sound;
            ch->ownerKey = s.owner;
            ch->linkageName = s.name;
            ch->soundCharacter = s.character;
            // The returned references are kept so that each channel can be asked after the stop
            // call whether the mixer still has it.
            channels.push_back(h.Admit(std::move(ch)));
            ASSERT_TRUE(channels.back());
        }
        EXPECT_TRUE(h.mixer.HasChannelFromOtherDomain(ctxA));
        c.stop(h.mixer, &host, &a->data);
        std::vector<int> remaining;
        for (int i = 0; i < 4; ++i) {
            if (channels[i]->IsAdmitted()) remaining.push_back(i);
        }
        EXPECT_EQ(remaining, c.remaining);
    }
}

TEST(AudioMixerDevice, ClosesWhenIdleReopensAndSurvivesAMissingDevice) {
    MixerHarness h;
    // The sound is exactly one output buffer long, which makes the number of submitted buffers
    // below predictable.
    auto sound = Constant16(2048, 500);
    EXPECT_FALSE(h.device.IsOpen());
    ChannelRef ch = h.Start(sound->data);
    ASSERT_TRUE(ch);
    EXPECT_EQ(h.device.Opens(), 1);
    // The step limit turns a device that stays open into a failed check instead of an endless
    // loop.
    for (int i = 0; i < 200 && h.device.IsOpen(); ++i) h.clock.Advance(23);
    EXPECT_FALSE(h.device.IsOpen());
    EXPECT_EQ(h.device.Closes(), 1);
    // One buffer of sound, one in which the channel finds its end, then one idle buffer
    // more than the mixer has.
    EXPECT_EQ(h.device.Submits(), 2 + h.mixer.BufferCount() + 1);
    EXPECT_TRUE(h.Start(sound->data));
    EXPECT_EQ(h.device.Opens(), 2);
    // The device is closed by hand so that the next start has to open it again and meets the
    // failure.
    h.mixer.StopAll();
    h.device.Close();
    h.device.FailOpens(true);
    EXPECT_FALSE(h.Start(sound->data));
    // A start that cannot open the device must take its channel back out, and the failure must not
    // stick: the same start succeeds once opening works again.
    EXPECT_EQ(h.mixer.ChannelCount(), 0);
    h.device.FailOpens(false);
    EXPECT_TRUE(h.Start(sound->data));
}

// Hands out the same sound as every block until the count runs out. Each fetch has to refill
// blockRemaining and reopen the decoder, because the channel reads the block through both. Running
// dry returns false while StreamEnded still says the stream goes on.
struct BlockFeeder : AudioStreamFeeder {
    SoundData* sound = nullptr;
    int blocks = 0;
    int fetches = 0;
    bool FetchBlock(AudioChannel& ch) override {
        ++fetches;
        if (blocks == 0) return false;
        --blocks;
        ch.blockRemaining = sound->sampleCount;
        ch.decoder->Open(sound, true);
        return true;
    }
    bool StreamEnded() override { return false; }
};

TEST(AudioMixerStream, FadesInAndCountsPlayedBlocks) {
    MixerHarness h;
    auto block = Constant16(1837, 16000, kMono22);
    BlockFeeder feeder;
    feeder.sound = &block->data;
    feeder.blocks = 10;
    ChannelRef ch = MixerHarness::Make(block->data);
    ch->feeder = &feeder;
    ASSERT_TRUE((ch = h.Admit(std::move(ch))));
    h.PlayFor(44100);
    std::vector<int16_t> out = h.Recorded16();
    // The first buffer fades in over its 2048 samples.
    EXPECT_EQ(Left(out, 0), 0);
    // Halfway through the fade of 2048 samples the level is half of 16000, with some room for
    // rounding.
    EXPECT_NEAR(Left(out, 1024), 8000, 20);
    EXPECT_EQ(Left(out, 2100), 16000);
    // Ten blocks of 1837 frames at 22 kHz, then silence that counts nothing.
    EXPECT_EQ(Left(out, 1837 * 2 * 10 - 1), 16000);
    EXPECT_EQ(Left(out, 1837 * 2 * 10 + 1), 0);
    // Played counts frames at the sound's own rate, 18370 for ten blocks, although they fill 36740
    // output frames. The silence after them adds nothing.
    EXPECT_EQ(ch->Played(), 1837 * 10);
    // Each block counts as one stream frame, so ten played blocks give 10.
    EXPECT_EQ(ch->StreamFrame(h.mixer.NowMs()), 10);
    EXPECT_TRUE(ch->HasEnded());
}

}  // namespace
