/*
 * Reads and changes the stage's view settings for scripts, one method index per call. Scale mode
 * and alignment share one view-mode word, so each setter clears only its own bits, adds those
 * parsed from the text and hands the whole word to SetViewMode. The menu flag lives in the view as
 * well and is announced to the host, while the display state is asked of the player each time. An
 * index without a case leaves the result untouched.
 */
#include "builtins1/StageNatives.h"

#include "foundation/TextHelpers.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"

namespace {

enum StageMethod : int32_t {
    kGetScaleMode = 1,
    kSetScaleMode = 2,
    kGetAlign = 3,
    kSetAlign = 4,
    kGetWidth = 5,
    kGetHeight = 7,
    kGetShowMenu = 9,
    kSetShowMenu = 10,
    kGetDisplayState = 11,
    kSetDisplayState = 12,
};

constexpr uint32_t kNoBorder = 1;
constexpr uint32_t kExactFit = 2;
constexpr uint32_t kAlignMask = PlayerView::kAlignLeft | PlayerView::kAlignRight | PlayerView::kAlignTop |
                                PlayerView::kAlignBottom;
constexpr const char* kShowMenuCommand = "QXCommand:showmenu";
constexpr const char* kNormal = "normal";
constexpr const char* kFullScreen = "fullScreen";

// Index is the stored mode.
constexpr const char* kScaleModeNames[] = {"showAll", "noBorder", "exactFit", "noScale"};

struct AlignLetter {
    char letter;
    uint32_t bit;
};
constexpr AlignLetter kAlignLetters[] = {{'L', PlayerView::kAlignLeft},
                                         {'T', PlayerView::kAlignTop},
                                         {'R', PlayerView::kAlignRight},
                                         {'B', PlayerView::kAlignBottom}};

// An unchanged word returns early, so the scale is updated only after a real change, and after the
// new mode is stored because the update follows it.
void SetViewMode(MoviePlayer& player, uint32_t mode) {
    if (mode == player.view.GetViewMode()) return;
    player.view.SetViewMode(mode);
    player.view.UpdateViewScale(2);
}

// The operation on the argument's text; nothing when it gives none.
template <class F>
void WithArgText(NativeCall& call, F f) {
    // The text belongs to this call and is freed as soon as f returns, so f must not keep the
    // pointer.
    char* text = call.NewArgText(0);
    if (!text) return;
    f(text);
    FreeText(text);
}

// Leaving full screen needs only that the player is in it, while entering must pass all the tests
// below. A text that is neither name changes nothing.
void SetDisplayState(MoviePlayer& player, const char* text) {
    if (TextEqualsNoCase(text, kNormal)) {
        if (player.IsPlatformFullScreen()) player.SetPlatformFullScreen(false);
        return;
    }
    if (!TextEqualsNoCase(text, kFullScreen)) return;
    if (player.IsFullScreenAllowed() && !player.IsPlatformFullScreen() && !player.IsFullScreenDisabled())
        player.SetPlatformFullScreen(true);
}

}  // namespace

uint32_t StageScaleModeOf(const char* text) {
    // Each mode value is also its index in the name table, so the two must stay in step. Show-all
    // is not searched for, being the fallback.
    for (uint32_t mode : {kNoBorder, kExactFit, PlayerView::kNoScale})
        if (TextEqualsNoCase(text, kScaleModeNames[mode])) return mode;
    return PlayerView::kShowAll;
}

const char* StageScaleModeText(uint32_t mode) {
    // The bound keeps a masked value beyond the four names from reading past the table.
    return mode < sizeof kScaleModeNames / sizeof kScaleModeNames[0] ? kScaleModeNames[mode] : "";
}

uint32_t StageAlignOf(const char* text) {
    uint32_t bits = 0;
    for (const char* p = text; *p; ++p) {
        // Folded to a capital because the table holds capitals only. "tl" sets the top and left
        // bits, which StageAlignText gives back as "LT": the order and repeats of the input are
        // lost.
        const char c = *p >= 'a' && *p <= 'z' ? char(*p - 'a' + 'A') : *p;
        for (const AlignLetter& a : kAlignLetters)
            if (c == a.letter) bits |= a.bit;
    }
    return bits;
}

std::string StageAlignText(uint32_t viewMode) {
    std::string text;
    for (const AlignLetter& a : kAlignLetters)
        if (viewMode & a.bit) text += a.letter;
    return text;
}

void StageDispatcher(NativeCall& call) {
    MoviePlayer& player = *call.player;
    const uint32_t mode = player.view.GetViewMode();
    switch (call.methodIndex) {
        case kGetScaleMode: call.SetResultText(StageScaleModeText(mode & PlayerView::kScaleModeMask)); break;
        case kSetScaleMode:
            WithArgText(call, [&](const char* text) {
                SetViewMode(player, (mode & ~PlayerView::kScaleModeMask) | StageScaleModeOf(text));
            });
            break;
        case kGetAlign: call.SetResultText(StageAlignText(mode).c_str()); break;
        case kSetAlign:
            WithArgText(call, [&](const char* text) { SetViewMode(player, (mode & ~kAlignMask) | StageAlignOf(text)); });
            break;
        case kGetWidth: call.SetResultNumber(player.view.StageWidth()); break;
        case kGetHeight: call.SetResultNumber(player.view.StageHeight()); break;
        case kGetShowMenu: call.result.SetBoolean(player.view.showMenu); break;
        case kSetShowMenu: {
            if (!call.HasArg(0)) break;
            const bool show = player.script.ToBoolean(call.argv[0]);
            // Setting the value it already has ends here, so the host hears only of changes.
            if (show == player.view.showMenu) break;
            player.view.showMenu = show;
            player.SendHostCommand(kShowMenuCommand, show ? "true" : "false", player.RunningSecurityContext());
            break;
        }
        case kGetDisplayState: call.SetResultText(player.IsPlatformFullScreen() ? kFullScreen : kNormal); break;
        case kSetDisplayState: WithArgText(call, [&](const char* text) { SetDisplayState(player, text); }); break;
        default: break;
    }
}
