#pragma once
// The player window's procedure: it turns the window's messages into the player's
// entries (paint, the frame tick, keys, characters, the mouse, the wheel, focus, worker
// notifications, the view and control commands) and passes on what the frame window
// handles (the menu bar's file commands, dropped files, closing). It also runs the frame
// timer: a periodic multimedia timer that posts one tick at a time, window timer 1 when
// that timer cannot be had, and window timer 3 for the caret.

#include <cstdint>

#include "foundation/Point.h"
#include "platform/PlatformWindow.h"
#include "platform/WindowTimers.h"
#include "player/WindowKeys.h"
#include "shell/KeyTranslation.h"

class MoviePlayer;

// The movie's own context-menu items: put at the top of the context menu, and run when
// chosen (commands 20059 to 20088 by position).
class ContextMenuItems {
public:
    virtual ~ContextMenuItems() = default;
    virtual void InsertInto(std::vector<MenuItem>& menu) = 0;
    virtual bool Run(int32_t position) = 0;
};

class PlayerWindowProc final : public WindowHandler {
public:
    PlayerWindowProc(MoviePlayer& player, PlatformWindow& window, TimerHost& multimediaTimers,
                     TimerHost& windowTimerHost);
    ~PlayerWindowProc() override;
    PlayerWindowProc(const PlayerWindowProc&) = delete;
    PlayerWindowProc& operator=(const PlayerWindowProc&) = delete;

    // The procedure the window had before: what this one passes on goes there.
    void SetPrevious(WindowHandler* handler) { previous = handler; }
    void SetContextMenuItems(ContextMenuItems* items) { customItems = items; }
    intptr_t HandleMessage(const Message& message) override;

    // StartFrameTimer and StopFrameTimer of the player.
    int StartFrameTimer(uint32_t tickMs, uint32_t caretMs);
    int StopFrameTimer();
    bool UsesMultimediaTimer() const { return frameTimer.UsesMultimediaTimer(); }
    // A modal dialog pauses the frame timer and resumes it after.

    // True while a paint message is being handled (the window takes pixels at once).
    bool Painting() const { return painting; }

    // Sets the window's menu bar items from the player's menu state.
    void UpdateMenuStates();

    // The keyboard as the key natives see it: false unless the window has the focus;
    // then whether the key is down (as the key messages told), or whether caps lock or
    // num lock is on.
    bool IsKeyDown(uint32_t virtualKey) const;
    bool IsKeyToggled(uint32_t virtualKey) const;

    // Every key reaches the player; no accelerator or undo command (host command).
    bool trapAllKeys = false;
    // The system's wheel-scroll lines (-1 page scrolling, 0 unknown).
    int32_t wheelLines = 3;
    // Client point of the last right-button press.
    Point contextMenuPoint;

private:
    intptr_t PassOn(const Message& message);
    void RunTick();
    // True when the command was the player window's own.
    bool RunCommand(uint32_t commandId);
    // The menu from the player's context menu record, with the movie's own items.
    void ShowContextMenu(int32_t x, int32_t y);
    static void GreyCommandsWithoutOperation(std::vector<MenuItem>& items);
    static KeyboardState KeyboardOf(const Message& message, bool keyDown);
    void NoteKey(const Message& message, bool down);
    static void FreeWorkerRecord(uint32_t message, void* record);

    MoviePlayer& player;
    PlatformWindow& window;
    WindowHandler* previous = nullptr;
    ContextMenuItems* customItems = nullptr;
    WindowTimers windowTimers;
    FrameTimer frameTimer;
    bool painting = false;
    WindowKeys keys;
};
