#pragma once
// The pixel formats of a platform surface (platform/DibSurface.h).

#include <cstdint>

// A type of their own, so that they cannot be taken for a pixel buffer's formats
// (render/PixelBuffer.h), which number otherwise, nor for a plain number.
enum class SurfaceFormat : int32_t {
    kIndexed1 = 0,
    kIndexed2,
    kIndexed4,
    kIndexed8,
    kRgb555,
    kRgb565,
    kRgb24,
    kRgb32,   // 0xXXRRGGBB, top byte without meaning
    kArgb32,  // premultiplied 0xAARRGGBB, plain memory
    kOther32,
};

// Entries of a table with one per format.
constexpr int32_t kSurfaceFormats = 10;
// Entries of a table with one per format the renderer draws into (kIndexed1 to kArgb32).
constexpr int32_t kDrawableSurfaceFormats = 9;

// The one way from a format to a number: its index into tables ordered by format.
constexpr int32_t SurfaceFormatIndex(SurfaceFormat format) { return static_cast<int32_t>(format); }

// The formats the renderer draws into.
constexpr bool IsDrawableSurfaceFormat(SurfaceFormat format) {
    return format >= SurfaceFormat::kIndexed1 && format <= SurfaceFormat::kArgb32;
}
