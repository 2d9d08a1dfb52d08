#include "movie/DisplayProperties.h"

#include <cmath>

#include "foundation/FixedMath.h"
#include "foundation/NumberText.h"
#include "movie/Definition.h"
#include "movie/PlacedObject.h"
#include "render/Interpolation.h"

void ComputeContentBounds(const PlacedObject* object, Rect* out) {
    out->SetEmpty();
    const Definition* d = object->character;
    if (d && d->kind == kKindShape) {
        *out = d->bounds;
    } else if (d && d->kind == kKindMorphShape) {
        InterpolateRect(d->bounds, d->morph.endBounds, object->Extra().ratio, out);
    }
    for (const PlacedObject* c = object->firstChild; c; c = c->nextSibling) {
        Rect child;
        ComputeDisplayBounds(c, &child);
        Rect::Union(*out, child, out);
    }
}

void ComputeDisplayBounds(const PlacedObject* object, Rect* out) {
    Rect local;
    ComputeContentBounds(object, &local);
    object->matrix.TransformRect(local, out);
}

Matrix AccumulatedMatrix(const PlacedObject* object, const PlacedObject* root, const Matrix* stage) {
    Matrix result;
    for (const PlacedObject* o = object; o && o != root; o = o->parent) {
        Matrix own = o->matrix, sum = result;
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
    object->xScale = sx * 100.0 / 65536;
    object->yScale = sy * 100.0 / 65536;
    object->rotation = angle / 65536.0;
}

double GetDisplayProperty(PlacedObject* object, int32_t index, bool oldRules, bool floatMatrices) {
    if (!object) return 0.0;
    auto fromMatrix = [&](int32_t which) {
        Matrix m = object->matrix;
        if (floatMatrices) m.ToFloat();
        else m.ToFixed();
        auto component = [&](int32_t word, double value) {
            return m.IsFloat() ? int32_t(value * 65536) : word;
        };
        int32_t a = component(m.a, m.GetA()), b = component(m.b, m.GetB());
        int32_t c = component(m.c, m.GetC()), d = component(m.d, m.GetD());
        if (which == kPropRotation) return FixedAtan2(b, a, 16, 16) / 65536.0;
        int32_t length = which == kPropXScale ? PointLength(Point{a, b}) : PointLength(Point{c, d});
        if (length > 0x147ae14) length = 0x147ae14;
        return double(length * 100) / 65536;
    };
    switch (index) {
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
        return (index == kPropWidth ? double(r.xmax) - r.xmin : double(r.ymax) - r.ymin) * 0.05;
    }
    case kPropRotation: {
        if (oldRules) return fromMatrix(kPropRotation);
        double r = NumberModulo(object->rotation, 360);
        if (r > 180) r -= 360;
        if (r < -180) r += 360;
        return r;
    }
    default: return 1.0;
    }
}
