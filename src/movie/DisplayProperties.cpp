/*
 * Measures display objects and keeps an object's matrix in step with its cached scales, rotation
 * and skew angles. Bounds come from two functions that call each other down the child list, and
 * point conversion multiplies matrices up the parent chain. The cache is filled from a matrix by
 * decomposing it, while a scale, rotation or size write goes the other way and rebuilds the matrix
 * from the cache. Such a write takes the values it does not set from the cache too, so a stale
 * cache would overwrite the matrix with old values. Mask pairing, at the end, keeps two objects
 * pointing at each other.
 */
#include "movie/DisplayProperties.h"

#include <algorithm>
#include <cmath>

#include "foundation/FixedMath.h"
#include "foundation/NumberText.h"
#include "movie/Definition.h"
#include "movie/DrawingList.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "render/Interpolation.h"

// Starts empty because characters of other kinds add no bounds of their own here; a drawing and
// children still count. Visibility and mask flags are not looked at, so hidden children widen the
// result.
void ComputeContentBounds(const PlacedObject* object, Rect* out, bool strokes) {
    out->SetEmpty();
    const Definition* d = object->character;
    if (d && d->kind == kKindShape) {
        *out = strokes ? d->bounds : d->edgeBounds;
    } else if (d && d->kind == kKindMorphShape) {
        if (strokes)
            InterpolateRect(d->bounds, d->morph.endBounds, object->Extra().ratio, out);
        else
            InterpolateRect(d->edgeBounds, d->morph.endEdgeBounds, object->Extra().ratio, out);
    } else if (d && d->kind == kKindBitmapInstance) {
        *out = d->bounds;
    }
    if (object->drawing && object->drawing->count > 0) Rect::Union(*out, object->drawing->bounds, out);
    for (const PlacedObject* c = object->firstChild; c; c = c->nextSibling) {
        Rect child;
        // The child's own matrix is applied by this call, which puts its rectangle in the space of
        // the object being measured.
        ComputeDisplayBounds(c, &child, strokes);
        Rect::Union(*out, child, out);
    }
}

void ComputeDisplayBounds(const PlacedObject* object, Rect* out, bool strokes) {
    Rect local;
    ComputeContentBounds(object, &local, strokes);
    object->matrix.TransformRect(local, out);
}

// If root is null or not an ancestor, the walk runs to the topmost parent and includes its matrix.
// When object is root itself, no object's matrix enters.
Matrix AccumulatedMatrix(const PlacedObject* object, const PlacedObject* root, const Matrix* stage) {
    Matrix result;
    for (const PlacedObject* o = object; o && o != root; o = o->parent) {
        Matrix own = o->matrix, sum = result;
        // A child moved by 100 in a parent scaled by 2 takes x = 10 to (10 + 100) * 2 = 220; the
        // other order would give 120.
        Matrix::Concat(sum, own, &result);  // what is gathered so far applies first
    }
    if (stage) {
        Matrix s = *stage, sum = result;
        Matrix::Concat(sum, s, &result);
    }
    return result;
}

void LocalToGlobal(const PlacedObject* object, const PlacedObject* root, const Matrix* stage, Point* point) {
    Matrix m = AccumulatedMatrix(object, root, stage);
    m.TransformPoint(*point, point);
}

void GlobalToLocal(const PlacedObject* object, const PlacedObject* root, const Matrix* stage, Point* point) {
    Matrix m = AccumulatedMatrix(object, root, stage), inverse;
    if (!Matrix::Invert(m, &inverse, m.IsFloat())) return;
    inverse.TransformPoint(*point, point);
}

void UpdateCachedTransform(PlacedObject* object) {
    int32_t sx = 0, sy = 0, angle = 0;
    Matrix::Decompose(object->matrix, &sx, &sy, &angle, nullptr, object->GetFileVersion());
    // Decompose answers in 16.16, so a scale word of 98304 becomes 150 percent.
    object->xScale = sx * 100.0 / 65536;
    object->yScale = sy * 100.0 / 65536;
    object->rotation = angle / 65536.0;
}

double GetDisplayProperty(PlacedObject* object, int32_t index, bool oldRules, bool floatMatrices) {
    if (!object) return 0.0;
    // Works on a copy of the matrix, so reading a property never changes the form the object
    // stores.
    auto fromMatrix = [&](int32_t which) {
        Matrix m = object->matrix;
        if (floatMatrices) m.ToFloat();
        else m.ToFixed();
        // Brings both forms to 16.16 integers: float components are multiplied up, fixed words
        // already have that scale.
        auto component = [&](int32_t word, double value) {
            return m.IsFloat() ? int32_t(value * 65536) : word;
        };
        int32_t a = component(m.a, m.GetA()), b = component(m.b, m.GetB());
        int32_t c = component(m.c, m.GetC()), d = component(m.d, m.GetD());
        if (which == kPropRotation) return FixedAtan2(b, a, 16, 16) / 65536.0;
        int32_t length = which == kPropXScale ? PointLength(Point{a, b}) : PointLength(Point{c, d});
        // The cap keeps length * 100 inside int32: 21474836 * 100 is 2147483600, just below the
        // limit of 2147483647.
        if (length > 0x147ae14) length = 0x147ae14;
        return double(length * 100) / 65536;
    };
    switch (index) {
    // Positions are in twips, 20 to the pixel, hence the factor 0.05.
    case kPropX: return object->matrix.tx * 0.05;
    case kPropY: return object->matrix.ty * 0.05;
    case kPropXScale: return oldRules ? fromMatrix(kPropXScale) : object->xScale;
    case kPropYScale: return oldRules ? fromMatrix(kPropYScale) : object->yScale;
    case kPropAlpha: return object->Extra().colorTransform.alphaMultiplier * 100.0 / 256;
    case kPropVisible: return (object->flags & PlacedObject::kVisible) ? 1.0 : 0.0;
    case kPropWidth:
    case kPropHeight: {
        Rect r;
        ComputeDisplayBounds(object, &r);
        if (r.IsEmpty()) return 0.0;
        // Edges are subtracted as doubles, since the difference of two far apart int32 edges could
        // overflow.
        return (index == kPropWidth ? double(r.xmax) - r.xmin : double(r.ymax) - r.ymin) * 0.05;
    }
    case kPropRotation: {
        if (oldRules) return fromMatrix(kPropRotation);
        double r = NumberModulo(object->rotation, 360);
        // Folds the angle into -180 to 180: a cached 270 reads as -90, while 180 itself stays.
        if (r > 180) r -= 360;
        if (r < -180) r += 360;
        return r;
    }
    default: return 1.0;
    }
}

// ---- Matrix, scale and rotation writes ------------------------------------------------------

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// The int64 step lets a value just past the int32 range wrap to its low 32 bits instead of being
// an undefined conversion.
int32_t Trunc32(double v) { return int32_t(int64_t(v)); }

// A 16.16 product rounded by bit 15.
int32_t MulRound16(int32_t a, int32_t b) { return int32_t((int64_t(a) * b + 0x8000) >> 16); }

// The matrix rebuilt from cached scales (percent), rotation and skew angles; tx and ty kept.
void RebuildMatrix(PlacedObject* o, double xScale, double yScale, bool floatMatrices) {
    const int32_t sx = Trunc32(xScale * 0.01 * 65536), sy = Trunc32(yScale * 0.01 * 65536);
    const int32_t r = Trunc32(o->rotation * 65536);
    // Turns the y axis along with the x axis so the angle between them is kept. With skewX 30,
    // skewY 40 and a new rotation of 50 degrees, s is 60: both axes have turned by 20.
    const int32_t s = r - o->skewX + o->skewY;
    const int32_t a = MulRound16(sx, FixedCos(r, 16, 16)), b = MulRound16(sx, FixedSin(r, 16, 16));
    const int32_t c = -MulRound16(sy, FixedSin(s, 16, 16)), d = MulRound16(sy, FixedCos(s, 16, 16));
    const int32_t tx = o->matrix.tx, ty = o->matrix.ty;
    if (floatMatrices) {
        Matrix m;
        m.SetIdentityForm(true);
        m.a = Matrix::FloatToWord(float(a / 65536.0));
        m.b = Matrix::FloatToWord(float(b / 65536.0));
        m.c = Matrix::FloatToWord(float(c / 65536.0));
        m.d = Matrix::FloatToWord(float(d / 65536.0));
        m.tx = tx;
        m.ty = ty;
        o->matrix = m;
    } else {
        o->matrix = Matrix::Fixed(a, b, c, d, tx, ty);
    }
}

// An empty rectangle counts as 0 pixels, which the size write below tests before dividing.
double PixelsWide(const Rect& r) { return r.IsEmpty() ? 0 : (double(r.xmax) - r.xmin) * 0.05; }
double PixelsHigh(const Rect& r) { return r.IsEmpty() ? 0 : (double(r.ymax) - r.ymin) * 0.05; }

}  // namespace

// For a movie below file version 9 only the matrix is stored and the cached values stay as they
// were. Otherwise the matrix is turned to float form and the cache is derived from it.
void PlacedObject::SetMatrix(const Matrix& m) {
    matrix = m;
    if (timeline && timeline->GetMovie() && GetFileVersion() < 9) return;
    if (!matrix.IsFloat()) matrix.ToFloat();
    rotation = 0;
    skewX = skewY = 0;
    xScale = yScale = 0;
    double a = matrix.GetA(), b = matrix.GetB(), c = matrix.GetC(), d = matrix.GetD();
    // Scaling along one axis alone keeps its sign in that scale: a = -2 gives an x scale of -200
    // and rotation 0, where the general path would give 200, -100 and 180 degrees.
    if (b == 0 && c == 0 && d == 1) {
        xScale = a * 100;
        yScale = 100;
        return;
    }
    if (a == 1 && b == 0 && c == 0) {
        yScale = d * 100;
        xScale = 100;
        return;
    }
    xScale = std::sqrt(a * a + b * b) * 100;
    yScale = std::sqrt(c * c + d * d) * 100;
    if (a * d - b * c < 0) {
        // A flipped matrix: the y scale carries the flip.
        yScale = -yScale;
        // The y axis is turned back before skewY is taken, because the negative y scale already
        // holds the flip; otherwise a rebuild would apply it twice.
        c = -c;
        d = -d;
    }
    rotation = std::atan2(b, a) * kDegreesPerRadian;
    skewX = FixedAtan2(Trunc32(b * 65536), Trunc32(a * 65536), 16, 16);
    skewY = FixedAtan2(Trunc32(c * -65536), Trunc32(d * 65536), 16, 16);
}

// Unlike SetMatrix, both scales come out non-negative here. A flip shows in skewY instead: a = 1,
// d = -1 gives a y scale of 100 and a skewY of 180 degrees. The matrix itself is converted to the
// requested form.
void PlacedObject::SyncScaleRotation(bool floatMatrices) {
    if (floatMatrices) {
        matrix.ToFloat();
        const double a = matrix.GetA(), b = matrix.GetB(), c = matrix.GetC(), d = matrix.GetD();
        xScale = std::sqrt(a * a + b * b) * 100;
        yScale = std::sqrt(c * c + d * d) * 100;
        skewX = FixedAtan2(int32_t(std::lround(b * 65536)), int32_t(std::lround(a * 65536)), 16, 16);
        skewY = FixedAtan2(int32_t(std::lround(c * -65536)), int32_t(std::lround(d * 65536)), 16, 16);
    } else {
        matrix.ToFixed();
        const int64_t lx = std::min<int32_t>(PointLength(Point{matrix.a, matrix.b}), 21474836);
        const int64_t ly = std::min<int32_t>(PointLength(Point{matrix.c, matrix.d}), 21474836);
        xScale = double(lx * 100) * (1.0 / 65536);
        yScale = double(ly * 100) * (1.0 / 65536);
        skewX = FixedAtan2(matrix.b, matrix.a, 16, 16);
        skewY = FixedAtan2(-matrix.c, matrix.d, 16, 16);
    }
    // Rotation equals skewX after this, so a rebuild without changes uses skewY as the y axis
    // angle.
    rotation = skewX / 65536.0;
}

// Indices not listed here return without touching the matrix.
void PlacedObject::SetScaleRotationProperty(int32_t index, double value, bool floatMatrices) {
    switch (index) {
    case kPropXScale: xScale = value; break;
    case kPropYScale: yScale = value; break;
    case kPropRotation: rotation = value; break;
    case kPropWidth:
    case kPropHeight: {
        // Edit texts change their text bounds instead (the text subsystem's): only a
        // negative value reaches the rebuild below.
        if (character && character->kind == kKindEditText && value >= 0) return;
        if (character && character->kind == kKindEditText) break;
        Rect now;
        // The current size has to be measured before the rebuild below replaces the matrix, as the
        // other dimension is worked out from it.
        ComputeDisplayBounds(this, &now);
        const double w0 = PixelsWide(now), h0 = PixelsHigh(now);
        // Measures the object at 100 percent with its rotation and skew kept. If it is then 50
        // pixels wide, a width of 75 gives an x scale of 150.
        RebuildMatrix(this, 100, 100, floatMatrices);
        Rect unit;
        ComputeDisplayBounds(this, &unit);
        const double w1 = PixelsWide(unit), h1 = PixelsHigh(unit);
        // An object without width keeps a scale of 0 rather than dividing by it.
        if (index == kPropWidth) {
            xScale = w1 != 0 ? value / w1 * 100 : 0;
            yScale = h1 != 0 ? h0 / h1 * 100 : 0;
        } else {
            xScale = w1 != 0 ? w0 / w1 * 100 : 0;
            yScale = h1 != 0 ? value / h1 * 100 : 0;
        }
        break;
    }
    default: return;
    }
    RebuildMatrix(this, xScale, yScale, floatMatrices);
}

// Both sides are first released from earlier partners, so no third object keeps pointing at either
// one. A null mask just removes the pairing, and masking an object by itself is refused with
// nothing changed.
bool PlacedObject::SetMask(PlacedObject* mask) {
    if (mask == this) return false;
    if (PlacedObject* old = Extra().maskPartner) {
        old->SetMaskPartner(nullptr);
        old->flags &= ~kIsMask;
        old->Invalidate(kChanged);
    }
    if (mask) {
        if (PlacedObject* other = mask->Extra().maskPartner) {
            other->SetMaskPartner(nullptr);
            other->flags &= ~kIsMask;
            other->Invalidate(kChanged);
        }
        mask->SetMaskPartner(this);
        // The partner pointer is set on both objects, so this flag alone tells which of them is
        // the mask.
        mask->flags |= kIsMask;
        // A clip depth above 0 would make the renderer treat the object as a clip layer for its
        // siblings, so pairing resets it on both objects.
        mask->SetClipDepth(0);
        mask->Invalidate(kChanged);
    }
    SetMaskPartner(mask);
    flags &= ~kIsMask;
    SetClipDepth(0);
    Invalidate(kChanged);
    return true;
}
