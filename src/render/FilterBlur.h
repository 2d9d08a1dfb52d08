#pragma once
// The box-blur passes under every blurred filter, and the numeric helpers the filters
// and their script side share.

#include <cstdint>

#include "foundation/Rect.h"

// One direction of a repeated box blur of fractional width over premultiplied ARGB
// pixels: line i of the source (`lineLength` pixels; lines `sourceStride` bytes apart)
// becomes column i of the destination (pixel j at destination + j x destinationStride
// bytes). Strides may be negative. False when the line buffers cannot be had.
bool BoxBlurPass(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                 int32_t lineLength, int32_t lineCount, double width, int32_t passes);
// The same over 8-bit masks.
bool BoxBlurPassAlpha(const uint8_t* source, int32_t sourceStride, uint8_t* destination,
                      int32_t destinationStride, int32_t lineLength, int32_t lineCount, double width, int32_t passes);
// Both directions of a premultiplied ARGB image in place (rows, then columns); the
// image is `stride` pixels a row. Nothing for quality 0 or blurs of at most 1.00001.
bool BlurArgbImage(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, double blurX, double blurY,
                   int32_t quality);
bool BlurAlphaImage(uint8_t* mask, int32_t width, int32_t height, double blurX, double blurY, int32_t quality);

// How far `quality` passes of a blur reach, as a multiple of the blur (single precision).
float BlurExtentFactor(int32_t quality);
// A blur amount at a filter scale: (blur - 1) x scale + 1, at least 1.
double ScaledBlur(double blur, double scale);

// The parts of b outside a, at most four rectangles; answers their count.
int32_t SubtractRect(const Rect& a, const Rect& b, Rect out[4]);
// a when a > b, else b (also when unordered).
inline double MaxDouble(double a, double b) { return a > b ? a : b; }
// lo below lo, hi above hi, else x (NaN passes through).
inline double ClampDouble(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }
inline float ClampFloat(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }
