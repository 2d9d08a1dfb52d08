#pragma once
// The platform surface: a bitmap in memory in one of ten formats, where the stage,
// bitmap caches and script bitmaps keep their pixels.

#include <cstddef>
#include <cstdint>

#include "platform/SurfaceFormat.h"

class SharedPalette;  // render/SharedPalette.h
class PlatformWindow;
struct Rect;
struct Point;
struct ColorTransform;

// The owner of new surfaces (the platform context): supplies the palettes of indexed
// surfaces. The renderer's palette registry implements it (render/SharedPalette.h).
class SurfaceContext {
public:
    virtual ~SurfaceContext() = default;
    // The palette for a new surface of an indexed format (kIndexed1 to kIndexed8), with one reference
    // taken for the surface: `requested` when given, else the default one of the format.
    // Null when none can be had.
    virtual SharedPalette* AcquirePalette(SurfaceFormat format, SharedPalette* requested) = 0;
    virtual void ReleasePalette(SharedPalette* palette) = 0;
};

class DibSurface {
public:
    // The formats, also under the surface's name.
    static constexpr SurfaceFormat kIndexed1 = SurfaceFormat::kIndexed1;
    static constexpr SurfaceFormat kIndexed2 = SurfaceFormat::kIndexed2;
    static constexpr SurfaceFormat kIndexed4 = SurfaceFormat::kIndexed4;
    static constexpr SurfaceFormat kIndexed8 = SurfaceFormat::kIndexed8;
    static constexpr SurfaceFormat kRgb555 = SurfaceFormat::kRgb555;
    static constexpr SurfaceFormat kRgb565 = SurfaceFormat::kRgb565;
    static constexpr SurfaceFormat kRgb24 = SurfaceFormat::kRgb24;
    static constexpr SurfaceFormat kRgb32 = SurfaceFormat::kRgb32;
    static constexpr SurfaceFormat kArgb32 = SurfaceFormat::kArgb32;
    static constexpr SurfaceFormat kOther32 = SurfaceFormat::kOther32;

    static constexpr uint32_t kBottomUpFlag = 4;  // creation flag bit 2: rows stored last row first

    // Surfaces larger than this many bytes are refused (no pixels).
    static constexpr uint64_t kMaxBytes = 256u << 20;

    // Allocates zeroed pixel memory; without it `bits` stays null (callers test it and
    // destroy the surface). Indexed formats take a palette from the context (default by
    // depth when `palette` is null) and get no pixels without one.
    DibSurface(SurfaceContext* context, int32_t width, int32_t height, SurfaceFormat format, SharedPalette* palette,
               uint32_t flags, int32_t reserved = 0);
    ~DibSurface();
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    // A surface in the screen's format (32-bit RGB here, bottom-up), for the stage.
    DibSurface(SurfaceContext* context, int32_t width, int32_t height);

    // (Re)makes the surface; false leaves it without bits.
    bool CreateScreenCompatible(int32_t width, int32_t height);
    bool CreateWithFormat(SurfaceFormat format, SharedPalette* palette, int32_t width, int32_t height, bool bottomUp);
    // The screen's format: the window system composes in 32-bit RGB.
    static SurfaceFormat ScreenFormat() { return kRgb32; }

    // Releases the pixel memory and the palette reference; safe to call twice.
    void Destroy();

    // Lock increments the lock count and answers whether the surface has bits.
    bool Lock();
    void Unlock();

    // Copies that rectangle to the same place of the window at once (locked meanwhile);
    // nothing without pixels.
    bool BlitToWindow(PlatformWindow& window, int32_t x, int32_t y, int32_t w, int32_t h);

    // Cuts a rectangle to the surface; false when nothing of it remains.
    bool ClipRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const;
    // The stored row that shows as row y from the top.
    const uint8_t* TopDownRow(int32_t y) const {
        return bits + size_t(bottomUp ? height - 1 - y : y) * size_t(rowBytes);
    }

    static int32_t BitsPerPixel(SurfaceFormat format);
    // Bytes per addressable pixel: 1 to 4 for kIndexed8 to kArgb32, 0 otherwise.
    static int32_t BytesPerPixel(SurfaceFormat format);
    // Row bytes of a stored row: plain memory (kArgb32) is width x 4; the others
    // are padded to whole 32-bit words.
    static int32_t StoredRowBytes(SurfaceFormat format, int32_t width);

    // Operations of the renderer on surfaces (defined in render/SurfaceBlit.cpp).
    static void Blit(DibSurface* source, DibSurface* destination, const Rect& sourceRect,
                     const Point& destinationPoint, DibSurface* mask, const Point* maskPoint, bool copyPremultiplied,
                     Rect* changedRect);
    static void FillRect(DibSurface* surface, const Rect& rect, uint32_t value);
    static void ApplyColorTransform(DibSurface* surface, const Rect& rect, const ColorTransform& transform);
    // Address of pixel (xmin, ymin) and the signed distance to the next row down.
    static uint8_t* RowPointer(const DibSurface* surface, const Rect& rect, int32_t* rowStep);

    SurfaceContext* context = nullptr;
    SurfaceFormat format = kIndexed1;
    bool bottomUp = false;
    uint8_t* bits = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lockCount = 0;
    int32_t rowBytes = 0;
    SharedPalette* palette = nullptr;
};
