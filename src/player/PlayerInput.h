#pragma once
// The window's input: keys, the mouse, focus and the cursor, with the state the clip
// events, listener broadcasts and hit testing will read, and the window's frame commands.

#include <cstdint>

class MoviePlayer;
struct KeyEvent;

class PlayerInput {
public:
    explicit PlayerInput(MoviePlayer& owner) : player(owner) {}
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
    // 0 hidden, 1 arrow, 2 hand, 3 pan (the view is zoomed), 4 text; also stored.
    int32_t ComputeCursor();
    // Answers whether the cursor was visible before.
    bool SetCursorVisible(bool visible);
    // Moves the main movie to a frame (0 first), runs the actions and shows it.
    void GotoRootFrame(int32_t frame);
    // The context menu's link commands; nothing for an empty URL.
    void QueueLinkRequest(const char* url, const char* target, bool newWindow);
    // Clicks for double-click tracking; the tick clears them after the double-click time.
    void RecordClick(uint32_t time) {
        lastClickTime = time;
        clickCount++;
    }
    int32_t ClickCount() const { return clickCount; }
    void ExpireClicks(uint32_t now);

    int32_t mouseX = 0;  // client pixels as the window gave them
    int32_t mouseY = 0;
    int32_t mouseState = -1;  // -1 no valid position, else the button state
    int32_t buttonHeld = 0;
    int32_t keyBalance = 0;  // key downs minus key ups
    int32_t lastKeyCode = 0;
    int32_t lastKeyDownCode = 0;  // the key up reports this code
    bool lastKeySpecial = false;
    bool keyIsDown = false;
    bool cursorHidden = false;
    int32_t cursorKind = 1;
    bool windowActive = false;

private:
    MoviePlayer& player;
    uint32_t lastClickTime = 0;
    int32_t clickCount = 0;
};
