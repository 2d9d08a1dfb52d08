/*
 * Lets scripts read and change a clip's matrix and colour transform through an object that holds a
 * weak handle to that clip. Construction stores the handle in the object's native data word and
 * tags the object with a kind; later calls check that kind before reading the word as a handle.
 * TransformDispatcher resolves the handle to the clip's placed object first, then reads from it
 * into a new script object, or writes to it and marks it changed. When the clip is gone the call
 * ends without touching the result.
 */
#include "builtins1/TransformNatives.h"

#include <new>

#include "builtins1/ColorTransformNatives.h"
#include "builtins1/GeometryObjects.h"
#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "movie/PlacedObject.h"
#include "movie/Timeline.h"
#include "movie/WeakTimeline.h"
#include "player/ActionObject.h"
#include "player/MoviePlayer.h"
#include "player/NativeCall.h"
#include "player/ScriptGlobals.h"

static_assert(sizeof(WeakTimeline*) <= sizeof(uint32_t), "the native data word holds a pointer");

namespace {

constexpr uint8_t kKind = ActionObject::kKindTransform;
constexpr int32_t kFlagsVersion = 9;

// Finalizer of the script object: deletes the weak handle and leaves the clip alone. A null handle
// is fine here, since delete ignores it.
void FreeHandle(ActionObject* object, uint32_t data) {
    (void)object;
    delete reinterpret_cast<WeakTimeline*>(uintptr_t(data));
}

bool IsClipValue(const ScriptValue& v) { return v.IsClip() || (v.IsObject() && v.GetObject()->IsClipObject()); }

// `this` is bound to the clip argument; a gone clip leaves it bound to nothing.
void Construct(NativeCall& call) {
    if (call.argc != 1 || !IsClipValue(call.argv[0])) {
        call.thisValue.SetUndefined();
        return;
    }
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    // An object of another kind is left as it is, because its native data word may hold something
    // other than a handle.
    if (!self || (self->GetKind() != ActionObject::kKindPlain && self->GetKind() != kKind)) return;
    Timeline* clip = call.player->ClipOfValue(call.argv[0]);
    // Constructing again on a bound object points the existing handle at the new clip, so no
    // second handle is allocated.
    if (self->GetKind() == kKind && self->GetNativeData()) {
        reinterpret_cast<WeakTimeline*>(uintptr_t(self->GetNativeData()))->Set(clip);
        return;
    }
    WeakTimeline* handle = clip ? new (std::nothrow) WeakTimeline(clip) : nullptr;
    if ((clip && !handle) || !self->SetNativeData(uint32_t(uintptr_t(handle))) ||
        !self->SetNativeFinalizer(FreeHandle)) {
        delete handle;
        call.player->outOfMemory.Raise();
        return;
    }
    // The kind comes last, once handle and finalizer are in place, because BoundObject casts the
    // data word on the strength of the kind.
    self->SetKind(kKind);
}

// Null when `this` is not a transform object, was bound to nothing, or its clip is gone or has no
// placed object.
PlacedObject* BoundObject(NativeCall& call) {
    ActionObject* self = call.thisValue.IsObject() ? call.thisValue.GetObject() : nullptr;
    if (!self || self->GetKind() != kKind || !self->GetNativeData()) return nullptr;
    Timeline* clip = reinterpret_cast<WeakTimeline*>(uintptr_t(self->GetNativeData()))->Get();
    return clip ? clip->GetOwnObject() : nullptr;
}

// Walks from the object to the root. Concat applies its argument first, so the parent's copy must
// be the receiver. Own red multiplier 128 and offset 20 under a parent's 128 and 10 give
// multiplier 128 * 128 >> 8 = 64 and offset 10 + (128 * 20 >> 8) = 20.
ColorTransform ConcatenatedColorTransform(const PlacedObject* object) {
    ColorTransform cx = object->Extra().colorTransform;
    for (const PlacedObject* p = object->parent; p; p = p->parent) {
        ColorTransform outer = p->Extra().colorTransform;
        outer.Concat(cx);
        cx = outer;
    }
    return cx;
}

void Changed(PlacedObject* object) {
    object->Invalidate(PlacedObject::kChanged);
    if (object->GetFileVersion() >= kFlagsVersion) object->flags |= PlacedObject::kScriptChanged;
}

}  // namespace

void TransformDispatcher(NativeCall& call) {
    if (call.methodIndex == kTransformConstruct) {
        if (call.constructorFlag) Construct(call);
        return;
    }
    PlacedObject* object = BoundObject(call);
    if (!object) return;
    const bool floatMatrices = call.player->globals.UsesFloatMatrices();
    switch (call.methodIndex) {
        case kTransformGetMatrix: NewMatrixObject(call, object->matrix, &call.result); break;
        case kTransformSetMatrix: {
            Matrix m;
            // The argument is converted before anything is written, so a missing or unusable one
            // leaves the clip unchanged.
            if (!call.HasArg(0) || !call.player->globals.MatrixFromObject(call.argv[0], &m)) return;
            object->SetMatrix(m);
            Changed(object);
            break;
        }
        case kTransformGetConcatenatedMatrix:
            NewMatrixObject(call, object->GetConcatenatedMatrix(floatMatrices), &call.result);
            break;
        case kTransformGetColorTransform:
            NewColorTransformObject(call, object->Extra().colorTransform, &call.result);
            break;
        case kTransformSetColorTransform: {
            double record[kColorTransformFields];
            if (!call.HasArg(0) || !call.player->globals.ColorTransformFromObject(call.argv[0], record)) return;
            object->SetColorTransform(DisplayColorTransform(record));
            Changed(object);
            break;
        }
        case kTransformGetConcatenatedColorTransform:
            NewColorTransformObject(call, ConcatenatedColorTransform(object), &call.result);
            break;
        case kTransformGetPixelBounds: {
            Rect r = object->GetPixelBounds(floatMatrices);
            // Rect holds edges while the script rectangle takes a width and height: xmin 10 and
            // xmax 110 give x 10, width 100.
            NewRectangleObject(call, r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin, &call.result);
            break;
        }
        default: break;
    }
}

Timeline* TransformTargetClip(const ActionObject* object) {
    if (!object || object->GetKind() != kKind || !object->GetNativeData()) return nullptr;
    Timeline* clip = reinterpret_cast<WeakTimeline*>(uintptr_t(object->GetNativeData()))->Get();
    return clip && clip->GetOwnObject() ? clip : nullptr;
}
