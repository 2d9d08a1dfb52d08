#pragma once
// The keyboard focus of the player: which object scripts see as focused, which one the
// keyboard has pressed or framed, the tab order of the stage and the moves of the focus
// by Tab, Shift+Tab and the arrow keys, Enter and Space on a focused button, and the
// focus handlers and listeners that hear of each change.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Rect.h"

class MoviePlayer;
class PlacedObject;
class Timeline;
struct KeyEvent;

// One stop of the tab order: the object, its stage bounds (twips of the stage root) and
// the key it is ordered by.
struct TabStop {
    PlacedObject* object = nullptr;
    Rect bounds;
    int32_t key = 0;
};

// The tab-order key of an object without a tab index: rows of two twips, columns of
// three (trunc(xmin / 3) + ymin x 2).
int32_t GeometricTabKey(const Rect& bounds);
// Orders the stops by key, smallest first; equal keys keep their order.
void SortTabCandidates(std::vector<TabStop>& stops);
// Which of two stops the focus moves to from `origin` in the direction (0 up, 1 down,
// 2 right, 3 left): a stop overlapping the origin across the direction beats one that
// does not; moving down, one wholly below loses against one that is not; otherwise the
// nearer one, `b` on a tie. A missing stop (null object) always loses.
const TabStop* FocusMoveCandidate(const Rect& origin, int direction, const TabStop* a, const TabStop* b);

class PlayerFocus {
public:
    // Why the focus changes.
    static constexpr int32_t kReasonMouse = 1;
    static constexpr int32_t kReasonKeyboard = 2;
    static constexpr int32_t kReasonRestored = 3;
    static constexpr int32_t kReasonActivation = 4;
    static constexpr int32_t kReasonKeyPress = 5;
    // Arrow directions.
    static constexpr int kUp = 0, kDown = 1, kRight = 2, kLeft = 3;
    // The level of the settings panel, the only one tabbed through in panel mode.
    static constexpr int32_t kPanelLevel = 0x7EFFFFFD;
    // The tab-order list grows by this many entries when full.
    static constexpr size_t kTabListGrowth = 50;

    explicit PlayerFocus(MoviePlayer& owner) : player(owner) {}
    PlayerFocus(const PlayerFocus&) = delete;
    PlayerFocus& operator=(const PlayerFocus&) = delete;

    // Gives the object (or nobody) the keyboard focus.
    void SetFocus(PlacedObject* object, int32_t reason, bool updateScreen);
    void SetTextFocus(PlacedObject* field);
    // Runs the button tracker for the focused object with the key held or not; frames it
    // with the focus rectangle when that changed anything.
    void SetButtonFocus(PlacedObject* object, bool down, int32_t reason, bool updateScreen);
    void ClearButtonFocus(int32_t reason, bool updateScreen);
    // "onKillFocus" on the old object, "onSetFocus" on the new one and to the listeners of
    // "Selection"; nothing when the new object has the script focus already.
    void NotifyFocusChange(PlacedObject* newFocus);

    // The tab stops of the stage in tab order.
    const std::vector<TabStop>& CollectTabStops();
    bool IsTabStop(PlacedObject* object, int32_t* tabIndex);
    // Appends to the tab-order list, which grows by kTabListGrowth entries when full.
    void AddTabCandidate(const TabStop& stop);
    // Tab or Shift+Tab. With `wrapped`, moving past the last (first) stop reports +1
    // (-1) there instead of wrapping round.
    void MoveFocusByTab(bool backward, int32_t* wrapped);
    void MoveFocusByArrow(int direction);
    // Tab, the arrows, Enter and Space; true when the key was consumed.
    bool HandleFocusKey(KeyEvent& key, int32_t* wrapped);
    // What the shell calls after a key down: the key conditions of the stops that act as
    // buttons, then the focus keys. True when the key was consumed.
    bool HandleKeyForFocus(KeyEvent& key, int32_t* wrapped);

    // The settings panel takes the keyboard while it is shown.
    void EnterPanelFocusMode();
    void LeavePanelFocusMode();

    // After a script changed a property of the object: a shown focus rectangle on the
    // object or inside it follows the object's bounds.
    void RefreshFocusRect(PlacedObject* object);
    // An object that goes: every slot that names it is cleared and its rectangle goes.
    void ForgetObject(PlacedObject* object);
    bool HasKeyFocus(const Timeline& clip) const;
    // Whether the object draws a focus rectangle: its own setting, else the player's.
    bool ShowsFocusRect(const PlacedObject* object) const;
    bool FocusRectShown() const;
    // A hidden object loses the focus held by it or inside it.
    void ObjectHidden(PlacedObject* object);

    PlacedObject* ScriptFocus() const { return scriptFocus; }
    PlacedObject* ButtonFocus() const { return buttonFocus; }
    PlacedObject* TextFocus() const { return textFocus; }
    PlacedObject* FocusRectObject() const { return focusRectObject; }
    const Rect& FocusRectBounds() const { return focusRectBounds; }
    const std::vector<TabStop>& TabStops() const { return tabStops; }
    bool ExplicitTabOrder() const { return explicitOrder; }
    bool InPanelMode() const { return panelMode; }

private:
    void CollectFrom(PlacedObject* parent, PlacedObject* panelRoot);
    bool TabChildrenShown(PlacedObject* object);
    // The button tracker on the focused object: true when it made a transition.
    bool TrackFocusButton(PlacedObject* object, bool down);
    // Moves the rectangle the stage draws: onto the object, or away (null).
    void FrameObject(PlacedObject* object);
    void AfterButtonChange(bool updateScreen);
    bool MouseInFocusRect() const;
    void CallFocusHandler(PlacedObject* target, const char* name, PlacedObject* argument);
    void BroadcastSelection(PlacedObject* oldFocus, PlacedObject* newFocus);
    void PressFocusedObject();
    int32_t MovieVersion() const;
    void SetFocusRectObject(PlacedObject* object);

    MoviePlayer& player;
    PlacedObject* scriptFocus = nullptr;
    PlacedObject* textFocus = nullptr;
    PlacedObject* buttonFocus = nullptr;
    PlacedObject* focusRectObject = nullptr;
    Rect focusRectBounds;
    std::vector<TabStop> tabStops;
    bool explicitOrder = false;
    // The rectangle and object before the last Tab, for a key the player did not consume.
    PlacedObject* savedTabObject = nullptr;
    Rect savedTabRect;
    bool panelMode = false;
    PlacedObject* panelSavedFocus = nullptr;
    bool panelRectWasShown = false;
    // The object a change is being notified for, cleared when it goes meanwhile.
    PlacedObject* pendingFocus = nullptr;
};
