// The entries the player window calls for keys, the mouse, focus, the cursor and the
// frame commands. A key or mouse entry first sends its clip event to every clip (what that
// queued runs at once), then broadcasts to the listeners of "Key" or "Mouse", and a mouse
// entry then runs the mouse-over test, which feeds the button tracker. Text fields and
// the second engine take no part yet.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "movie/ClipActions.h"
#include "movie/Definition.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/KeyEvent.h"
#include "player/LoadRequest.h"
#include "player/MoviePlayer.h"
#include "player/PlayerInput.h"
#include "platform/Accelerator.h"

namespace {

constexpr int32_t kFirstVersionWithWheelBroadcast = 6;
constexpr int32_t kFirstVersionWithStrictKeyUp = 8;
constexpr int32_t kFirstVersionWithFreeMouseMove = 6;
constexpr int32_t kFirstVersionWithKeptFocusRect = 9;
// A pan moves the view by at most this many twips at once.
constexpr double kFarTwips = 1e12;
// The button tracker's record of the pointer.
constexpr int kPointerChannel = 0;

}  // namespace

// Around one entry of the window: a key or a button counts as the user's event, and a
// redraw a script asked for meanwhile is done when the entry ends.
struct PlayerInput::UserEventScope {
    UserEventScope(PlayerInput& input, bool gesture) : input(input), gesture(gesture) {
        if (gesture) input.userEventDepth++;
    }
    ~UserEventScope() {
        if (gesture) input.userEventDepth--;
        input.FinishUpdateAfterEvent();
    }
    UserEventScope(const UserEventScope&) = delete;
    UserEventScope& operator=(const UserEventScope&) = delete;
    PlayerInput& input;
    const bool gesture;
};

void PlayerInput::FinishUpdateAfterEvent() {
    if (!player.view.updateAfterEventPending) return;
    player.view.updateAfterEventPending = false;
    player.view.UpdateScreen();
}

void PlayerInput::NoteKey(const KeyEvent& key) {
    KeyEvent copy = key;
    lastKeyCode = key.code;
    lastScriptKeyCode = copy.GetScriptKeyCode();
    lastKeySpecial = key.isSpecial != 0;
}

void PlayerInput::HandleKeyDown(const KeyEvent& key) {
    UserEventScope scope(*this, true);
    if (player.CheckAbort()) return;
    keyBalance++;
    NoteKey(key);
    keyIsDown = true;
    lastKeyDownCode = key.code;
    inKeyEvent |= 1;
    BroadcastClipEvent(kClipEventKeyDown);
    inKeyEvent &= ~1;
    player.globals.BroadcastToClass("Key", "onKeyDown", nullptr, 0);
}

void PlayerInput::HandleKeyUp(const KeyEvent& key) {
    UserEventScope scope(*this, true);
    if (player.CheckAbort()) return;
    // From version 8 a key up needs its key down (a key held while the window opened).
    if (player.GetScriptVersion() >= kFirstVersionWithStrictKeyUp && keyBalance == 0) return;
    keyBalance--;
    NoteKey(key);
    keyIsDown = false;
    lastKeyCode = lastKeyDownCode;
    inKeyEvent |= 1;
    BroadcastClipEvent(kClipEventKeyUp);
    inKeyEvent &= ~1;
    player.globals.BroadcastToClass("Key", "onKeyUp", nullptr, 0);
}

bool PlayerInput::DispatchTextKey(const KeyEvent& key, int32_t flags) {
    (void)flags;
    return player.text.DispatchFocusedKey(key);
}

bool PlayerInput::BroadcastClipEvent(uint32_t event) {
    if (!player.scene.BroadcastClipEvent(event)) return false;
    if (event) {
        player.RunActions();
        player.timing.Tick(true);
        player.view.UpdateScreen();
    }
    return true;
}

void PlayerInput::BroadcastMouse(const char* event) { player.globals.BroadcastToClass("Mouse", event, nullptr, 0); }

Point PlayerInput::ToStagePoint(int32_t x, int32_t y) const {
    const int32_t s = player.scene.viewScale > 0 ? player.scene.viewScale : 1;
    return Point{int32_t(int64_t(x) * s), int32_t(int64_t(y) * s)};
}

bool PlayerInput::IsInsideClient(int32_t x, int32_t y) {
    PixelRect client;
    player.GetClientRect(client);
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

void PlayerInput::HandleMouseMove(int32_t x, int32_t y, bool forced) {
    UserEventScope scope(*this, false);
    if (player.CheckAbort()) return;
    if (!forced && mouseState >= 0 && x == mouseX && y == mouseY) return;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
    // Older movies and a free mouse hear moves inside the window only; a pressed mouse
    // in newer ones is followed outside too.
    if ((player.GetScriptVersion() >= kFirstVersionWithFreeMouseMove && mouseState >= 1) || IsInsideClient(x, y))
        BroadcastClipEvent(kClipEventMouseMove);
    BroadcastMouse("onMouseMove");
    const Point point = ToStagePoint(x, y);
    if (player.drag.IsDragging() && IsInsideClient(x, y)) player.drag.UpdateDrag(point);
    // A field selecting text takes the move.
    if (player.text.DragInFocusedField(point, false)) {
        DispatchMouseEvent(MouseEventKind::kMove, point);
        return;
    }
    if (panCaptured)
        PanView(x, y);
    else
        UpdateMouse(point, buttonHeld, true);
    DispatchMouseEvent(MouseEventKind::kMove, point);
}

void PlayerInput::HandleMouseDown(int32_t x, int32_t y) {
    UserEventScope scope(*this, true);
    if (player.CheckAbort()) return;
    buttonHeld = 1;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
    BroadcastClipEvent(kClipEventMouseDown);
    BroadcastMouse("onMouseDown");
    const Point point = ToStagePoint(x, y);
    UpdateMouse(point, 1, true);
    DispatchMouseEvent(MouseEventKind::kDown, point);
    // A press beside every button pans a zoomed view.
    if (!ButtonUnderMouse() && !player.view.GetZoomRect().IsEmpty()) {
        panCaptured = true;
        panStartX = x;
        panStartY = y;
        panStartZoom = player.view.GetZoomRect();
    }
}

void PlayerInput::HandleMouseUp(int32_t x, int32_t y) {
    UserEventScope scope(*this, true);
    if (player.CheckAbort()) return;
    buttonHeld = 0;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
    BroadcastClipEvent(kClipEventMouseUp);
    BroadcastMouse("onMouseUp");
    const Point point = ToStagePoint(x, y);
    if (player.drag.IsDragging()) player.drag.UpdateDrag(point);
    // A field selecting text, or one whose link is under the point, takes the release.
    if (player.text.DragInFocusedField(point, true)) {
        mouseState = 0;
        DispatchMouseEvent(MouseEventKind::kUp, point);
        return;
    }
    if (panCaptured) {
        panCaptured = false;
        mouseState = 0;
    } else {
        UpdateMouse(point, 0, true);
    }
    DispatchMouseEvent(MouseEventKind::kUp, point);
}

void PlayerInput::PanView(int32_t x, int32_t y) {
    const ViewTransform& view = player.view.GetViewTransform();
    if (panStartZoom.IsEmpty() || view.scaleX <= 0 || view.scaleY <= 0) return;
    // The stage moves with the mouse: the zoomed area moves the other way.
    // In twips, held far inside 64 bits: the zoomed area is kept inside the movie anyway.
    auto twips = [](int64_t pixels, double scale) {
        return std::llround(std::clamp(double(pixels) / scale, -kFarTwips, kFarTwips));
    };
    const int64_t dx = twips(int64_t(x) - panStartX, view.scaleX);
    const int64_t dy = twips(int64_t(y) - panStartY, view.scaleY);
    const int64_t cx = (int64_t(panStartZoom.xmin) + panStartZoom.xmax) / 2 - dx;
    const int64_t cy = (int64_t(panStartZoom.ymin) + panStartZoom.ymax) / 2 - dy;
    auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    player.view.SetZoomRect(panStartZoom.xmax - panStartZoom.xmin, panStartZoom.ymax - panStartZoom.ymin, clamp(cx),
                            clamp(cy));
    player.view.UpdateViewScale(1);
    player.view.UpdateScreen();
}

void PlayerInput::HandleDoubleClick(int32_t x, int32_t y) {
    if (player.CheckAbort()) return;
    if (!player.timing.IsTimingActive()) return;
    mouseX = x;
    mouseY = y;
}

void PlayerInput::HandleMouseWheel(int32_t delta, int32_t x, int32_t y) {
    UserEventScope scope(*this, false);
    if (player.CheckAbort()) return;
    if (!player.timing.IsTimingActive()) return;
    PlacedObject* under = ObjectUnder(ToStagePoint(x, y));
    player.text.WheelOver(under, delta);
    if (player.GetScriptVersion() < kFirstVersionWithWheelBroadcast) return;
    // The listeners hear the delta and the clip under the mouse.
    ActionObject* clip = under ? player.GetClipObject(under->timeline) : nullptr;
    ScriptValue args[2];
    args[0].SetInt32(delta, player.ObjectHost().Heap());
    if (clip) args[1].SetObject(clip);
    player.globals.BroadcastToClass("Mouse", "onMouseWheel", args, 2);
}

void PlayerInput::HandleMouseLeave(bool leaving) {
    if (player.CheckAbort()) return;
    panCaptured = false;
    if (leaving) {
        mouseState = -1;
        DispatchMouseEvent(MouseEventKind::kLeave, StagePoint());
        if (TrackButtonMouse(nullptr, false)) {
            if (player.GetScriptVersion() < kFirstVersionWithKeptFocusRect) RemoveFocusRect();
            player.RunActions();
            player.view.UpdateScreen();
        }
    } else {
        mouseState = 0;
    }
    player.SetCursor(ComputeCursor());
}

void PlayerInput::UpdateMouse(Point point, int32_t button, bool fromInput) {
    PlacedObject* target = FindMouseTarget(point);
    // A press on a field gives it the focus and the press; below version 9 a press
    // elsewhere takes the focus from a field that is not selecting.
    if (button && fromInput && target && target->Kind() == kKindEditText) {
        player.text.PressField(target, point, player.IsKeyDown(KeyCodes::kShift));
    } else if (button && fromInput && player.focus.TextFocus() && !player.text.FocusedFieldSelecting() &&
               player.GetScriptVersion() < kFirstVersionWithKeptFocusRect) {
        player.focus.SetFocus(nullptr, PlayerFocus::kReasonMouse, false);
    }
    if (TrackButtonMouse(target, button != 0)) {
        // The mouse takes over from the keyboard: the focus rectangle goes.
        if (player.GetScriptVersion() < kFirstVersionWithKeptFocusRect || fromInput) RemoveFocusRect();
        FinishButtonChange();
    }
    // Older movies lose the mouse outside the stage.
    const int32_t s = player.scene.viewScale > 0 ? player.scene.viewScale : 1;
    mouseX = point.x / s;
    mouseY = point.y / s;
    mouseState = button;
    if (player.GetScriptVersion() < kFirstVersionWithFreeMouseMove && !IsInsideClient(mouseX, mouseY))
        mouseState = -1;
}

void PlayerInput::FinishButtonChange() {
    player.RunActions();
    player.loading.ProcessLoadRequests(false);
    player.view.UpdateScreen();
    player.SetCursor(ComputeCursor());
}

Point PlayerInput::ToWindowPoint(Point point) const {
    const int32_t s = player.scene.viewScale > 0 ? player.scene.viewScale : 1;
    return Point{point.x / s, point.y / s};
}

PlacedObject* PlayerInput::FindMouseTarget(Point point) {
    return player.scene.FindMouseTarget(ToWindowPoint(point), 0);
}

PlacedObject* PlayerInput::ObjectUnder(Point point) { return player.scene.HitTestObjects(ToWindowPoint(point)); }

PlacedObject* PlayerInput::ButtonUnderMouse() const { return player.scene.buttonTracks[kPointerChannel].object; }

void PlayerInput::RemoveFocusRect() {
    // The keyboard keeps its focus; only the frame goes until the next Tab.
    player.scene.focusObject = nullptr;
    player.scene.focusRect.SetEmpty();
}

void PlayerInput::DispatchMouseEvent(MouseEventKind kind, Point point) {
    (void)kind;
    (void)point;
    // The second engine is not built: no display object has a peer to hear these.
}

bool PlayerInput::TrackButtonMouse(PlacedObject* hit, bool buttonDown) {
    return player.scene.TrackButtonMouse(hit, buttonDown, kPointerChannel) != 0;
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
    } else if (PlacedObject* over = ButtonUnderMouse()) {
        const bool clickable = over->Kind() == kKindButton || over->HandlesMouseEvents();
        kind = clickable && player.GetFlagProperty(*over, "useHandCursor", true) ? 2 : 1;
    } else {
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
    // Goes and stops, as a script's jump does: its stream sound stops with it, or the
    // stream would go on from where it was and drag the display after it.
    main->GotoAndStop(frame);
    player.RunActions();
    player.view.UpdateScreen();
}

void PlayerInput::QueueLinkRequest(const char* url, const char* target, bool newWindow, SecurityContext* context) {
    if (!url || !*url) return;
    // A link goes where any URL request goes: into the load-request queue.
    const char* window = newWindow ? "_blank" : target && *target ? target : "_self";
    std::unique_ptr<LoadRequest> request(new (std::nothrow) LoadRequest(&player.collector));
    if (!request || !request->SetUrl(url) || !request->SetTarget(window)) {
        request.reset();
        player.outOfMemory.Raise();
        return;
    }
    request->fields.context = context ? context : player.currentContext;
    player.loading.QueueLoadRequest(request.release());
}
