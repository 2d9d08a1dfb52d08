// The entries the player window calls for keys, the mouse, focus, the cursor and the
// frame commands. Clip events, listener broadcasts, hit testing and text fields are not
// there yet: these keep the state those will read (the last key, the mouse position and
// button, the window's activation) and apply the cursor.

#include <algorithm>
#include <memory>
#include <new>

#include "player/KeyEvent.h"
#include "player/LoadRequest.h"
#include "player/MoviePlayer.h"
#include "player/PlayerInput.h"

void PlayerInput::HandleKeyDown(const KeyEvent& key) {
    if (player.CheckAbort()) return;
    keyBalance++;
    lastKeyCode = key.code;
    lastKeySpecial = key.isSpecial != 0;
    keyIsDown = true;
    lastKeyDownCode = key.code;
}

void PlayerInput::HandleKeyUp(const KeyEvent& key) {
    if (player.CheckAbort()) return;
    // From version 8 a key up needs its key down (a key held while the window opened).
    if (player.GetScriptVersion() >= 8 && keyBalance == 0) return;
    keyBalance--;
    lastKeySpecial = key.isSpecial != 0;
    keyIsDown = false;
    lastKeyCode = lastKeyDownCode;
}

bool PlayerInput::DispatchTextKey(const KeyEvent& key, int32_t flags) {
    (void)key;
    (void)flags;
    // No text field can hold the focus yet, so none takes the key.
    return false;
}

void PlayerInput::HandleMouseMove(int32_t x, int32_t y, bool forced) {
    if (player.CheckAbort()) return;
    if (!forced && mouseState >= 0 && x == mouseX && y == mouseY) return;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
    mouseState = buttonHeld;
}

void PlayerInput::HandleMouseDown(int32_t x, int32_t y) {
    if (player.CheckAbort()) return;
    buttonHeld = 1;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
    mouseState = 1;
}

void PlayerInput::HandleMouseUp(int32_t x, int32_t y) {
    if (player.CheckAbort()) return;
    buttonHeld = 0;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
    mouseState = 0;
}

void PlayerInput::HandleDoubleClick(int32_t x, int32_t y) {
    if (player.CheckAbort()) return;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
}

void PlayerInput::HandleMouseWheel(int32_t delta, int32_t x, int32_t y) {
    (void)delta;
    if (player.CheckAbort()) return;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
}

void PlayerInput::HandleMouseLeave(bool leaving) {
    if (player.CheckAbort()) return;
    mouseState = leaving ? -1 : 0;
    player.SetCursor(ComputeCursor());
}

void PlayerInput::HandleActivate(bool active, bool notifyHost) {
    (void)notifyHost;
    windowActive = active;
    if (!active) player.focus.SetFocus(nullptr, PlayerFocus::kReasonActivation, true);
}

int32_t PlayerInput::ComputeCursor() {
    int32_t kind;
    if (cursorHidden) {
        kind = 0;
    } else {
        // Nothing can be found under the mouse yet: the pan cursor over a zoomed view.
        kind = player.view.GetZoomRect().IsEmpty() ? 1 : 3;
    }
    cursorKind = kind;
    return kind;
}

bool PlayerInput::SetCursorVisible(bool visible) {
    const bool wasVisible = !cursorHidden;
    cursorHidden = !visible;
    player.SetCursor(ComputeCursor());
    return wasVisible;
}

void PlayerInput::GotoRootFrame(int32_t frame) {
    Movie* main = player.levels.MainMovie();
    if (!main || main->GetFrameCount() < 1) return;
    frame = std::clamp(frame, 0, main->GetFrameCount() - 1);
    main->GotoFrame(frame, true);
    player.RunActions();
    player.view.UpdateScreen();
}

void PlayerInput::QueueLinkRequest(const char* url, const char* target, bool newWindow) {
    if (!url || !*url) return;
    // A link goes where any URL request goes: into the load-request queue.
    const char* window = newWindow ? "_blank" : target && *target ? target : "_self";
    std::unique_ptr<LoadRequest> request(new (std::nothrow) LoadRequest(&player.collector));
    if (!request || !request->SetUrl(url) || !request->SetTarget(window)) {
        request.reset();
        player.outOfMemory.Raise();
        return;
    }
    request->fields.context = player.currentContext;
    player.loading.QueueLoadRequest(request.release());
}
