/*
 * Allocates, frees and measures the pixel memory of a bitmap, and copies parts of it to a window.
 * Both constructors go through CreateWithFormat, which drops what the surface held and stores the
 * new sizes only once the memory exists, so null bits go with a width, height and rowBytes of 0.
 */
#include "platform/DibSurface.h"

#include <cstring>
#include <new>

#include "platform/PlatformWindow.h"

DibSurface::DibSurface(SurfaceContext* owner, int32_t w, int32_t h, SurfaceFormat fmt, SharedPalette* requested,
                       uint32_t flags, int32_t)
    : context(owner) {
    CreateWithFormat(fmt, requested, w, h, (flags & kBottomUpFlag) != 0);
}

DibSurface::DibSurface(SurfaceContext* owner, int32_t w, int32_t h) : context(owner) { CreateScreenCompatible(w, h); }

bool DibSurface::CreateScreenCompatible(int32_t w, int32_t h) {
    return CreateWithFormat(ScreenFormat(), nullptr, w, h, true);
}

bool DibSurface::CreateWithFormat(SurfaceFormat fmt, SharedPalette* requested, int32_t w, int32_t h,
                                  bool rowsBottomUp) {
    // Destroy also clears bottomUp, so it has to run before the new values are stored.
    Destroy();
    format = fmt;
    bottomUp = rowsBottomUp;
    if (w <= 0 || h <= 0 || fmt < kIndexed1 || fmt > kOther32) return false;
    if (fmt <= kIndexed8) {
        if (!context) return false;
        palette = context->AcquirePalette(fmt, requested);
        if (!palette) return false;
    }
    int32_t stride = StoredRowBytes(fmt, w);
    // Stride and height are both below 2^31, so the 64-bit product cannot wrap before it meets
    // kMaxBytes. After a refusal here a palette already taken stays held until the next Destroy.
    uint64_t size = uint64_t(uint32_t(stride)) * uint32_t(h);
    if (stride <= 0 || size > kMaxBytes) return false;
    bits = new (std::nothrow) uint8_t[size_t(size)];
    if (!bits) return false;
    std::memset(bits, 0, size_t(size));
    width = w;
    height = h;
    rowBytes = stride;
    return true;
}

DibSurface::~DibSurface() { Destroy(); }

void DibSurface::Destroy() {
    delete[] bits;
    bits = nullptr;
    if (palette && context) context->ReleasePalette(palette);
    palette = nullptr;
    // No size is left that describes pixels which are gone.
    bottomUp = false;
    width = 0;
    height = 0;
    rowBytes = 0;
}

bool DibSurface::Lock() {
    lockCount++;
    return bits != nullptr;
}

void DibSurface::Unlock() { lockCount--; }

bool DibSurface::BlitToWindow(PlatformWindow& window, int32_t x, int32_t y, int32_t w, int32_t h) {
    lockCount++;
    bool drawn = bits && window.DrawSurface(*this, x, y, w, h);
    lockCount--;
    return drawn;
}

bool DibSurface::ClipRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const {
    if (!bits) return false;
    // A negative start shortens the rectangle by the part cut off: x = -3 with w = 10 becomes x =
    // 0 with w = 7.
    if (*x < 0) {
        *w += *x;
        *x = 0;
    }
    if (*y < 0) {
        *h += *y;
        *y = 0;
    }
    if (*x >= width || *y >= height) return false;
    // Here *x is below width, so the subtraction stays positive, where *x + *w could overflow for
    // a huge w.
    if (*w > width - *x) *w = width - *x;
    if (*h > height - *y) *h = height - *y;
    return *w > 0 && *h > 0;
}

int32_t DibSurface::BitsPerPixel(SurfaceFormat fmt) {
    static const int32_t kBits[kSurfaceFormats] = {1, 2, 4, 8, 16, 16, 24, 32, 32, 32};
    return fmt >= kIndexed1 && fmt <= kOther32 ? kBits[SurfaceFormatIndex(fmt)] : 0;
}

int32_t DibSurface::BytesPerPixel(SurfaceFormat fmt) {
    static const int32_t kBytes[kSurfaceFormats] = {0, 0, 0, 1, 2, 2, 3, 4, 4, 0};
    return fmt >= kIndexed1 && fmt <= kOther32 ? kBytes[SurfaceFormatIndex(fmt)] : 0;
}

int32_t DibSurface::StoredRowBytes(SurfaceFormat fmt, int32_t w) {
    if (w <= 0) return 0;
    // 0x1FFFFFFF * 4 is 0x7FFFFFFC, the largest row that fits int32_t.
    if (fmt == kArgb32) return w > 0x1FFFFFFF ? 0 : w * 4;
    uint64_t rowBits = uint64_t(uint32_t(w)) * uint32_t(BitsPerPixel(fmt));
    // Rounds up to whole words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
    // bytes.
    uint64_t bytes = (rowBits + 31) / 32 * 4;
    return bytes > 0x7FFFFFFF ? 0 : int32_t(bytes);
}
