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
constexpr uint16_t kFieldId = 1;
constexpr uint16_t kEditTextHasText = 0x80;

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
        // Text fields, formats and style sheets: their methods, settings and the texts they take.
        for (uint32_t i : {43u, 59u, 60u, 100u, 101u, 102u, 103u, 104u, 105u, 106u, 107u, 200u, 201u})
            o.extraIndexes.push_back(i);
        for (uint32_t i = 300; i <= 309; ++i) o.extraIndexes.push_back(i);
        // The style sheet class's own methods.
        for (uint32_t i = 202; i <= 206; ++i) o.extraIndexes.push_back(i);
        o.texts = {"left", "CENTER", "inline", "dynamic", "Input", "subpixel", "advanced", "#ff00aa",
                   "p{color:#FF0000;font-family:Arial}", "a,b{x:1", "sans-serif,\\\"Times\\\",mono", "a-z^0-9\\\\",
                   "<p class='Big'>a<h>b</h></p>", ".big{font-size:20px;display:none} h{display:inline}"};
        o.variables = {"tf", "TextField", "TextFormat"};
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
    // A text field "tf" for the text field natives to act on.
    EditTextRecord field;
    field.flags = kEditTextHasText;
    field.text = "fuzz";
    w.DefineEditText(kFieldId, Rect::Of(0, 2000, 0, 400), field);
    PlaceRecord place;
    place.flags = 0x02 | 0x04 | 0x20;  // character, matrix, name
    place.id = kFieldId;
    place.depth = 1;
    place.name = "tf";
    w.Place(place);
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
