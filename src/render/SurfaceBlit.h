#pragma once
// Row converters between surface formats, and the clipped copies built on them
// (DibSurface::Blit, FillRect and ApplyColorTransform are defined in SurfaceBlit.cpp).

#include <cstdint>

#include "foundation/Rect.h"
#include "platform/SurfaceFormat.h"

class DibSurface;

struct RowConvertJob {
    uint8_t* destination;
    const uint8_t* source;
    int32_t count;
    int32_t y;  // destination row and column of the first pixel: place in the dither matrix
    int32_t x;
    bool large;  // allows copies in 64-byte blocks
};

using RowConverter = void (*)(const RowConvertJob& job);

// The converter from a source format to a destination format (both drawable), or null
// when the pair is not supported.
RowConverter SurfaceRowConverter(SurfaceFormat destinationFormat, SurfaceFormat sourceFormat);

// Clips both rectangles to their surfaces' bounds, keeping them the same size and
// aligned; true when something is left.
bool ClipRectPair(const DibSurface* source, const DibSurface* destination, Rect* sourceRect, Rect* destinationRect);

// Where the mask pixel's alpha is 0 the pixel becomes 0, at 255 it stays, otherwise
// every channel becomes c x alpha >> 8.
void ScaleRowByMaskAlpha(uint8_t* row, const uint8_t* maskRow, int32_t count);

// Premultiplied source pixels composed over the destination's, the same to the bit as
// the plain row converter (four a step; the sources must be premultiplied: no channel
// above its alpha).
void ArgbOverRowSse2(const uint8_t* source, uint8_t* destination, int32_t count);

extern const uint8_t kBlitDither[4][4];
