#pragma once
// A clock for fuzz targets: every reading is 20 seconds after the last, so that a script
// that loops meets the player's time limit within a few readings and never hangs a run.

#include <cstdint>

#include "system/Clock.h"

class JumpingClock final : public PlayerClock {
public:
    uint32_t Milliseconds() override { return now = (now + kStepMs) & kMask; }

private:
    static constexpr uint32_t kStepMs = 20000;
    uint32_t now = 0;
};
