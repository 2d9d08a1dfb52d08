#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "player/LoadRequest.h"
#include "player/UrlStream.h"
#include "support/PlayerFixtures.h"

namespace {

using LocalLoads = PlayerTest;

constexpr int64_t kBlock = UrlStream::kBlockSize;
constexpr int64_t kTickBytes = kBlock * PlayerLoading::kLocalBlocksPerTick;

LoadRequest* LevelRequest(MoviePlayer& player, const std::string& url, int level) {
    LoadRequest* request = new LoadRequest(&player.collector);
    request->SetUrl(url.c_str());
    request->SetTarget(("_level" + std::to_string(level)).c_str());
    return request;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A movie of two frames whose tags carry `first` and `second` bytes of binary data.
MovieWriter MovieOfSize(int32_t first, int32_t second) {
    MovieWriter w(9);
    w.SetFrameRect(0, 11000, 0, 8000);
    w.Tag(kTagCodeBinaryData, std::vector<uint8_t>(size_t(first), 1), true).ShowFrame();
    w.Tag(kTagCodeBinaryData, std::vector<uint8_t>(size_t(second), 2), true).ShowFrame().End();
    return w;
}

// A compressed body that never ends and never produces a byte: empty stored blocks.
std::vector<uint8_t> EndlessCompressedMovie(uint32_t claimedLength, size_t size) {
    std::vector<uint8_t> bytes = {'C', 'V', 'Q', 9};
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(claimedLength >> (8 * i)));
    bytes.push_back(0x78);
    bytes.push_back(0x01);
    while (bytes.size() + 5 <= size)
        for (uint8_t b : {0x00, 0x00, 0x00, 0xFF, 0xFF}) bytes.push_back(b);
    return bytes;
}

// What cannot be read as a movie ends the load at once: files that are not regular are
// never opened (a FIFO without a writer, a device, a folder), and a regular file is read
// only until its data is refused or passes the movie-size cap.
TEST_F(LocalLoads, WhatIsNoMovieEndsTheLoadAtOnce) {
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int32_t cap = 1 << 20;
    WriteBytes(folder + "/zeros", std::vector<uint8_t>(8 << 20, 0));
    MovieWriter huge = PlainMovie(2, 12);
    huge.SetTotalLengthField(0x30000000);  // 768 MB, past the default cap
    huge.Tag(kTagCodeBinaryData, std::vector<uint8_t>(size_t(8 << 20), 3), true);
    WriteMovie(huge, "huge.qvx");
    WriteBytes(folder + "/endless.qvx", EndlessCompressedMovie(cap, 8 << 20));
    struct Case {
        const char* name;
        std::string url;
        int64_t bytesRead;
        int16_t status;
        bool closed;  // the stream delivered and closed
    } cases[] = {
        {"FIFO", fifo, 0, Movie::kStatusOk, false},
        {"device", "/dev/zero", 0, Movie::kStatusOk, false},
        {"random device", "file:///dev/urandom", 0, Movie::kStatusOk, false},
        {"folder", folder, 0, Movie::kStatusOk, false},
        {"bad header", "zeros", kBlock, Movie::kStatusBadHeader, true},
        {"length past the cap", "huge.qvx", kBlock, Movie::kStatusNoMemory, true},
        {"body past the cap", "endless.qvx", cap, Movie::kStatusOk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessMoviePlayer player;
        player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
        Movie* level = player.levels.GetOrCreateLevel(1, false, false);
        ASSERT_NE(level, nullptr);
        level->SetMaxTotalLength(uint32_t(cap));
        const int64_t before = player.loading.LocalBytesRead();
        player.loading.QueueLoadRequest(LevelRequest(player, c.url, 1));
        player.loading.ProcessLoadRequests(false);
        EXPECT_EQ(player.loading.PendingLocalLoadCount(), 0);
        EXPECT_EQ(player.loading.LocalBytesRead() - before, c.bytesRead);
        ASSERT_EQ(player.FindLevel(1), level);
        EXPECT_EQ(level->GetStatus(), c.status);
        EXPECT_EQ(level->IsStreamClosed(), c.closed);
        EXPECT_FALSE(level->IsMovieHeaderParsed());
        player.RunFor(clock, 100);
        EXPECT_EQ(player.loading.LocalBytesRead() - before, c.bytesRead);
    }
}

TEST_F(LocalLoads, LevelZeroOfWhatIsNoMovieIsNotOpened) {
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder}) {
        SCOPED_TRACE(path);
        HeadlessMoviePlayer player;
        player.Open(path.c_str(), true);
        EXPECT_EQ(player.loading.LocalBytesRead(), 0);
        EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0);
        EXPECT_FALSE(player.timing.IsTimingActive());
    }
}

// A movie's own script asks for devices, a FIFO and a folder as levels: the player
// reads nothing and goes on playing.
TEST_F(LocalLoads, AScriptLoadingDevicesIntoLevelsKeepsPlaying) {
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    MovieWriter w(6);
    w.SetFrameRect(0, 11000, 0, 8000);
    w.DoAction(ActionAssembler::AssembleOrDie("GetUrl \"/dev/zero\" \"_level1\"\n"
                                              "GetUrl \"file:///dev/urandom\" \"_level2\"\n"
                                              "GetUrl \"" + fifo + "\" \"_level3\"\n"
                                              "GetUrl \"" + folder + "\" \"_level4\"\n"
                                              "Stop"));
    w.ShowFrame().ShowFrame().End();
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    const int64_t opened = player.loading.LocalBytesRead();
    player.RunFor(clock, 1000);
    EXPECT_EQ(player.levels.LevelCount(), 5);
    EXPECT_EQ(player.loading.LocalBytesRead(), opened);
    EXPECT_EQ(player.loading.PendingLocalLoadCount(), 0);
    for (int level = 1; level <= 4; level++) EXPECT_EQ(player.FindLevel(level)->GetLoaded(), 0);
}

// A movie of 10 MB into a level: one tick's blocks when the request is handled, then at
// most that many a tick until the file is in.
TEST_F(LocalLoads, ALevelLoadsOverTicksInBoundedBlocks) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
    const std::vector<uint8_t> file = MovieOfSize(1 << 20, 9 << 20).Finish();
    WriteBytes(folder + "/big.qvx", file);
    // A tick gives the blocks of one tick; the request is handled outside a tick.
    clock.Advance(1);
    player.timing.Tick(true);
    const int64_t opened = player.loading.LocalBytesRead();
    player.loading.QueueLoadRequest(LevelRequest(player, "big.qvx", 1));
    player.loading.ProcessLoadRequests(false);
    Movie* level = player.FindLevel(1);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(player.loading.LocalBytesRead() - opened, kTickBytes);
    EXPECT_EQ(player.loading.PendingLocalLoadCount(), 1);
    EXPECT_EQ(level->GetFramesLoaded(), 1);
    EXPECT_FALSE(level->IsStreamClosed());
    int ticks = 0;
    for (int64_t last = player.loading.LocalBytesRead(); player.loading.PendingLocalLoadCount() > 0 && ticks < 100;
         ticks++) {
        clock.Advance(1);
        player.timing.Tick(true);
        EXPECT_LE(player.loading.LocalBytesRead() - last, kTickBytes);
        last = player.loading.LocalBytesRead();
    }
    EXPECT_EQ(player.loading.LocalBytesRead() - opened, int64_t(file.size()));
    EXPECT_EQ(ticks, int((int64_t(file.size()) + kTickBytes - 1) / kTickBytes) - 1);
    EXPECT_EQ(level->GetFramesLoaded(), Movie::kFramesComplete);
    EXPECT_TRUE(level->IsStreamClosed());
}

// Frames and the frame timer start with level 0's first frame: it is read on at the
// opening however long it is; the rest comes with the ticks.
TEST_F(LocalLoads, LevelZeroIsReadOnUntilItsFirstFrame) {
    HeadlessMoviePlayer player;
    const std::vector<uint8_t> file = MovieOfSize(6 << 20, 6 << 20).Finish();
    WriteBytes(folder + "/big.qvx", file);
    player.Open((folder + "/big.qvx").c_str(), true);
    Movie* main = player.levels.MainMovie();
    EXPECT_TRUE(player.timing.IsTimingActive());
    EXPECT_EQ(main->GetFramesLoaded(), 1);
    EXPECT_GT(player.loading.LocalBytesRead(), 6 << 20);
    EXPECT_LT(player.loading.LocalBytesRead(), (6 << 20) + kTickBytes);
    const int64_t first = player.loading.LocalBytesRead();
    clock.Advance(1);
    player.timing.Tick(true);
    EXPECT_EQ(player.loading.LocalBytesRead() - first, kTickBytes);
    player.RunFor(clock, 100);
    EXPECT_EQ(player.loading.LocalBytesRead(), int64_t(file.size()));
    EXPECT_EQ(main->GetFramesLoaded(), Movie::kFramesComplete);
}

// A load ends without a word when its movie goes, when a new load takes the movie and
// when the player resets; nothing reads into a movie after that.
TEST_F(LocalLoads, ALoadEndsWithItsMovie) {
    const std::vector<uint8_t> file = MovieOfSize(1 << 20, 9 << 20).Finish();
    WriteBytes(folder + "/big.qvx", file);
    const int64_t small = int64_t(PlainMovie(3, 12).Finish().size());
    WriteMovie(PlainMovie(3, 12), "small.qvx");
    enum Ending { kLevelRemoved, kNewLoad, kReset };
    for (Ending ending : {kLevelRemoved, kNewLoad, kReset}) {
        SCOPED_TRACE(int(ending));
        HeadlessMoviePlayer player;
        player.Open(WriteMovie(PlainMovie(2, 12)).c_str(), true);
        player.loading.QueueLoadRequest(LevelRequest(player, "big.qvx", 1));
        player.loading.ProcessLoadRequests(false);
        ASSERT_EQ(player.loading.PendingLocalLoadCount(), 1);
        if (ending == kLevelRemoved) player.levels.RemoveLevel(1);
        if (ending == kNewLoad) {
            player.loading.QueueLoadRequest(LevelRequest(player, "small.qvx", 1));
            player.loading.ProcessLoadRequests(false);
        }
        if (ending == kReset) player.Reset();
        const int64_t after = player.loading.LocalBytesRead();
        player.RunFor(clock, 100);
        EXPECT_EQ(player.loading.PendingLocalLoadCount(), 0);
        // The new load waits for the next tick's blocks: the old one took them all.
        EXPECT_EQ(player.loading.LocalBytesRead() - after, ending == kNewLoad ? small : 0);
        if (ending == kNewLoad) {
            ASSERT_NE(player.FindLevel(1), nullptr);
            EXPECT_EQ(player.FindLevel(1)->GetFrameCount(), 3);
            EXPECT_EQ(player.FindLevel(1)->GetFramesLoaded(), Movie::kFramesComplete);
        }
    }
}

}  // namespace
