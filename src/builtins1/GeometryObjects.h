#pragma once
// The geometry values the stage natives read from scripts and hand back: pixels and
// twips, and new points, rectangles, matrices, colour transforms and transforms made by
// calling the library's own classes by their dotted names, so that a movie that
// replaced a class gets its own objects and one that deleted it gets undefined.

#include <cstdint>

struct ColorTransform;
struct Matrix;
struct NativeCall;
struct ScriptValue;
class Timeline;

constexpr int32_t kTwipsPerPixel = 20;

// Pixels to twips: times 20, truncated toward zero; NaN gives 0 and values beyond the
// 32-bit range saturate.
int32_t PixelsToTwips(double pixels);

// Constructs the class at the dotted path (resolved from the calling clip) with the
// arguments in source order; *out is undefined when the path names no function.
void NewGeometryObject(NativeCall& call, const char* dottedClass, const ScriptValue* args, int32_t count,
                       ScriptValue* out);

void NewPointObject(NativeCall& call, double x, double y, ScriptValue* out);
// Position and size in pixels.
void NewRectangleObject(NativeCall& call, double x, double y, double width, double height, ScriptValue* out);
// The translation is in twips; the object gets it in pixels.
void NewMatrixObject(NativeCall& call, const Matrix& matrix, ScriptValue* out);
void NewColorTransformObject(NativeCall& call, const ColorTransform& cx, ScriptValue* out);
