// Plays a small movie of clips and buttons while the input, decoded three bytes an
// event, moves the pointer, presses and releases the button, double-clicks, opens the
// menu, turns the wheel, leaves the window, presses and releases keys and ticks frames,
// drawing after each tick. The clips carry handlers of every mouse and key event; one is
// dragged with its centre locked, one inside a rotated parent within a rectangle; the
// buttons (of both tags, one tracked as a menu inside the rotated clip, one with a hit
// area beside its faces and a sound) act on every transition and a key, and drag a clip
// themselves. The frames take a clip away and bring it back while that may happen.
//
// A run depends on the input alone: the clock starts afresh and the movie loads nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asm-lib/ActionAssembler.h"
#include "asm-lib/MovieWriter.h"
#include "input-lib/InputDriver.h"
#include "input-lib/InputScript.h"
#include "movie/ClipActions.h"
#include "movie/Movie.h"
#include "player/HeadlessMoviePlayer.h"
#include "system/Clock.h"

namespace {

constexpr size_t kMaxInputBytes = 4096;
constexpr size_t kEventBytes = 3;
constexpr int kMaxTicks = 120;
constexpr int32_t kStageWidth = 200;  // pixels
constexpr int32_t kStageHeight = 150;
constexpr int32_t kTwips = 20;
// Pointer bytes reach this far beyond the stage's top-left corner.
constexpr int32_t kPointerMargin = 28;
constexpr uint32_t kFrameMs = 42;
constexpr const char* kMovieUrl = "file:///fuzz/input.qvx";

constexpr uint16_t kBoxId = 1, kSmallBoxId = 2, kWideBoxId = 3, kSoundId = 4, kInnerId = 10, kClipId = 11,
                   kHandleId = 12, kButtonId = 13, kMenuButtonId = 14, kOldButtonId = 15;
constexpr uint16_t kClipDepth = 1, kTurnedDepth = 2, kHandleDepth = 3, kButtonDepth = 4, kOldButtonDepth = 5;
constexpr uint8_t kUp = 0x1, kOver = 0x2, kDown = 0x4, kHitArea = 0x8;
constexpr uint16_t kEveryTransition = 0x1FF;
constexpr uint16_t kPressTransition = 1 << 2, kReleaseTransition = 1 << 3;
constexpr uint32_t kPlaceCharacter = 0x02, kPlaceMatrix = 0x04, kPlaceName = 0x20, kPlaceClipActions = 0x80;

Matrix Translate(int32_t x, int32_t y) { return Matrix::Fixed(65536, 0, 0, 65536, x * kTwips, y * kTwips); }

ClipActionRecord Handler(uint32_t events, const std::string& code, uint8_t keyCode = 0) {
    return ClipActionRecord{events, keyCode, ActionAssembler::AssembleOrDie(code)};
}

std::string Trace(const std::string& text) { return "Push \"" + text + "\"\nTrace\n"; }

// Every mouse and key event traced; a press drags `drag` (assembler lines that push the
// start-drag arguments), a release ends it.
std::vector<uint8_t> Handlers(int version, const std::string& name, const std::string& drag) {
    const uint32_t traced = kClipEventMouseMove | kClipEventMouseDown | kClipEventMouseUp | kClipEventKeyDown |
                            kClipEventKeyUp | kClipEventRollOver | kClipEventRollOut | kClipEventDragOver |
                            kClipEventDragOut;
    return MovieWriter::ClipActionData(
        version, {Handler(traced, Trace(name + " event")),
                  Handler(kClipEventPress, Trace(name + " press") + drag + "StartDrag\n"),
                  Handler(kClipEventRelease | kClipEventReleaseOutside, Trace(name + " release") + "StopDrag\n"),
                  Handler(kClipEventKeyPress, Trace(name + " key a") + "Play\n", 'a'),
                  Handler(kClipEventEnterFrame, "Push \"n\"\nPush \"n\"\nGetVariable\nIncrement\nSetVariable\n")});
}

std::vector<uint8_t> Code(const std::string& code) { return ActionAssembler::AssembleOrDie(code + "End\n"); }

// Faces of the box: small when over, tinted when down; the hit area the box, or a wide
// box beside it.
std::vector<ButtonRecordEntry> Faces(bool hitBeside) {
    ButtonRecordEntry over = ButtonRecordEntry::Of(kOver, kSmallBoxId, 2);
    over.matrix = Translate(20, 20);
    ButtonRecordEntry down = ButtonRecordEntry::Of(kDown, kBoxId, 3);
    down.colorTransform.redMultiplier = down.colorTransform.greenMultiplier = 128;
    down.colorTransform.UpdateFlags();
    ButtonRecordEntry hit = ButtonRecordEntry::Of(kHitArea, hitBeside ? kWideBoxId : kBoxId, 4);
    return {ButtonRecordEntry::Of(kUp, kBoxId, 1), over, down, hit};
}

// Every transition traced; a press drags the handle, a release ends it; the key "b".
std::vector<ButtonConditionEntry> Conditions(const std::string& name) {
    return {{kEveryTransition, 0, Code(Trace(name + " transition"))},
            {kPressTransition, 0, Code("Push 0 1 \"/h\"\nStartDrag\n")},
            {kReleaseTransition, 0, Code("StopDrag\n")},
            {0, 'b', Code(Trace(name + " key b") + "Play\n")}};
}

void DefineButtons(MovieWriter& w) {
    w.Tag(kTagCodeSound, Bytes({kSoundId, 0, 0x00, 1, 0, 0, 0, 0x80}));
    w.DefineButton2(kButtonId, false, Faces(true), Conditions("button"));
    w.ButtonSounds(kButtonId, {{kSoundId, SoundInfo()}, {}, {kSoundId, SoundInfo()}, {kSoundId, SoundInfo()}});
    w.DefineButton2(kMenuButtonId, true, Faces(false), Conditions("menu button"));
    w.DefineButton(kOldButtonId, Faces(false), Code(Trace("old button")));
}

void PlaceClip(MovieWriter& w, uint16_t id, uint16_t depth, const char* name, const Matrix& matrix,
               std::vector<uint8_t> clipActions) {
    PlaceRecord p;
    p.flags = kPlaceCharacter | kPlaceMatrix | kPlaceName | kPlaceClipActions;
    p.depth = depth;
    p.id = id;
    p.matrix = matrix;
    p.name = name;
    p.clipActions = std::move(clipActions);
    w.Place(p);
}

// Lock centre off, a rectangle of 10..90 pixels; lock centre on, no rectangle.
constexpr const char* kDragInRectangle = "Push 10 10 90 90 1 0 \"\"\n";
constexpr const char* kDragLocked = "Push 0 1 \"\"\n";

std::vector<uint8_t> BuildMovie() {
    constexpr int kVersion = 8;
    MovieWriter w(kVersion);
    w.SetFrameRect(0, kStageWidth * kTwips, 0, kStageHeight * kTwips).SetFrameRate(24);
    w.RectangleShape(kBoxId, Rect::FromPoints(0, 0, 40 * kTwips, 40 * kTwips), 0xC0, 0x40, 0x40);
    w.RectangleShape(kSmallBoxId, Rect::FromPoints(-10 * kTwips, -10 * kTwips, 10 * kTwips, 10 * kTwips), 0x40,
                     0x40, 0xC0);
    w.RectangleShape(kWideBoxId, Rect::FromPoints(30 * kTwips, 0, 90 * kTwips, 20 * kTwips), 0x40, 0xC0, 0x40);
    DefineButtons(w);

    MovieWriter inner(kVersion);
    inner.PlaceObject(kSmallBoxId, 1, Matrix()).ShowFrame();
    inner.MoveObject(1, Translate(5, 0)).ShowFrame().End();
    w.DefineSprite(kInnerId, inner);

    // A box with a smaller clip inside it that drags itself within a rectangle, and a
    // menu button.
    MovieWriter clip(kVersion);
    clip.PlaceObject(kBoxId, 1, Matrix());
    PlaceClip(clip, kInnerId, 2, "inner", Translate(20, 20), Handlers(kVersion, "inner", kDragInRectangle));
    clip.PlaceObject(kMenuButtonId, 3, Translate(30, 0));
    clip.ShowFrame().ShowFrame().End();
    w.DefineSprite(kClipId, clip);

    MovieWriter handle(kVersion);
    handle.PlaceObject(kSmallBoxId, 1, Matrix()).ShowFrame().End();
    w.DefineSprite(kHandleId, handle);

    // cos 30 and sin 30 degrees in 16.16.
    const Matrix turned = Matrix::Fixed(56756, 32768, -32768, 56756, 120 * kTwips, 20 * kTwips);
    PlaceClip(w, kClipId, kClipDepth, "a", Translate(20, 20), Handlers(kVersion, "a", kDragLocked));
    PlaceClip(w, kClipId, kTurnedDepth, "b", turned, Handlers(kVersion, "b", kDragLocked));
    PlaceClip(w, kHandleId, kHandleDepth, "h", Translate(100, 120), Handlers(kVersion, "h", kDragInRectangle));
    w.PlaceObject(kButtonId, kButtonDepth, Translate(140, 70));
    w.PlaceObject(kOldButtonId, kOldButtonDepth, Translate(20, 100));
    w.DoAction(ActionAssembler::AssembleOrDie("Push \"n\" 0\nSetVariable\n")).ShowFrame();
    w.ShowFrame();
    // The turned clip and a button go while they may be dragged, pressed or under the
    // pointer, and come back.
    w.RemoveObject2(kTurnedDepth).RemoveObject2(kButtonDepth).ShowFrame();
    w.PlaceObject(kButtonId, kButtonDepth, Translate(140, 70));
    PlaceClip(w, kClipId, kTurnedDepth, "b", turned, Handlers(kVersion, "b", kDragLocked));
    w.ShowFrame().End();
    return w.Finish();
}

const std::vector<uint8_t>& MovieBytes() {
    static const std::vector<uint8_t> bytes = BuildMovie();
    return bytes;
}

class InputFuzzPlayer final : public HeadlessMoviePlayer {
public:
    InputFuzzPlayer() : HeadlessMoviePlayer(kStageWidth, kStageHeight) {
        stopSlowScript = true;
        drawsStage = true;
    }

    bool Start() {
        Movie* main = levels.MainMovie();
        if (!main) return false;
        main->SetUrl(kMovieUrl);
        DeliverToLevelZero(MovieBytes().data(), int32_t(MovieBytes().size()));
        if (CheckAbort()) return false;
        main->NotifyStreamClosed();
        RunActions();
        view.UpdateViewScale(0);
        view.UpdateScreen();
        return true;
    }
};

int32_t Pointer(uint8_t byte) { return int32_t(byte) - kPointerMargin; }

// A character of the first 256, or none.
uint32_t Character(uint8_t byte) { return IsInputCharacter(byte) ? byte : 0; }

constexpr int kKinds = 10;  // the nine events and a frame tick

// The event of three bytes: the first the kind (and for down and up whether they have a
// position), the others its position, wheel delta, or key code and character. False
// for a frame tick.
bool Decode(const uint8_t* b, InputEvent* e) {
    using Kind = InputEvent::Kind;
    static const Kind kKindOf[] = {Kind::kMove,  Kind::kDown,  Kind::kUp,      Kind::kDoubleClick, Kind::kRightClick,
                                   Kind::kWheel, Kind::kLeave, Kind::kKeyDown, Kind::kKeyUp};
    const int which = b[0] % kKinds;
    if (which == kKinds - 1) return false;
    e->kind = kKindOf[which];
    e->hasPosition = e->kind == Kind::kMove || e->kind == Kind::kDoubleClick || e->kind == Kind::kRightClick ||
                     ((e->kind == Kind::kDown || e->kind == Kind::kUp) && (b[0] / kKinds) % 2);
    if (e->hasPosition) {
        e->x = Pointer(b[1]);
        e->y = Pointer(b[2]);
    }
    e->delta = int8_t(b[1]) ? int8_t(b[1]) : 1;
    e->keyCode = b[1] ? b[1] : 1;
    e->character = e->kind == Kind::kKeyDown ? Character(b[2]) : 0;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInputBytes) return 0;
    TestPlayerClock clock(0);
    PlayerClock* previous = PlayerClock::Install(&clock);
    {
        InputFuzzPlayer player;
        if (player.Start()) {
            InputDriver driver(player, {});
            int ticks = 0;
            for (size_t at = 0; at + kEventBytes <= size && !player.CheckAbort(); at += kEventBytes) {
                InputEvent event;
                if (Decode(data + at, &event)) {
                    driver.Deliver(event);
                    continue;
                }
                if (++ticks > kMaxTicks) break;
                clock.Advance(kFrameMs);
                player.timing.Tick(true);
                player.view.UpdateScreen();
            }
        }
    }
    PlayerClock::Install(previous);
    return 0;
}
