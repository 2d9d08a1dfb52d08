// The entries the player window calls for keys, the mouse, focus, the cursor and the
// frame commands. Clip events, listener broadcasts, hit testing and text fields are not
// there yet: these keep the state those will read (the last key, the mouse position and
// button, the window's activation) and apply the cursor.

#include <algorithm>
#include <new>

#include "player/KeyEvent.h"
#include "player/LoadRequest.h"
#include "player/MoviePlayer.h"

void MoviePlayer::HandleKeyDown(const KeyEvent& key) {
    if (CheckAbort()) return;
    input.keyBalance++;
    input.lastKeyCode = key.code;
    input.lastKeySpecial = key.isSpecial != 0;
    input.keyIsDown = true;
    input.lastKeyDownCode = key.code;
}

void MoviePlayer::HandleKeyUp(const KeyEvent& key) {
    if (CheckAbort()) return;
    // From version 8 a key up needs its key down (a key held while the window opened).
    if (GetScriptVersion() >= 8 && input.keyBalance == 0) return;
    input.keyBalance--;
    input.lastKeySpecial = key.isSpecial != 0;
    input.keyIsDown = false;
    input.lastKeyCode = input.lastKeyDownCode;
}

bool MoviePlayer::DispatchTextKey(const KeyEvent& key, int32_t flags) {
    (void)key;
    (void)flags;
    // No text field can hold the focus yet, so none takes the key.
    return false;
}

void MoviePlayer::HandleMouseMove(int32_t x, int32_t y, bool forced) {
    if (CheckAbort()) return;
    if (!forced && input.mouseState >= 0 && x == input.mouseX && y == input.mouseY) return;
    if (!timingActive) return;
    input.mouseX = x;
    input.mouseY = y;
    input.mouseState = input.buttonHeld;
}

void MoviePlayer::HandleMouseDown(int32_t x, int32_t y) {
    if (CheckAbort()) return;
    input.buttonHeld = 1;
    if (!timingActive) return;
    input.mouseX = x;
    input.mouseY = y;
    input.mouseState = 1;
}

void MoviePlayer::HandleMouseUp(int32_t x, int32_t y) {
    if (CheckAbort()) return;
    input.buttonHeld = 0;
    if (!timingActive) return;
    input.mouseX = x;
    input.mouseY = y;
    input.mouseState = 0;
}

void MoviePlayer::HandleDoubleClick(int32_t x, int32_t y) {
    if (CheckAbort()) return;
    if (!timingActive) return;
    input.mouseX = x;
    input.mouseY = y;
}

void MoviePlayer::HandleMouseWheel(int32_t delta, int32_t x, int32_t y) {
    (void)delta;
    if (CheckAbort()) return;
    if (!timingActive) return;
    input.mouseX = x;
    input.mouseY = y;
}

void MoviePlayer::HandleMouseLeave(bool leaving) {
    if (CheckAbort()) return;
    input.mouseState = leaving ? -1 : 0;
    SetCursor(ComputeCursor());
}

void MoviePlayer::HandleActivate(bool active, bool notifyHost) {
    (void)notifyHost;
    input.windowActive = active;
}

int32_t MoviePlayer::ComputeCursor() {
    int32_t kind;
    if (input.cursorHidden) {
        kind = 0;
    } else {
        // Nothing can be found under the mouse yet: the pan cursor over a zoomed view.
        kind = zoomRect.IsEmpty() ? 1 : 3;
    }
    input.cursorKind = kind;
    return kind;
}

bool MoviePlayer::SetCursorVisible(bool visible) {
    const bool wasVisible = !input.cursorHidden;
    input.cursorHidden = !visible;
    SetCursor(ComputeCursor());
    return wasVisible;
}

void MoviePlayer::GotoRootFrame(int32_t frame) {
    Movie* main = MainMovie();
    if (!main || main->GetFrameCount() < 1) return;
    frame = std::clamp(frame, 0, main->GetFrameCount() - 1);
    main->GotoFrame(frame, true);
    RunActions();
    UpdateScreen();
}

void MoviePlayer::QueueLinkRequest(const char* url, const char* target, bool newWindow) {
    if (!url || !*url) return;
    // A link goes where any URL request goes: into the load-request queue.
    const char* window = newWindow ? "_blank" : target && *target ? target : "_self";
    LoadRequest* request = new (std::nothrow) LoadRequest(&collector);
    if (!request || !request->SetUrl(url) || !request->SetTarget(window)) {
        delete request;
        outOfMemory.Raise();
        return;
    }
    request->fields.context = currentContext;
    QueueLoadRequest(request);
}
