// Calls the built-in natives with values the input chooses: the input is read as a
// program that writes the first frame's actions of a movie of version 5 to 10. Each call
// takes a native id from the table and a method index 0-40, makes the function with
// VLnative or VLconstructor, and calls it on a chosen this, as a function or as a
// constructor, with 0-6 arguments: numbers (NaN, infinities, -0, huge, any bits), texts
// (empty, long, multibyte, broken), null, undefined, booleans, arrays, plain objects,
// functions, the classes, clips and the results of earlier calls. A few frame ticks
// follow, so that timers the calls set fire.
//
// The script clock jumps 20 s at every reading and the slow-script question answers
// stop, so a runaway native callback ends the movie at once; loads are dropped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "NativeCallWriter.h"
#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "builtins1/NativeTable.h"
#include "foundation/NumberText.h"
#include "movie/Movie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/LoadRequest.h"
#include "support/JumpingClock.h"
#include "system/Clock.h"

namespace {

constexpr size_t kMaxInputBytes = 4096;
constexpr int kFirstVersion = 5;
constexpr int kVersions = 6;
constexpr int kFrameTicks = 4;
constexpr uint32_t kMaxMovieBytes = 1u << 20;
constexpr const char* kMovieUrl = "file:///fuzz/natives.qvx";

class FuzzPlayer final : public HeadlessMoviePlayer {
public:
    FuzzPlayer() { stopSlowScript = true; }

    void Receive(const std::vector<uint8_t>& file) {
        Movie* main = levels.MainMovie();
        if (!main) return;
        main->SetUrl(kMovieUrl);
        main->SetMaxTotalLength(kMaxMovieBytes);
        DeliverToLevelZero(file.data(), int32_t(file.size()));
        if (!CheckAbort()) main->NotifyStreamClosed();
    }

    // Loads would read files: none is made.
    void HandleLoadRequest(LoadRequest& request) override { (void)request; }
};

// Every id of the table.
const NativeCallOptions& EveryNative() {
    static const NativeCallOptions options = [] {
        NativeCallOptions o;
        for (const NativeIdEntry& e : NativeIdTable) o.ids.push_back(e.id);
        return o;
    }();
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes || size == 0) return 0;
    FuzzChoices in(data, size);
    int version = kFirstVersion + int(in.Below(kVersions));
    std::string program = NativeCallWriter(in, EveryNative()).Program();
    MovieWriter w(version);
    w.SetFrameRect(0, 2000, 0, 2000).SetFrameRate(12);
    w.DoAction(ActionAssembler::AssembleOrDie(program));
    w.ShowFrame().ShowFrame().End();

    JumpingClock clock;
    PlayerClock* previous = PlayerClock::Install(&clock);
    *MoviePlayer::RandomGenerator() = RandomState();
    {
        FuzzPlayer player;
        player.Receive(w.Finish());
        player.RunActions();
        for (int i = 0; i < kFrameTicks; i++) player.timing.Tick(false);
    }
    PlayerClock::Install(previous);
    return 0;
}
