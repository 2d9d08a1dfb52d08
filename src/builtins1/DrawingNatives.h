#pragma once
// Native 901, the drawing methods of clips: solid, gradient and bitmap fills, line styles
// and line gradients, moves, lines and curves appended to the clip's drawing list,
// clearing it, empty clips to draw into, and the clip's scaling grid. Coordinates come
// in pixels and are kept in twips.

#include <cstdint>

struct NativeCall;

// Method indexes of native 901.
enum DrawingMethod : int32_t {
    kDrawingCreateEmptyClip = 0,
    kDrawingBeginFill = 1,
    kDrawingBeginGradientFill = 2,
    kDrawingMoveTo = 3,
    kDrawingLineTo = 4,
    kDrawingCurveTo = 5,
    kDrawingLineStyle = 6,
    kDrawingEndFill = 7,
    kDrawingClear = 8,
    kDrawingLineGradientStyle = 9,
    kDrawingBeginBitmapFill = 11,
    kDrawingGetScaleGrid = 12,
    kDrawingSetScaleGrid = 13,
};

void DrawingDispatcher(NativeCall& call);
