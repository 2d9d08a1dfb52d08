// Which display objects lie under a point: the exact test of one object's edges, the
// winding test of clip layers and masks, and the two walks of the tree (every object
// under the point; the mouse target).

#include <algorithm>
#include <vector>

#include "foundation/ColorTransform.h"
#include "foundation/Curve.h"
#include "movie/ButtonRecords.h"
#include "movie/ClipActions.h"
#include "movie/Definition.h"
#include "movie/DisplayRender.h"
#include "movie/DrawingList.h"
#include "movie/FilterStage.h"
#include "movie/Movie.h"
#include "movie/MoviePlayerHooks.h"
#include "movie/MovieTextHooks.h"
#include "movie/PlacedObject.h"
#include "movie/ScaleGridState.h"
#include "movie/SceneRoot.h"
#include "movie/Timeline.h"
#include "render/EdgeRecord.h"
#include "render/RasterHost.h"
#include "render/RasterPaint.h"
#include "render/RenderTarget.h"

namespace {

// The clip events that make a sprite act as a button (press to drag out, key press).
constexpr uint32_t kButtonEvents = 0x3fc00;
constexpr int kFirstButtonEvent = 10;
constexpr int kLastButtonEvent = 17;
// Clip layers of movies up to this version are tested by their plain shape.
constexpr int32_t kPlainClipVersion = 5;
// The text field flag of a field hit through its text layout.
constexpr uint32_t kTextHitByLayout = 0x1000;
// Modes of a mouse action passed to a text field: pressed, released.
constexpr int kTextMousePressed = 0;
constexpr int kTextMouseReleased = 3;

bool HasOwnEdges(const Definition* d) {
    return d && d->data && (d->kind == kKindShape || d->kind == kKindMorphShape);
}

bool IsSprite(const Definition* d) { return d && (d->kind == kKindSprite || d->kind == kKindMovieClip); }

bool HasDrawing(const PlacedObject& object) { return object.drawing && object.drawing->count > 0; }

// The edges and paints of an object's own content built for one test, freed with it.
class HitEdges {
public:
    HitEdges(const PlacedObject& object, const Matrix& m, const ScaleGridState* grid, bool fillsOnly) {
        target.pool = &pool;
        Rasterizer* context = object.scene ? object.scene->rasterizer : nullptr;
        if (HasOwnEdges(object.character))
            BuildObjectShape(&object, m, ColorTransform(), false, fillsOnly, grid, DefaultRasterHost(), context, &target);
        // What scripts drew counts as the object's own content, under the character's.
        if (HasDrawing(object))
            object.drawing->BuildEdges(m, ColorTransform(), DefaultRasterHost(), context, &target, fillsOnly, false, grid);
    }
    ~HitEdges() {
        FreeEdgeList(&pool, target.edges);
        FreeRasterPaintList(target.paints);
    }
    HitEdges(const HitEdges&) = delete;
    HitEdges& operator=(const HitEdges&) = delete;

    const EdgeRecord* First() const { return target.edges; }
    RasterPaint* Paints() const { return target.paints; }

private:
    EdgePool pool;
    ShapeTarget target;
};

// The crossing count stops splitting at pieces a few units across and counts their
// chords: in sixteenths of a raster unit that stays well inside a unit of the curve.
constexpr int32_t kCrossingSubunits = 16;
constexpr int32_t kCoordinateReach = 1 << 16;

Point Subunits(int32_t x, int32_t y) { return Point{x * kCrossingSubunits, y * kCrossingSubunits}; }

// Whether the horizontal ray from the point towards +x crosses the edge: its vertical
// span holds the point and the crossing count is odd (edges never turn back in y).
bool RayCrosses(const EdgeRecord& e, Point p) {
    if (e.y1 > p.y || p.y >= e.y2) return false;
    // Beyond the 16-bit edge range every answer is that of the range's end.
    p.x = std::clamp(p.x, -kCoordinateReach, kCoordinateReach);
    Curve c(Subunits(e.x1, e.y1), Subunits(e.cx, e.cy), Subunits(e.x2, e.y2));
    c.isLine = e.isLine;
    return (c.CountCrossings(Subunits(p.x, p.y), 0) & 1) != 0;
}

int32_t RasterScaleOf(const PlacedObject& object) {
    return object.scene && object.scene->viewScale > 0 ? object.scene->viewScale : 1;
}

// The parent transform followed by the object's own matrix.
Matrix Compose(const PlacedObject& object, const Matrix& parentTransform) {
    Matrix own = object.matrix, parent = parentTransform, m;
    Matrix::Concat(own, parent, &m);
    return m;
}

// The nine-slice state an object works under: its own grid, else the one a gridded
// ancestor passes to shapes and objects without a character.
const ScaleGridState* GridFor(const PlacedObject& object, const Matrix& parentTransform, const ScaleGridState* grid,
                              ScaleGridState* own) {
    if (ScaleGridState::Compute(&object, parentTransform, own)) return own;
    const Definition* d = object.character;
    if (grid && (!d || d->kind == kKindShape || d->kind == kKindMorphShape)) {
        *own = grid->ForChild(object.matrix);
        return own;
    }
    return nullptr;
}

// Whether the point maps into the rectangle through the inverse of the matrix; false
// for a singular matrix.
bool InverseMapsInto(const Matrix& m, Point p, const Rect& local) {
    Matrix inverse;
    if (!Matrix::Invert(m, &inverse, false)) return false;
    Point q;
    inverse.TransformPoint(p, &q);
    return local.ContainsPoint(q);
}

MovieTextHooks* TextHooksOf(const PlacedObject& object) {
    const Movie* movie = object.character ? object.character->owner : nullptr;
    return movie ? &movie->Text() : nullptr;
}

// A masked object (not itself a mask) is tested only where its mask stands.
bool InsideMask(const PlacedObject& object, Point p) {
    PlacedObject* mask = object.Extra().maskPartner;
    if (!mask || mask == &object || (object.flags & PlacedObject::kIsMask)) return true;
    Matrix where = mask->GetAncestorMatrix(nullptr, false);
    return mask->HitTestClip(where, nullptr, p, true, nullptr) != nullptr;
}

// A sprite acting as a button is hit where its hit area is: the object its script
// names, where that object stands (shown or not), else the sprite's own subtree.
bool HitAreaHolds(PlacedObject& sprite, const Matrix& parentTransform, Point p) {
    PlacedObject* hit = nullptr;
    Timeline* own = sprite.OwnTimeline();
    if (PlacedObject* area = own ? own->Player().GetHitArea(*own) : nullptr) {
        area->HitTestTree(&hit, area->GetAncestorMatrix(nullptr, false), nullptr, p, true, false, nullptr);
        return hit != nullptr;
    }
    sprite.HitTestTree(&hit, parentTransform, nullptr, p, false, true, nullptr);
    return hit != nullptr;
}

// The walk of a child list shared by both tree walks: children without clip depth are
// visited; a clip layer is tested and the walk goes on at the sibling it answers. The
// second pass visits every clip layer as a button, then goes on at the first sibling
// beyond its masked range, which it examines like any other.
template <typename Visit>
void WalkChildren(PlacedObject& parent, const Matrix& m, const ScaleGridState* grid, Point p, Visit visit) {
    for (PlacedObject* c = parent.firstChild; c;) {
        if (c->Extra().clipDepth == 0) {
            visit(c, false);
            c = c->nextSibling;
        } else {
            c = c->HitTestClip(m, grid, p, false, nullptr);
        }
    }
    for (PlacedObject* c = parent.firstChild; c;) {
        const int32_t clipDepth = c->Extra().clipDepth;
        if (clipDepth == 0) {
            c = c->nextSibling;
            continue;
        }
        visit(c, true);
        c = c->nextSibling;
        while (c && c->depth <= clipDepth) c = c->nextSibling;
    }
}

// Whether a hit-area record of the button, placed as a passing object, holds the point.
bool ButtonHitAreaHolds(PlacedObject& button, const Matrix& m, Point p) {
    Movie* movie = button.character->owner;
    if (!movie) return false;
    ButtonRecordReader records(*button.character);
    ButtonRecord h;
    while (records.Next(&h)) {
        if (!(h.flags & ButtonRecord::kHitArea)) continue;
        PlacedObject passing;
        passing.character = movie->FindDefinition(h.characterId);
        if (!passing.character) continue;
        passing.depth = int32_t(h.depth) + button.depth;
        passing.matrix = h.matrix;
        passing.timeline = button.timeline;
        passing.scene = button.scene;
        passing.flags = PlacedObject::kVisible;
        if (passing.HitTestShape(Compose(passing, m), nullptr, p, false)) return true;
    }
    return false;
}

}  // namespace

bool PlacedObject::HandlesMouseEvents() const {
    if (!IsSprite(character)) return false;
    Timeline* own = OwnTimeline();
    if (!own) return false;
    if (own->GetMovie() && own->GetMovie()->IsSecondEngineMovie()) return false;
    if (own->clipActions.Handles(kButtonEvents)) return true;
    for (int k = kFirstButtonEvent; k <= kLastButtonEvent; k++)
        if (own->Player().HasHandlerMethod(*own, k)) return true;
    return false;
}

bool PlacedObject::HitTestShape(const Matrix& transform, const ScaleGridState* grid, Point point, bool asButton) {
    const Definition* d = character;
    // Text fields and bitmaps are hit anywhere in their rectangle.
    if (d && (d->kind == kKindEditText || d->kind == kKindBitmapInstance))
        return InverseMapsInto(transform, point, d->bounds);
    if (asButton) {
        if (!HandlesMouseEvents()) return false;
        return HitTestClipAt(transform, grid, point, true, nullptr) != nullptr;
    }
    if (!HasOwnEdges(d) && !HasDrawing(*this)) return false;
    Rect area;
    ComputeTransformedBounds(transform, RasterScaleOf(*this), &area);
    if (!area.ContainsPoint(point)) return false;
    HitEdges edges(*this, transform, grid, false);
    bool crossed = false;
    for (const EdgeRecord* e = edges.First(); e; e = e->next) {
        if (!RayCrosses(*e, point)) continue;
        crossed = true;
        switch (e->fillRule) {
        case EdgeRecord::kRuleTwoPaints:
            if (e->paintA) e->paintA->activeCount ^= 1;
            if (e->paintB) e->paintB->activeCount ^= 1;
            break;
        case EdgeRecord::kRuleOnePaint:
            if (e->paintA) e->paintA->activeCount ^= 1;
            break;
        default:
            if (e->paintA) e->paintA->activeCount = int8_t(e->paintA->activeCount + e->direction);
            break;
        }
    }
    bool hit = false;
    for (RasterPaint* paint = edges.Paints(); paint; paint = paint->nextPaint) {
        if (crossed && paint->activeCount != 0) hit = true;
        paint->activeCount = 0;
    }
    return hit;
}

PlacedObject* PlacedObject::HitTestClip(const Matrix& parentTransform, const ScaleGridState* grid, Point point,
                                        bool membership, int32_t* counter) {
    return HitTestClipAt(Compose(*this, parentTransform), grid, point, membership, counter);
}

PlacedObject* PlacedObject::HitTestClipAt(const Matrix& m, const ScaleGridState* grid, Point point, bool membership,
                                          int32_t* counter) {
    int32_t local = 0;
    int32_t* count = counter ? counter : &local;
    if (!counter && GetFileVersion() <= kPlainClipVersion) {
        local = HitTestShape(m, grid, point, false) ? 1 : 0;
    } else {
        HitEdges edges(*this, m, grid, membership);
        for (const EdgeRecord* e = edges.First(); e; e = e->next)
            if (e->paintA && !e->paintB && RayCrosses(*e, point)) *count += e->direction;
        for (PlacedObject* c = firstChild; c; c = c->nextSibling) c->HitTestClip(m, nullptr, point, membership, count);
    }
    if (membership) return *count != 0 ? this : nullptr;
    if (*count != 0) return nextSibling;
    const int32_t clipDepth = Extra().clipDepth;
    PlacedObject* beyond = nextSibling;
    while (beyond && beyond->depth <= clipDepth) beyond = beyond->nextSibling;
    return beyond;
}

void PlacedObject::HitTestTree(PlacedObject** result, const Matrix& parentTransform, const ScaleGridState* grid,
                               Point point, bool ignoreVisibility, bool asButton, std::vector<PlacedObject*>* hits) {
    if (!ignoreVisibility && !(flags & kVisible)) return;
    if (!InsideMask(*this, point)) return;
    if (flags & kIsMask) asButton = true;
    ScaleGridState own;
    const ScaleGridState* state = GridFor(*this, parentTransform, grid, &own);
    const Matrix placed = Compose(*this, parentTransform);
    // A cached object is hit only where its cache shows it.
    if (!HitTestCached(this, placed, point)) return;
    const Matrix m = ScrolledChildTransform(this, placed);
    if (HitTestShape(m, state, point, asButton)) {
        *result = this;
        if (hits) hits->push_back(this);
    }
    WalkChildren(*this, m, state, point, [&](PlacedObject* child, bool childAsButton) {
        child->HitTestTree(result, m, state, point, ignoreVisibility, asButton || childAsButton, hits);
    });
}

void PlacedObject::FindMouseTargetIn(PlacedObject** result, const Matrix& parentTransform, Point point,
                                     bool inMask) {
    if (!(flags & kVisible)) return;
    if (!InsideMask(*this, point)) return;
    if (flags & kIsMask) inMask = true;
    ScaleGridState own;
    const ScaleGridState* state = GridFor(*this, parentTransform, nullptr, &own);
    const Matrix placed = Compose(*this, parentTransform);
    if (!HitTestCached(this, placed, point)) return;
    const Matrix m = ScrolledChildTransform(this, placed);
    const Definition* d = character;
    if (d && d->kind == kKindEditText) {
        MovieTextHooks* text = TextHooksOf(*this);
        void* field = Extra().textField;
        if (field && text && (text->FieldFlags(field) & kTextHitByLayout)) {
            // Through its text layout: a miss leaves the field no target.
            const int32_t s = RasterScaleOf(*this);
            if (text->HitTestText(field, Point{point.x / s, point.y / s})) {
                *result = this;
                return;
            }
        } else if (InverseMapsInto(m, point, d->bounds)) {
            *result = this;
            return;  // no field holds embedded objects yet
        }
    } else if (IsSprite(d)) {
        if (inMask) {
            WalkChildren(*this, m, state, point, [&](PlacedObject* child, bool) {
                child->FindMouseTargetIn(result, m, point, inMask);
            });
        }
        if (HandlesMouseEvents() && HitAreaHolds(*this, parentTransform, point)) *result = this;
        if (inMask) return;
    } else if (d && d->kind == kKindButton) {
        if (ButtonHitAreaHolds(*this, m, point)) *result = this;
    }
    WalkChildren(*this, m, state, point, [&](PlacedObject* child, bool) {
        child->FindMouseTargetIn(result, m, point, inMask);
    });
}

void PlacedObject::ForwardTextMouse(Point point, bool flag) {
    MovieTextHooks* text = TextHooksOf(*this);
    void* field = Extra().textField;
    if (!text || !field) return;
    text->HandleMouse(field, point, flag ? kTextMousePressed : kTextMouseReleased);
    Invalidate(kChanged);
}

PlacedObject* SceneRoot::FindMouseTarget(Point point, uint32_t flags) {
    const int32_t s = viewScale > 0 ? viewScale : 1;
    const Point p{point.x * s, point.y * s};
    if (stageTarget && !stageTarget->bounds.IsEmpty() && !stageTarget->bounds.ContainsPoint(p)) return nullptr;
    PlacedObject* result = nullptr;
    root.FindMouseTargetIn(&result, viewMatrix, p, flags != 0);
    return result;
}

PlacedObject* SceneRoot::HitTestObjects(Point point) {
    const int32_t s = viewScale > 0 ? viewScale : 1;
    PlacedObject* result = nullptr;
    root.HitTestTree(&result, viewMatrix, nullptr, Point{point.x * s, point.y * s}, false, false, nullptr);
    return result;
}
