#pragma once
// The operations the shell's player class adds for the level-0 movie while it loads:
// the stage size from the movie header, the start-up variables, and the player-wide
// flag for a version-8 level-0 movie. Inert defaults: no stage, no variables.

#include <cstdint>
#include <string>

class StandalonePlayerHooks {
public:
    virtual ~StandalonePlayerHooks() = default;

    // The one inert instance, for a movie that is given none.
    static StandalonePlayerHooks inert;

    // StandaloneMoviePlayer::SetStageSize, in whole pixels.
    virtual void SetStageSize(int32_t width, int32_t height) {
        (void)width;
        (void)height;
    }
    // StandaloneMoviePlayer::GetStartupVariables: empty when there are none.
    virtual std::string GetStartupVariables() { return std::string(); }
    // StandaloneMoviePlayer::StartupVariablesUseCodePage.
    virtual bool StartupVariablesUseCodePage() { return false; }
    // LevelZeroVersion8Flag: set to 1 when the level-0 movie has file version 8.
    virtual void SetLevelZeroVersion8Flag(uint8_t value) { levelZeroVersion8Flag = value; }

    uint8_t levelZeroVersion8Flag = 0;
};

inline StandalonePlayerHooks StandalonePlayerHooks::inert;
