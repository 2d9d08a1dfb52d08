// Dragging a clip: the drag follows the mouse in the clip's parent space, so a moved,
// scaled or rotated parent carries the drag along.

#include "player/ClipDrag.h"

#include <algorithm>
#include <cstdint>

#include "foundation/FileVersion.h"
#include "foundation/StringBuffer.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"

namespace {

constexpr int32_t kTwipsPerPixel = 20;

// Pixels a script gives, as twips held within range.
int32_t Twips(int32_t pixels) {
    return int32_t(std::clamp<int64_t>(int64_t(pixels) * kTwipsPerPixel, INT32_MIN, INT32_MAX));
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::max(lo, std::min(v, hi)); }

// a - b, wrapping as the matrix arithmetic does: far-out places stay defined.
int32_t Minus(int32_t a, int32_t b) { return int32_t(uint32_t(int64_t(a) - b)); }

Point Minus(Point a, Point b) { return Point{Minus(a.x, b.x), Minus(a.y, b.y)}; }

}  // namespace

void ClipDrag::StartDrag(Timeline* clip, bool lock, bool constrain, int32_t x1, int32_t y1, int32_t x2,
                         int32_t y2) {
    PlacedObject* object = clip ? clip->GetOwnObject() : nullptr;
    if (!object) return;
    dragged = object;
    updatePending = true;
    object->flags |= PlacedObject::kScriptChanged;
    lastPoint = player.input.StagePoint();
    lockCentre = lock;
    constrained = constrain;
    if (constrain) {
        constraint = Rect::Of(Twips(std::min(x1, x2)), Twips(std::max(x1, x2)), Twips(std::min(y1, y2)),
                              Twips(std::max(y1, y2)));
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
        toParent.TransformDelta(Minus(lastPoint, point), &moved);
        position = Minus(Point{m.tx, m.ty}, moved);
    }
    if (constrained) {
        Point clamped{Clamp(position.x, constraint.xmin, constraint.xmax),
                      Clamp(position.y, constraint.ymin, constraint.ymax)};
        // The point the clamped position stands for, so the next move starts from there.
        if (lockCentre) {
            toStage.TransformPoint(clamped, &point);
        } else {
            Point back;
            toStage.TransformDelta(Minus(Point{m.tx, m.ty}, clamped), &back);
            point = Minus(lastPoint, back);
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
