#pragma once
// Per-format row readers and writers of the rasteriser's target, and the index
// converters (nearest, ordered dither, error diffusion) of indexed targets.

#include <cstdint>

#include "render/Rasterizer.h"

RowReader TargetRowReader(SurfaceFormat format);
RowWriter TargetRowWriter(SurfaceFormat format);
// The processor forms (SSE2): 16-bit writers that always dither with the full value on
// every channel, 24-bit and 32-bit writers that limit channels to 255.
RowWriter TargetRowWriterSse2(SurfaceFormat format);
// By index dither mode 0, 1, 2.
IndexConverter TargetIndexConverter(int32_t mode);
// Every pixel opaque white: the reader while the target has no content.
void WhiteRowReader(Rasterizer* r, int32_t x0, int32_t x1, Color16* buffer);

extern const uint8_t kOrderedDither8[8][8];
extern const uint8_t kNoiseDither8[8][8];
extern const uint8_t kDither4[4][4];
