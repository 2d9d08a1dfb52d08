// Stream sounds through the player on the virtual clock: a movie fed slower than it
// plays, and jumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "player/PlayerSound.h"
#include "player/SoundRecordingRig.h"
#include "movie/SoundInfo.h"
#include "sound/MpegAudioHeader.h"
#include "sound/SoundFixtures.h"

namespace {

constexpr uint8_t kPcm22Mono16 = 0x0A;
constexpr uint16_t kBlockSamples = 1837;  // 22050 / 12
constexpr int16_t kClickLevel = 20000;
constexpr int16_t kClickThreshold = 10000;
constexpr uint8_t kActionStop = 0x07;
constexpr uint8_t kActionPlay = 0x06;
constexpr uint8_t kActionGoToFrame = 0x81;

// A headless player that takes its movie's bytes as a network stream would bring them.
class FedPlayer : public HeadlessMoviePlayer {
public:
    using MoviePlayer::DeliverToLevelZero;
};

// A player whose sound plays into a recording device on a clock that moves with the
// player's. Its movie arrives in blocks: Feed hands them over.
struct FedRig : SoundRecordingRig {
    FedRig(TestPlayerClock& playerClock, std::vector<uint8_t> file)
        : SoundRecordingRig(playerClock), bytes(std::move(file)) {
        player = std::make_unique<FedPlayer>();
        sound = std::make_unique<PlayerSound>(*player, mixer);
        player->levels.SetSoundHooks(sound.get());
        player->Reset();
    }
    ~FedRig() {
        player.reset();
        sound.reset();
    }
    // Hands over the next count bytes of the file (fewer at its end).
    void Feed(size_t count) {
        count = std::min(count, bytes.size() - fed);
        if (count) player->DeliverToLevelZero(bytes.data() + fed, int32_t(count));
        fed += count;
    }
    bool AllFed() const { return fed == bytes.size(); }
    // Runs both clocks in timer periods, feeding perTick bytes before each tick; calls
    // seen(time) after each tick.
    template <class F>
    void Run(uint32_t ms, size_t perTick, F seen) {
        const uint32_t period = player->timerPeriod;
        ASSERT_GT(period, 0u);
        for (uint32_t passed = 0; passed + period <= ms; passed += period) {
            Advance(period);
            Feed(perTick);
            player->timing.Tick(true);
            seen(start + passed + period);
        }
    }

    std::unique_ptr<PlayerSound> sound;  // before the player: its movies use it to the end
    std::unique_ptr<FedPlayer> player;
    std::vector<uint8_t> bytes;
    size_t fed = 0;
};

// A block of a quiet tone that goes on from block to block, with a click at its start
// but for the first block's (a stream fades in as it starts).
std::vector<uint8_t> ToneBlock(int32_t index, uint16_t samples) {
    std::vector<uint8_t> b(samples * 2u);
    for (int32_t i = 0; i < samples; ++i) {
        const double t = double(index) * samples + i;
        int16_t v = index > 0 && i < 20 ? kClickLevel : int16_t(3000 * std::sin(t * 2 * M_PI * 300 / 22050));
        std::memcpy(&b[2 * size_t(i)], &v, 2);
    }
    return b;
}

// Output sample indices where a click begins.
std::vector<size_t> Clicks(const std::vector<int16_t>& left) {
    std::vector<size_t> at;
    for (size_t i = 1; i < left.size(); ++i)
        if (left[i] >= kClickThreshold && left[i - 1] < kClickThreshold) at.push_back(i);
    return at;
}

class PlayerStreamTest : public PlayerTest {};

TEST_F(PlayerStreamTest, AMovieLoadingSlowerThanItPlaysHoldsItsFramesWhileItsStreamBuffers) {
    constexpr int kFrames = 360;  // 30 s
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.StreamHead(0x0E, kPcm22Mono16, kBlockSamples);
    for (int k = 0; k < kFrames; ++k) w.StreamBlock(ToneBlock(k, kBlockSamples)).ShowFrame();
    // A frame after the sound stops the movie: it plays once.
    w.DoAction({kActionStop, 0x00}).ShowFrame().End();
    FedRig rig(clock, w.FinishPlain());
    // Two seconds arrive at once, the rest at about half the rate the movie plays.
    const size_t frameBytes = kBlockSamples * 2 + 8;
    rig.Feed(frameBytes * 24);
    Movie* main = rig.player->levels.MainMovie();
    ASSERT_NE(main, nullptr);
    std::map<int32_t, uint32_t> reached;  // frame -> when the display first reached it
    int32_t highest = main->GetCurrentFrame();
    if (highest >= 0) reached[highest] = rig.start;
    uint32_t allFedAt = 0;
    rig.Run(80000, 200, [&](uint32_t now) {
        for (int32_t f = main->GetCurrentFrame(); f > highest; --f) reached[f] = now;
        highest = std::max(highest, main->GetCurrentFrame());
        if (!allFedAt && rig.AllFed()) allFedAt = now;
    });
    ASSERT_TRUE(rig.AllFed());
    ASSERT_LT(allFedAt, rig.start + 70000u);

    std::vector<int16_t> left = rig.Left();
    std::vector<size_t> clicks = Clicks(left);
    // Every block is heard once, in order: none is dropped or repeated across a stall.
    ASSERT_EQ(clicks.size(), size_t(kFrames - 1));
    // Between two clicks lies one block of sound, or a stall of silence after it.
    const size_t blockOut = size_t(kBlockSamples) * 2;
    int stalls = 0;
    for (size_t c = 0; c + 1 < clicks.size(); ++c) {
        const size_t gap = clicks[c + 1] - clicks[c];
        ASSERT_GE(gap + 2, blockOut) << "click " << c;
        if (gap <= blockOut + 2) continue;
        stalls++;
        // The block plays out whole before the silence.
        const size_t end = clicks[c] + blockOut - 2;
        int16_t peak = 0;
        for (size_t i = end - blockOut / 4; i < end; ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(left[i])));
        EXPECT_GT(peak, 2500) << "the block before stall " << stalls << " was cut short";
        int16_t rest = 0;
        for (size_t i = clicks[c] + blockOut + 2; i < clicks[c + 1] - 2; ++i)
            rest = std::max<int16_t>(rest, int16_t(std::abs(left[i])));
        EXPECT_EQ(rest, 0) << "the stall " << stalls << " is not silent";
    }
    // The feeding makes the stream wait: at least once, at most a few times (each wait
    // gathers the buffer time's frames).
    EXPECT_GE(stalls, 1);
    EXPECT_LE(stalls, 6);
    // The display shows each frame within a frame of its sound: held while the stream
    // waits, never ahead of it.
    const double interval = 1000.0 / 12;
    int checked = 0;
    for (int32_t f = 1; f < kFrames; ++f) {
        if (!reached.count(f)) continue;
        const double heard = rig.MsOfSample(clicks[size_t(f - 1)]);
        EXPECT_GE(reached[f] + interval, heard) << "frame " << f << " shown before its sound";
        EXPECT_LE(reached[f], heard + interval) << "frame " << f << " shown after its sound";
        checked++;
    }
    EXPECT_GE(checked, kFrames - 2);
}

// Jumps on a stream at 10 fps and 22 kHz, mono: every frame's sound is a quiet tone
// with a click 1200 samples in. The frames carry the stream as PCM blocks, or as MPEG
// frames handed out by where their sound starts: a block holds the frames from the one
// its frame's sound begins in, and its seek says how far into that one it begins.
constexpr int32_t kJumpRate = 22050;
constexpr int32_t kJumpFrameSamples = 2205;
constexpr int32_t kClickOffset = 1200;
constexpr int32_t kMpegFrameSamples = 576;
constexpr uint8_t kMpeg22Mono16 = 0x2A;
constexpr uint16_t kMarkerId = 7;
constexpr int16_t kMarkerLevel = 5000;

// With `clickFrame` at 0 or above, only that frame clicks.
std::vector<int16_t> JumpSignal(int32_t frames, int32_t clickFrame = -1) {
    std::vector<int16_t> pcm(size_t(frames) * kJumpFrameSamples);
    for (size_t i = 0; i < pcm.size(); ++i) {
        const int32_t inFrame = int32_t(i % kJumpFrameSamples);
        const bool clicks = clickFrame < 0 || int32_t(i / kJumpFrameSamples) == clickFrame;
        const bool click = clicks && inFrame >= kClickOffset && inFrame < kClickOffset + 40;
        pcm[i] = click ? kClickLevel : int16_t(3000 * std::sin(double(i) * 2 * M_PI * 300 / kJumpRate));
    }
    return pcm;
}

struct MpegStream {
    int32_t latency = 0;  // samples the decoder puts before the sound
    std::vector<std::vector<uint8_t>> frames;
};

MpegStream EncodeJumpSignal(const std::vector<int16_t>& pcm) {
    MpegStream out;
    soundtest::EncodeOptions o;
    o.rate = kJumpRate;
    o.channels = 1;
    o.bitrate = 48;
    std::vector<uint8_t> mp3 = soundtest::EncodeMp3(pcm, o);
    for (size_t at = 0; at + 4 <= mp3.size();) {
        MpegAudioHeaderInfo h;
        if (!ParseMpegAudioHeader(&mp3[at], &h) || at + size_t(h.FrameBytes()) > mp3.size()) break;
        out.frames.emplace_back(mp3.begin() + long(at), mp3.begin() + long(at + size_t(h.FrameBytes())));
        at += size_t(h.FrameBytes());
    }
    // The latency: how much later the first click comes out of the decoder than it went in.
    soundtest::DecodeResult decoded = soundtest::DecodeWithFrameDecoder(mp3);
    const std::vector<size_t> in = Clicks(pcm), outClicks = Clicks(decoded.samples);
    if (!in.empty() && !outClicks.empty()) out.latency = int32_t(outClicks[0]) - int32_t(in[0]);
    return out;
}

// The frame's actions: jump to a frame and play on.
std::vector<uint8_t> GoToAndPlay(uint16_t frame) {
    return {kActionGoToFrame, 2, 0, uint8_t(frame), uint8_t(frame >> 8), kActionPlay, 0x00};
}

// A movie that jumps ahead at frame 30 (to 60) and back at frame 80 (to 45). The
// frames jumped to start a marker sound on the right channel only as their stream
// block starts the stream, so the marker stands where the restarted stream begins.
// The stream head and the frames of the signal, each frame's block (PCM, or the MPEG
// frames handed out by where their sound starts) then frameTags(k) and its show frame.
// Answers the MPEG stream (empty for PCM).
MpegStream WriteStreamFrames(MovieWriter& w, bool mpeg, const std::vector<int16_t>& pcm, int32_t frames,
                             const std::function<void(int32_t)>& frameTags) {
    MpegStream stream;
    if (mpeg) {
        stream = EncodeJumpSignal(pcm);
        EXPECT_GT(stream.latency, 0);
        EXPECT_GT(stream.frames.size(), size_t(frames) * kJumpFrameSamples / kMpegFrameSamples);
        w.StreamHead(0x0A, kMpeg22Mono16, kJumpFrameSamples, uint16_t(stream.latency));
    } else {
        w.StreamHead(0x0A, kPcm22Mono16, kJumpFrameSamples);
    }
    // Where block k's MPEG frames begin, in decoded samples.
    auto blockStart = [&](int32_t k) {
        if (k == 0) return 0;
        if (k >= frames) return int32_t(stream.frames.size()) * kMpegFrameSamples;
        return (k * kJumpFrameSamples + stream.latency) / kMpegFrameSamples * kMpegFrameSamples;
    };
    for (int32_t k = 0; k < frames; ++k) {
        if (mpeg) {
            const int32_t first = blockStart(k), next = blockStart(k + 1);
            std::vector<uint8_t> data;
            for (int32_t j = first / kMpegFrameSamples; j < next / kMpegFrameSamples; ++j)
                data.insert(data.end(), stream.frames[size_t(j)].begin(), stream.frames[size_t(j)].end());
            w.StreamBlockMpeg(uint16_t(next - first), int16_t(k * kJumpFrameSamples + stream.latency - first), data);
        } else {
            std::vector<uint8_t> block(kJumpFrameSamples * 2);
            std::memcpy(block.data(), &pcm[size_t(k) * kJumpFrameSamples], block.size());
            w.StreamBlock(block);
        }
        frameTags(k);
        w.ShowFrame();
    }
    return stream;
}

// A movie that jumps ahead at frame 30 (to 60) and back at frame 80 (to 45). The
// frames jumped to start a marker sound on the right channel only as their stream
// block starts the stream, so the marker stands where the restarted stream begins.
MovieWriter JumpingMovie(bool mpeg, int32_t frames) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
    std::vector<uint8_t> marker(44100 / 10 * 2, 0);
    for (int i = 0; i < 50; ++i) std::memcpy(&marker[2 * size_t(i)], &kMarkerLevel, 2);
    w.DefineSound(kMarkerId, 0x0E, uint32_t(marker.size() / 2), marker);
    SoundInfo rightOnly;
    rightOnly.flags = SoundInfo::kHasEnvelope;
    rightOnly.envelopeCount = 1;
    rightOnly.envelope[0] = {0, 0, 32768};
    WriteStreamFrames(w, mpeg, JumpSignal(frames), frames, [&](int32_t k) {
        if (k == 45 || k == 60) w.StartSound(kMarkerId, rightOnly);
        if (k == 30) w.DoAction(GoToAndPlay(60));
        if (k == 80) w.DoAction(GoToAndPlay(45));
    });
    w.End();
    return w;
}

class PlayerStreamJumps : public PlayerStreamTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayerStreamJumps, AJumpRestartsTheStreamWhereItsFrameSoundStarts) {
    const bool mpeg = GetParam();
    constexpr int32_t kFrames = 100;
    MovieWriter w = JumpingMovie(mpeg, kFrames);
    FedRig rig(clock, w.FinishPlain());
    rig.Feed(rig.bytes.size());
    // 0-30, 60-80 and 45-80 again: the two jumps, and the frames after the second up to
    // past frame 60.
    rig.Run(3100 + 2000 + 2500, 0, [](uint32_t) {});
    std::vector<uint8_t> raw = rig.device.TimelineUntil(rig.audioClock.NowMs());
    std::vector<int16_t> left(raw.size() / 4), right(raw.size() / 4);
    for (size_t i = 0; i < left.size(); ++i) {
        std::memcpy(&left[i], raw.data() + 4 * i, 2);
        std::memcpy(&right[i], raw.data() + 4 * i + 2, 2);
    }
    std::vector<size_t> clicks = Clicks(left);
    // Before any jump the clicks come a frame apart.
    const size_t framesOut = kJumpFrameSamples * 2;
    ASSERT_GE(clicks.size(), 10u);
    for (size_t c = 1; c < 10; ++c) EXPECT_NEAR(double(clicks[c] - clicks[0]), double(c * framesOut), 4) << c;
    // The restarts: where the marker stands, the frame's sound begins (the MPEG stream
    // has skipped the seek of the block jumped to), and its click follows by the
    // click's offset.
    std::vector<size_t> markers;
    for (size_t i = 1; i < right.size(); ++i) {
        const int difference = right[i] - left[i];
        if (difference >= kMarkerLevel / 2 && right[i - 1] - left[i - 1] < kMarkerLevel / 2) markers.push_back(i);
    }
    // (A third marker comes when straight play reaches frame 60 again.)
    ASSERT_EQ(markers.size(), 3u);
    for (size_t m = 0; m < 2; ++m) {
        auto next = std::lower_bound(clicks.begin(), clicks.end(), markers[m]);
        ASSERT_NE(next, clicks.end());
        EXPECT_NEAR(double(*next - markers[m]), double(kClickOffset * 2), 8) << "after jump " << m;
    }
    // Frame 60's sound comes twice: right after the first jump restarts the stream there,
    // and in straight play 15 frames after the second. The restart sounds as the straight
    // play does (an MPEG decoder primed with the frames before): no silent or garbled start.
    // The mixer fades a starting stream in over its first buffer of 2048 samples.
    constexpr size_t kFadeOut = 2048;
    const size_t restart = markers[0], straight = markers[1] + 15 * framesOut;
    ASSERT_LT(straight + 2 * framesOut + 12, left.size());
    double best = 1e9;
    for (int shift = -12; shift <= 12; ++shift) {
        double worst = 0;
        for (size_t i = 0; i < 2 * framesOut; ++i) {
            const double plain = left[size_t(long(straight + i) + shift)];
            const double expected = i < kFadeOut ? plain * double(i) / kFadeOut : plain;
            worst = std::max(worst, std::fabs(left[restart + i] - expected) / (i < kFadeOut ? 30 : 2));
        }
        best = std::min(best, worst);
    }
    EXPECT_LE(best, 1.0) << "the restarted sound strays from the straight play's";
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlayerStreamJumps, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Mpeg" : "Pcm"; });

// A sprite whose stream plays slower than the frame rate (blocks of 2500 samples, 113 ms,
// at 12 fps) while the movie's own stream leads the tick: the sprite waits for its sound.
TEST_F(PlayerStreamTest, ASpriteWhoseStreamIsBehindItWaitsWhileTheMoviesStreamLeads) {
    constexpr uint16_t kSlowBlock = 2500;
    constexpr int kSpriteFrames = 120;
    MovieWriter sprite(9);
    sprite.StreamHead(0x0E, kPcm22Mono16, kSlowBlock);
    std::vector<uint8_t> quiet(kSlowBlock * 2u, 0);
    for (int k = 0; k < kSpriteFrames; ++k) {
        std::vector<uint8_t> block = quiet;
        for (int i = 0; k % 12 == 6 && i < 20; ++i) std::memcpy(&block[2 * size_t(i)], &kClickLevel, 2);
        sprite.StreamBlock(block).ShowFrame();
    }
    sprite.End();
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.DefineSprite(5, sprite, kSpriteFrames);
    w.StreamHead(0x0E, kPcm22Mono16, kBlockSamples);
    const std::vector<uint8_t> silent(kBlockSamples * 2u, 0);
    w.StreamBlock(silent).PlaceObject(5, 1, Matrix()).ShowFrame();
    for (int k = 1; k < 240; ++k) w.StreamBlock(silent).ShowFrame();
    w.End();
    FedRig rig(clock, w.FinishPlain());
    rig.Feed(rig.bytes.size());
    Movie* main = rig.player->levels.MainMovie();
    ASSERT_NE(main, nullptr);
    PlacedObject* placed = main->GetOwnObject() ? main->GetOwnObject()->ChildAtDepth(1) : nullptr;
    ASSERT_NE(placed, nullptr);
    Timeline* clip = placed->OwnTimeline();
    ASSERT_NE(clip, nullptr);
    std::map<int32_t, uint32_t> reached;
    int32_t highest = clip->GetCurrentFrame();
    int32_t mainFrame = 0;
    rig.Run(10000, 0, [&](uint32_t now) {
        for (int32_t f = clip->GetCurrentFrame(); f > highest; --f) reached[f] = now;
        highest = std::max(highest, clip->GetCurrentFrame());
        mainFrame = main->GetCurrentFrame();
    });
    // The movie keeps its own pace; the sprite falls behind it, with its sound.
    EXPECT_GE(mainFrame, 110);
    EXPECT_LE(highest, 95);
    std::vector<size_t> clicks = Clicks(rig.Left());
    ASSERT_GE(clicks.size(), 6u);
    const double interval = 1000.0 / 12;
    for (size_t c = 0; c < clicks.size(); ++c) {
        const int32_t frame = int32_t(6 + 12 * c);
        if (!reached.count(frame)) break;
        EXPECT_LE(std::fabs(rig.MsOfSample(clicks[c]) - reached[frame]), interval) << "click " << c << " of frame " << frame;
    }
}

// A 12-frame timeline at 12 fps whose stream clicks in frame 6 loops: the click comes
// once a loop, a loop's length apart, and the display shows frame 6 with its click. The
// timeline is a sprite (the movie has no stream of its own) or the movie itself.
enum class LoopingTimeline { kSprite, kMovie };

// Twelve frames of a stream that is silent but for a click in frame 6.
void WriteClickingLoop(MovieWriter& w) {
    w.StreamHead(0x0E, kPcm22Mono16, kBlockSamples);
    for (int k = 0; k < 12; ++k) {
        std::vector<uint8_t> block(kBlockSamples * 2u, 0);
        for (int i = 0; k == 6 && i < 20; ++i) std::memcpy(&block[2 * size_t(i)], &kClickLevel, 2);
        w.StreamBlock(block).ShowFrame();
    }
    w.End();
}

MovieWriter LoopingStreamMovie(LoopingTimeline which) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    if (which == LoopingTimeline::kMovie) {
        WriteClickingLoop(w);
        return w;
    }
    MovieWriter sprite(9);
    WriteClickingLoop(sprite);
    w.DefineSprite(5, sprite, 12);
    w.PlaceObject(5, 1, Matrix()).ShowFrame().End();
    return w;
}

class PlayerStreamLoops : public PlayerStreamTest, public ::testing::WithParamInterface<LoopingTimeline> {};

TEST_P(PlayerStreamLoops, ALoopingStreamKeepsTheLoopsPeriod) {
    constexpr int kLoops = 10;
    const size_t blockOut = size_t(kBlockSamples) * 2;
    const size_t loopOut = 12 * blockOut;
    MovieWriter w = LoopingStreamMovie(GetParam());
    FedRig rig(clock, w.FinishPlain());
    rig.Feed(rig.bytes.size());
    Movie* main = rig.player->levels.MainMovie();
    ASSERT_NE(main, nullptr);
    Timeline* clip = main;
    if (GetParam() == LoopingTimeline::kSprite) {
        PlacedObject* placed = main->GetOwnObject() ? main->GetOwnObject()->ChildAtDepth(1) : nullptr;
        ASSERT_NE(placed, nullptr);
        clip = placed->OwnTimeline();
        ASSERT_NE(clip, nullptr);
    }
    std::vector<uint32_t> shown;  // when the display came to frame 6
    int32_t last = clip->GetCurrentFrame();
    rig.Run(11500, 0, [&](uint32_t now) {
        const int32_t f = clip->GetCurrentFrame();
        if (f == 6 && last != 6) shown.push_back(now);
        last = f;
    });
    std::vector<size_t> clicks = Clicks(rig.Left());
    ASSERT_GE(clicks.size(), size_t(kLoops + 1));
    for (int c = 1; c <= kLoops; ++c)
        EXPECT_NEAR(double(clicks[size_t(c)] - clicks[size_t(c - 1)]), double(loopOut), double(blockOut)) << "loop " << c;
    // The loop joins without a gap: the loops add up to their blocks' length.
    EXPECT_NEAR(double(clicks[kLoops] - clicks[0]), double(kLoops * loopOut), 8);
    // The display keeps up with the sound: it shows frame 6 within a frame of each click.
    ASSERT_GE(shown.size(), size_t(kLoops + 1));
    const double interval = 1000.0 / 12;
    for (int c = 0; c <= kLoops; ++c)
        EXPECT_LE(std::fabs(rig.MsOfSample(clicks[size_t(c)]) - shown[size_t(c)]), interval) << "loop " << c;
}

INSTANTIATE_TEST_SUITE_P(Timelines, PlayerStreamLoops,
                         ::testing::Values(LoopingTimeline::kSprite, LoopingTimeline::kMovie),
                         [](const ::testing::TestParamInfo<LoopingTimeline>& info) {
                             return info.param == LoopingTimeline::kSprite ? "Sprite" : "Movie";
                         });

// A looping movie of ten frames at 10 fps whose MPEG stream clicks in frame 6. Its
// blocks hold more sound than ten frames (the encoder's delay and padding): a loop lasts
// what its blocks play, the first block's seek skipped at each start, and the display
// follows the sound loop after loop.
TEST_F(PlayerStreamTest, ALoopingMpegStreamLastsWhatItsBlocksPlayAndTheDisplayFollows) {
    constexpr int32_t kLoopFrames = 10, kLoops = 8;
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(10);
    const MpegStream stream = WriteStreamFrames(w, true, JumpSignal(kLoopFrames, 6), kLoopFrames, [](int32_t) {});
    w.End();
    ASSERT_FALSE(stream.frames.empty());
    const size_t loopOut = 2 * (stream.frames.size() * kMpegFrameSamples - size_t(stream.latency));
    FedRig rig(clock, w.FinishPlain());
    rig.Feed(rig.bytes.size());
    Movie* main = rig.player->levels.MainMovie();
    ASSERT_NE(main, nullptr);
    std::vector<uint32_t> shown;  // when the display came to frame 6
    int32_t last = main->GetCurrentFrame();
    rig.Run(uint32_t(kLoops + 1) * 1100, 0, [&](uint32_t now) {
        const int32_t f = main->GetCurrentFrame();
        if (f == 6 && last != 6) shown.push_back(now);
        last = f;
    });
    std::vector<size_t> clicks = Clicks(rig.Left());
    ASSERT_GE(clicks.size(), size_t(kLoops));
    for (int c = 1; c < kLoops; ++c)
        EXPECT_NEAR(double(clicks[size_t(c)] - clicks[size_t(c - 1)]), double(loopOut), 8) << "loop " << c;
    ASSERT_GE(shown.size(), size_t(kLoops));
    for (int c = 0; c < kLoops; ++c)
        EXPECT_LE(std::fabs(rig.MsOfSample(clicks[size_t(c)]) - shown[size_t(c)]), 100.0) << "loop " << c;
}

// The shell's Rewind, Forward and Back go to a frame and stop there, the stream with it.
TEST_F(PlayerStreamTest, RewindingAStreamingMovieStopsItAndItsStream) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.StreamHead(0x0E, kPcm22Mono16, kBlockSamples);
    for (int k = 0; k < 120; ++k) w.StreamBlock(ToneBlock(k, kBlockSamples)).ShowFrame();
    w.End();
    FedRig rig(clock, w.FinishPlain());
    rig.Feed(rig.bytes.size());
    Movie* main = rig.player->levels.MainMovie();
    ASSERT_NE(main, nullptr);
    rig.Run(2000, 0, [](uint32_t) {});
    ASSERT_GE(main->GetCurrentFrame(), 20);
    struct Case {
        const char* name;
        int32_t to;  // from the current frame, or -1 for the first
    } cases[] = {{"back", -2}, {"forward", 1}, {"rewind", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t target = c.to == -1 ? 0 : main->GetCurrentFrame() + c.to;
        rig.player->input.GotoRootFrame(target);
        EXPECT_EQ(main->GetCurrentFrame(), target);
        rig.Run(500, 0, [](uint32_t) {});
        EXPECT_EQ(main->GetCurrentFrame(), target);
        EXPECT_EQ(rig.mixer.ChannelCount(), 0);
    }
}

}  // namespace
