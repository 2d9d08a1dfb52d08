#pragma once
// Static text drawn with the fonts of this computer instead of its glyph outlines: a
// text of the first static-text tag whose fonts all name an installed family (and are
// plain single-byte fonts) can be drawn as device text; every glyph goes to its own
// position, so the text's advances hold whatever the device font's own widths are.

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"

struct Definition;
class PixelBuffer;
class RasterHost;
class Rasterizer;
struct ShapeTarget;

namespace StaticText {

// The device-text state of a text and of each font (the words of their records).
constexpr uint8_t kDeviceUnchecked = 0;
constexpr uint8_t kDeviceUsable = 1;
constexpr uint8_t kDeviceUnusable = 2;
// The high nibble of a font-info flags byte a device font must show (single-byte).
constexpr uint8_t kDeviceFontNibble = 0x10;

// Whether the text can be drawn with device fonts; the answer is kept in the text's and
// fonts' records, so the check runs once.
bool IsDeviceTextUsable(const Definition* text);

// A 32-bit premultiplied surface (alpha in the high byte) with the clip to keep to.
struct DeviceTarget {
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0, stride = 0;  // stride in pixels
    int32_t clip[4] = {0, 0, 0, 0};             // x0, y0, x1, y1 (ends exclusive)
};

// Draws the text under `transform` (the text's space to device pixels) and answers 1, or
// answers 0 so that the caller draws the outlines: for texts of another tag, texts whose
// fonts are not usable and transforms that are not an upright scale. A damaged text sets
// the host's abort flag and answers 0.
int32_t RenderDevice(const Definition* text, const Matrix& transform, const ColorTransform& color,
                     int32_t fileVersion, RasterHost* host, const DeviceTarget& target);

// The text on a stage: drawn with device fonts into `surface` over the text's bounds
// under `matrix` (the text's space to raster units) in device pixels, grown by a pixel
// and cut to the rasteriser's target, and added to the target as one surface paint
// that takes the colour transform. False when the outlines are to be drawn instead
// (nothing was added); the surface must outlive the target's paints.
bool BuildDeviceEdges(const Definition* text, const Matrix& matrix, const ColorTransform& color, RasterHost* host,
                      Rasterizer* rasterizer, PixelBuffer* surface, ShapeTarget* target);

}  // namespace StaticText
