/*
 * Builds movies of empty frames and gives each player test an installed clock and a folder, both
 * undone in the destructor.
 */
#include "support/PlayerFixtures.h"

#include <cstdlib>
#include <filesystem>

MovieWriter PlainMovie(int frames, double fps, int version) {
    MovieWriter w(version);
    w.SetFrameRect(0, 11000, 0, 8000).SetFrameRate(fps);
    w.BackgroundColor(0x20, 0x40, 0x60);
    for (int i = 0; i < frames; i++) w.ShowFrame();
    w.End();
    return w;
}

PlayerTest::PlayerTest() : previousClock(PlayerClock::Install(&clock)) {
    char pattern[] = "/tmp/qvx-player-XXXXXX";
    const char* made = mkdtemp(pattern);
    folder = made ? made : "/tmp";
}

PlayerTest::~PlayerTest() {
    PlayerClock::Install(previousClock);
    std::error_code ignored;
    // When mkdtemp failed, folder is the shared /tmp, which must not be deleted.
    if (folder != "/tmp") std::filesystem::remove_all(folder, ignored);
}

std::string PlayerTest::WriteMovie(const MovieWriter& w, const std::string& name) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(w.WriteFile(path));
    return path;
}
