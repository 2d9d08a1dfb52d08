#pragma once
// A field's layout units and script pixels. Embedded-font fields lay out in twips;
// device-font fields in device pixels through their text matrix, whose inverse brings
// a length back to twips. Lengths are distances: their sign is dropped.

#include <cstdint>

class TextFieldEngine;

// Layout units to whole pixels, truncated toward zero.
int32_t LayoutToPixels(const TextFieldEngine& field, int32_t length);
// The same kept fractional.
double LayoutToFractionalPixels(const TextFieldEngine& field, int32_t length);
// Whole pixels to layout units.
int32_t PixelsToLayout(const TextFieldEngine& field, int32_t pixels);
