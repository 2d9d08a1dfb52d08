#pragma once
// The window's input: keys, the mouse, focus and the cursor. Each entry sends the clip
// events and the listener broadcasts of its kind, runs the mouse-over test and the
// button tracker, and keeps the state scripts read (the last key, the mouse position and
// button); a dragged clip follows the mouse.

#include <cstdint>

#include "foundation/Point.h"
#include "foundation/Rect.h"

class MoviePlayer;
class PlacedObject;
class SecurityContext;
struct KeyEvent;

class PlayerInput {
public:
    explicit PlayerInput(MoviePlayer& owner) : player(owner) { panStartZoom.SetEmpty(); }
    PlayerInput(const PlayerInput&) = delete;
    PlayerInput& operator=(const PlayerInput&) = delete;

    void HandleKeyDown(const KeyEvent& key);
    void HandleKeyUp(const KeyEvent& key);
    // The focused text field's key entry; false when no field took the key.
    bool DispatchTextKey(const KeyEvent& key, int32_t flags);
    void HandleMouseMove(int32_t x, int32_t y, bool forced);
    void HandleMouseDown(int32_t x, int32_t y);
    void HandleMouseUp(int32_t x, int32_t y);
    void HandleDoubleClick(int32_t x, int32_t y);
    void HandleMouseWheel(int32_t delta, int32_t x, int32_t y);
    void HandleMouseLeave(bool leaving);
    void HandleActivate(bool active, bool notifyHost);
    // The mouse-over and press test at a point (raster units of the stage) with the
    // button state (1 down); the tick runs it again where the mouse rests.
    void UpdateMouse(Point point, int32_t button, bool fromInput);
    // Sends a clip event to every clip; what it queued runs at once, with the rest of
    // the frame's work. True when anything was queued.
    bool BroadcastClipEvent(uint32_t event);
    // 0 hidden, 1 arrow, 2 hand, 3 pan (the view is zoomed), 4 text; also stored.
    int32_t ComputeCursor();
    // Answers whether the cursor was visible before.
    bool SetCursorVisible(bool visible);
    // Moves the main movie to a frame (0 first), runs the actions and shows it.
    void GotoRootFrame(int32_t frame);
    // The context menu's link commands; nothing for an empty URL.
    // The request runs in the given context, else in the current one.
    void QueueLinkRequest(const char* url, const char* target, bool newWindow, SecurityContext* context = nullptr);
    // Clicks for double-click tracking; the tick clears them after the double-click time.
    void RecordClick(uint32_t time) {
        lastClickTime = time;
        clickCount++;
    }
    int32_t ClickCount() const { return clickCount; }
    void ExpireClicks(uint32_t now);

    // A window point in raster units of the stage, and the last mouse position so.
    Point ToStagePoint(int32_t x, int32_t y) const;
    Point StagePoint() const { return ToStagePoint(mouseX, mouseY); }
    // What lies under a stage point: the mouse target (the topmost button or clip that
    // takes the mouse) and the topmost object of any kind.
    PlacedObject* FindMouseTarget(Point point);
    PlacedObject* ObjectUnder(Point point);
    // The button the pointer's tracking record holds, or null.
    PlacedObject* ButtonUnderMouse() const;
    bool IsPanCaptured() const { return panCaptured; }
    // The second engine's mouse events: a move, a re-check where the mouse rests (the
    // tree may have changed), down, up, and leaving the stage.
    enum class MouseEventKind { kMove = 1, kRecheck = 2, kDown = 3, kUp = 4, kLeave = 5 };
    void DispatchMouseEvent(MouseEventKind kind, Point point);

    int32_t mouseX = 0;  // client pixels as the window gave them
    int32_t mouseY = 0;
    int32_t mouseState = -1;  // -1 no valid position, else the button state
    int32_t buttonHeld = 0;
    // The last key: its character (or special) code, the number scripts see for it, and
    // whether it is a special key and still down. A key up reports its key down's code.
    int32_t keyBalance = 0;  // key downs minus key ups
    int32_t lastKeyCode = 0;
    int32_t lastScriptKeyCode = 0;
    int32_t lastKeyDownCode = 0;
    bool lastKeySpecial = false;
    bool keyIsDown = false;
    // Bit 0 while the clip key events are sent.
    uint8_t inKeyEvent = 0;
    // While a key or a mouse button of the user is handled (its scripts included).
    bool InUserEvent() const { return userEventDepth > 0; }
    bool cursorHidden = false;
    int32_t cursorKind = 1;
    bool windowActive = false;

private:
    // The button tracker for the mouse target; true when it made a transition.
    bool TrackButtonMouse(PlacedObject* hit, bool buttonDown);
    Point ToWindowPoint(Point point) const;
    // After a transition: the queued actions, load requests, the screen and the cursor.
    void FinishButtonChange();
    void RemoveFocusRect();
    bool IsInsideClient(int32_t x, int32_t y);
    void PanView(int32_t x, int32_t y);
    void BroadcastMouse(const char* event);
    // Keeps a key's record as the last key; false when the key is not delivered.
    void NoteKey(const KeyEvent& key);

    // Counts the user's key and button entries under way.
    struct UserEventScope;
    // A script asked for a redraw after the event: the screen is updated now.
    void FinishUpdateAfterEvent();

    MoviePlayer& player;
    int32_t userEventDepth = 0;
    uint32_t lastClickTime = 0;
    int32_t clickCount = 0;
    // A pan of the zoomed view: where it started (window pixels) and the zoom there.
    bool panCaptured = false;
    int32_t panStartX = 0;
    int32_t panStartY = 0;
    Rect panStartZoom;
};
