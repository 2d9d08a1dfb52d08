/*
 * Holds a bitmap's pixels in a surface that stays locked from MakeSurface to Dispose, and shares
 * it by reference count. Colours enter through StoredForm, which multiplies them by alpha on
 * transparent bitmaps, and leave through PlainForm. Methods that change pixels end in
 * NotifyChanged, which outdates the scaled copy and tells the users. BitmapDataRef ties one count
 * and one user to its own lifetime and gathers the changed area.
 */
#include "render/BitmapData.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/ColorTransform.h"
#include "platform/DibSurface.h"
#include "render/PixelArithmetic.h"
#include "render/PixelBuffer.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

bool SideFits(int32_t side) { return side >= 1 && side <= BitmapData::kMaxSide; }

Rect Clipped(const Rect& rect, int32_t width, int32_t height) {
    Rect r = Rect::Of(std::max(rect.xmin, 0), std::min(rect.xmax, width), std::max(rect.ymin, 0),
                      std::min(rect.ymax, height));
    // The input is tested as well as the result, so an empty rectangle cannot turn into a real
    // area by being clipped.
    if (rect.IsEmpty() || r.xmin >= r.xmax || r.ymin >= r.ymax) r.SetEmpty();
    return r;
}

}  // namespace

BitmapData::BitmapData(SurfaceContext* context) : owner(context) {}

BitmapData::BitmapData(SurfaceContext* context, int32_t width, int32_t height, bool transparent, uint32_t fillColor)
    : owner(context) {
    // A bad size or failed allocation leaves the object without a surface; callers find out
    // through IsValid.
    if (!SideFits(width) || !SideFits(height) || !MakeSurface(width, height, transparent)) return;
    DibSurface::FillRect(surface, Bounds(), StoredForm(transparent ? fillColor : fillColor | kOpaque));
}

BitmapData::~BitmapData() {
    KeepScaledCopy(nullptr);
    Dispose();
}

bool BitmapData::MakeSurface(int32_t width, int32_t height, bool transparent) {
    surface = new (std::nothrow)
        DibSurface(owner, width, height, transparent ? DibSurface::kArgb32 : DibSurface::kRgb32, nullptr, 0);
    if (!surface) return false;
    // From here on a surface that is kept is a locked one, which lets Dispose unlock without
    // asking.
    if (!surface->bits || !surface->Lock()) {
        delete surface;
        surface = nullptr;
        return false;
    }
    const uint32_t rowPixels = uint32_t(surface->rowBytes) / 4;
    assert(surface->rowBytes % 4 == 0);
    // Rows are addressed from the top in either memory order. For a bottom-up surface of 3 rows of
    // 16 bytes, topRow is at byte 32 and the stride is -4 pixels, so row 2 is at byte 0.
    if (surface->bottomUp) {
        topRow = reinterpret_cast<uint32_t*>(surface->bits + size_t(height - 1) * size_t(surface->rowBytes));
        rowStride = -ptrdiff_t(rowPixels);
    } else {
        topRow = reinterpret_cast<uint32_t*>(surface->bits);
        rowStride = ptrdiff_t(rowPixels);
    }
    return true;
}

BitmapData* BitmapData::Clone(SurfaceContext* context, const BitmapData* source) {
    BitmapData* copy = new (std::nothrow) BitmapData(context);
    // A missing or disposed source gives a bitmap without pixels; null comes back only when the
    // object itself cannot be allocated.
    if (!copy || !source || !source->IsValid()) return copy;
    if (copy->MakeSurface(source->Width(), source->Height(), source->Transparent()))
        DibSurface::Blit(source->surface, copy->surface, source->Bounds(), Point{0, 0}, nullptr, nullptr, true,
                         nullptr);
    return copy;
}

BitmapData* BitmapData::FromPixelBuffer(SurfaceContext* context, PixelBuffer* pixels) {
    BitmapData* bitmap = new (std::nothrow) BitmapData(context);
    if (!bitmap || !pixels || !pixels->HasPixels() || !SideFits(pixels->width) || !SideFits(pixels->height))
        return bitmap;
    const bool transparent = pixels->hasAlpha != 0;
    if (!bitmap->MakeSurface(pixels->width, pixels->height, transparent)) return bitmap;
    pixels->LockBits();
    for (int32_t y = 0; y < pixels->height; y++) {
        for (int32_t x = 0; x < pixels->width; x++) {
            Color16 c;
            pixels->FetchNearest(x, y, &c);
            // The channels are stored as fetched, without passing through StoredForm, so no
            // multiplication by alpha happens here.
            const uint32_t v = c.Alpha() << 24 | c.Red() << 16 | c.Green() << 8 | c.Blue();
            bitmap->Store(x, y, transparent ? v : v | kOpaque);
        }
    }
    pixels->UnlockBits();
    return bitmap;
}

bool BitmapData::IsValid() const { return surface && surface->bits && surface->width > 0 && surface->height > 0; }

bool BitmapData::Transparent() const { return surface && surface->format == DibSurface::kArgb32; }

int32_t BitmapData::Width() const { return surface ? surface->width : 0; }

int32_t BitmapData::Height() const { return surface ? surface->height : 0; }

void BitmapData::AddUser(BitmapDataUser* user) {
    referenceCount++;
    // Every call adds a count, but a user is listed once and so is told once per change. A null
    // user holds a count without being told anything.
    if (user && std::find(users.begin(), users.end(), user) == users.end()) users.push_back(user);
}

void BitmapData::Release(BitmapDataUser* user) {
    if (user) users.erase(std::remove(users.begin(), users.end(), user), users.end());
    assert(referenceCount > 0);
    // The last release deletes the object, so a caller must not touch it after giving up its
    // count.
    if (--referenceCount == 0) delete this;
}

// Frees the pixels but not the object: holders of a count keep a bitmap that is no longer valid. A
// second call finds no surface and returns.
void BitmapData::Dispose() {
    scaledCopyValid = false;
    if (!surface) return;
    surface->Unlock();
    delete surface;
    surface = nullptr;
    topRow = nullptr;
    rowStride = 0;
}

void BitmapData::NotifyChanged(const Rect& rect) {
    if (rect.IsEmpty()) return;
    // Comes before the lock test, so changes made while updates are locked still outdate the
    // scaled copy.
    scaledCopyValid = false;
    if (updatesLocked) return;
    // A user may release itself while told; tell a copy of the list.
    const std::vector<BitmapDataUser*> told = users;
    for (BitmapDataUser* user : told) user->BitmapDataChanged(this, rect);
}

BitmapData* BitmapData::CurrentScaledCopy(int32_t width, int32_t height) const {
    const bool current = scaledCopy && scaledCopyValid && scaledCopy->IsValid();
    // A stale copy or one of another size answers null but stays held until KeepScaledCopy
    // replaces it.
    return current && scaledCopy->Width() == width && scaledCopy->Height() == height ? scaledCopy : nullptr;
}

void BitmapData::KeepScaledCopy(BitmapData* copy) {
    assert(copy != this);
    // The caller's count on the copy passes to this bitmap, as none is added here. Handing in the
    // copy already held only marks it current again.
    if (scaledCopy && scaledCopy != copy) scaledCopy->Release(nullptr);
    scaledCopy = copy;
    scaledCopyValid = copy != nullptr;
}

uint32_t BitmapData::StoredForm(uint32_t color) const {
    // Alpha is set to full before scaling, so that it is applied once: alpha 128 stays about 128,
    // where scaling the colour as given would leave about 64.
    return Transparent() ? ScaleArgb(color | kOpaque, color >> 24) : color | kOpaque;
}

uint32_t BitmapData::PlainForm(uint32_t stored) const {
    return Transparent() ? UnpremultiplyArgb(stored) : stored | kOpaque;
}

uint32_t BitmapData::GetPixel32(int32_t x, int32_t y) const {
    if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    return PlainForm(StoredAt(x, y));
}

void BitmapData::SetPixel32(int32_t x, int32_t y, uint32_t color) {
    if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    Store(x, y, StoredForm(color));
    NotifyChanged(Rect::Of(x, x + 1, y, y + 1));
}

void BitmapData::SetPixel(int32_t x, int32_t y, uint32_t rgb) {
    if (!IsValid() || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    // The pixel keeps its alpha and only its colour changes; the new colour has to be scaled by
    // that old alpha to match the stored form.
    const uint32_t alpha = StoredAt(x, y) >> 24;
    Store(x, y, Transparent() ? ScaleArgb(rgb | kOpaque, alpha) : rgb | kOpaque);
    NotifyChanged(Rect::Of(x, x + 1, y, y + 1));
}

void BitmapData::FillRect(const Rect& rect, uint32_t color) {
    if (!IsValid()) return;
    const Rect r = Clipped(rect, Width(), Height());
    if (r.IsEmpty()) return;
    DibSurface::FillRect(surface, r, StoredForm(color));
    NotifyChanged(r);
}

void BitmapData::Scroll(int32_t dx, int32_t dy) {
    if (!IsValid() || (dx == 0 && dy == 0)) return;
    const int32_t rows = Height() - std::abs(dy), columns = Width() - std::abs(dx);
    // A scroll by the full size or more changes nothing and tells nobody. In a smaller one, the
    // strip that is uncovered keeps its old pixels.
    if (rows <= 0 || columns <= 0) return;
    const int32_t from = dx < 0 ? -dx : 0, to = dx < 0 ? 0 : dx;
    const size_t bytes = size_t(columns) * 4;
    // The row order follows the direction, so no source row is overwritten before it has been
    // moved.
    if (dy < 0) {
        for (int32_t y = 0; y < rows; y++) std::memmove(&topRow[ptrdiff_t(y) * rowStride + to],
                                                        &topRow[ptrdiff_t(y - dy) * rowStride + from], bytes);
    } else {
        for (int32_t y = Height() - 1; y >= dy; y--) std::memmove(&topRow[ptrdiff_t(y) * rowStride + to],
                                                                  &topRow[ptrdiff_t(y - dy) * rowStride + from], bytes);
    }
    NotifyChanged(Bounds());
}

void BitmapData::CopyPixels(const BitmapData* source, const Rect& sourceRect, Point destination,
                            const BitmapData* alphaSource, Point alphaPoint, bool mergeAlpha) {
    if (!IsValid() || !source || !source->IsValid()) return;
    // An unusable alpha source is treated as none, and its point is then left out too.
    DibSurface* mask = alphaSource && alphaSource->IsValid() ? alphaSource->surface : nullptr;
    Rect changed;
    DibSurface::Blit(source->surface, surface, sourceRect, destination, mask, mask ? &alphaPoint : nullptr,
                     !mergeAlpha, &changed);
    // Blit reports the area it wrote; if that is empty, NotifyChanged returns without telling the
    // users.
    NotifyChanged(changed);
}

void BitmapData::ApplyColorTransform(const Rect& rect, const ColorTransform& transform) {
    if (!IsValid()) return;
    const Rect r = Clipped(rect, Width(), Height());
    if (r.IsEmpty()) return;
    DibSurface::ApplyColorTransform(surface, r, transform);
    NotifyChanged(r);
}

BitmapDataRef::BitmapDataRef(BitmapData* bitmap, BitmapDataUser* using_) : data(bitmap), user(using_) {
    if (data) data->AddUser(user);
}

BitmapDataRef::~BitmapDataRef() {
    if (data) data->Release(user);
}

void BitmapDataRef::GrowDirty(const Rect& changed) {
    if (!data || changed.IsEmpty()) return;
    Rect grown = changed;
    // One pixel is added on each side before clipping: a change of pixel (5, 5) marks 4 to 7 both
    // ways, and less at the bitmap's edge.
    grown.Outset(1);
    grown = Clipped(grown, data->Width(), data->Height());
    if (grown.IsEmpty()) return;
    // An empty rectangle is replaced, not united, so its coordinates cannot stretch the result.
    if (dirty.IsEmpty()) dirty = grown;
    else Rect::Union(dirty, grown, &dirty);
}
