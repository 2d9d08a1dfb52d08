/*
 * Holds bitmap memory, owned or borrowed from a surface, and reads it back as Color16 values. Init
 * allocates bits, but the fetching and bilinear readers go through lockedBits, so an owned buffer
 * must be locked before it is read; InitAsSurfaceView sets lockedBits itself. Sourced buffers have
 * no rows and pass nearest reads to their PixelSource. SampleSmooth stands apart and works from
 * the fill description alone.
 */
#include "render/PixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DibSurface.h"

// Rows are padded to a multiple of four bytes: 33 one-bit pixels take 8 bytes, 5 pixels of 5-5-5
// take 12. The sums are in 64 bits, so a width whose row passes 31 bits gives 0 instead of
// wrapping, as 0x20000000 ARGB pixels do.
int32_t PixelBuffer::RowBytes(PixelFormat fmt, int32_t w) {
    int64_t width = w;
    int64_t r;
    switch (fmt) {
    case kIndexed1: r = ((width + 31) >> 3) & ~3; break;
    case kIndexed2: r = ((width + 15) >> 2) & ~3; break;
    case kIndexed4: r = ((width + 7) >> 1) & ~3; break;
    case kIndexed8: r = (width + 3) & ~3; break;
    case kRgb555: r = (2 * width + 3) & ~3; break;
    case kArgb32:
    case kSourced: r = 4 * width; break;
    default: return 0;
    }
    return r < 0 || r > 0x7FFFFFFF ? 0 : int32_t(r);
}

uint64_t PixelBuffer::ByteSize(PixelFormat fmt, int32_t w, int32_t h) {
    const int32_t row = RowBytes(fmt, w);
    return row > 0 && h > 0 ? uint64_t(uint32_t(row)) * uint32_t(h) : 0;
}

// Overwrites bits and colourTable without releasing them, so a buffer in use must go through Free
// first. After a false return colourTable may still be allocated; Free releases it.
bool PixelBuffer::Init(PixelFormat fmt, int32_t w, int32_t h, const ColorTable* table, int32_t, bool alignRows16) {
    bits = nullptr;
    lockedBits = nullptr;
    colourTable = nullptr;
    lockCount = 0;
    hasAlpha = 0;
    if (table) {
        uint32_t count = table->count > 256 ? 256 : table->count;
        for (uint32_t i = 0; i < count; i++) {
            // One entry below full alpha marks the whole buffer. Without a table hasAlpha stays 0,
            // whatever pixels are written later.
            if ((table->entries[i] >> 24) < 255) hasAlpha = 1;
        }
    }
    format = fmt;
    width = w;
    height = h;
    rowBytes = RowBytes(fmt, w);
    // A row of 20 bytes grows to 32. The limit keeps the + 15 from overflowing, and the 0 it
    // yields is refused below.
    if (alignRows16) rowBytes = rowBytes > 0x7FFFFFF0 ? 0 : (rowBytes + 15) & ~15;
    if (fmt == kSourced) return true;
    // An indexed buffer gets its own table even when none was passed, as the readers refuse
    // indexed pixels without one. A given table is copied, so the caller keeps its own.
    if (fmt >= kIndexed1 && fmt <= kIndexed8) {
        colourTable = new (std::nothrow) ColorTable;
        if (!colourTable) return false;
        if (table) {
            colourTable->count = table->count > 256 ? 256 : table->count;
            std::memcpy(colourTable->entries, table->entries, colourTable->count * 4);
        }
    }
    if (rowBytes <= 0 || h <= 0) return false;
    // The product is taken and checked in 64 bits before it is narrowed to size_t, which may be 32
    // bits wide.
    uint64_t size = uint64_t(uint32_t(rowBytes)) * uint32_t(h);
    if (size > kMaxBytes) return false;
    bits = new (std::nothrow) uint8_t[size_t(size)];
    if (!bits) return false;
    std::memset(bits, 0, size_t(size));
    return true;
}

// Locks nest, and the first one publishes bits to the readers. Surface views are skipped because
// their lockedBits is set for good.
void PixelBuffer::LockBits() {
    if (external || format == kSourced) return;
    if (lockCount++ == 0) lockedBits = bits;
}

void PixelBuffer::UnlockBits() {
    if (external || format == kSourced) return;
    // Only the unlock that matches the first lock hides the pixels; a surplus one does nothing.
    if (lockCount > 0 && --lockCount == 0) lockedBits = nullptr;
}

// Pointers are cleared as they are released, so a second call is harmless. A view's pixels belong
// to the surface and are left alone; size and format keep their values.
void PixelBuffer::Free() {
    if (source) {
        source->Release();
        source = nullptr;
    }
    delete colourTable;
    colourTable = nullptr;
    if (!external) {
        delete[] bits;
        bits = nullptr;
        lockedBits = nullptr;
        lockCount = 0;
    }
}

// Borrows the surface's memory, so the surface must outlive the view. Like Init, it drops earlier
// pointers without freeing them.
void PixelBuffer::InitAsSurfaceView(const DibSurface* surface, int32_t w, int32_t h) {
    bits = nullptr;
    format = kArgb32;
    colourTable = nullptr;
    external = true;
    lockCount = 1;
    if (!surface) {
        lockedBits = nullptr;
        width = height = 0;
        rowBytes = 0;
        hasAlpha = 0;
        return;
    }
    hasAlpha = surface->format == DibSurface::kArgb32;
    width = w;
    height = h;
    rowBytes = surface->rowBytes;
    lockedBits = surface->bits;
    if (surface->bottomUp && lockedBits) {
        // Starts at the last stored row and steps backwards, so that y 0 is the top. With 3 rows
        // of 40 bytes the start is 80 and the step -40, and y 2 lands on offset 0.
        lockedBits += int64_t(surface->height - 1) * surface->rowBytes;
        rowBytes = -rowBytes;
    }
}

// Checks nothing: callers make sure of the position, the rows and, for indexed formats, the table.
// The leftmost pixel sits in the highest bits of its byte; in the 2-bit format x 5 is byte 1
// shifted down by 4.
Color16 PixelBuffer::PixelAtClamped(int32_t x, int32_t y) const {
    const uint8_t* row = lockedBits + int64_t(y) * rowBytes;
    switch (format) {
    case kIndexed1: return Color16FromTableEntry(colourTable->entries[(row[x >> 3] >> (7 - (x & 7))) & 1]);
    case kIndexed2: return Color16FromTableEntry(colourTable->entries[(row[x >> 2] >> ((3 - (x & 3)) * 2)) & 3]);
    case kIndexed4: return Color16FromTableEntry(colourTable->entries[(row[x >> 1] >> ((1 - (x & 1)) * 4)) & 15]);
    case kIndexed8: return Color16FromTableEntry(colourTable->entries[row[x]]);
    case kRgb555: return Color16From555(row[2 * x] | row[2 * x + 1] << 8);
    default: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return Color16FromArgb(v);
    }
    }
}

// When there is nothing to read, out keeps its old value, so the caller must set it beforehand. An
// empty buffer clamps to -1 here and is turned away by the size test below.
void PixelBuffer::FetchNearest(int32_t x, int32_t y, Color16* out) const {
    if (x < 0) x = 0;
    if (x >= width) x = width - 1;
    if (y < 0) y = 0;
    if (y >= height) y = height - 1;
    if (format == kSourced) {
        if (source) *out = Color16FromArgb(source->PixelAt(x, y));
        return;
    }
    if (format < kIndexed1 || format > kArgb32 || !lockedBits || width <= 0 || height <= 0) return;
    if (format <= kIndexed8 && !colourTable) return;
    *out = PixelAtClamped(x, y);
}

void PixelBuffer::SampleBilinear(int32_t x, int32_t y, Color16* out, const uint8_t (*weights)[8][4]) const {
    int32_t px = x >> 16, py = y >> 16;
    if (format == kSourced) {
        FetchNearest(px, py, out);
        return;
    }
    if (format < kIndexed1 || format > kArgb32 || !lockedBits || width <= 0 || height <= 0) return;
    if (format <= kIndexed8 && !colourTable) return;
    // The top three bits of each fraction choose the weights, so a half (0x8000) selects index 4.
    // The final shift by 3 expects the four weights to sum to 8.
    const uint8_t* w = weights[(x & 0xFFFF) >> 13][(y & 0xFFFF) >> 13];
    uint32_t tl = w[0], tr = w[1], bl = w[2], br = w[3];
    // Outside the bitmap the weights of both columns are folded onto the edge column, which
    // extends the edge pixel outwards. At the right px becomes width - 2, so that px + 1 is the
    // last column.
    if (px < 0 || width == 1) {
        tl += tr, bl += br, tr = br = 0, px = 0;
    } else if (px >= width - 1) {
        tr += tl, br += bl, tl = bl = 0, px = width - 2;
    }
    if (py < 0 || height == 1) {
        tl += bl, tr += br, bl = br = 0, py = 0;
    } else if (py >= height - 1) {
        bl += tl, br += tr, tl = tr = 0, py = height - 2;
    }
    uint32_t gb = 0, ar = 0;
    auto add = [&](uint32_t weight, int32_t cx, int32_t cy) {
        // Needed for more than speed: in a bitmap one pixel wide or high, the neighbour with zero
        // weight does not exist.
        if (!weight) return;
        Color16 c = PixelAtClamped(cx, cy);
        gb += weight * c.gb;
        ar += weight * c.ar;
    };
    add(tl, px, py);
    add(tr, px + 1, py);
    add(bl, px, py + 1);
    add(br, px + 1, py + 1);
    out->gb = (gb >> 3) & kLaneMask;
    out->ar = (ar >> 3) & kLaneMask;
}

// Works on whole groups of four bytes, two 5-5-5 pixels or one ARGB pixel; up to three bytes at
// the end stay unchanged.
void PixelBuffer::SwapByteOrder(uint8_t* data, uint32_t length, PixelFormat fmt) {
    if (fmt != kRgb555 && fmt != kArgb32) return;  // bytes of other formats stay in order
    uint32_t groups = length / 4;
    for (uint32_t i = 0; i < groups; i++, data += 4) {
        if (fmt == kRgb555) {
            uint8_t t = data[0];
            data[0] = data[1], data[1] = t;
            t = data[2];
            data[2] = data[3], data[3] = t;
        } else if (fmt == kArgb32) {
            uint8_t t = data[0];
            data[0] = data[3], data[3] = t;
            t = data[1];
            data[1] = data[2], data[2] = t;
        }
    }
}

namespace {

Color16 SmoothPixel(const SmoothFillSource& f, int32_t x, int32_t y) {
    const uint8_t* row = f.rows + int64_t(y) * f.rowBytes;
    if (f.format == PixelBuffer::kIndexed8) {
        return f.colourTable ? Color16FromTableEntry(f.colourTable->entries[row[x]]) : Color16();
    }
    if (f.format == PixelBuffer::kRgb555) return Color16From555(row[2 * x] | row[2 * x + 1] << 8);
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return Color16FromArgb(v);
}

int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

// Coverage (0..256) of pixel column c by the interval [a, b) in 16.16.
uint32_t Coverage(int64_t a, int64_t b, int64_t c) {
    // Clips the interval to the column and keeps 8 fraction bits. From 0x8000 to 0x28000, columns
    // 0, 1 and 2 get 128, 256 and 128.
    int64_t lo = std::max(a, c << 16), hi = std::min(b, (c + 1) << 16);
    return hi > lo ? uint32_t((hi - lo) >> 8) : 0;
}

}  // namespace

void PixelBuffer::SampleSmooth(const SmoothFillSource& f, int32_t x, int32_t y, Color16* out) {
    if (!f.rows || f.width <= 0 || f.height <= 0) return;
    if (f.format != kIndexed8 && f.format != kRgb555 && f.format != kArgb32) return;
    // Takes the larger step along each source axis, so rotation and skew count too. Above 0x10000
    // on either axis the bitmap is being shrunk and is averaged.
    int32_t sx = std::max(Abs32(f.dxdx), Abs32(f.dxdy)), sy = std::max(Abs32(f.dydx), Abs32(f.dydy));
    int32_t px = x >> 16, py = y >> 16;
    if (sx <= 0x10000 && sy <= 0x10000) {
        uint32_t u = uint32_t(x >> 8) & 0xFF, v = uint32_t(y >> 8) & 0xFF;
        int32_t cx = std::clamp(px, 0, f.width - 1), cy = std::clamp(py, 0, f.height - 1);
        // At an edge the neighbour is the edge pixel itself, so the fraction has no effect there.
        int32_t nx = px < 0 || cx >= f.width - 1 ? cx : cx + 1;
        int32_t ny = py < 0 || cy >= f.height - 1 ? cy : cy + 1;
        uint32_t tl = (256 - u) * (256 - v) >> 8, tr = u * (256 - v) >> 8, bl = (256 - u) * v >> 8;
        // The last weight takes what truncation left, so the sum is exactly 256: fractions of 85
        // give 114, 56, 56 and 30.
        uint32_t br = 256 - tl - tr - bl;
        Color16 a = SmoothPixel(f, cx, cy), b = SmoothPixel(f, nx, cy), c = SmoothPixel(f, cx, ny),
                d = SmoothPixel(f, nx, ny);
        out->gb = ((a.gb * tl + b.gb * tr + c.gb * bl + d.gb * br) >> 8) & kLaneMask;
        out->ar = ((a.ar * tl + b.ar * tr + c.ar * bl + d.ar * br) >> 8) & kLaneMask;
        return;
    }
    // Shrunk: the average over the source box from (x, y) to (x + sx, y + sy).
    int64_t x0 = x, x1 = int64_t(x) + sx, y0 = y, y1 = int64_t(y) + sy;
    // The box end is exclusive, hence the - 1: from 0 to 0x20000 covers columns 0 and 1 but not 2.
    int64_t c0 = std::max<int64_t>(x0 >> 16, 0), c1 = std::min<int64_t>((x1 - 1) >> 16, f.width - 1);
    int64_t r0 = std::max<int64_t>(y0 >> 16, 0), r1 = std::min<int64_t>((y1 - 1) >> 16, f.height - 1);
    uint64_t sum[4] = {}, total = 0;
    bool anyVisible = false;
    for (int64_t r = r0; r <= r1; r++) {
        uint32_t wy = Coverage(y0, y1, r);
        for (int64_t c = c0; c <= c1; c++) {
            uint32_t w = wy * Coverage(x0, x1, c) >> 8;
            if (!w) continue;
            Color16 p = SmoothPixel(f, int32_t(c), int32_t(r));
            // In a bitmap without alpha, fully transparent pixels are left out of the total as
            // well, so they do not darken the average.
            if (p.Alpha() == 0 && !f.hasAlpha) continue;
            if (p.Alpha() != 0) anyVisible = true;
            sum[0] += uint64_t(p.Blue()) * w, sum[1] += uint64_t(p.Green()) * w;
            sum[2] += uint64_t(p.Red()) * w, sum[3] += uint64_t(p.Alpha()) * w;
            total += w;
        }
    }
    // The box lay outside the bitmap or held only skipped pixels, so the nearest pixel inside
    // answers.
    if (total == 0) {
        *out = SmoothPixel(f, std::clamp(px, 0, f.width - 1), std::clamp(py, 0, f.height - 1));
        return;
    }
    if (f.hasAlpha && !anyVisible) {
        *out = Color16();
        return;
    }
    uint32_t ch[4];
    if (total < 65536) {
        // Multiplying by a truncated reciprocal replaces four divisions and may come out one
        // lower: an even 100 over a total of 768 gives 99. With total below 65536 the product fits
        // easily in 64 bits.
        uint64_t reciprocal = (uint64_t(1) << 24) / total;
        for (int k = 0; k < 4; k++) ch[k] = uint32_t(std::min<uint64_t>(sum[k] * reciprocal >> 24, 255));
    } else {
        for (int k = 0; k < 4; k++) ch[k] = uint32_t(std::min<uint64_t>(sum[k] / total, 255));
    }
    out->Set(ch[0], ch[1], ch[2], ch[3]);
}
