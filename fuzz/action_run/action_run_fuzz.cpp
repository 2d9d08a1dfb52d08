// Runs the input as one queued action entry of exactly its length in a headless player.
// The script clock jumps 20 s at every reading and the slow-script question answers
// stop, so a run ends after at most 65,536 actions per nesting level.

#include <cstdint>
#include <cstring>
#include <memory>

#include "player/HeadlessMoviePlayer.h"
#include "support/JumpingClock.h"
#include "system/Clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    static JumpingClock clock;
    PlayerClock::Install(&clock);
    std::unique_ptr<uint8_t[]> code(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(code.get(), data, size);
    {
        HeadlessMoviePlayer player;
        player.stopSlowScript = true;
        player.scene.frameQueue.Add(code.get(), 0, nullptr, ActionFifoEntry::kNoEvent, nullptr, nullptr,
                                    int32_t(size));
        player.RunActions(0);
    }
    PlayerClock::Install(nullptr);
    return 0;
}
