#pragma once
// Fixtures for player tests: a test clock installed for the fixture's life, movie files
// written to a private temporary folder, and a headless player.

#include <gtest/gtest.h>

#include <string>

#include "asm-lib/MovieWriter.h"
#include "player/HeadlessMoviePlayer.h"
#include "system/Clock.h"

// A movie of `frames` frames at `fps`, each frame placing nothing.
MovieWriter PlainMovie(int frames, double fps, int version = 9);

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest();
    ~PlayerTest() override;

    // Writes the movie into the fixture's folder; answers its path.
    std::string WriteMovie(const MovieWriter& w, const std::string& name = "movie.qvx");

    TestPlayerClock clock{1000};
    PlayerClock* previousClock;
    std::string folder;
};
