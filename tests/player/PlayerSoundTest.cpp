#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "player/PlayerSound.h"
#include "player/SoundRecordingRig.h"

namespace {

constexpr uint8_t kPcm22Mono16 = 0x0A;
constexpr uint16_t kBlockSamples = 1837;  // 22050 / 12

// A player whose sounds play into a recording device on a clock that moves with the
// player's; each rig starts its recording at the player clock's time.
struct SoundRig : SoundRecordingRig {
    SoundRig(TestPlayerClock& playerClock, const std::string& path) : SoundRecordingRig(playerClock) {
        player = std::make_unique<HeadlessMoviePlayer>();
        sound = std::make_unique<PlayerSound>(*player, mixer);
        player->levels.SetSoundHooks(sound.get());
        player->Open(path.c_str(), true);
    }
    ~SoundRig() {
        player.reset();
        sound.reset();
    }
    // Runs both clocks in timer periods; calls seen(time) after each tick.
    template <class F>
    void Run(uint32_t ms, F seen) {
        const uint32_t period = player->timerPeriod;
        ASSERT_GT(period, 0u);
        for (uint32_t passed = 0; passed + period <= ms; passed += period) {
            Advance(period);
            player->timing.Tick(true);
            seen(start + passed + period);
        }
    }

    std::unique_ptr<PlayerSound> sound;  // before the player: its movies use it to the end
    std::unique_ptr<HeadlessMoviePlayer> player;
};

class PlayerSoundTest : public PlayerTest {
protected:
    std::unique_ptr<SoundRig> Rig(const MovieWriter& w) { return std::make_unique<SoundRig>(clock, WriteMovie(w)); }
};

// One block of a stream: silence, or a click of 20 samples at its start.
std::vector<uint8_t> Block(uint16_t samples, bool click) {
    std::vector<uint8_t> b(samples * 2u, 0);
    for (int i = 0; click && i < 20; ++i) {
        b[2 * i] = 0x20;
        b[2 * i + 1] = 0x4E;  // 20000
    }
    return b;
}

TEST_F(PlayerSoundTest, AStreamKeepsItsClicksWithinAFrameOfTheirFramesOverAMinute) {
    constexpr int kFrames = 720;
    // Blocks that last a frame, and blocks longer and shorter than one: the display
    // follows the sound, holding frames or advancing several in one tick.
    for (uint16_t samples : {kBlockSamples, uint16_t(2000), uint16_t(1700)}) {
        SCOPED_TRACE(samples);
        MovieWriter w(9);
        w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
        w.StreamHead(0x0E, kPcm22Mono16, samples);
        for (int k = 0; k < kFrames; ++k) w.StreamBlock(Block(samples, k % 12 == 6)).ShowFrame();
        w.End();
        std::unique_ptr<SoundRig> rig = Rig(w);
        Movie* main = rig->player->levels.MainMovie();
        ASSERT_NE(main, nullptr);
        std::map<int32_t, uint32_t> reached;  // frame -> when the display first reached it
        int32_t highest = main->GetCurrentFrame();
        rig->Run(60000, [&](uint32_t now) {
            for (int32_t f = main->GetCurrentFrame(); f > highest; --f) reached[f] = now;
            highest = std::max(highest, main->GetCurrentFrame());
        });
        std::vector<int16_t> left = rig->Left();
        std::vector<double> clicks;  // ms
        for (size_t i = 1; i < left.size(); ++i) {
            if (left[i] >= 10000 && left[i - 1] < 10000) clicks.push_back(rig->start + i / 44.1);
        }
        const double blockMs = samples * 1000.0 / 22050;
        ASSERT_GE(clicks.size(), size_t(60000 / blockMs / 12) - 1);
        const double interval = 1000.0 / 12;
        size_t checked = 0;
        for (size_t c = 0; c < clicks.size(); ++c) {
            const int32_t frame = int32_t(6 + 12 * c);
            if (!reached.count(frame)) break;
            EXPECT_LE(std::fabs(clicks[c] - reached[frame]), interval) << "click " << c << " of frame " << frame;
            checked++;
        }
        // Every click of the movie's first run, but for one the run may end on.
        EXPECT_GE(checked + 1, std::min(clicks.size(), size_t(kFrames / 12)));
    }
}

TEST_F(PlayerSoundTest, StartSoundTagsPlayTheirCharacterAndStopAllEndsThem) {
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    std::vector<uint8_t> tone(44100 * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i) {
        int16_t s = int16_t(8000 * std::sin(i * 2 * M_PI * 441 / 44100));
        std::memcpy(&tone[2 * i], &s, 2);
    }
    w.DefineSound(1, 0x0E, 44100, tone);
    SoundInfo info;
    w.StartSound(1, info);
    for (int k = 0; k < 30; ++k) w.ShowFrame();
    w.End();
    std::unique_ptr<SoundRig> rig = Rig(w);
    EXPECT_EQ(rig->mixer.ChannelCount(), 1);
    rig->Run(500, [](uint32_t) {});
    std::vector<int16_t> left = rig->Left();
    ASSERT_GT(left.size(), 4410u);
    int16_t peak = 0;
    for (size_t i = 0; i < 4410; ++i) peak = std::max<int16_t>(peak, left[i]);
    EXPECT_NEAR(peak, 8000, 10);
    rig->sound->StopAllSounds();
    EXPECT_EQ(rig->mixer.ChannelCount(), 0);
}

}  // namespace

namespace {

TEST_F(PlayerSoundTest, ASpriteRemovedWhileItsStreamPlaysTakesTheStreamAlong) {
    MovieWriter sprite(9);
    sprite.StreamHead(0x0E, kPcm22Mono16, kBlockSamples);
    for (int k = 0; k < 24; ++k) sprite.StreamBlock(Block(kBlockSamples, k == 3)).ShowFrame();
    sprite.End();
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.DefineSprite(5, sprite, 24);
    w.PlaceObject(5, 1, Matrix());
    for (int k = 0; k < 6; ++k) w.ShowFrame();
    w.RemoveObject2(1);
    w.ShowFrame().End();
    std::unique_ptr<SoundRig> rig = Rig(w);
    int32_t most = 0;
    // The sprite goes at the seventh frame, its stream with it; the movie loops and
    // places a new one, whose stream starts again.
    rig->Run(3000, [&](uint32_t) { most = std::max(most, rig->mixer.ChannelCount()); });
    EXPECT_EQ(most, 1);
    std::vector<int16_t> left = rig->Left();
    int clicks = 0;
    for (size_t i = 1; i < left.size(); ++i) clicks += left[i] >= 10000 && left[i - 1] < 10000;
    // The sprite's fourth frame comes once a run of the movie.
    EXPECT_GE(clicks, 4);
}

}  // namespace
