#pragma once
// Small operations of the player that built-in classes, the shell and the other engine
// call: geometry records read out of script objects, the frame label a button-like clip
// shows after a clip event, the classification of clip-event names, and the records the
// player makes for others.

#include <cstdint>

class MoviePlayer;

// A colour-transform object's record (its native data points at it): the eight doubles
// first.
struct ColorTransformRecord {
    double values[8];
};

// The frame label ("_up", "_over", "_down") a clip with button handlers shows after the
// clip event of that index, or null. The flag picks "_up" over "_over" for "onDragOut".
const char* ButtonStateName(int32_t eventIndex, bool flag);
// Whether a clip-event name of that index may stand as a clip handler ("onLoad" to
// "onDragOut", and "onConstruct").
bool IsClipHandlerEvent(int32_t eventIndex);
// "onChanged" and "onScroller", the text-field events.
bool IsTextFieldEvent(int32_t eventIndex);
