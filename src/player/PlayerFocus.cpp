/*
 * Moves the keyboard focus among the displayed objects and tells scripts about it. A key enters at
 * HandleKeyForFocus, which runs the key actions of the tab stops and then passes it to
 * HandleFocusKey; Tab and the arrows rebuild the stop list, choose a stop and end in SetFocus.
 * SetFocus releases the old button or field, drives the new one and then notifies the handlers.
 * Script actions can run in the middle of these steps and remove objects, so ForgetObject nulls
 * the member slots and the code reads those slots again afterwards. The rectangle on the stage is
 * kept in the scene, apart from focusRectObject and focusRectBounds, where the next move starts.
 */
#include "player/PlayerFocus.h"

#include <algorithm>

#include "foundation/SmallHelpers.h"
#include "movie/ClipActions.h"
#include "movie/Definition.h"
#include "movie/FocusRect.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "player/ActionObject.h"
#include "player/KeyEvent.h"
#include "player/MoviePlayer.h"

namespace {

constexpr int32_t kSpaceCode = 32;

bool IsClipKind(int32_t kind) { return kind == kKindSprite || kind == kKindMovieClip; }

// Whether a stop in the direction lies across the origin: for up and down its columns
// overlap the origin's, for right and left its rows (edges included).
bool RectEdgeBefore(const Rect& origin, int direction, const Rect& r) {
    if (direction == PlayerFocus::kUp || direction == PlayerFocus::kDown)
        return r.xmin <= origin.xmax && origin.xmin <= r.xmax;
    return r.ymin <= origin.ymax && origin.ymin <= r.ymax;
}

// Whether the stop lies in the direction from the origin at all.
bool LiesInDirection(const Rect& origin, int direction, const Rect& c) {
    // A partial overlap is enough: with an origin of y 100 to 200, a stop of y 150 to 250 lies
    // down, because its bottom edge is past the origin's. Up also compares bottom edges, right the
    // right edges and left the left edges.
    switch (direction) {
        case PlayerFocus::kUp: return c.ymax < origin.ymax || c.ymax < origin.ymin;
        case PlayerFocus::kDown: return origin.ymax < c.ymin || origin.ymax < c.ymax;
        case PlayerFocus::kRight: return origin.xmax < c.xmin || origin.xmax < c.xmax;
        default: return c.xmax < origin.xmin || c.xmin < origin.xmin;
    }
}

}  // namespace

// A stop at xmin 300, ymin 200 gets 100 + 400 = 500. Moving 600 twips right adds as much as moving
// 100 down, so the order runs along slanted lines, not strict rows.
int32_t GeometricTabKey(const Rect& bounds) { return bounds.xmin / 3 + bounds.ymin * 2; }

void SortTabCandidates(std::vector<TabStop>& stops) {
    // The sort has to be stable: stops sharing a tab index or geometric key then stay in the order
    // in which CollectFrom met them.
    std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) { return a.key < b.key; });
}

const TabStop* FocusMoveCandidate(const Rect& origin, int direction, const TabStop* a, const TabStop* b) {
    // With two missing stops the result is b as given, which may be null or name no object.
    if (!a || !a->object) return b;
    if (!b || !b->object) return a;
    const bool aAcross = RectEdgeBefore(origin, direction, a->bounds);
    const bool bAcross = RectEdgeBefore(origin, direction, b->bounds);
    if (aAcross != bAcross) return aAcross ? a : b;
    // The below test counts only when neither stop lies across the origin; if both do, distance
    // alone decides.
    if (!aAcross) {
        const bool aBelow = RectLiesBelow(origin, direction, a->bounds);
        const bool bBelow = RectLiesBelow(origin, direction, b->bounds);
        if (aBelow != bBelow) return aBelow ? b : a;
    }
    return origin.DistanceTo(a->bounds) < origin.DistanceTo(b->bounds) ? a : b;
}

// ---- focus changes ---------------------------------------------------------------------

void PlayerFocus::SetFocus(PlacedObject* object, int32_t reason, bool updateScreen) {
    // Must come first: the tracker has to let go of the old button, and run its actions, before a
    // new object is tracked.
    ClearButtonFocus(reason, updateScreen);
    if (textFocus) {
        player.text.FieldLostFocus(textFocus);
        textFocus->Invalidate(PlacedObject::kChanged);
        textFocus = nullptr;
    }
    // Set before the tracker and the handlers run, so that ForgetObject can null it if they remove
    // the object. The calls after SetButtonFocus therefore take buttonFocus and not the parameter.
    buttonFocus = object;
    if (object) SetButtonFocus(object, false, reason, updateScreen);
    SetFocusRectObject(buttonFocus);
    NotifyFocusChange(buttonFocus);
    // The next tick tests the mouse again.
    player.input.mouseState = -1;
}

void PlayerFocus::SetTextFocus(PlacedObject* field) {
    if (field == textFocus) return;
    // The handlers run before textFocus changes; NotifyFocusChange leaves the accepted object in
    // scriptFocus, which the next test compares with the field.
    NotifyFocusChange(field);
    // The focus handlers may have removed the field or moved the focus elsewhere.
    if (field != scriptFocus) field = nullptr;
    textFocus = field;
    SetFocusRectObject(field);
}

void PlayerFocus::SetButtonFocus(PlacedObject* object, bool down, int32_t reason, bool updateScreen) {
    (void)reason;
    if (!object) return;
    const int32_t kind = object->Kind();
    if (kind == kKindEditText) {
        if (object == textFocus) return;
        if (textFocus) {
            player.text.FieldLostFocus(textFocus);
            textFocus->Invalidate(PlacedObject::kChanged);
        }
        SetTextFocus(object);
        // SetTextFocus stores null when a handler refused or removed the field, so the field hears
        // of the focus only if it really got it.
        if (textFocus == object) player.text.FieldGainedFocus(object);
        object->Invalidate(PlacedObject::kChanged);
        return;
    }
    if (kind != kKindButton && !IsClipKind(kind)) return;
    // Without a transition in the tracker nothing changed: the frame stays and no actions run.
    if (!TrackFocusButton(object, down)) return;
    // Passing null also takes away the frame of an earlier object when this one shows none.
    FrameObject(ShowsFocusRect(object) ? object : nullptr);
    AfterButtonChange(updateScreen);
}

void PlayerFocus::ClearButtonFocus(int32_t reason, bool updateScreen) {
    (void)reason;
    // buttonFocus itself is left alone here; SetFocus is what replaces it.
    if (TrackFocusButton(nullptr, false)) {
        FrameObject(nullptr);
        AfterButtonChange(updateScreen);
    }
    player.input.mouseState = 0;
}

void PlayerFocus::NotifyFocusChange(PlacedObject* newFocus) {
    if (newFocus == scriptFocus) return;
    PlacedObject* oldFocus = scriptFocus;
    PlacedObject* buttonBefore = buttonFocus;
    // ForgetObject clears this slot if the new object goes during onKillFocus, so the read after
    // the call gives null and not a dangling pointer.
    pendingFocus = newFocus;
    CallFocusHandler(oldFocus, "onKillFocus", newFocus);
    // The handler may have removed the new object, or taken the focus away from it.
    newFocus = pendingFocus;
    // A button focus that was on the new object before the handler and is elsewhere now means the
    // handler moved it, so the change is dropped. An object that did not hold the button focus
    // beforehand is not held to this test.
    if (newFocus && buttonBefore == newFocus && buttonFocus != newFocus) newFocus = nullptr;
    pendingFocus = nullptr;
    // The old object may have gone during the handler too.
    if (oldFocus != scriptFocus) oldFocus = nullptr;
    // Stored before onSetFocus is called, so a handler asking for the same object again returns at
    // the first test instead of recursing.
    scriptFocus = newFocus;
    CallFocusHandler(newFocus, "onSetFocus", oldFocus);
    BroadcastSelection(oldFocus, newFocus);
}

// ---- the tab order -----------------------------------------------------------------------

bool PlayerFocus::IsTabStop(PlacedObject* object, int32_t* tabIndex) { return player.script.IsTabStop(object, tabIndex); }

void PlayerFocus::AddTabCandidate(const TabStop& stop) {
    // From an empty list the reserve asks for 50 entries, then 50 more each time it is full.
    // Growth moves the entries, so pointers to stops do not survive it.
    if (tabStops.size() == tabStops.capacity()) tabStops.reserve(tabStops.capacity() + kTabListGrowth);
    tabStops.push_back(stop);
}

// Rebuilds the one shared list, so a reference or stop pointer from an earlier call no longer
// describes the same entries.
const std::vector<TabStop>& PlayerFocus::CollectTabStops() {
    tabStops.clear();
    explicitOrder = false;
    PlacedObject* panelRoot = nullptr;
    if (panelMode) {
        Movie* panel = player.levels.FindLevel(kPanelLevel);
        panelRoot = panel ? panel->GetOwnObject() : nullptr;
        // Panel mode without a panel gives an empty list, not the stops of the whole stage.
        if (!panelRoot) return tabStops;
    }
    CollectFrom(&player.scene.root, panelRoot);
    for (TabStop& stop : tabStops) {
        ComputeStageBounds(stop.object, &stop.bounds);
        int32_t index = -1;
        IsTabStop(stop.object, &index);
        // -1 stands for no tab index, so 0 is a valid index and sorts by itself.
        stop.key = index != -1 ? index : GeometricTabKey(stop.bounds);
    }
    SortTabCandidates(tabStops);
    // Ranks replace the indexes so that each key is distinct: 5, 5, 9 become 0, 1, 2.
    // MoveFocusByTab looks for a strictly greater key and would otherwise step over the second 5.
    if (explicitOrder)
        for (size_t i = 0; i < tabStops.size(); i++) tabStops[i].key = int32_t(i);
    return tabStops;
}

// Walks depth first, a parent before its children, which is the order that equal keys keep.
void PlayerFocus::CollectFrom(PlacedObject* parent, PlacedObject* panelRoot) {
    for (PlacedObject* child = parent->firstChild; child; child = child->nextSibling) {
        // An invisible clip hides everything in it.
        if (!(child->flags & PlacedObject::kVisible)) continue;
        const int32_t ownIndex = child->Extra().tabIndex;
        // The first tab index found switches the whole list to explicit order and discards the
        // stops gathered so far; from then on only objects with an index are added. The switch
        // happens even if the object itself is not a stop or lies outside the panel.
        if (ownIndex != -1 && !explicitOrder) {
            explicitOrder = true;
            tabStops.clear();
        }
        int32_t index = -1;
        const bool inPanel = !panelRoot || child->IsWithin(panelRoot);
        if (inPanel && IsTabStop(child, &index) && (!explicitOrder || ownIndex != -1)) {
            TabStop stop;
            stop.object = child;
            AddTabCandidate(stop);
        }
        const int32_t kind = child->Kind();
        // A button is one stop; its inner objects are not searched.
        if (kind == kKindButton) continue;
        // Direct children of the scene root count as containers whatever their kind, so
        // tabChildren is asked of them too. Other kinds are searched without asking.
        const bool container = IsClipKind(kind) || parent == &player.scene.root;
        if (container && !TabChildrenShown(child)) continue;
        CollectFrom(child, panelRoot);
    }
}

bool PlayerFocus::TabChildrenShown(PlacedObject* object) {
    Timeline* clip = object->OwnTimeline();
    ActionObject* scriptObject = clip ? player.ObjectHost().ExistingClipObject(clip) : nullptr;
    ScriptValue v;
    // Only a defined tabChildren that converts to false closes a clip; a missing object or member
    // leaves it open.
    if (!scriptObject || !player.script.GetMemberByText(scriptObject, "tabChildren", &v) || v.IsUndefined())
        return true;
    return player.script.ToBoolean(v);
}

void PlayerFocus::MoveFocusByTab(bool backward, int32_t* wrapped) {
    if (wrapped) *wrapped = 0;
    // Takes the field as the starting point and measures it afresh.
    if (textFocus) SetFocusRectObject(textFocus);
    // With nothing focused, -1 makes a forward move take the first stop with a key of 0 or more.
    int32_t current = -1;
    int32_t ownIndex = -1;
    if (focusRectObject) {
        IsTabStop(focusRectObject, &ownIndex);
        current = ownIndex != -1 ? ownIndex : GeometricTabKey(focusRectBounds);
    }
    const bool before9 = MovieVersion() < 9;
    // Clearing runs actions that can change the stage. Before version 9 they run ahead of the
    // collection and affect the list; from 9 on the clearing waits until the stop is chosen.
    if (before9) ClearButtonFocus(kReasonKeyboard, false);
    CollectTabStops();
    const int32_t count = int32_t(tabStops.size());
    if (count == 0) {
        SetFocusRectObject(nullptr);
        if (wrapped) *wrapped = backward ? -1 : 1;
        ClearButtonFocus(kReasonKeyboard, false);
        return;
    }
    // In explicit order the list holds ranks, so the object's index must be swapped for its rank:
    // with indexes 5, 5, 9 the object with 9 continues from 2.
    if (ownIndex != -1) {
        for (int32_t i = 0; i < count; i++)
            if (tabStops[size_t(i)].object == focusRectObject) current = tabStops[size_t(i)].key;
    }
    // The next stop past the current key, wrapping round unless a wrap is to be reported.
    int32_t at = -1;
    bool wrap = false;
    auto step = [&](int32_t i) {
        if (i >= 0 && i < count) return i;
        // Without a wrapped pointer, running off the end simply continues at the other end; with
        // one, the move stops and only the report is made.
        wrap = wrapped != nullptr;
        return backward ? count - 1 : 0;
    };
    if (!backward) {
        int32_t i = 0;
        while (i < count && tabStops[size_t(i)].key <= current) i++;
        at = step(i);
        // The key can land on the focused object itself, for instance after a wrap. With a single
        // stop, i is 1, step gives 0, and step(1) gives 0 again, so the focus stays.
        if (!wrap && tabStops[size_t(at)].object == focusRectObject) at = step(at + 1);
    } else {
        int32_t i = count - 1;
        while (i >= 0 && tabStops[size_t(i)].key >= current) i--;
        at = step(i);
        if (!wrap && tabStops[size_t(at)].object == focusRectObject) at = step(at - 1);
    }
    if (!before9) ClearButtonFocus(kReasonKeyboard, false);
    if (wrap) {
        *wrapped = backward ? -1 : 1;
        return;
    }
    PlacedObject* next = tabStops[size_t(at)].object;
    SetFocusRectObject(next);
    SetFocus(next, kReasonKeyboard, true);
}

void PlayerFocus::MoveFocusByArrow(int direction) {
    const bool before9 = MovieVersion() < 9;
    if (before9) ClearButtonFocus(kReasonKeyboard, false);
    PlacedObject* current = focusRectObject;
    const Rect origin = focusRectBounds;
    CollectTabStops();
    const TabStop* candidate = nullptr;
    for (const TabStop& stop : tabStops) {
        if (stop.object == current || !LiesInDirection(origin, direction, stop.bounds)) continue;
        // The best stop so far is passed as b, which wins ties, so equally near stops resolve to
        // the earlier one in tab order.
        candidate = FocusMoveCandidate(origin, direction, &stop, candidate);
    }
    if (!candidate) {
        // The button was already released above for these versions, so it is given back when there
        // is nowhere to go. Later versions have released nothing yet. Arrows do not wrap.
        if (before9) SetFocus(current, kReasonKeyboard, true);
        return;
    }
    PlacedObject* next = candidate->object;
    SetFocusRectObject(next);
    SetFocus(next, kReasonKeyboard, true);
}

// ---- keys --------------------------------------------------------------------------------

bool PlayerFocus::HandleFocusKey(KeyEvent& key, int32_t* wrapped) {
    if (key.isSpecial && key.code == PlayerKey::kTab) {
        savedTabObject = focusRectObject;
        savedTabRect = focusRectBounds;
        MoveFocusByTab(key.shift != 0, wrapped);
        // Tab counts as consumed only if a button or field slot is filled after the move.
        return buttonFocus || textFocus;
    }
    // A text field keeps its arrows, Enter and Space, and without a visible rectangle these keys
    // are not focus keys. This test also guarantees PressFocusedObject a non-null object.
    if (!focusRectObject || textFocus || !FocusRectShown()) return false;
    if (key.isSpecial) {
        switch (key.code) {
            case PlayerKey::kUp: MoveFocusByArrow(kUp); return true;
            case PlayerKey::kDown: MoveFocusByArrow(kDown); return true;
            case PlayerKey::kRight: MoveFocusByArrow(kRight); return true;
            case PlayerKey::kLeft: MoveFocusByArrow(kLeft); return true;
            case PlayerKey::kEnter: PressFocusedObject(); return true;
            default: return false;
        }
    }
    if (key.code != kSpaceCode) return false;
    PressFocusedObject();
    return true;
}

void PlayerFocus::PressFocusedObject() {
    PlacedObject* object = focusRectObject;
    if (object->Kind() == kKindButton || object->HandlesMouseEvents()) {
        // A key press is a complete click: down, then up. The release is skipped when the press
        // took the focus away.
        SetButtonFocus(object, true, kReasonKeyPress, true);
        // The press may have removed it.
        if (focusRectObject == object) SetButtonFocus(object, false, kReasonKeyPress, true);
    }
    // The focus moves on as for Tab. If the object was removed, focusRectObject is null and the
    // search begins from -1.
    if (focusRectObject != object) {
        MoveFocusByTab(false, nullptr);
        return;
    }
    int32_t index = -1;
    if (MovieVersion() < 9 || IsTabStop(object, &index)) {
        // The press may have moved or resized the object, so its bounds are measured again before
        // the rectangle is redrawn.
        ComputeStageBounds(object, &focusRectBounds);
        player.scene.InvalidateFocusRect(object);
    }
}

bool PlayerFocus::HandleKeyForFocus(KeyEvent& key, int32_t* wrapped) {
    if (player.IsAbortRequested()) return false;
    CollectTabStops();
    // Codes outside 1 to 255 become 0, which skips the loop; a plain cast would turn 300 into 44
    // and fire another key's actions.
    const uint8_t keyCode = key.code > 0 && key.code < 256 ? uint8_t(key.code) : 0;
    // Index by index: the actions may remove stops, which then read null.
    for (size_t i = 0; i < tabStops.size() && keyCode; i++) {
        PlacedObject* stop = tabStops[i].object;
        if (!stop) continue;
        Timeline* clip = stop->HandlesMouseEvents() ? stop->OwnTimeline() : nullptr;
        const bool queued = clip ? clip->clipActions.Dispatch(kClipEventKeyPress, keyCode) != 0
                                 : player.scene.QueueButtonKeyActions(stop, keyCode) != 0;
        if (queued) {
            // Run for each stop in turn, so one stop's actions finish before the next stop is
            // looked at.
            player.RunActions();
            player.view.UpdateScreen();
        }
    }
    return HandleFocusKey(key, wrapped);
}

// ---- the settings panel ------------------------------------------------------------------

void PlayerFocus::EnterPanelFocusMode() {
    // A second entry would overwrite the saved focus with the state inside the panel.
    if (panelMode) return;
    // Must be read before SetFocus(nullptr), which clears both the script focus and the rectangle.
    panelSavedFocus = scriptFocus;
    panelRectWasShown = FocusRectShown();
    SetFocus(nullptr, kReasonRestored, true);
    panelMode = true;
}

void PlayerFocus::LeavePanelFocusMode() {
    if (!panelMode) return;
    panelMode = false;
    // Null if the object went while the panel was open, since ForgetObject clears the slot; the
    // focus then goes to nobody.
    PlacedObject* saved = panelSavedFocus;
    panelSavedFocus = nullptr;
    if (panelRectWasShown) {
        SetFocus(saved, kReasonRestored, true);
        return;
    }
    SetFocus(saved, kReasonMouse, true);
    // SetFocus may have framed the object; the frame is removed because none was shown when the
    // panel opened.
    FrameObject(nullptr);
}

// ---- upkeep ------------------------------------------------------------------------------

void PlayerFocus::RefreshFocusRect(PlacedObject* object) {
    PlacedObject* focused = player.scene.focusObject;
    if (!focused || !object || !focused->IsWithin(object) || !ShowsFocusRect(focused) || !FocusRectShown()) return;
    player.scene.InvalidateFocusRect(focused);
}

void PlayerFocus::ObjectHidden(PlacedObject* object) {
    auto inside = [object](PlacedObject* o) { return o && o->IsWithin(object); };
    if (inside(buttonFocus) || inside(textFocus) || inside(focusRectObject) || inside(player.scene.focusObject))
        SetFocus(nullptr, kReasonRestored, false);
}

// Only compares the pointer and never reads through it. Stops are nulled, not erased, so a loop
// over the list by index keeps its place.
void PlayerFocus::ForgetObject(PlacedObject* object) {
    for (PlacedObject** slot :
         {&scriptFocus, &textFocus, &buttonFocus, &focusRectObject, &savedTabObject, &panelSavedFocus, &pendingFocus}) {
        if (*slot == object) *slot = nullptr;
    }
    if (!focusRectObject) focusRectBounds.SetEmpty();
    for (TabStop& stop : tabStops)
        if (stop.object == object) stop.object = nullptr;
}

bool PlayerFocus::HasKeyFocus(const Timeline& clip) const { return scriptFocus && clip.ownObject == scriptFocus; }

bool PlayerFocus::ShowsFocusRect(const PlacedObject* object) const {
    // -1 means the object has no setting of its own; 0 hides the rectangle and other values show
    // it.
    const int8_t own = object->Extra().focusRect;
    return own == -1 ? player.script.FocusRectEnabled() : own != 0;
}

bool PlayerFocus::FocusRectShown() const { return player.scene.focusObject && !player.scene.focusRect.IsEmpty(); }

bool PlayerFocus::TrackFocusButton(PlacedObject* object, bool down) {
    return player.scene.TrackButtonMouse(object, down, 0) != 0;
}

// Changes only what is drawn. focusRectObject stays, so Tab still starts from an object that shows
// no frame.
void PlayerFocus::FrameObject(PlacedObject* object) {
    SceneRoot& scene = player.scene;
    scene.focusObject = object;
    if (object) ComputeStageBounds(object, &scene.focusRect);
    else scene.focusRect.SetEmpty();
}

void PlayerFocus::AfterButtonChange(bool updateScreen) {
    // Also while a script runs (a clip hidden by it): no nested run, no unloads finished.
    player.RunActions(0);
    if (updateScreen) player.view.UpdateScreen();
    if (MouseInFocusRect()) player.SetCursor(player.input.ComputeCursor());
}

bool PlayerFocus::MouseInFocusRect() const {
    const Rect& r = player.scene.focusRect;
    // SetFocus leaves mouseState at -1, so the cursor is not recomputed from a stale state before
    // the mouse is tested again.
    if (!player.scene.focusObject || r.IsEmpty() || player.input.mouseState < 0) return false;
    const ViewTransform& view = player.view.GetViewTransform();
    if (view.scaleX == 0 || view.scaleY == 0) return false;
    // Undoes the view transform: mouse x 110 with offset 10 and scale 2 is stage x 50. The zero
    // test above protects this division.
    const Point p{int32_t((player.input.mouseX - view.offsetX) / view.scaleX),
                  int32_t((player.input.mouseY - view.offsetY) / view.scaleY)};
    return r.ContainsPoint(p);
}

// Object and bounds change together; the bounds are a snapshot and do not follow the object when
// it moves later.
void PlayerFocus::SetFocusRectObject(PlacedObject* object) {
    focusRectObject = object;
    if (object) ComputeStageBounds(object, &focusRectBounds);
    else focusRectBounds.SetEmpty();
}

int32_t PlayerFocus::MovieVersion() const {
    const Movie* main = player.levels.MainMovie();
    // Without a main movie the version reads 0, so the rules for versions before 9 apply.
    return main ? main->GetVersion() : 0;
}

// ---- scripts -----------------------------------------------------------------------------

namespace {

// An object as scripts see it: its clip, or null.
ScriptValue FocusValue(MoviePlayer& player, PlacedObject* object) {
    ScriptValue v;
    Timeline* clip = object ? object->OwnTimeline() : nullptr;
    if (clip) v.SetClip(player.ObjectHost(), clip);
    // An object without a timeline reaches scripts as null, not undefined.
    if (!clip || v.IsUndefined()) v.SetNull();
    return v;
}

}  // namespace

void PlayerFocus::CallFocusHandler(PlacedObject* target, const char* name, PlacedObject* argument) {
    Timeline* clip = target ? target->OwnTimeline() : nullptr;
    ActionObject* object = clip ? player.ObjectHost().ExistingClipObject(clip) : nullptr;
    if (!object) return;
    // Cutting the stack back to this depth removes the argument or a leftover result whether or
    // not the method was found.
    const uint32_t depth = player.actionStack.Count();
    player.PushValue(FocusValue(player, argument));
    if (player.script.CallNamedMethod(object, name, 1)) player.RunActions(1);
    player.TruncateStack(depth);
}

void PlayerFocus::BroadcastSelection(PlacedObject* oldFocus, PlacedObject* newFocus) {
    // Listeners get the old object first and the new one second, while a handler on an object gets
    // only the other one.
    ScriptValue args[2] = {FocusValue(player, oldFocus), FocusValue(player, newFocus)};
    player.globals.BroadcastToClass("Selection", "onSetFocus", args, 2);
}
