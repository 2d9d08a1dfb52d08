#pragma once
// A movie written by a test, received whole and run to its first frame so that its
// definition tags are in the dictionary; the player counts aborts.

#include <cstdint>
#include <vector>

#include "asm-lib/MovieWriter.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/SceneRoot.h"

class AbortCountingPlayer : public MoviePlayerHooks {
public:
    void SetAbortFlag() override { aborts++; }
    // Each movie stands at level 0, so a second-engine file plays as one.
    bool IsLevelZeroMovie(const Movie&) const override { return true; }
    int aborts = 0;
};

struct LoadedFontMovie {
    explicit LoadedFontMovie(const MovieWriter& w) : movie(Services()), scene(&player) {
        file = w.Finish();
        movie.ReceiveData(file.data(), int32_t(file.size()));
        movie.AttachToScene(&scene);
        movie.GotoFrame(0, false);
    }
    MovieServices Services() {
        MovieServices s;
        s.player = &player;
        return s;
    }
    AbortCountingPlayer player;
    std::vector<uint8_t> file;
    Movie movie;
    SceneRoot scene;
};
