// Sound files loaded by sound objects through the loaders, from the loopback server:
// "onLoad" with the outcome, the byte counts, a streaming sound that plays while its
// body still arrives, and a policy check before the load when the object asks for one.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ScriptSnippets.h"
#include "builtins1/SoundNatives.h"
#include "movie/Movie.h"
#include "support/HolderMovie.h"
#include "support/LoopbackHttpServer.h"
#include "support/PlayerFixtures.h"

namespace {

using namespace snippets;
using qvx::test::LoopbackHttpServer;
using qvx::test::LoopbackResponse;

constexpr uint32_t kNetworkAccess = 1;
constexpr size_t kFrameBytes = 417;

// MPEG-1 layer III frames of 417 bytes (128 kbit/s, 44100 Hz, stereo), 26 ms each.
std::string Mp3Frames(int count) {
    std::string out;
    for (int i = 0; i < count; i++) {
        std::string frame(kFrameBytes, char(i + 1));
        const char header[4] = {char(0xFF), char(0xFB), char(0x90), 0x00};
        std::memcpy(frame.data(), header, 4);
        out += frame;
    }
    return out;
}

// Counts the stream blocks each clip's timeline hands to the sound hooks.
class StreamBlockCounter : public RecordedSounds {
public:
    void StreamBlock(Timeline& clip, const uint8_t* body, int32_t length) override {
        (void)body;
        (void)length;
        blocks++;
        lastClip = &clip;
    }
    int32_t blocks = 0;
    const Timeline* lastClip = nullptr;
};

class SoundLoad : public PlayerTest {
protected:
    SoundLoad() { player.levels.SetSoundHooks(&counter); }
    ~SoundLoad() override { player.levels.SetSoundHooks(&player.sounds); }

    void Start(const std::string& script, int version = 8) {
        player.Open(WriteMovie(HolderMovie(version, script + "Stop\n", 2, kNetworkAccess),
                               "sound" + std::to_string(++runs) + ".qvx")
                        .c_str(),
                    true);
        player.RunActions(0);
    }
    // Ticks until `done` says so (or 10 s pass); a few frames more after.
    void RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until) {
            player.RunFor(clock, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        player.RunFor(clock, 100);
    }
    bool Traced(const std::string& text) const {
        for (const std::string& t : player.traces)
            if (t == text) return true;
        return false;
    }
    StreamBlockCounter counter;
    HeadlessMoviePlayer player;
    LoopbackHttpServer server;
    int runs = 0;
};

// The sound in r1 and its "onLoad", which traces the flag, the byte counts and the
// duration.
std::string SoundWithOnLoad() {
    return New("Sound") + Store(1) + Reg(1) +
           "Push \"onLoad\"\nDefineFunction (ok) {\nPush \"ok\"\nGetVariable\nTrace\n" +
           Call("Push \"this\"\nGetVariable\n", "getBytesLoaded") + kTrace +
           Call("Push \"this\"\nGetVariable\n", "getBytesTotal") + kTrace +
           "Push \"this\"\nGetVariable\nPush \"duration\"\nGetMember\nTrace\n}\nSetMember\n";
}

std::string LoadSound(const std::string& url, const std::string& streams) {
    return Call(Reg(1), "loadSound", "\"" + url + "\" " + streams) + "Pop\n";
}

TEST_F(SoundLoad, OnLoadTellsTheOutcomeAndTheBytes) {
    ASSERT_TRUE(server.Listening());
    const std::string mp3 = Mp3Frames(40);
    const std::string size = std::to_string(mp3.size());
    server.Route("/tune.mp3", LoopbackResponse::Ok(mp3, "audio/mpeg"));
    server.Route("/gone.mp3", LoopbackResponse::Status(404));
    server.Route("/text.mp3", LoopbackResponse::Ok("not a sound at all", "text/plain"));
    struct Case {
        const char* path;
        std::vector<std::string> traces;
    } cases[] = {
        // 40 frames of 1152 samples at 44100 Hz last 1045 ms.
        {"/tune.mp3", {"true", size, size, "1045"}},
        {"/gone.mp3", {"false", "0", "undefined", "undefined"}},
        {"/text.mp3", {"false", "18", "18", "undefined"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        player.traces.clear();
        Start(SoundWithOnLoad() + LoadSound(server.Url(c.path), "false"));
        RunUntil([&] { return player.traces.size() >= 4; });
        EXPECT_EQ(player.traces, c.traces);
    }
}

TEST_F(SoundLoad, AStreamingSoundPlaysBeforeItsBodyEnds) {
    ASSERT_TRUE(server.Listening());
    // 120 frames sent 2 at a time, 30 ms apart: about two seconds of sending.
    server.Route("/stream.mp3", LoopbackResponse::Ok(Mp3Frames(120), "audio/mpeg").Slow(2 * kFrameBytes, 30));
    Start(SoundWithOnLoad() + LoadSound(server.Url("/stream.mp3"), "true"));
    RunUntil([&] { return counter.blocks >= 5; });
    // Blocks played while the load goes on: onLoad has not been heard yet.
    EXPECT_GE(counter.blocks, 5);
    EXPECT_TRUE(player.traces.empty());
    RunUntil([&] { return !player.traces.empty(); });
    ASSERT_FALSE(player.traces.empty());
    EXPECT_EQ(player.traces[0], "true");
}

// An ID3 version 1 block at the end of the file: "songname" is at offset 3.
std::string Id3v1(const std::string& song) {
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, song.size(), song);
    return tag;
}

TEST_F(SoundLoad, TheTagsAtTheEndReachOnId3) {
    ASSERT_TRUE(server.Listening());
    server.Route("/tagged.mp3", LoopbackResponse::Ok(Mp3Frames(30) + Id3v1("Blue Tune"), "audio/mpeg").Chunked(500));
    const std::string script = New("Sound") + Store(1) + Reg(1) +
                               "Push \"onID3\"\nDefineFunction () {\nPush \"this\"\nGetVariable\nPush \"id3\"\n"
                               "GetMember\nPush \"songname\"\nGetMember\nTrace\n}\nSetMember\n";
    for (const char* streams : {"false", "true"}) {
        SCOPED_TRACE(streams);
        player.traces.clear();
        Start(script + LoadSound(server.Url("/tagged.mp3"), streams));
        RunUntil([&] { return !player.traces.empty(); });
        EXPECT_EQ(player.traces, std::vector<std::string>{"Blue Tune"});
    }
}

}  // namespace
