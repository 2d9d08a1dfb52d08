// Stream sounds through the player on the virtual clock: a movie fed slower than it
// plays, and jumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/RecordingWaveOut.h"
#include "platform/SoundLock.h"
#include "platform/TimerHost.h"
#include "player/PlayerSound.h"
#include "sound/AudioMixer.h"
#include "support/PlayerFixtures.h"

namespace {

constexpr uint8_t kPcm22Mono16 = 0x0A;
constexpr uint16_t kBlockSamples = 1837;  // 22050 / 12
constexpr int32_t kOutputRate = 44100;
constexpr int16_t kClickLevel = 20000;
constexpr int16_t kClickThreshold = 10000;
constexpr uint8_t kActionStop = 0x07;

// A headless player that takes its movie's bytes as a network stream would bring them.
class FedPlayer : public HeadlessMoviePlayer {
public:
    using MoviePlayer::DeliverToLevelZero;
};

// A player whose sound plays into a recording device on a clock that moves with the
// player's. Its movie arrives in blocks: Feed hands them over.
struct FedRig {
    FedRig(TestPlayerClock& playerClock, std::vector<uint8_t> file)
        : clock(playerClock), start(playerClock.Milliseconds()), audioClock(start), bytes(std::move(file)) {
        mixer.Init();
        device.KeepTimeline(start);
        player = std::make_unique<FedPlayer>();
        sound = std::make_unique<PlayerSound>(*player, mixer);
        player->levels.SetSoundHooks(sound.get());
        player->Reset();
    }
    ~FedRig() {
        player.reset();
        sound.reset();
        mixer.Shutdown();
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
            clock.Advance(period);
            audioClock.Advance(period);
            Feed(perTick);
            player->timing.Tick(true);
            seen(start + passed + period);
        }
    }
    // The left channel of what the device played, from the start.
    std::vector<int16_t> Left() {
        std::vector<uint8_t> raw = device.TimelineUntil(audioClock.NowMs());
        std::vector<int16_t> left(raw.size() / 4);
        for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], raw.data() + 4 * i, 2);
        return left;
    }
    double MsOfSample(size_t i) const { return start + i * 1000.0 / kOutputRate; }

    TestPlayerClock& clock;
    uint32_t start;
    VirtualTimerHost audioClock;
    RecordingWaveOut device{audioClock};
    SoundLock lock;
    AudioMixer mixer{lock, device, audioClock};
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

}  // namespace
