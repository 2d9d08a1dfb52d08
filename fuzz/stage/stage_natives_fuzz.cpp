// Calls the natives of the stage's classes (clips, drawing, colour and transforms,
// script bitmaps, buttons, the keyboard, mouse, selection, stage, input method, clipboard and queries)
// with values the input chooses, on a movie with a tree of clips, a button and a text
// field, while input events arrive. The ids are those of the native table in that set,
// so each native that replaces a placeholder in the table is called too.
//
// The input: a version byte, an event count byte, two bytes an event, then the calls
// as the shared call script reads them. The calls run in the first frame and again in
// the key, mouse and stage listeners (never inside themselves), so that full screen,
// the focus and the redraw request are asked for inside the user's events as well. The
// script clock jumps 20 s at every reading and loads are dropped.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "NativeCallWriter.h"
#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "builtins1/NativeTable.h"
#include "input-lib/InputDriver.h"
#include "input-lib/InputScript.h"
#include "movie/Movie.h"
#include "movie/MovieTextHooks.h"
#include "movie/TagTable.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/LoadRequest.h"
#include "support/JumpingClock.h"
#include "system/Clock.h"

namespace {

constexpr size_t kMaxInputBytes = 4096;
constexpr int kFirstVersion = 5;
constexpr int kVersions = 6;
constexpr uint32_t kMaxEvents = 24;
constexpr int kFrameTicks = 3;
constexpr int32_t kStageWidth = 200;  // pixels
constexpr int32_t kStageHeight = 150;
constexpr int32_t kTwips = 20;
constexpr uint32_t kMaxMovieBytes = 1u << 20;
constexpr const char* kMovieUrl = "file:///fuzz/stage.qvx";

// The natives of the stage's classes.
constexpr uint32_t kStageNativeIds[] = {5, 9, 13, 105, 600, 666, 700, 800, 900, 901, 1066, 1100, 1105, 1106, 1999, 2198};
constexpr uint32_t kPageQueryIndex = 101;

const NativeCallOptions& StageNatives() {
    static const NativeCallOptions options = [] {
        NativeCallOptions o;
        for (const NativeIdEntry& e : NativeIdTable)
            for (uint32_t id : kStageNativeIds)
                if (e.id == id) o.ids.push_back(id);
        o.extraIndexes = {kPageQueryIndex};
        o.texts = {"a",      "a.inner", "_level0.a.inner", "b",        "t",      "btn",     "tl",    "BR",
                   "noScale", "exactFit", "noBorder",      "fullScreen", "normal", "KOREAN", "#FF0000", "focusEnabled"};
        o.variables = {"a", "b", "t", "btn", "Key", "Mouse", "Stage", "Selection", "System", "Color", "MovieClip"};
        return o;
    }();
    return options;
}

// Text fields that keep a selection, so that the selection natives reach one.
class FuzzFields final : public MovieTextHooks {
public:
    struct Field {
        int32_t anchor = 0, caret = 0;
    };
    void* CreateTextField(PlacedObject&) override {
        fields.push_back(std::make_unique<Field>());
        return fields.back().get();
    }
    bool GetSelection(void* field, int32_t* anchor, int32_t* caret) override {
        *anchor = static_cast<Field*>(field)->anchor;
        *caret = static_cast<Field*>(field)->caret;
        return true;
    }
    void SetSelection(void* field, int32_t anchor, int32_t caret) override {
        static_cast<Field*>(field)->anchor = anchor;
        static_cast<Field*>(field)->caret = caret;
    }
    const char* VariableName(void*) override { return "tv"; }

private:
    std::vector<std::unique_ptr<Field>> fields;
};

class StageFuzzPlayer final : public HeadlessMoviePlayer {
public:
    StageFuzzPlayer() : HeadlessMoviePlayer(kStageWidth, kStageHeight) {
        stopSlowScript = true;
        levels.SetTextHooks(&fields);
    }
    ~StageFuzzPlayer() override { levels.SetTextHooks(nullptr); }

    void Receive(const std::vector<uint8_t>& file) {
        Movie* main = levels.MainMovie();
        if (!main) return;
        main->SetUrl(kMovieUrl);
        main->SetMaxTotalLength(kMaxMovieBytes);
        DeliverToLevelZero(file.data(), int32_t(file.size()));
        if (!CheckAbort()) main->NotifyStreamClosed();
    }

    void HandleLoadRequest(LoadRequest& request) override { (void)request; }

private:
    FuzzFields fields;
};

Matrix Translate(int32_t x, int32_t y) { return Matrix::Fixed(65536, 0, 0, 65536, x * kTwips, y * kTwips); }

void PlaceNamed(MovieWriter& w, uint16_t id, uint16_t depth, const char* name, const Matrix& matrix) {
    PlaceRecord p;
    p.flags = 0x02 | 0x04 | 0x20;  // character, matrix, name
    p.depth = depth;
    p.id = id;
    p.matrix = matrix;
    p.name = name;
    w.Place(p);
}

// `run` calls the natives unless it runs already; the listeners of Key, Mouse and Stage
// call it too.
std::string FrameScript(const std::string& calls) {
    std::string code = "Push \"run\"\nDefineFunction () {\nPush \"busy\"\nGetVariable\nIfTrue done\n"
                       "Push \"busy\" true\nSetVariable\n" +
                       calls + "Push \"busy\" false\nSetVariable\ndone:\n}\nSetVariable\n";
    code += "Push \"l\" 0\nMakeObject\nSetVariable\n";
    for (const char* event : {"onKeyDown", "onKeyUp", "onMouseDown", "onMouseUp", "onResize", "onFullScreen"})
        code += std::string("Push \"l\"\nGetVariable\nPush \"") + event + "\" \"run\"\nGetVariable\nSetMember\n";
    for (const char* object : {"Key", "Mouse", "Stage"})
        code += std::string("Push \"l\"\nGetVariable\nPush 1 \"") + object +
                "\"\nGetVariable\nPush \"addListener\"\nCallMethod\nPop\n";
    return code + "Push 0 \"run\"\nCallFunction\nPop\n";
}

std::vector<uint8_t> BuildMovie(int version, const std::string& calls) {
    constexpr uint16_t kBoxId = 1, kFieldId = 2, kButtonId = 3, kInnerId = 10, kClipId = 11;
    MovieWriter w(version);
    w.SetFrameRect(0, kStageWidth * kTwips, 0, kStageHeight * kTwips).SetFrameRate(12);
    w.RectangleShape(kBoxId, Rect::FromPoints(0, 0, 40 * kTwips, 40 * kTwips), 0xC0, 0x40, 0x40);
    TagWriter& t = w.BeginTag(kTagCodeEditText);
    t.WriteU16(kFieldId);
    MovieWriter::WriteRect(t, Rect::FromPoints(0, 0, 80 * kTwips, 20 * kTwips));
    t.WriteU16(0);
    w.EndTag();
    w.DefineButton2(kButtonId, false,
                    {ButtonRecordEntry::Of(0x1, kBoxId, 1), ButtonRecordEntry::Of(0x8, kBoxId, 2)},
                    {{0x1FF, 0, ActionAssembler::AssembleOrDie("Push 0 \"run\"\nCallFunction\nPop\nEnd\n")}});

    MovieWriter inner(version);
    inner.PlaceObject(kBoxId, 1, Matrix()).ShowFrame().ShowFrame().End();
    w.DefineSprite(kInnerId, inner);
    MovieWriter clip(version);
    clip.PlaceObject(kBoxId, 1, Matrix());
    PlaceNamed(clip, kInnerId, 2, "inner", Translate(10, 10));
    PlaceNamed(clip, kFieldId, 3, "f", Translate(0, 30));
    clip.ShowFrame().ShowFrame().End();
    w.DefineSprite(kClipId, clip);

    // cos 30 and sin 30 degrees in 16.16.
    const Matrix turned = Matrix::Fixed(56756, 32768, -32768, 56756, 120 * kTwips, 20 * kTwips);
    PlaceNamed(w, kClipId, 1, "a", Translate(10, 10));
    PlaceNamed(w, kClipId, 2, "b", turned);
    PlaceNamed(w, kButtonId, 3, "btn", Translate(60, 100));
    PlaceNamed(w, kFieldId, 4, "t", Translate(100, 120));
    w.DoAction(ActionAssembler::AssembleOrDie(FrameScript(calls))).ShowFrame();
    w.ShowFrame().End();
    return w.Finish();
}

// An event of two bytes: keys, the button, the pointer, the window's size and focus.
InputEvent Decode(uint8_t kind, uint8_t value) {
    using Kind = InputEvent::Kind;
    static const Kind kKinds[] = {Kind::kKeyDown, Kind::kKeyUp,   Kind::kDown,     Kind::kUp,
                                  Kind::kMove,    Kind::kResize,  Kind::kFocusOut, Kind::kFocusIn};
    InputEvent e;
    e.kind = kKinds[kind % std::size(kKinds)];
    e.keyCode = value ? value : 1;
    e.x = value % kStageWidth;
    e.y = (value * 7) % kStageHeight;
    e.hasPosition = e.kind == Kind::kMove || kind / std::size(kKinds) % 2;
    e.width = 1 + value * 4;
    e.height = 1 + (255 - value) * 3;
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes || size < 2) return 0;
    const int version = kFirstVersion + int(data[0] % kVersions);
    const uint32_t eventCount = data[1] % (kMaxEvents + 1);
    const size_t eventBytes = 2 + 2 * size_t(eventCount);
    if (size < eventBytes) return 0;
    FuzzChoices in(data + eventBytes, size - eventBytes);
    const std::string calls = NativeCallWriter(in, StageNatives()).Program();

    JumpingClock clock;
    PlayerClock* previous = PlayerClock::Install(&clock);
    *MoviePlayer::RandomGenerator() = RandomState();
    {
        StageFuzzPlayer player;
        player.Receive(BuildMovie(version, calls));
        player.RunActions();
        InputDriver driver(player, {});
        for (uint32_t i = 0; i < eventCount && !player.CheckAbort(); ++i) {
            driver.Deliver(Decode(data[2 + 2 * i], data[3 + 2 * i]));
            player.RunActions();
        }
        for (int i = 0; i < kFrameTicks; i++) player.timing.Tick(false);
    }
    PlayerClock::Install(previous);
    return 0;
}
