/*
 * Opens small generated movies in a headless player and checks what Open leaves in the loading
 * state, the levels, the view and the timer. A good file ends with its movie at frame 0 and timing
 * active, while a missing, damaged or remote one must not start timing. Some tests open twice on
 * one player, since Open also has to clear what an earlier movie or a pending abort left behind.
 * Tests move playback on by calling RunFor or Tick, so checks made right after Open see the first
 * frame.
 */
#include <gtest/gtest.h>

#include "support/PlayerFixtures.h"

namespace {

using MoviePlayerOpen = PlayerTest;

TEST_F(MoviePlayerOpen, OpenLoadsLevelZeroAndShowsItsFirstFrame) {
    HeadlessMoviePlayer player;
    MovieWriter w = PlainMovie(4, 24);
    std::string path = WriteMovie(w);
    player.Open(path.c_str(), true);
    Movie* main = player.levels.MainMovie();
    EXPECT_EQ(player.loading.MovieUrl(), path);
    EXPECT_STREQ(player.loading.GetMovieUrl().Text(), ("file://" + path).c_str());
    EXPECT_STREQ(player.loading.GetMovieUrl().path.Text(), path.c_str());
    // The loaded count is held against the length of FinishPlain's bytes, not against the size of
    // the file on disk.
    EXPECT_EQ(main->GetLoaded(), int32_t(w.FinishPlain().size()));
    EXPECT_EQ(main->GetFrameCount(), 4);
    EXPECT_EQ(main->GetCurrentFrame(), 0);
    EXPECT_NE(main->GetOwnObject(), nullptr);
    EXPECT_TRUE(player.timing.IsTimingActive());
    player.view.UpdateScreen();
    EXPECT_EQ(player.lastFill, 0x204060u);
}

TEST_F(MoviePlayerOpen, FileUrlOpensTheSameFile) {
    HeadlessMoviePlayer player;
    std::string path = WriteMovie(PlainMovie(2, 12));
    player.Open(("file://" + path).c_str(), true);
    EXPECT_GT(player.levels.MainMovie()->GetLoaded(), 0);
    EXPECT_TRUE(player.timing.IsTimingActive());
}

TEST_F(MoviePlayerOpen, EmptyOrMissingUrlLeavesThePlayerEmpty) {
    HeadlessMoviePlayer player;
    player.Open("", true);
    EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0);
    // The same player takes all three bad URLs in turn, so a failed open must also leave it fit
    // for the next one.
    player.Open((folder + "/absent.qvx").c_str(), true);
    EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0);
    EXPECT_FALSE(player.timing.IsTimingActive());
    player.Open("http://example.invalid/a.qvx", true);
    EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0);
}

TEST_F(MoviePlayerOpen, LargeFileArrivesInSeveralBlocks) {
    // A frame label long enough to pass two 64 KB blocks.
    MovieWriter w(9);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    // The label alone takes 150000 bytes and two blocks hold 131072, so a third is needed. Both
    // ShowFrame tags lie behind the label in the tag order.
    w.FrameLabel(std::string(150000, 'a')).ShowFrame().ShowFrame().End();
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(w).c_str(), true);
    EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), int32_t(w.FinishPlain().size()));
    EXPECT_EQ(player.levels.MainMovie()->GetFrameCount(), 2);
    EXPECT_TRUE(player.timing.IsTimingActive());
}

TEST_F(MoviePlayerOpen, SecondOpenResetsLevelsAndRestartsTiming) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(10, 12), "a.qvx").c_str(), true);
    // The extra level, the zoom and the 300 ms of play each leave state that the second Open must
    // clear.
    player.levels.GetOrCreateLevel(3, false, false);
    player.view.SetZoomRect(5000, 4000, 5500, 4000);
    player.RunFor(clock, 300);
    // Without this guard, the check for frame 0 after the second Open could pass even if nothing
    // had been reset.
    ASSERT_GT(player.levels.MainMovie()->GetCurrentFrame(), 0);

    player.Open(WriteMovie(PlainMovie(6, 24), "b.qvx").c_str(), true);
    EXPECT_EQ(player.levels.LevelCount(), 1);
    EXPECT_EQ(player.levels.MainMovie()->GetFrameCount(), 6);
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 0);
    EXPECT_TRUE(player.view.GetZoomRect().IsEmpty());
    EXPECT_EQ(player.timerStarts, 2);
    // 24 frames per second make 1000 / 24 = 41.67 ms a frame. The first movie's 12 would make
    // 83.33 ms and a period of 8, so 4 shows that the timer follows the new file.
    EXPECT_EQ(player.timerPeriod, 4u);  // round(41.67 x 0.1)
    // The new movie plays from its first frame at once.
    player.timing.Tick(true);
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 1);
}

TEST_F(MoviePlayerOpen, OpenResetOpenLeavesNothingBehind) {
    // The leak checker of the sanitizer build watches this one.
    std::string path = WriteMovie(PlainMovie(8, 30));
    {
        // The inner scope destroys the player while it is still playing its second movie, so
        // teardown is covered as well as Reset.
        HeadlessMoviePlayer player;
        player.Open(path.c_str(), true);
        player.levels.GetOrCreateLevel(1, false, false);
        player.RunFor(clock, 200);
        player.Reset();
        // Level 1 is gone but the count is one, not zero: a reset player still has its main level,
        // now with nothing under the scene root.
        EXPECT_EQ(player.levels.LevelCount(), 1);
        EXPECT_EQ(player.scene.root.ChildAtIndex(0), nullptr);
        player.Open(path.c_str(), true);
        player.RunFor(clock, 200);
        EXPECT_GT(player.levels.MainMovie()->GetCurrentFrame(), 0);
    }
    SUCCEED();
}

TEST_F(MoviePlayerOpen, OpenClearsAPendingAbort) {
    HeadlessMoviePlayer player;
    player.SetAbortFlag();
    player.Open(WriteMovie(PlainMovie(3, 12)).c_str(), true);
    EXPECT_FALSE(player.IsAbortRequested());
    player.timing.Tick(true);
    // Each handled abort adds one host command, as the next test shows, so an empty list means
    // that the tick found no abort left over from before Open.
    EXPECT_TRUE(player.hostCommands.empty());
    EXPECT_EQ(player.levels.MainMovie()->GetCurrentFrame(), 1);
}

TEST_F(MoviePlayerOpen, AbortAfterResetIsHandledAgain) {
    HeadlessMoviePlayer player;
    player.Open(WriteMovie(PlainMovie(3, 12)).c_str(), true);
    player.SetAbortFlag();
    EXPECT_TRUE(player.CheckAbort());
    EXPECT_FALSE(player.CheckAbort());  // the reset cleared it
    player.SetAbortFlag();
    EXPECT_TRUE(player.CheckAbort());
    // Three checks but two commands: the middle one found no flag and sent nothing.
    EXPECT_EQ(player.hostCommands.size(), 2u);
}

}  // namespace

namespace {

using MoviePlayerBadInput = PlayerTest;

TEST_F(MoviePlayerBadInput, DamagedFilesNeverStartTiming) {
    std::vector<uint8_t> plain = PlainMovie(4, 12).Finish();
    // Needs a finished movie of at least 12 bytes; a shorter one would put the end iterator out of
    // range.
    std::vector<uint8_t> cut(plain.begin(), plain.begin() + 12);
    std::vector<uint8_t> junk = {'Z', 'Q', 'V', 9, 40, 0, 0, 0, 1, 2, 3, 4};
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {{"cut.qvx", cut}, {"junk.qvx", junk}, {"empty.qvx", {}}};
    for (auto& f : files) {
        std::string path = folder + "/" + f.name;
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // An empty vector's data() may be null, so the write is skipped. fopen has already created
        // the file, which leaves one of zero length to open.
        if (!f.bytes.empty()) fwrite(f.bytes.data(), 1, f.bytes.size(), out);
        fclose(out);
        HeadlessMoviePlayer player;
        player.Open(path.c_str(), true);
        EXPECT_FALSE(player.timing.IsTimingActive()) << f.name;
        EXPECT_EQ(player.timerStarts, 0) << f.name;
        // A tick that arrives although timing never started must leave the single level in place.
        player.timing.Tick(true);
        EXPECT_EQ(player.levels.LevelCount(), 1) << f.name;
    }
}

}  // namespace

namespace {

using MoviePlayerShares = PlayerTest;

TEST_F(MoviePlayerShares, FilesOnAnotherMachinesShareAreNeverReadAsLocalFiles) {
    // The share's path names a file that exists here: reading it would be wrong.
    std::string path = WriteMovie(PlainMovie(3, 12));
    // The path starts with a slash, so each URL is the file scheme, two more slashes, a host and
    // then the local path. One host is numeric and the other is a name.
    for (const std::string& url : {"file:////8.8.8.8" + path, "file:////files.example.com" + path}) {
        HeadlessMoviePlayer player;
        player.Open(url.c_str(), true);
        EXPECT_EQ(player.loading.GetMovieUrl().kind, Url::kRemoteShare) << url;
        EXPECT_EQ(player.levels.MainMovie()->GetLoaded(), 0) << url;
        EXPECT_FALSE(player.timing.IsTimingActive()) << url;
    }
    // Control case: the very same file opens once no host stands before its path, so the refusals
    // above come from the host and not from the file.
    HeadlessMoviePlayer local;
    local.Open(("file://" + path).c_str(), true);
    EXPECT_TRUE(local.timing.IsTimingActive());
}

}  // namespace

namespace {

using MoviePlayerUrlText = PlayerTest;

TEST_F(MoviePlayerUrlText, OldMoviesSeeTheirUrlInTheSystemCodePageAndTheFileStillOpens) {
    const std::string cafe = "caf\xc3\xa9";  // UTF-8, as the file system names it
    struct Case {
        int firstVersion;   // the movie playing before (0: none)
        int secondVersion;  // the movie opened by its non-ASCII name
        const char* path;   // what scripts see after the name's folder
        // 1 where the text must change form during the open: UTF-8 to the single byte E9 for 0
        // then 5, and back to C3 A9 for 5 then 9. The other two cases start in the form they need.
        uint8_t converted;
    } cases[] = {
        {0, 9, "caf\xc3\xa9.qvx", 0},
        {0, 5, "caf\xe9.qvx", 1},
        // Already in the system code page before the open: the file is opened by its
        // real name all the same.
        {5, 5, "caf\xe9.qvx", 0},
        {5, 9, "caf\xc3\xa9.qvx", 1},
    };
    for (const Case& c : cases) {
        HeadlessMoviePlayer player;
        if (c.firstVersion) player.Open(WriteMovie(PlainMovie(2, 12, c.firstVersion), "first.qvx").c_str(), true);
        // The name on disk is UTF-8 in every case; only the text that scripts see depends on the
        // version.
        std::string path = WriteMovie(PlainMovie(2, 12, c.secondVersion), cafe + ".qvx");
        player.Open(path.c_str(), true);
        SCOPED_TRACE(std::to_string(c.firstVersion) + " then " + std::to_string(c.secondVersion));
        EXPECT_TRUE(player.timing.IsTimingActive());
        // For 5 then 9 this also proves that the second file replaced the first.
        EXPECT_EQ(player.levels.MainMovie()->GetVersion(), c.secondVersion);
        // The folder is compared unchanged in both text forms, which relies on its name being
        // plain ASCII.
        EXPECT_EQ(std::string(player.loading.GetMovieUrl().path.Text()), folder + "/" + c.path);
        EXPECT_EQ(player.loading.GetMovieUrl().converted, c.converted);
    }
}

}  // namespace
