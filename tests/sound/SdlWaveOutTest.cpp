#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "platform/sdl/SdlWaveOut.h"
#include "sound/MixerHarness.h"

namespace {

using qvx::test::PcmSound;

// The environment SDL reads, set for one test and put back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) saved = old;
        had = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had) {
            setenv(name, saved.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    const char* name;
    std::string saved;
    bool had = false;
};

TEST(SdlWaveOut, PlaysTheMixThroughSdlsFileDriver) {
    // One file per process, so that suites running side by side do not share it.
    const std::string path = testing::TempDir() + "/qvx-sdl-disk-" + std::to_string(getpid()) + ".raw";
    std::remove(path.c_str());
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", path);
    SoundLock lock;
    {
        SdlWaveOut device(lock, ThreadTimerHost::Shared());
        AudioMixer mixer(lock, device, ThreadTimerHost::Shared());
        mixer.Init();
        EXPECT_EQ(mixer.OutputFormat(), 0x0Fu);
        auto sound = PcmSound::Of16(std::vector<int16_t>(22050, 3210), 0x0C);
        auto* ch = new AudioChannel(nullptr, nullptr);
        ch->sound = &sound->data;
        ASSERT_TRUE(mixer.AddChannel(*ch, 9)) << SDL_GetError();
        ch->Release();
        ASSERT_TRUE(device.IsOpen());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The mixer closes the device itself once the sound is over and buffers of
        // silence followed it.
        while (mixer.IsDeviceOpen() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_FALSE(mixer.IsDeviceOpen());
        EXPECT_GE(device.BuffersPlayed(), 11);
        mixer.Shutdown();
        EXPECT_FALSE(device.IsOpen());
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    ASSERT_GE(bytes.size(), 8192u * 4);
    // The sound's samples reach the output on both sides, then silence follows it.
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    size_t first = 0;
    while (first < out.size() && out[first] == 0) ++first;
    ASSERT_LT(first + 2 * 22050, out.size());
    EXPECT_EQ(out[first], 3210);
    EXPECT_EQ(out[first + 1], 3210);
    EXPECT_EQ(out[first + 2 * 22049 + 1], 3210);
    EXPECT_EQ(out[first + 2 * 22050], 0);
}

TEST(SdlWaveOut, AMissingDeviceLeavesTheMixerSilent) {
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    SoundLock lock;
    SdlWaveOut device(lock, ThreadTimerHost::Shared());
    AudioMixer mixer(lock, device, ThreadTimerHost::Shared());
    mixer.Init();
    auto sound = PcmSound::Of16(std::vector<int16_t>(100, 1), 0x0C);
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* ch = new AudioChannel(nullptr, nullptr);
        ch->sound = &sound->data;
        EXPECT_FALSE(mixer.AddChannel(*ch, 9));
        ch->Release();
    }
    EXPECT_EQ(mixer.ChannelCount(), 0);
    EXPECT_FALSE(device.IsOpen());
}

// The player is stopped by the terminal and the session with these signals; opening
// the audio must leave them to the process.
TEST(SdlWaveOut, OpeningTheAudioLeavesTheStopSignalsAlone) {
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    SoundLock lock;
    SdlWaveOut device(lock, ThreadTimerHost::Shared());
    AudioMixer mixer(lock, device, ThreadTimerHost::Shared());
    mixer.Init();
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(signal, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << signal;
    }
}

}  // namespace
