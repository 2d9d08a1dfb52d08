// Dragging a clip: the drag follows the mouse in the clip's parent space, so a moved,
// scaled or rotated parent carries the drag along.

#include "player/ClipDrag.h"

#include <algorithm>

#include "foundation/FileVersion.h"
#include "foundation/StringBuffer.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

void ClipDrag::StartDrag(Timeline* clip, bool lock, bool constrained, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2) {
    PlacedObject* object = clip ? clip->GetOwnObject() : nullptr;
    if (!object) return;
    dragged = object;
    updatePending = true;
    object->flags |= PlacedObject::kScriptChanged;
    lastPoint = player.input.StagePoint();
    lockCentre = lock;
    if (constrained) {
        constraint = Rect::Of(std::min(x1, x2) * kTwipsPerPixel, std::max(x1, x2) * kTwipsPerPixel,
                              std::min(y1, y2) * kTwipsPerPixel, std::max(y1, y2) * kTwipsPerPixel);
    } else {
        constraint.SetEmpty();
    }
}

void ClipDrag::UpdateDrag(Point point) {
    PlacedObject* object = dragged;
    if (!object) return;
    const bool floatForm = player.levels.MainMovie() && HasFloatMatrices(player.levels.MainMovie()->GetVersion());
    // The parent's space to the stage, and back.
    Matrix toStage = object->GetAncestorMatrix(nullptr, floatForm), toParent;
    if (!Matrix::Invert(toStage, &toParent, floatForm)) return;
    Matrix& m = object->matrix;
    Point position;
    if (lockCentre) {
        toParent.TransformPoint(point, &position);
    } else {
        Point moved;
        toParent.TransformDelta(Point{lastPoint.x - point.x, lastPoint.y - point.y}, &moved);
        position = Point{m.tx - moved.x, m.ty - moved.y};
    }
    if (!constraint.IsEmpty()) {
        Point clamped{Clamp(position.x, constraint.xmin, constraint.xmax),
                      Clamp(position.y, constraint.ymin, constraint.ymax)};
        // The point the clamped position stands for, so the next move starts from there.
        if (lockCentre) {
            toStage.TransformPoint(clamped, &point);
        } else {
            Point back;
            toStage.TransformDelta(Point{m.tx - clamped.x, m.ty - clamped.y}, &back);
            point = Point{lastPoint.x - back.x, lastPoint.y - back.y};
        }
        position = clamped;
    }
    m.tx = position.x;
    m.ty = position.y;
    object->Invalidate(PlacedObject::kChanged);
    lastPoint = point;
    UpdateDropTarget();
}

void ClipDrag::StopDrag() {
    if (!dragged) return;
    UpdateDropTarget();
    dragged = nullptr;
    updatePending = false;
}

void ClipDrag::UpdateDropTarget() {
    PlacedObject* object = dragged;
    if (!object) return;
    // The dragged clip hides itself from the search.
    const uint32_t visible = object->flags & PlacedObject::kVisible;
    object->flags &= ~PlacedObject::kVisible;
    PlacedObject* found = player.input.ObjectUnder(player.input.StagePoint());
    object->flags = (object->flags & ~PlacedObject::kVisible) | visible;
    std::string path;
    Timeline* clip = found ? found->timeline : nullptr;
    PlacedObject* own = clip ? clip->GetOwnObject() : nullptr;
    StringBuffer text;
    if (own && own->hasName && player.script.GetTargetPath(text, clip, '/', false) && text.Text()) path = text.Text();
    object->SetDropTargetPath(path);
}

void ClipDrag::ForgetObject(const PlacedObject& object) {
    if (dragged != &object) return;
    dragged = nullptr;
    updatePending = false;
}
