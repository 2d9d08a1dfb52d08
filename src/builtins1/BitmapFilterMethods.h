#pragma once
// The two filter methods of script bitmaps (native 1100, indexes 5 and 23), called from
// the bitmap dispatcher: applying a filter object into the bitmap, and the rectangle a
// filter would produce from a rectangle.

struct NativeCall;
class BitmapData;

// applyFilter(source bitmap, source rectangle, destination point, filter): 0, or the
// bitmap natives' result codes (-2, -3, -4, -5 not a filter, -6 the filter failed).
void ApplyFilterMethod(NativeCall& call, BitmapData* self);
// generateFilterRect(rectangle, filter): a new rectangle; -2 without a filter object.
void GenerateFilterRectMethod(NativeCall& call);
