#pragma once
// What the scene root keeps to follow the pointer over buttons: the tracking records,
// the tracked states and the nine transitions between them.

#include <cstdint>

struct Definition;
class PlacedObject;

// The tracked states of a record (the display state shown for each has the same number).
enum ButtonTrackState : uint8_t {
    kTrackIdle = 1,
    kTrackOverUp = 2,
    kTrackOverDown = 3,
    kTrackOutDown = 4,
};

// The transitions, by the bit of the condition records that selects each.
enum ButtonTransitionKind : int {
    kIdleToOverUp = 0,
    kOverUpToIdle = 1,
    kOverUpToOverDown = 2,
    kOverDownToOverUp = 3,
    kOverDownToOutDown = 4,
    kOutDownToOverDown = 5,
    kOutDownToIdle = 6,
    kIdleToOverDown = 7,
    kOverDownToIdle = 8,
    kButtonTransitionCount = 9,
};

// One transition: the state it leads to, the clip event it sends, the frame label a
// sprite-button shows and the sound slot it plays (-1: none).
struct ButtonTransitionInfo {
    uint8_t newState;
    uint32_t clipEvent;
    const char* label;
    int8_t soundSlot;
};
const ButtonTransitionInfo& ButtonTransitionOf(int transition);

// The pointer's record, and the one first-engine code of version 9 and later uses for
// channel 1. The identity fields let a button placed again while the old one still
// stands (a rebuilt frame: same parent, character, depth and ratio) take the tracked
// state over; a button that goes away empties the record.
struct ButtonTrackRecord {
    PlacedObject* object = nullptr;
    uint8_t state = kTrackIdle;
    PlacedObject* parent = nullptr;
    Definition* character = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;

    bool IsEmpty() const { return state == kTrackIdle; }
    bool Describes(const PlacedObject& button) const;
    void Keep(PlacedObject* button);
    void Empty() { *this = ButtonTrackRecord(); }
};
