#pragma once
// The native side of the scripts' bitmap object: a 32-bit surface of up to 2,880 pixels
// a side that scripts create, read and write, fill, copy into and transform, with the
// display objects that show it told of every change. Pixel operations are in
// BitmapPixelOps.cpp, the noise fills in BitmapNoise.cpp.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Point.h"
#include "foundation/Rect.h"

class DibSurface;
class PixelBuffer;
class SurfaceContext;
struct ColorTransform;

class BitmapData;

// A display object that shows a bitmap: told of each changed pixel rectangle.
class BitmapDataUser {
public:
    virtual ~BitmapDataUser() = default;
    virtual void BitmapDataChanged(BitmapData* data, const Rect& changed) = 0;
};

class BitmapData {
public:
    static constexpr int32_t kMaxSide = 2880;
    // Channels of the pixel operations, by bit.
    static constexpr uint32_t kRed = 1, kGreen = 2, kBlue = 4, kAlpha = 8;

    // Sides of 1 to 2,880 make a surface filled with `fillColor` (plain 0xAARRGGBB);
    // any other size leaves the bitmap invalid.
    BitmapData(SurfaceContext* owner, int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    // A bitmap without a surface.
    explicit BitmapData(SurfaceContext* owner);
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;

    // A copy of the source's size, format and pixels (invalid for an invalid source).
    static BitmapData* Clone(SurfaceContext* owner, const BitmapData* source);
    // A bitmap holding the decoded pixels of a library bitmap one to one: transparent
    // when the pixels have alpha.
    static BitmapData* FromPixelBuffer(SurfaceContext* owner, PixelBuffer* pixels);

    bool IsValid() const;
    bool Transparent() const;
    int32_t Width() const;
    int32_t Height() const;
    DibSurface* Surface() const { return surface; }

    // References: a non-null user is registered and told of changes until released.
    void AddUser(BitmapDataUser* user);
    // Drops one reference (and the user); the object is freed at zero.
    void Release(BitmapDataUser* user);
    int32_t ReferenceCount() const { return referenceCount; }
    // Frees the surface now; the object stays, invalid.
    void Dispose();

    // Tells the users of a changed pixel rectangle (unless updates are locked); the
    // scaled copy is out of date from then on.
    void NotifyChanged(const Rect& rect);
    void LockUpdates(bool locked) { updatesLocked = locked; }

    // Plain colours in and out; 0 outside the bitmap.
    uint32_t GetPixel32(int32_t x, int32_t y) const;
    void SetPixel32(int32_t x, int32_t y, uint32_t color);
    // The colour only: the pixel keeps its alpha.
    void SetPixel(int32_t x, int32_t y, uint32_t rgb);
    void FillRect(const Rect& rect, uint32_t color);
    void Scroll(int32_t dx, int32_t dy);
    // `alphaSource` (with its point) scales the copied pixels by its alpha; `mergeAlpha`
    // composes over the destination instead of replacing it.
    void CopyPixels(const BitmapData* source, const Rect& sourceRect, Point destination,
                    const BitmapData* alphaSource, Point alphaPoint, bool mergeAlpha);
    void ApplyColorTransform(const Rect& rect, const ColorTransform& transform);

    // The stored (premultiplied on a transparent bitmap) value at a position inside.
    uint32_t StoredAt(int32_t x, int32_t y) const { return topRow[ptrdiff_t(y) * rowStride + x]; }
    void Store(int32_t x, int32_t y, uint32_t value) { topRow[ptrdiff_t(y) * rowStride + x] = value; }
    // A plain colour as this bitmap stores it.
    uint32_t StoredForm(uint32_t color) const;
    // A stored value as a plain colour.
    uint32_t PlainForm(uint32_t stored) const;
    Rect Bounds() const { return Rect::Of(0, Width(), 0, Height()); }

    // ---- Pixel operations (BitmapPixelOps.cpp) ----
    // Sets destination pixels whose masked source value passes the test; answers how many.
    int32_t Threshold(BitmapData* destination, Rect sourceRect, Point destinationPoint, uint32_t threshold,
                      uint32_t color, uint32_t mask, int operation, bool copySource) const;
    // Four optional 256-entry tables (red, green, blue, alpha); their entries are summed.
    void PaletteMap(BitmapData* destination, Rect sourceRect, Point destinationPoint, const uint32_t* red,
                    const uint32_t* green, const uint32_t* blue, const uint32_t* alpha) const;
    void Merge(const BitmapData* source, Rect sourceRect, Point destinationPoint, uint32_t redMultiplier,
               uint32_t greenMultiplier, uint32_t blueMultiplier, uint32_t alphaMultiplier);
    void CopyChannel(const BitmapData* source, Rect sourceRect, Point destinationPoint, uint32_t sourceChannel,
                     uint32_t destinationChannel);
    // A new transparent bitmap of the differences, or null (same pixels, other sizes).
    BitmapData* Compare(const BitmapData* other) const;
    // True when a pixel changed; `changed` grows around every pixel set.
    bool FloodFill(const Rect& bounds, int32_t x, int32_t y, uint32_t color, Rect* changed);
    void GetColorBoundsRect(const Rect& rect, uint32_t mask, uint32_t color, bool findColor, Rect* out) const;
    bool HitTestPoint(uint32_t alphaThreshold, Point position, Point point) const;
    bool HitTestRect(uint32_t alphaThreshold, Point position, const Rect& rect) const;
    bool HitTestBitmap(uint32_t alphaThreshold, Point position, const BitmapData* other, uint32_t otherThreshold,
                       Point otherPosition) const;
    // Writes `count` pixels in the register's order; answers the next seed.
    int32_t PixelDissolve(const BitmapData* source, Rect sourceRect, Point destinationPoint, int32_t seed,
                          int32_t count, uint32_t color);

    // ---- The scaled copy (made by GetScaledCopy, movie/BitmapDrawing.h) ----
    // The copy of exactly that size when it is up to date, else null.
    BitmapData* CurrentScaledCopy(int32_t width, int32_t height) const;
    // Keeps `copy` (its reference is taken over; null drops the old one) as up to date.
    void KeepScaledCopy(BitmapData* copy);

    // ---- Noise fills (BitmapNoise.cpp) ----
    void Noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale);
    bool PerlinNoise(double baseX, double baseY, int32_t octaves, int32_t seed, bool stitch, bool fractalNoise,
                     uint32_t channels, bool grayScale, const std::vector<double>& offsetsX,
                     const std::vector<double>& offsetsY);

private:
    ~BitmapData();
    bool MakeSurface(int32_t width, int32_t height, bool transparent);

    SurfaceContext* owner;
    DibSurface* surface = nullptr;
    bool updatesLocked = false;
    std::vector<BitmapDataUser*> users;
    BitmapData* scaledCopy = nullptr;  // counted
    bool scaledCopyValid = false;
    int32_t referenceCount = 1;
    uint32_t* topRow = nullptr;
    ptrdiff_t rowStride = 0;  // pixels; negative for a bottom-up surface
};

// A counted reference to a bitmap (or null), released when it goes.
class HeldBitmap {
public:
    explicit HeldBitmap(BitmapData* held) : bitmap(held) {}
    ~HeldBitmap() {
        if (bitmap) bitmap->Release(nullptr);
    }
    HeldBitmap(const HeldBitmap&) = delete;
    HeldBitmap& operator=(const HeldBitmap&) = delete;
    BitmapData* Get() const { return bitmap; }
    BitmapData* operator->() const { return bitmap; }

private:
    BitmapData* bitmap;
};

// One use of a bitmap by a display object: the pixels changed since it last drew, and
// how it shows them.
struct BitmapDataRef {
    enum Snapping : uint8_t { kNever = 0, kAlways = 1, kAuto = 2 };

    BitmapDataRef(BitmapData* data, BitmapDataUser* user);
    ~BitmapDataRef();
    BitmapDataRef(const BitmapDataRef&) = delete;
    BitmapDataRef& operator=(const BitmapDataRef&) = delete;

    // The changed rectangle outset by a pixel, within the bitmap.
    void GrowDirty(const Rect& changed);

    BitmapData* data;
    BitmapDataUser* user;
    Rect dirty;
    uint8_t snapping = kAuto;
    uint8_t smoothing = 0;
};
