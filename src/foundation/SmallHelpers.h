#pragma once
// Small helpers of paths and focus geometry.

#include <cstdint>

#include "foundation/StringBuffer.h"

struct Rect;

// The text after the last '\' or '/', cut before its first '?'; empty without a separator.
StringBuffer ExtractFileName(const char* path);

// Keyboard navigation: true only for direction 1 when first lies wholly above second.
bool RectLiesBelow(const Rect& first, int direction, const Rect& second);
