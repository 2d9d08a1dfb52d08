// Plays the input as a whole movie: level 0 receives it, its first frame's actions run,
// then 30 frame ticks with its scripts running, each drawn into a small stage bitmap
// through the window's own path. The script clock jumps 20 s at every reading and the
// slow-script question answers stop, so a runaway script ends the movie at once.
//
// A run depends on the input alone: the clock and the random generator start afresh,
// and no load reads a file (the movie's loads are dropped, except those that read
// nothing: host commands and clip unloads).

#include <cstddef>
#include <cstdint>

#include "foundation/NumberText.h"
#include "foundation/TextHelpers.h"
#include "movie/Movie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/LoadRequest.h"
#include "support/JumpingClock.h"
#include "system/Clock.h"

namespace {

constexpr size_t kMaxInputBytes = 256 * 1024;
constexpr uint32_t kMaxMovieBytes = 1u << 20;  // decompressed
constexpr int kFrameTicks = 30;
constexpr int32_t kStageWidth = 64;
constexpr int32_t kStageHeight = 48;
// Far below the player's cap, so that a loop of copies meets it before the time check.
constexpr uint32_t kDisplayObjectLimit = 1024;
constexpr const char* kMovieUrl = "file:///fuzz/movie.qvx";

class FuzzPlayer final : public HeadlessMoviePlayer {
public:
    FuzzPlayer() : HeadlessMoviePlayer(kStageWidth, kStageHeight) {
        stopSlowScript = true;
        drawsStage = true;
        scene.SetDisplayObjectLimit(kDisplayObjectLimit);
    }

    // What opening a file does, from bytes: level 0 takes them as one stream.
    void Receive(const uint8_t* data, size_t size) {
        Movie* main = levels.MainMovie();
        if (!main) return;
        main->SetUrl(kMovieUrl);
        main->SetMaxTotalLength(kMaxMovieBytes);
        DeliverToLevelZero(data, int32_t(size));
        if (!CheckAbort()) main->NotifyStreamClosed();
    }

    void HandleLoadRequest(LoadRequest& request) override {
        const char* url = request.Url();
        const char* target = request.Target() ? request.Target() : "";
        const bool unloadsClip = !*url && !MatchPrefixNoCase(target, "_level");
        if (MatchPrefixNoCase(url, "QXCommand:") || unloadsClip) HeadlessMoviePlayer::HandleLoadRequest(request);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    JumpingClock clock;
    PlayerClock* previous = PlayerClock::Install(&clock);
    *MoviePlayer::RandomGenerator() = RandomState();
    {
        FuzzPlayer player;
        player.Receive(data, size);
        // The first frame is in place once it arrived; its actions run before it shows.
        player.RunActions();
        player.view.UpdateScreen();
        for (int i = 0; i < kFrameTicks; i++) player.timing.Tick(false);
    }
    PlayerClock::Install(previous);
    return 0;
}
