/*
 * Receives the window's messages and turns them into calls on the player's input, view, text,
 * focus and timing parts. HandleMessage is the entry: it deals with a message, then either answers
 * 0 or hands it to the previous handler through PassOn. Menu choices arrive as command messages,
 * and a choice from the context menu is sent back through HandleMessage so that it takes the same
 * route. Key messages also update a key table that the key queries read, and frame ticks run
 * through RunTick, which must clear the queue's pending mark.
 */
#include "shell/PlayerWindowProc.h"

#include <algorithm>
#include <iterator>

#include "foundation/FpuStateGuard.h"
#include "movie/RequestRegistry.h"
#include "player/MoviePlayer.h"
#include "shell/PlayerCommands.h"
#include "shell/StandaloneMoviePlayer.h"

using namespace PlayerCommand;

// The frame timer is built on the window timers, so windowTimers must stay declared before
// frameTimer in the class; members are made in that order and destroyed in reverse.
PlayerWindowProc::PlayerWindowProc(MoviePlayer& player, PlatformWindow& window, TimerHost& multimediaTimers,
                                   TimerHost& windowTimerHost)
    : player(player),
      window(window),
      windowTimers(window.Queue(), windowTimerHost),
      frameTimer(window.Queue(), multimediaTimers, windowTimers) {
    // Lets the queue delete a worker record itself, using the same function HandleMessage falls
    // back on.
    window.Queue().SetRecordDeleter(FreeWorkerRecord);
}

PlayerWindowProc::~PlayerWindowProc() { frameTimer.Stop(); }

void PlayerWindowProc::FreeWorkerRecord(uint32_t message, void* record) {
    // The record is untyped, so the message number is the only proof that it is a
    // WorkerMessageRecord; outside the worker range the cast would be wrong.
    if (message < WindowMessage::kWorkerFirst || message > WindowMessage::kWorkerLast || !record) return;
    WorkerMessageRecord* r = static_cast<WorkerMessageRecord*>(record);
    delete r;
}

int PlayerWindowProc::StartFrameTimer(uint32_t tickMs, uint32_t caretMs) {
    return frameTimer.Start(tickMs, caretMs) ? 1 : 0;
}

int PlayerWindowProc::StopFrameTimer() {
    frameTimer.Stop();
    return 1;
}

intptr_t PlayerWindowProc::PassOn(const Message& message) {
    // With no previous handler set, a passed message is simply answered with 0.
    return previous ? previous->HandleMessage(message) : 0;
}

KeyboardState PlayerWindowProc::KeyboardOf(const Message& message, bool keyDown) {
    KeyboardState state;
    state.shiftDown = (message.modifiers & kModShift) != 0;
    state.controlDown = (message.modifiers & kModControl) != 0;
    state.altDown = (message.modifiers & kModAlt) != 0;
    // The right-key modifier belongs to the key of this message, so it counts for Shift or Control
    // only when that key is the one pressed. A right Control press sets rightControlDown and
    // leaves rightShiftDown false.
    const bool right = (message.modifiers & kModRightKey) != 0;
    state.rightShiftDown = right && message.wParam == KeyCodes::kShift;
    state.rightControlDown = right && message.wParam == KeyCodes::kControl;
    state.capsLockOn = (message.modifiers & kModCapsLock) != 0;
    state.numLockOn = (message.modifiers & kModNumLock) != 0;
    state.keyDown = keyDown;
    return state;
}

bool PlayerWindowProc::IsKeyDown(uint32_t virtualKey) const {
    // The range is tested while the code is still unsigned, so a huge value cannot turn into a
    // negative index in the cast.
    return virtualKey < uint32_t(WindowKeys::kKeyCount) && keys.IsDown(int32_t(virtualKey));
}

bool PlayerWindowProc::IsKeyToggled(uint32_t virtualKey) const {
    return virtualKey < uint32_t(WindowKeys::kKeyCount) && keys.IsToggled(int32_t(virtualKey));
}

void PlayerWindowProc::NoteKey(const Message& m, bool down) {
    const bool known = m.wParam < uint32_t(WindowKeys::kKeyCount);
    // A code outside the table is passed as -1, so the caps lock and num lock states are still
    // handed over with it.
    keys.Note(known ? int32_t(m.wParam) : -1, down, (m.modifiers & kModCapsLock) != 0,
              (m.modifiers & kModNumLock) != 0);
}

void PlayerWindowProc::RunTick() {
    // The mouse may have left the window without a message: the tick notices.
    if (player.Input().mouseState >= 0) {
        int32_t x, y;
        if (!window.GetPointer(&x, &y)) player.input.HandleMouseLeave(true);
    }
    player.timing.Tick(true);
    // Cleared after the tick has run, not before: the timer posts one tick at a time, so a slow
    // frame does not let further ticks pile up behind it.
    window.Queue().ClearTickPending();
}

void PlayerWindowProc::UpdateMenuStates() {
    MenuState state;
    player.view.UpdateMenuState(state);
    for (const MenuStateCommand& c : kMenuStateCommands) {
        bool enabled, checked;
        if (MenuStateOf(state, c.commandId, &enabled, &checked)) window.SetMenuItemState(c.commandId, enabled, checked);
    }
}

// Builds the menu, shows it and runs the choice before returning. The edit menu replaces the
// standard one when the record shows its edit entry.
void PlayerWindowProc::ShowContextMenu(int32_t x, int32_t y) {
    player.input.SetCursorVisible(true);
    const ContextMenuRecord& record = player.contextMenu.BuildContextMenu(player.text.IsTextContextAt(x, y), x, y);
    std::vector<MenuItem> items;
    if (record.items[ContextMenuRecord::kEditMenu].shown) {
        // The loaded menu is a bar whose first popup holds the edit items, so its children are
        // what gets shown.
        items = LoadPlayerMenu(StandaloneMoviePlayer::kEditContextMenu).front().children;
    } else {
        items = PlayerContextMenu();
        ApplyContextMenuRecord(record, items);
    }
    // Must come after ApplyContextMenuRecord, which pairs by position and would be thrown off by
    // extra items at the top. ApplyMenuState pairs by command and has no rows for the custom
    // range.
    if (customItems) customItems->InsertInto(items);
    MenuState state;
    player.view.UpdateMenuState(state);
    ApplyMenuState(items, state);
    GreyCommandsWithoutOperation(items);
    // Stored before the menu is shown, because kZoomInAtPoint reads it when the choice is run
    // below.
    contextMenuPoint.x = x;
    contextMenuPoint.y = y;
    uint32_t chosen = window.TrackPopupMenu(items, x, y);
    if (chosen) {
        Message command;
        command.id = WindowMessage::kCommand;
        command.wParam = chosen;
        // Going through HandleMessage lets commands this class does not own, such as About, reach
        // the previous handler. It runs before the Clear below, while the menu's script objects
        // are still held.
        HandleMessage(command);
    }
    // The script objects the menu held go with it.
    player.contextMenu.Clear();
}

void PlayerWindowProc::GreyCommandsWithoutOperation(std::vector<MenuItem>& items) {
    for (MenuItem& item : items) {
        // The program cannot print yet.
        if (item.commandId == kPrint) item.enabled = false;
    }
}

// Answers true when the command ends here and false when HandleMessage should pass it on. Commands
// that break out of the switch may have changed the view or playback, so they refresh the menu bar
// first.
bool PlayerWindowProc::RunCommand(uint32_t id) {
    Movie* main = player.levels.MainMovie();
    switch (id) {
    case kRewind: player.input.GotoRootFrame(0); break;
    case kZoomOut: player.view.Zoom(0x20000, nullptr); break;
    case kZoomIn: player.view.Zoom(0x8000, nullptr); break;
    case kZoomInAtPoint: player.view.Zoom(0x8000, &contextMenuPoint); break;
    case kShowAll: player.view.ShowAll(); break;
    case kActualSize: player.view.ShowActualSize(); break;
    case kQualityLow: player.view.SetQuality(PlayerView::kQualityLow); break;
    case kQualityMedium: player.view.SetQuality(PlayerView::kQualityMedium); break;
    case kQualityHigh: player.view.SetQuality(PlayerView::kQualityHigh); break;
    case kPlay:
        // One command toggles: a playing movie only loses its playing flag, a stopped one is
        // started through Play. Without a main movie nothing happens.
        if (main && (main->flags & Timeline::kPlaying)) {
            main->flags &= uint16_t(~Timeline::kPlaying);
        } else if (main) {
            main->Play(true);
        }
        break;
    case kForward:
        if (main) player.input.GotoRootFrame(main->GetCurrentFrame() + 1);
        break;
    case kBack:
        if (main) player.input.GotoRootFrame(main->GetCurrentFrame() - 1);
        break;
    case kLoop:
        if (main) main->flags ^= Timeline::kLoop;
        break;
    // The edit commands reach the text field as key events, and the false answer still sends the
    // command on to the previous handler.
    case kEditClear: player.input.DispatchTextKey(CommandKeyEvent(PlayerKey::kClear), 0); return false;
    case kEditCopy: player.input.DispatchTextKey(CommandKeyEvent(PlayerKey::kCopy), 0); return false;
    case kEditCut: player.input.DispatchTextKey(CommandKeyEvent(PlayerKey::kCut), 0); return false;
    case kEditPaste: player.input.DispatchTextKey(CommandKeyEvent(PlayerKey::kPaste), 0); return false;
    case kEditSelectAll: player.input.DispatchTextKey(CommandKeyEvent(PlayerKey::kSelectAll), 0); return false;
    default:
        // The identifier gives the item's position: 20059 is 0 and 20088 is 29. The command counts
        // as handled even when no custom items are set.
        if (id >= kCustomFirst && id <= kCustomLast) {
            if (customItems) customItems->Run(int32_t(id - kCustomFirst));
            return true;
        }
        return false;
    }
    UpdateMenuStates();
    return true;
}

intptr_t PlayerWindowProc::HandleMessage(const Message& m) {
    FpuStateGuard guard;
    switch (m.id) {
    case WindowMessage::kSize:
        // The stage bitmap follows the drawable size at the next drawing.
        return PassOn(m);
    case WindowMessage::kSetFocus:
    case WindowMessage::kKillFocus:
        // Keys released while another window had the focus send no key up here.
        keys.SetFocus(m.id == WindowMessage::kSetFocus);
        player.input.HandleActivate(keys.HasFocus(), true);
        return PassOn(m);
    case WindowMessage::kPaint:
        painting = true;
        // The message gives a corner and a size, the player wants edges: x 10 with width 100
        // becomes left 10 and right 110.
        player.view.PaintRect(PixelRect{m.x, m.y, m.x + m.width, m.y + m.height});
        painting = false;
        return PassOn(m);
    case WindowMessage::kKeyDown: {
        // Noted before the player sees the key, so that anything asking IsKeyDown while the key is
        // handled finds it down.
        NoteKey(m, true);
        KeyEvent event = TranslateKey(m.wParam, true, KeyboardOf(m, true));
        player.input.HandleKeyDown(event);
        // Tab, the arrows, Enter and Space move or press the keyboard focus.
        player.focus.HandleKeyForFocus(event, nullptr);
        // Cursor and editing keys also edit a focused text field.
        if (KeyDownEditsText(event)) player.input.DispatchTextKey(event, 0);
        return PassOn(m);
    }
    case WindowMessage::kKeyUp:
        NoteKey(m, false);
        // The release shows in the keyboard state's keyDown, which is false here; the second
        // argument is true for both directions.
        player.input.HandleKeyUp(TranslateKey(m.wParam, true, KeyboardOf(m, false)));
        return PassOn(m);
    case WindowMessage::kChar: {
        KeyEvent event;
        if (TranslateCharacter(m.wParam, KeyboardOf(m, true), trapAllKeys, &event))
            player.input.DispatchTextKey(event, 0);
        return PassOn(m);
    }
    case WindowMessage::kCommand:
        // A handled command stops here, so the frame window does not see it.
        if (RunCommand(m.wParam)) return 0;
        return PassOn(m);
    case WindowMessage::kMenuSelect:
        UpdateMenuStates();
        return PassOn(m);
    case WindowMessage::kTimer:
    case WindowMessage::kTick:
        // Ticks from the multimedia timer and from the window timer that stands in for it are told
        // by the same identifier, so both run the frame here.
        if (m.wParam == WindowMessage::kFrameTimerId) {
            RunTick();
            return 0;
        }
        // The caret blinks with the text fields; until then its timer only passes.
        return PassOn(m);
    case WindowMessage::kMouseMove:
        // Back over the window after the player saw the mouse leave.
        if (player.Input().mouseState < 0 && player.timing.IsTimingActive()) player.input.HandleMouseLeave(false);
        player.input.HandleMouseMove(m.x, m.y, false);
        return 0;
    case WindowMessage::kLeftButtonDown: player.input.HandleMouseDown(m.x, m.y); return 0;
    case WindowMessage::kLeftButtonDoubleClick:
        // The window reported the press of the second click already.
        player.input.HandleDoubleClick(m.x, m.y);
        return 0;
    case WindowMessage::kLeftButtonUp: player.input.HandleMouseUp(m.x, m.y); return 0;
    case WindowMessage::kRightButtonDown: ShowContextMenu(m.x, m.y); return 0;
    case WindowMessage::kMouseWheel: {
        int32_t delta;
        if (TranslateWheel(int32_t(m.wParam), wheelLines, &delta)) player.input.HandleMouseWheel(delta, m.x, m.y);
        return 0;
    }
    default: break;
    }
    if (m.id >= WindowMessage::kWorkerFirst && m.id <= WindowMessage::kWorkerLast) {
        WorkerMessageRecord* record = static_cast<WorkerMessageRecord*>(m.record);
        // The registry frees the record whatever becomes of it; without one it goes here.
        if (player.requests)
            player.requests->Dispatch(m.id, record);
        else
            FreeWorkerRecord(m.id, record);
        // The record may be gone by now, so the previous handler gets a copy of the message
        // without the pointer.
        Message passed = m;
        passed.record = nullptr;
        return PassOn(passed);
    }
    return PassOn(m);
}
