#pragma once
// Native 1106, transform objects (kind 0x26): bound to a clip without keeping it alive,
// they read and write the clip's matrix and colour transform and read the concatenated
// forms and the clip's pixel bounds.

#include <cstdint>

struct NativeCall;

enum TransformMethod : int32_t {
    kTransformConstruct = 0,
    kTransformGetMatrix = 101,
    kTransformSetMatrix = 102,
    kTransformGetConcatenatedMatrix = 103,
    kTransformGetColorTransform = 105,
    kTransformSetColorTransform = 106,
    kTransformGetConcatenatedColorTransform = 107,
    kTransformGetPixelBounds = 109,
};

void TransformDispatcher(NativeCall& call);

class ActionObject;
class Timeline;
// The live clip a transform object is bound to, else null (also for other objects).
Timeline* TransformTargetClip(const ActionObject* object);
