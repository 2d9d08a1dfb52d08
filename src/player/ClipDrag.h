#pragma once
// The clip a script drags: it follows the mouse from where the drag began (or with its
// origin under the mouse), kept inside a rectangle of its parent's space when one is
// given, and it tells which clip it was dropped on.

#include <cstdint>

#include "foundation/Point.h"
#include "foundation/Rect.h"

class MoviePlayer;
class PlacedObject;
class Timeline;

class ClipDrag {
public:
    explicit ClipDrag(MoviePlayer& owner) : player(owner) {}
    ClipDrag(const ClipDrag&) = delete;
    ClipDrag& operator=(const ClipDrag&) = delete;

    // The corners are pixels of the clip's parent space, in any order.
    void StartDrag(Timeline* clip, bool lockCentre, bool constrained, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2);
    // Follows a mouse point in raster units of the stage. An ancestor matrix that cannot
    // be inverted keeps the clip where it is for this move.
    void UpdateDrag(Point point);
    void StopDrag();
    // The drop target: the clip under the last mouse position, without the dragged one.
    void UpdateDropTarget();
    // The object goes away: a drag of it ends.
    void ForgetObject(const PlacedObject& object);

    bool IsDragging() const { return dragged != nullptr; }
    PlacedObject* Dragged() const { return dragged; }
    bool updatePending = false;
    Point lastPoint;  // raster units of the stage
    bool constrained = false;
    Rect constraint;  // twips of the parent space
    bool lockCentre = false;

private:
    MoviePlayer& player;
    PlacedObject* dragged = nullptr;
};
