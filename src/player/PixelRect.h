#pragma once

#include "platform/ScreenRect.h"

// A rectangle in window pixels: the same record as the platform's screen rectangles.
using PixelRect = ScreenRect;
