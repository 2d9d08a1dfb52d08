#pragma once
// A 32-bit memory surface for the filter tests, with pixel access from the top row.

#include <cstdint>

#include "foundation/Rect.h"
#include "platform/DibSurface.h"

struct FilterTestSurface {
    FilterTestSurface(int32_t w, int32_t h, SurfaceFormat format = DibSurface::kArgb32)
        : surface(nullptr, w, h, format, nullptr, 0) {}
    uint32_t& At(int32_t x, int32_t y) {
        return *reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(surface.TopDownRow(y)) + x * 4);
    }
    void Fill(const Rect& r, uint32_t v) {
        for (int32_t y = r.ymin; y < r.ymax; y++)
            for (int32_t x = r.xmin; x < r.xmax; x++) At(x, y) = v;
    }
    Rect Bounds() const { return Rect::Of(0, surface.width, 0, surface.height); }
    DibSurface surface;
};
