/*
 * Turns PNG bytes held in memory into rows of premultiplied 32-bit pixels. ReadHeader has to
 * succeed first: it checks the signature, fills the geometry fields and leaves the position at the
 * next chunk. Decode then walks the remaining chunks through ReadChunk, inflating image data into
 * one buffer while the palette, transparency and gamma handlers fill shared tables. When the walk
 * ends, StorePasses unfilters that buffer row by row, and StoreRow applies colour key, gamma and
 * premultiplication in that order. Since pixels are converted last, the tables apply wherever
 * their chunks stood among the image data.
 */
#include "render/PngDecoder.h"

#include <zlib.h>

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "render/PixelBuffer.h"

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint32_t kHeaderLength = 13;
constexpr uint32_t kChunkOverhead = 12;  // length, type and checksum

// Packs the four letters with the first in the top byte, the layout ReadBig32 gives for a chunk's
// type field, so the two compare as plain integers: IHDR becomes 0x49484452.
constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}
constexpr uint32_t kIHDR = ChunkType("IHDR");
constexpr uint32_t kPLTE = ChunkType("PLTE");
constexpr uint32_t kIDAT = ChunkType("IDAT");
constexpr uint32_t kIEND = ChunkType("IEND");
constexpr uint32_t ktRNS = ChunkType("tRNS");
constexpr uint32_t kgAMA = ChunkType("gAMA");

constexpr int kGrey = 0, kRgb = 2, kIndexed = 3, kGreyAlpha = 4, kRgba = 6;
constexpr int kLastPass = 7;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr const char* kInflateVersion = "1.2.3";

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Pixel (c, r) of a pass lands at column c * xStep + xStart and row r * yStep + yStart of the
// image. In pass 4, {2, 0, 4, 4}, pixel (1, 1) lands at column 6, row 4.
struct Adam7 {
    int32_t xStart, yStart, xStep, yStep;
};
// Index 0 is the image without interlacing.
constexpr Adam7 kPasses[kLastPass + 1] = {{0, 0, 1, 1}, {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                          {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

uint32_t ReadBig32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int32_t ChannelsOf(int32_t type) {
    switch (type) {
    case kRgb: return 3;
    case kGreyAlpha: return 2;
    case kRgba: return 4;
    default: return 1;
    }
}

// Unknown colour types fail here too, which is why ChannelsOf and UnpackRow can give their default
// branches to known types.
bool DepthFitsType(int32_t type, int32_t depth) {
    switch (type) {
    case kGrey: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kIndexed: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kRgb:
    case kGreyAlpha:
    case kRgba: return depth == 8 || depth == 16;
    default: return false;
    }
}

// Picks whichever of left (a), above (b) and upper left (c) lies nearest to a + b - c; the three
// distances are simplified so that the estimate itself is not needed. With a = 10, b = 20, c = 12
// the estimate is 18, the distances are 8, 2 and 6, and b wins. Ties go to a, then b, and that
// order must match the encoder's.
int32_t Paeth(int32_t a, int32_t b, int32_t c) {
    const int32_t pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes one row's filter in place; `above` is the previous row of the pass (zeros for
// the first).
void Unfilter(uint8_t filter, uint8_t* row, const uint8_t* above, uint32_t length, uint32_t bpp) {
    // The loops run upwards because row[i - bpp] must already hold its restored value. The sums
    // wrap modulo 256 through the cast, as the filters require.
    switch (filter) {
    case kSub:
        for (uint32_t i = bpp; i < length; i++) row[i] = uint8_t(row[i] + row[i - bpp]);
        break;
    case kUp:
        for (uint32_t i = 0; i < length; i++) row[i] = uint8_t(row[i] + above[i]);
        break;
    case kAverage:
        // The first pixel has no left neighbour, which counts as zero, so half of the byte above
        // remains. In the next loop the sum is formed as int and keeps its ninth bit: 200 and 100
        // average to 150.
        for (uint32_t i = 0; i < bpp && i < length; i++) row[i] = uint8_t(row[i] + (above[i] >> 1));
        for (uint32_t i = bpp; i < length; i++) row[i] = uint8_t(row[i] + ((row[i - bpp] + above[i]) >> 1));
        break;
    case kPaeth:
        // With left and upper left both zero the predictor always comes out as the byte above, so
        // Paeth need not be called for the first pixel.
        for (uint32_t i = 0; i < bpp && i < length; i++) row[i] = uint8_t(row[i] + above[i]);
        for (uint32_t i = bpp; i < length; i++)
            row[i] = uint8_t(row[i] + Paeth(row[i - bpp], above[i], above[i - bpp]));
        break;
    default: break;  // none, and unknown filters leave the bytes
    }
}

struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// One inflate stream over the image data chunks, into a fixed buffer.
class ImageInflater {
public:
    // Zeroing the stream leaves its allocator hooks null, which makes zlib use its own. The output
    // pointer and remaining room are set once and then advanced by inflate, so successive chunks
    // continue where the last one stopped.
    ImageInflater(uint8_t* out, uint32_t capacity) {
        std::memset(&z, 0, sizeof(z));
        z.next_out = out;
        z.avail_out = capacity;
    }
    // inflateEnd is due only after a successful inflateInit_, and that is what the flag records.
    ~ImageInflater() {
        if (started) inflateEnd(&z);
    }
    ImageInflater(const ImageInflater&) = delete;
    ImageInflater& operator=(const ImageInflater&) = delete;

    // False on an inflate error.
    bool Feed(const uint8_t* in, uint32_t length) {
        // Initialised at the first image data chunk, even an empty one, so Started also tells
        // Decode whether the file had such a chunk.
        if (!started) {
            if (inflateInit_(&z, kInflateVersion, int(sizeof(z))) != Z_OK) return false;
            started = true;
        }
        // An empty chunk is legal, and there is nothing to hand to inflate.
        if (length == 0) return true;
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = length;
        const int r = inflate(&z, Z_SYNC_FLUSH);
        // No room left, or nothing to do: more data than the image needs is not an error.
        return r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR;
    }
    bool Started() const { return started; }
    // Cannot exceed the capacity given to the constructor, so the narrowing loses nothing.
    uint32_t Produced() const { return uint32_t(z.total_out); }

private:
    z_stream z;
    bool started = false;
};

}  // namespace

// Null data gets size zero, so the bounds checks in ReadHeader and ReadChunk fail before the
// pointer is read.
PngDecoder::PngDecoder(const uint8_t* bytes, uint32_t length, PixelBuffer* out)
    : target(out), size(bytes ? length : 0), data(bytes) {}

// Expects the position at a chunk's length field. On success the caller must move on by the
// returned length plus 4 for the checksum before calling again; on -1 the position has not moved.
int32_t PngDecoder::ReadChunk(uint32_t* type) {
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (position >= size || size - position < kChunkOverhead) return -1;
    const uint32_t length = ReadBig32(data + position);
    // Compared without a sum that could wrap.
    if (length > size - position - kChunkOverhead) return -1;
    const uint8_t* typeBytes = data + position + 4;
    *type = ReadBig32(typeBytes);
    const uint32_t stored = ReadBig32(typeBytes + 4 + length);
    // The checksum covers the type and the data but not the length field, hence length + 4 bytes
    // starting at the type.
    if (uint32_t(crc32(0, typeBytes, uInt(length + 4))) != stored) return -1;
    if (*type == kIEND) return -1;
    position += 8;
    return int32_t(length);
}

// The fields are assigned after all checks have passed, so a refused header leaves the sizes at
// zero.
bool PngDecoder::ReadHeader() {
    if (position >= size || size - position <= sizeof(kSignature)) return false;
    if (std::memcmp(data + position, kSignature, sizeof(kSignature)) != 0) return false;
    position += sizeof(kSignature);
    uint32_t type = 0;
    // The header must be the first chunk and exactly 13 bytes long; the reads up to h[12] rely on
    // that.
    if (ReadChunk(&type) != int32_t(kHeaderLength) || type != kIHDR) return false;
    const uint8_t* h = data + position;
    const uint32_t w = ReadBig32(h), hgt = ReadBig32(h + 4);
    if (w < 1 || w > uint32_t(kMaxSide) || hgt < 1 || hgt > uint32_t(kMaxSide)) return false;
    const int32_t depth = h[8], ctype = h[9];
    if (!DepthFitsType(ctype, depth)) return false;
    // Compression and filter method have zero as their one defined value; the last byte is 0 for
    // no interlacing or 1 for seven passes.
    if (h[10] != 0 || h[11] != 0 || h[12] > 1) return false;
    width = int32_t(w);
    height = int32_t(hgt);
    bitDepth = depth;
    colourType = ctype;
    channels = ChannelsOf(ctype);
    // The distance in bytes to the left neighbour used by Unfilter. Depths below 8 round up to one
    // byte, while 16-bit RGB gives 2 * 3 = 6.
    bytesPerPixel = (depth + 7) / 8 * channels;
    interlaced = h[12] == 1;
    if (ctype == kGreyAlpha || ctype == kRgba) hasAlpha = 1;
    position += kHeaderLength + 4;
    return true;
}

// Rounds up so that a partly covered step still counts. For pass 2, which starts at column 4 with
// step 8, a width of 5 gives (5 - 4 + 7) / 8 = 1 column, while a width of 4 leaves the pass empty
// with all sizes zero.
PngDecoder::PassSize PngDecoder::SizeOfPass(int32_t p) const {
    const Adam7& a = kPasses[p];
    PassSize s;
    if (width <= a.xStart || height <= a.yStart) return s;
    s.columns = (width - a.xStart + a.xStep - 1) / a.xStep;
    s.rows = (height - a.yStart + a.yStep - 1) / a.yStep;
    // Pixels are packed into whole bytes after the filter byte: 5 columns of 1 bit take 1 + (5 +
    // 7) / 8 = 2 bytes.
    s.stride = 1 + uint32_t((uint64_t(s.columns) * uint32_t(channels * bitDepth) + 7) / 8);
    return s;
}

bool PngDecoder::HandlePalette(uint32_t length) {
    if (length % 3 != 0 || length > 768) return false;
    const uint8_t* p = data + position;
    const uint32_t count = length / 3;
    // Entries beyond the chunk become zero, so an index past the palette draws transparent. Every
    // supplied entry is reset to opaque, so alpha from a transparency chunk lasts only if that
    // chunk follows the palette.
    for (uint32_t i = 0; i < 256; i++)
        palette[i] = i < count ? kOpaque | uint32_t(p[3 * i]) << 16 | uint32_t(p[3 * i + 1]) << 8 | p[3 * i + 2] : 0;
    palettePresent = true;
    return true;
}

// Spreads a sample over 0 to 255 so that the largest one reaches full white: 3 * 0x55 and 15 *
// 0x11 are both 255. For 16 bits the high byte is kept.
uint8_t PngDecoder::ScaleGrey(uint32_t sample) const {
    switch (bitDepth) {
    case 1: return sample ? 255 : 0;
    case 2: return uint8_t(sample * 0x55);
    case 4: return uint8_t(sample * 0x11);
    case 8: return uint8_t(sample);
    default: return uint8_t(sample >> 8);
    }
}

bool PngDecoder::HandleTransparency(uint32_t length) {
    const uint8_t* p = data + position;
    hasAlpha = 1;
    if (colourType == kIndexed) {
        if (length > 256) return false;
        for (uint32_t i = 0; i < length; i++) palette[i] = (palette[i] & 0xFFFFFF) | uint32_t(p[i]) << 24;
    } else if (colourType == kGrey) {
        if (length != 2) return false;
        // The key goes through the same scaling as the pixels, so StoreRow can compare the two
        // directly. The opaque bits keep a black key distinct from zero, which means no key.
        const uint32_t v = ScaleGrey(uint32_t(p[0]) << 8 | p[1]);
        colourKey = kOpaque | v << 16 | v << 8 | v;
    } else if (colourType == kRgb) {
        if (length != 6) return false;
        // Key samples take two bytes each at either depth. An 8-bit image has its value in the low
        // byte, a 16-bit one is compared by the high byte.
        const int lane = bitDepth == 16 ? 0 : 1;
        colourKey = kOpaque | uint32_t(p[lane]) << 16 | uint32_t(p[2 + lane]) << 8 | p[4 + lane];
    }
    return true;
}

bool PngDecoder::HandleGamma(uint32_t length) {
    if (length != 4) return false;
    const double g = ReadBig32(data + position);
    // The chunk stores gamma times 100000. A value of 45455 gives 0.45455 * 2.2, about 1, so the
    // exponent is about 1 and the curve nearly straight.
    const double exponent = 1.0 / (g * 0.00001 * 2.2);
    for (int i = 0; i < 256; i++) {
        const double v = 255.0 * std::pow(i / 256.0, exponent);
        // Toward zero, low byte; a gamma of zero gives an infinite exponent and zeros.
        gamma[i] = std::isfinite(v) && v < 4294967296.0 ? uint8_t(uint32_t(v)) : 0;
    }
    return true;
}

void PngDecoder::UnpackRow(const uint8_t* s, int32_t columns, uint32_t* out) const {
    const int32_t n = columns;
    if (bitDepth < 8) {
        const int32_t perByte = 8 / bitDepth;
        const uint32_t mask = (1u << bitDepth) - 1;
        for (int32_t x = 0; x < n; x++) {
            // The leftmost pixel sits in the highest bits. At depth 2, x = 1 gives a shift of 8 -
            // 2 * 2 = 4, which selects bits 5 and 4.
            const int32_t shift = 8 - bitDepth * (x % perByte + 1);
            const uint32_t v = (s[x / perByte] >> shift) & mask;
            if (colourType == kIndexed) {
                out[x] = palette[v];
            } else {
                const uint32_t g = ScaleGrey(v);
                out[x] = kOpaque | g << 16 | g << 8 | g;
            }
        }
        return;
    }
    // The high byte of every 16-bit sample.
    const int32_t step = bitDepth / 8;
    switch (colourType) {
    case kIndexed:
        for (int32_t x = 0; x < n; x++) out[x] = palette[s[x]];
        break;
    case kGrey:
        for (int32_t x = 0; x < n; x++, s += step) out[x] = kOpaque | uint32_t(s[0]) * 0x010101u;
        break;
    case kGreyAlpha:
        for (int32_t x = 0; x < n; x++, s += 2 * step) out[x] = uint32_t(s[step]) << 24 | uint32_t(s[0]) * 0x010101u;
        break;
    case kRgb:
        for (int32_t x = 0; x < n; x++, s += 3 * step)
            out[x] = kOpaque | uint32_t(s[0]) << 16 | uint32_t(s[step]) << 8 | s[2 * step];
        break;
    default:
        for (int32_t x = 0; x < n; x++, s += 4 * step)
            out[x] = uint32_t(s[3 * step]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[step]) << 8 | s[2 * step];
        break;
    }
}

void PngDecoder::StoreRow(const uint8_t* samples, int32_t columns, int32_t p, int32_t row, uint32_t* scratch) {
    const Adam7& a = kPasses[p];
    const int32_t y = row * a.yStep + a.yStart;
    if (y >= height) return;
    UnpackRow(samples, columns, scratch);
    uint32_t* dest = reinterpret_cast<uint32_t*>(target->bits + size_t(y) * size_t(target->rowBytes));
    // Zero marks both features as unused. A gamma table whose last entry is zero, such as the one
    // from a gamma of zero, therefore means no correction rather than a black image.
    const bool keyed = colourKey != 0, corrected = gamma[255] != 0;
    for (int32_t c = 0; c < columns; c++) {
        const int32_t x = c * a.xStep + a.xStart;
        if (x >= width) break;
        uint32_t px = scratch[c];
        // Tested before gamma, because the key is in the file's own uncorrected values.
        if (keyed && ((px ^ colourKey) & 0xFFFFFF) == 0) {
            px = 0;
        } else {
            if (corrected)
                px = (px & kOpaque) | uint32_t(gamma[(px >> 16) & 0xFF]) << 16 | uint32_t(gamma[(px >> 8) & 0xFF]) << 8 |
                     gamma[px & 0xFF];
            const uint32_t alpha = px >> 24;
            if (alpha == 0) {
                // Premultiplied pixels with zero alpha must carry no colour.
                px = 0;
            } else if (alpha != 255) {
                // Shifting by 8 stands in for dividing by 255 and rounds down: 255 at alpha 128
                // becomes 127. Opaque pixels skip this step, since 255 * 255 >> 8 would darken
                // them to 254.
                px = alpha << 24 | (((px >> 16) & 0xFF) * alpha >> 8) << 16 | (((px >> 8) & 0xFF) * alpha >> 8) << 8 |
                     ((px & 0xFF) * alpha >> 8);
            }
        }
        dest[x] = px;
    }
}

// Works through the passes in the order they were inflated, with offset running on across them.
// Each pass starts with a zero row above it, because filters do not reach into the previous pass.
void PngDecoder::StorePasses(uint8_t* filtered, uint32_t inflated) {
    uint32_t offset = 0;
    std::unique_ptr<uint32_t[]> scratch(new (std::nothrow) uint32_t[size_t(width)]);
    // Sized for a full image row, which no pass exceeds; the same holds for the scratch row.
    std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[SizeOfPass(0).stride]());
    if (!scratch || !zeros) return;
    bool complete = true;
    for (int32_t p = interlaced ? 1 : 0; p <= (interlaced ? kLastPass : 0); p++) {
        const PassSize s = SizeOfPass(p);
        if (s.columns == 0 || s.rows == 0) continue;
        const uint8_t* above = zeros.get();
        for (int32_t r = 0; r < s.rows; r++, offset += s.stride) {
            // Rows the stream never delivered in full stay transparent.
            if (inflated < offset + s.stride) {
                complete = false;
                break;
            }
            uint8_t* row = filtered + offset;
            Unfilter(row[0], row + 1, above, s.stride - 1, uint32_t(bytesPerPixel));
            StoreRow(row + 1, s.columns, p, r, scratch.get());
            // Points at bytes already unfiltered in place, which is what the next row's filter
            // refers to.
            above = row + 1;
        }
        if (!complete) break;
    }
    if (!complete) target->hasAlpha = 1;
}

bool PngDecoder::Decode() {
    assert(width > 0 && height > 0);
    // Adds up the inflated size of all passes, filter bytes included. An 8 x 8 image at 8-bit grey
    // needs 8 * 9 = 72 bytes plain and 79 interlaced, as the passes have 15 rows in total.
    uint64_t total = 0;
    for (int32_t p = interlaced ? 1 : 0; p <= (interlaced ? kLastPass : 0); p++) {
        const PassSize s = SizeOfPass(p);
        if (s.columns > 0 && s.rows > 0) total += uint64_t(s.stride) * uint32_t(s.rows);
    }
    if (total == 0 || total > 0xFFFFFFFFu) return false;
    // Zeroed, so that rows the stream does not reach hold no stale memory.
    std::unique_ptr<uint8_t, FreeDeleter> filtered(static_cast<uint8_t*>(std::calloc(size_t(total), 1)));
    if (!filtered) return false;
    ImageInflater inflater(filtered.get(), uint32_t(total));
    uint32_t type = 0;
    // A damaged or cut chunk ends the walk just as the end chunk does, so the rows inflated up to
    // there are still stored. A handler that fails aborts before the target is touched.
    for (int32_t length; (length = ReadChunk(&type)) >= 0; position += uint32_t(length) + 4) {
        const uint32_t n = uint32_t(length);
        bool ok = true;
        if (type == kIDAT) ok = inflater.Feed(data + position, n);
        else if (type == kPLTE) ok = HandlePalette(n);
        else if (type == ktRNS) ok = HandleTransparency(n);
        else if (type == kgAMA) ok = HandleGamma(n);
        if (!ok) return false;
    }
    if (!inflater.Started()) return true;
    if (colourType == kIndexed && !palettePresent) return false;
    // A target that is external or already holds pixels is left as it is, and the call still
    // succeeds.
    if (target->external || target->HasPixels()) return true;
    if (!target->Init(PixelBuffer::kArgb32, width, height, nullptr, 0, false)) return true;
    // Set before StorePasses, which may raise the flag for missing rows.
    target->hasAlpha = hasAlpha;
    target->LockBits();
    StorePasses(filtered.get(), inflater.Produced());
    target->UnlockBits();
    return true;
}
