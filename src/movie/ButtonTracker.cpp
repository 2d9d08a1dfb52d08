// The button tracker of the scene root: the pointer and the button state give one of
// nine transitions; a transition shows a display state, queues actions and plays a sound.

#include "movie/ButtonTracker.h"

#include "movie/ButtonRecords.h"
#include "movie/ClipActions.h"
#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieSoundHooks.h"
#include "movie/SceneRoot.h"
#include "movie/TagTable.h"
#include "movie/Timeline.h"

namespace {

constexpr int kNoTransition = -1;
// Compared with the signed soundSlot of a row, so a real slot 0 is not mistaken for silence.
constexpr int kNoSound = -1;
// From this version the second record's state limits what the first does on the same
// object (and the second record is used at all).
constexpr int32_t kTwoRecordVersion = 9;

// The rows stand in the order of ButtonTransitionKind, since the transition number indexes them
// directly. Row 2, kOverUpToOverDown, leads to kTrackOverDown, sends kClipEventPress, shows
// "_down" and plays slot 2. Moving a row would pair condition bits with the wrong state and sound.
constexpr ButtonTransitionInfo kTransitions[kButtonTransitionCount] = {
    {kTrackOverUp, kClipEventRollOver, "_over", 1},
    {kTrackIdle, kClipEventRollOut, "_up", 0},
    {kTrackOverDown, kClipEventPress, "_down", 2},
    {kTrackOverUp, kClipEventRelease, "_over", 3},
    {kTrackOutDown, kClipEventDragOut, "_over", kNoSound},
    {kTrackOverDown, kClipEventDragOver, "_down", kNoSound},
    {kTrackIdle, kClipEventReleaseOutside, "_up", 0},
    {kTrackOverDown, kClipEventDragOver, "_down", 1},
    {kTrackIdle, kClipEventDragOut, "_up", 0},
};

bool IsClipKind(int32_t kind) { return kind == kKindSprite || kind == kKindMovieClip; }

Movie* MovieOf(const PlacedObject* object) { return object && object->character ? object->character->owner : nullptr; }

// A button whose record shows itself (or an ancestor button) would place itself
// without end.
bool ShownAbove(const PlacedObject* button, const Definition* character) {
    // The walk starts at the button itself and also answers true once kMaxNesting levels are
    // passed, so nesting that is too deep is refused just like a real cycle.
    int32_t levels = 0;
    for (const PlacedObject* p = button; p; p = p->parent, levels++)
        if (p->character == character || levels >= SceneRoot::kMaxNesting) return true;
    return false;
}

// An object without a character or an owning movie counts as version 0, which keeps it below every
// version threshold.
int32_t VersionOf(const PlacedObject* object) {
    Movie* movie = MovieOf(object);
    return movie ? movie->GetVersion() : 0;
}

}  // namespace

// The transition must be 0 to 8, because it indexes the table directly.
const ButtonTransitionInfo& ButtonTransitionOf(int transition) { return kTransitions[transition]; }

// The object pointer is left out of the comparison: a button placed again is a different object
// and matches by its place alone. An empty record matches nothing.
bool ButtonTrackRecord::Describes(const PlacedObject& button) const {
    return !IsEmpty() && parent == button.parent && character == button.character && depth == button.depth &&
           ratio == button.Extra().ratio;
}

// Takes the identity only and leaves the state as it is, so the tracked state can pass from one
// object to another.
void ButtonTrackRecord::Keep(PlacedObject* button) {
    object = button;
    parent = button->parent;
    character = button->character;
    depth = button->depth;
    ratio = button->Extra().ratio;
}

// Channel 1 gets its own record only from script version 9 on. With version 8, channels 0 and 1
// both work on buttonTracks[0].
ButtonTrackRecord& SceneRoot::TrackRecordOf(int channel) {
    return channel == 1 && Player().GetScriptVersion() >= kTwoRecordVersion ? buttonTracks[1] : buttonTracks[0];
}

// Changes only the children that differ between the two states. Going from the up bit to the over
// bit, a record with flags 0x01 is removed, one with 0x02 is placed, and one with 0x03 stays
// standing untouched.
void SceneRoot::SetButtonState(PlacedObject* button, uint8_t state, bool force) {
    if (!button || !button->character || button->Kind() != kKindButton) return;
    // A forced call with an unchanged state gets two equal bits, so neither loop below touches a
    // child and only the kChanged mark at the end is set.
    if (state == button->buttonState && !force) return;
    Movie* movie = MovieOf(button);
    const uint8_t oldBit = ButtonStateRecordBit(button->buttonState);
    const uint8_t newBit = ButtonStateRecordBit(state);
    // The second engine shows its own state objects.
    if (!movie || Player().RunsSecondEngineCode(*movie)) {
        button->buttonState = state;
        return;
    }
    ButtonRecord r;
    // Removal comes first so that a leaving child gives up its depth before an arriving one takes
    // the same depth. Both loops must use the same sum: a record of depth 3 in a button at depth
    // 10 stands at 13.
    for (ButtonRecordReader removing(*button->character); removing.Next(&r);)
        if ((r.flags & oldBit) && !(r.flags & newBit)) RemoveAtDepth(button, button->depth + r.depth);
    for (ButtonRecordReader placing(*button->character); placing.Next(&r);) {
        if ((r.flags & oldBit) || !(r.flags & newBit)) continue;
        PlacementData data;
        data.character = movie->FindDefinition(r.characterId);
        // A record with an unknown character, or one that would nest the button in itself, is
        // skipped alone; the records after it are still placed.
        if (!data.character || ShownAbove(button, data.character)) continue;
        data.flags = PlacementData::kCharacter | PlacementData::kMatrix | PlacementData::kColorTransform;
        data.depth = button->depth + r.depth;
        data.matrix = r.matrix;
        data.colorTransform = r.colorTransform;
        data.timeline = button->timeline;
        data.version = movie->GetVersion();
        data.blendMode = r.blendMode;
        if (r.filters) {
            data.flags |= PlacementData::kFilters;
            data.filters = r.filters;
            data.filtersLength = r.filtersLength;
        }
        PlaceObject(button, data);
    }
    button->buttonState = state;
    button->Invalidate(PlacedObject::kChanged);
}

// Without a matching record the button starts in kTrackIdle, whose number is also that of the up
// display state. If both records describe the button, both take the new object and the second
// one's state is shown.
void SceneRoot::ShowPlacedButton(PlacedObject* button) {
    uint8_t state = kTrackIdle;
    for (ButtonTrackRecord& r : buttonTracks) {
        if (!r.Describes(*button)) continue;
        r.object = button;
        state = r.state;
    }
    SetButtonState(button, state, true);
}

// Keep leaves the state alone, so the new object carries on in the middle of a press or rollover.
void SceneRoot::MoveButtonTracks(PlacedObject* from, PlacedObject* to) {
    for (ButtonTrackRecord& r : buttonTracks)
        if (r.object == from) r.Keep(to);
}

// Clearing the records and buttonTarget is how a transition still running learns that its button
// has gone: ButtonTransition compares r.object afterwards, and TrackButtonMouse compares
// buttonTarget.
void SceneRoot::ForgetButton(PlacedObject* object) {
    for (ButtonTrackRecord& r : buttonTracks)
        if (r.object == object) r.Empty();
    if (buttonTarget == object) buttonTarget = nullptr;
}

namespace {

bool TracksAsMenu(MoviePlayerHooks& player, const PlacedObject* object) {
    if (!object) return false;
    // Only a button character brings a flag of its own to the property lookup; for a clip the
    // value handed over is false.
    const bool flag = object->character && object->Kind() == kKindButton && object->character->button.trackAsMenu;
    return player.GetFlagProperty(*object, "trackAsMenu", flag);
}

// The transition that the record's state, the hit object and the mouse button give.
int ChooseTransition(MoviePlayerHooks& player, const ButtonTrackRecord& r, PlacedObject* hit, bool down) {
    // The test for a non-null hit matters because an empty record has a null object, which would
    // otherwise equal "nothing hit".
    const bool onTracked = hit && hit == r.object;
    switch (r.state) {
    case kTrackIdle:
        if (!hit) return kNoTransition;
        if (!down) return kIdleToOverUp;
        // A mouse button already held when the pointer arrives enters the object only under menu
        // tracking; otherwise the object is ignored while the button stays down.
        return TracksAsMenu(player, hit) ? kIdleToOverDown : kNoTransition;
    case kTrackOverUp:
        if (onTracked) return down ? kOverUpToOverDown : kNoTransition;
        return kOverUpToIdle;
    case kTrackOverDown:
        if (onTracked) return down ? kNoTransition : kOverDownToOverUp;
        // Under menu tracking the press is given up at once, so another item can be entered with
        // the button still held. Otherwise the record stays with its object in kTrackOutDown until
        // the pointer returns or the button is released.
        return TracksAsMenu(player, r.object) ? kOverDownToIdle : kOverDownToOutDown;
    case kTrackOutDown:
        if (onTracked) return kOutDownToOverDown;
        return down ? kNoTransition : kOutDownToIdle;
    default: return kNoTransition;
    }
}

}  // namespace

// Returns 1 when at least one transition was chosen, else 0. Dragging from menu item A to B with
// the button held gives kOverDownToIdle for A in the first pass, and kIdleToOverDown for B in the
// second.
int SceneRoot::TrackButtonMouse(PlacedObject* hit, bool buttonDown, int channel) {
    Movie* hitMovie = MovieOf(hit);
    if (hit && hitMovie && Player().RunsSecondEngineCode(*hitMovie) && !hit->IsWithin(&root)) hit = nullptr;
    ButtonTrackRecord& r = TrackRecordOf(channel);
    // The outer target is put back at the end, so a call made from inside another leaves the outer
    // call's target in place.
    PlacedObject* savedTarget = buttonTarget;
    buttonTarget = hit;
    int changed = 0;
    // A second pass only for a hit object left over once the first emptied the record:
    // leaving one button for another in one move gives both transitions.
    for (int pass = 0; pass < 2; pass++) {
        const int k = ChooseTransition(Player(), r, hit, buttonDown);
        if (k == kNoTransition) break;
        // The two transitions out of idle concern the object just hit; the others concern the
        // object the record already holds.
        ButtonTransition(k == kIdleToOverUp || k == kIdleToOverDown ? hit : r.object, k, channel);
        changed = 1;
        // The transition may have removed the hit object, which clears buttonTarget, or disabled
        // it. In either case it must not be entered by the second pass.
        if (hit && (buttonTarget != hit || !Player().GetFlagProperty(*hit, "enabled", true))) hit = nullptr;
        if (!r.IsEmpty() || !hit) break;
    }
    buttonTarget = savedTarget;
    return changed;
}

void SceneRoot::ButtonTransition(PlacedObject* button, int k, int channel) {
    if (k < 0 || k >= kButtonTransitionCount) return;
    ButtonTrackRecord& r = TrackRecordOf(channel);
    const ButtonTrackRecord& other = &r == &buttonTracks[0] ? buttonTracks[1] : buttonTracks[0];
    // The new state is stored before the checks below, so the record advances even when the button
    // itself is left alone.
    r.state = kTransitions[k].newState;
    bool act = button != nullptr;
    // A disabled button goes back to its up state without actions or sound, and the idle state
    // makes the record empty below.
    if (button && !Player().GetFlagProperty(*button, "enabled", true)) {
        r.state = kTrackIdle;
        SetButtonState(button, kButtonShowsUp, false);
        act = false;
    } else if (button && VersionOf(button) >= kTwoRecordVersion && other.object == button) {
        // The other channel holds the same object: it keeps what it shows.
        const bool otherDown = other.state == kTrackOverDown;
        // Entering or leaving with one channel shows nothing new while the other still holds the
        // object.
        if (k == kIdleToOverUp || k == kOverUpToIdle || k == kOutDownToIdle) {
            act = false;
        } else if (k == kOverDownToIdle) {
            // If the other channel is not pressing, leaving while down is treated as a release
            // instead: k becomes 3 and the record stays at kTrackOverUp rather than being emptied.
            // If it is pressing, nothing is shown or run.
            if (otherDown) {
                act = false;
            } else {
                k = kOverDownToOverUp;
                r.state = kTrackOverUp;
            }
        } else if (otherDown) {
            act = false;
        }
    }
    if (act) {
        // The object is stored before anything is shown or run, so that ForgetButton can find this
        // record if the button goes away meanwhile.
        r.object = button;
        SetButtonState(button, r.state, false);
        // What the transition does may remove the button (the record then forgets it).
        if (r.object == button) DoButtonTransition(button, k);
    }
    // An idle record drops all its pointers. Otherwise the identity is refreshed, unless the
    // button acted and the record no longer holds it; a record changed by that action is left as
    // it is.
    if (r.IsEmpty())
        r.Empty();
    else if (button && (!act || r.object == button))
        r.Keep(button);
}

namespace {

// A condition's (or the release actions') code on the frame-action queue of the
// button's parent timeline.
void QueueButtonActions(SceneRoot& scene, Timeline* timeline, const Movie& movie, const uint8_t* code, int32_t length) {
    // The code must lie inside this movie's data, because the queue takes its position as an
    // offset from the start of that data.
    if (!timeline || length <= 0) return;
    scene.QueueFrameActions(code, int32_t(code - movie.GetData()), timeline, length);
}

}  // namespace

int SceneRoot::QueueButtonKeyActions(PlacedObject* button, uint8_t keyCode) {
    Movie* movie = MovieOf(button);
    // A null movie is tested first, since a non-null one proves that the button and its character
    // exist. Key code 0 is refused because condition records without a key also hold 0 and would
    // all match.
    if (!movie || button->Kind() != kKindButton || button->character->tagCode != kTagCodeButton2 || !keyCode ||
        Player().RunsSecondEngineCode(*movie))
        return 0;
    Timeline* parentTimeline = button->parent ? button->parent->timeline : nullptr;
    int queued = 0;
    ButtonCondition c;
    for (ButtonConditionReader conditions(*button->character); conditions.Next(&c);) {
        // The key sits in the upper seven bits: conditions 0x1A01 give key code 13 and also
        // transition bit 0.
        if (c.KeyCode() != keyCode) continue;
        QueueButtonActions(*this, parentTimeline, *movie, c.actions, c.actionsLength);
        // Set on a match, even when the button has no parent timeline to take the actions.
        queued = 1;
    }
    return queued;
}

void SceneRoot::DoButtonTransition(PlacedObject* button, int k) {
    if (!button || !button->character || k < 0 || k >= kButtonTransitionCount) return;
    const ButtonTransitionInfo& t = kTransitions[k];
    const int32_t kind = button->Kind();
    if (IsClipKind(kind)) {
        Timeline* own = button->OwnTimeline();
        Movie* movie = own ? own->GetMovie() : nullptr;
        if (!own) return;
        if (movie && Player().RunsSecondEngineCode(*movie)) {
            // A clip without the label gives a negative frame and stays where it is.
            const int32_t frame = own->FindFrameLabel(t.label, 0, false);
            if (frame >= 0) own->GotoAndStop(frame);
        } else {
            // The last argument tells apart transitions that share a clip event:
            // kClipEventDragOver serves both 5 and 7, and kClipEventDragOut both 4 and 8. It is
            // true for 7 and 8.
            own->clipActions.Dispatch(t.clipEvent, 0, k == kIdleToOverDown || k == kOverDownToIdle);
        }
        return;
    }
    if (kind != kKindButton) return;
    Movie* movie = MovieOf(button);
    if (!movie) return;
    Definition& character = *button->character;
    if (!Player().RunsSecondEngineCode(*movie)) {
        Timeline* parentTimeline = button->parent ? button->parent->timeline : nullptr;
        if (character.tagCode == kTagCodeButton2) {
            ButtonCondition c;
            // Each matching record is queued, in file order. One record can serve several
            // transitions: conditions 0x0005 run for both 0 and 2.
            for (ButtonConditionReader conditions(character); conditions.Next(&c);)
                if (c.HasTransition(k)) QueueButtonActions(*this, parentTimeline, *movie, c.actions, c.actionsLength);
        } else if (k == kOverDownToOverUp) {
            // A first-form button has one action list, which runs only on a release over the
            // button and reaches to the end of the character's data.
            const int32_t at = ButtonReleaseActionsOffset(character);
            if (at >= 0)
                QueueButtonActions(*this, parentTimeline, *movie, character.data + at, character.dataLength - at);
        }
    }
    Timeline* own = button->timeline;
    const int index = ClipEventIndex(t.clipEvent);
    // The timeline must have this button as its own object. The handler is queued after the
    // condition actions above.
    if (own && own->GetOwnObject() == button && Player().HasHandlerMethod(*own, index))
        frameQueue.Add(nullptr, 0, own, index, nullptr, nullptr, ActionFifoEntry::kUnlimited);
    ButtonSoundSlot slot;
    // The kNoSound test comes first so that -1 is not used as a slot number.
    if (t.soundSlot == kNoSound || !ReadButtonSound(character, t.soundSlot, &slot)) return;
    Definition* sound = movie->FindDefinition(slot.soundId);
    // The slot's id may name a missing character or one that is not a sound; both stay silent.
    if (sound && sound->kind == kKindSound) movie->Sound().StartButtonSound(*sound, slot.info, movie->GetVersion());
}
