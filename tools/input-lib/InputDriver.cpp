/*
 * Plays a list of recorded input events into a headless player, frame by frame, as a window would
 * pass them on. DeliverThrough walks the list with a cursor kept between calls and hands each due
 * event to Deliver, which updates the remembered pointer, settles the focus and then calls the
 * player's matching handler. Positions arrive in stage pixels and are turned into window pixels
 * with the view's current transform. Keys and text take separate paths that both end in
 * DispatchTextKey.
 */
#include "input-lib/InputDriver.h"

#include <cmath>
#include <utility>

#include "foundation/Encodings.h"
#include "movie/Movie.h"
#include "player/HeadlessMoviePlayer.h"
#include "player/KeyEvent.h"
#include "shell/KeyTranslation.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;

// Stage bounds are in twips, so the pixel is scaled up before the two are added, and scale is
// window pixels per twip. With offset 5, scale 0.05, stageMin 100 and pixel 10: 5 + (100 + 200) *
// 0.05 = 20. Working in double avoids integer overflow, and lround rounds halves away from zero.
int32_t ViewPixel(double offset, double scale, int32_t stageMin, int32_t stagePixel) {
    return int32_t(std::lround(offset + (double(stageMin) + double(stagePixel) * kTwipsPerPixel) * scale));
}

}  // namespace

InputDriver::InputDriver(HeadlessMoviePlayer& player, std::vector<InputEvent> events)
    : player(player), events(std::move(events)) {}

// Events must be in frame order, because the loop stops at the first later one. For frames 1, 3,
// 3, 5, a call with 3 delivers three events and a repeat delivers none; an event for frame 2
// placed after the 5 would wait for frame 5.
void InputDriver::DeliverThrough(int32_t frame) {
    for (; next < events.size() && events[next].frame <= frame; next++) Deliver(events[next]);
}

int32_t InputDriver::WindowX(int32_t stageX) const {
    // Without a main movie the stage is taken to start at 0.
    const Movie* main = player.levels.MainMovie();
    const ViewTransform& view = player.view.GetViewTransform();
    return ViewPixel(view.offsetX, view.scaleX, main ? main->GetFrameRect().xmin : 0, stageX);
}

int32_t InputDriver::WindowY(int32_t stageY) const {
    const Movie* main = player.levels.MainMovie();
    const ViewTransform& view = player.view.GetViewTransform();
    return ViewPixel(view.offsetY, view.scaleY, main ? main->GetFrameRect().ymin : 0, stageY);
}

void InputDriver::Deliver(const InputEvent& event) {
    using Kind = InputEvent::Kind;
    // An event without a position, such as a wheel turn, happens where the pointer was last put.
    if (event.hasPosition) {
        pointerX = event.x;
        pointerY = event.y;
    }
    const int32_t x = WindowX(pointerX), y = WindowY(pointerY);
    PlayerInput& input = player.input;
    // Keys reach only the window with the focus, and any event but its loss gives it.
    if (event.kind == Kind::kFocusOut) {
        SetFocus(false);
        return;
    }
    // Must precede the switch, so that the handlers already see an active window. It also does all
    // the work of kFocusIn, whose case is therefore empty.
    if (!player.Input().windowActive) SetFocus(true);
    switch (event.kind) {
        case Kind::kMove:
            // Back over the window after the player saw the pointer leave.
            if (player.Input().mouseState < 0 && player.timing.IsTimingActive()) input.HandleMouseLeave(false);
            input.HandleMouseMove(x, y, false);
            break;
        case Kind::kDown: input.HandleMouseDown(x, y); break;
        case Kind::kUp: input.HandleMouseUp(x, y); break;
        case Kind::kDoubleClick: input.HandleDoubleClick(x, y); break;
        case Kind::kRightClick: player.RightClick(x, y); break;
        case Kind::kWheel: input.HandleMouseWheel(event.delta, x, y); break;
        case Kind::kLeave: input.HandleMouseLeave(true); break;
        case Kind::kKeyDown:
        case Kind::kKeyUp: DeliverKey(event); break;
        case Kind::kText: DeliverText(event.text); break;
        case Kind::kResize:
            // The window's size message: the view follows the new client area.
            player.SetClientSize(event.width, event.height);
            player.view.UpdateViewScale(2);
            break;
        case Kind::kFocusOut:
        case Kind::kFocusIn: break;
    }
}

void InputDriver::SetFocus(bool focused) {
    player.keys.SetFocus(focused);
    player.input.HandleActivate(focused, true);
}

void InputDriver::DeliverKey(const InputEvent& event) {
    PlayerInput& input = player.input;
    KeyboardState keyboard;
    keyboard.keyDown = event.kind == InputEvent::Kind::kKeyDown;
    keyboard.shiftDown = event.shift;
    keyboard.controlDown = event.control;
    // Recorded for releases too, before the early return below, so the key state does not keep a
    // released key down.
    player.keys.Note(int32_t(event.keyCode), keyboard.keyDown, false, false);
    KeyEvent key = TranslateKey(event.keyCode, true, keyboard);
    if (!keyboard.keyDown) {
        input.HandleKeyUp(key);
        return;
    }
    // The character the key types stands for the layout's on a key that types one.
    if (event.character && !key.isSpecial && !key.numericPad) key.code = int32_t(event.character);
    // The key handler runs before focus handling and text input, so its effects are in place when
    // the text arrives.
    input.HandleKeyDown(key);
    player.focus.HandleKeyForFocus(key, nullptr);
    // Cursor and editing keys also edit a focused text field; then comes the character.
    if (KeyDownEditsText(key)) input.DispatchTextKey(key, 0);
    KeyEvent typed;
    // A zero character or a failed translation types nothing.
    if (event.character && TranslateCharacter(event.character, keyboard, false, &typed))
        input.DispatchTextKey(typed, 0);
}

void InputDriver::DeliverText(const std::string& text) {
    // The window's text input: one character message per unit, no key messages.
    std::vector<char16_t> units(text.size() + 1);
    // UTF-16 never needs more units than UTF-8 has bytes, so the buffer is large enough; the
    // resize then trims it to the units written.
    units.resize(Utf8ToUtf16(text.data(), text.size(), units.data(), units.size()));
    KeyboardState keyboard;
    // A character outside the basic plane goes through as two surrogate units, one after the
    // other.
    for (char16_t unit : units) {
        KeyEvent typed;
        if (TranslateCharacter(unit, keyboard, false, &typed)) player.input.DispatchTextKey(typed, 0);
    }
}
