/*
 * Decodes the first image of a GIF held in memory into a PixelBuffer. ReadHeader must run before
 * ReadImage, because it supplies the screen size, the background index and the global colour
 * table. ReadImage then works through extensions, which may set the transparent index, until an
 * image descriptor leads to DecodeImage. Reads share one position in the data, and the code reader
 * keeps its bit buffer and current sub-block between calls. Failures come back as false, and
 * pixels written before one stay in the target.
 */
#include "render/GifDecoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "render/PixelBuffer.h"

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kGraphicControlSize = 4;
constexpr uint8_t kTableFlag = 0x80;
constexpr uint8_t kInterlaceFlag = 0x40;
constexpr uint8_t kTransparentFlag = 0x01;
constexpr int32_t kMaxCodeWidth = 12;
// A larger minimum code size puts the clear code past the string table.
constexpr int32_t kMaxMinimumCodeSize = kMaxCodeWidth - 1;
constexpr uint32_t kOpaque = 0xFF000000u;

// Interlaced rows: four passes, each with its first row and step.
constexpr int32_t kInterlacePasses = 4;
// For a height of 10 the passes visit rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
constexpr int32_t kPassStart[kInterlacePasses] = {0, 4, 2, 1};
constexpr int32_t kPassStep[kInterlacePasses] = {8, 8, 4, 2};

uint32_t Little16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Keeps the target locked while the image is written.
class LockGuard {
public:
    // A buffer without pixels is neither locked nor unlocked. The destructor releases the lock on
    // each return path of DecodeImage.
    explicit LockGuard(PixelBuffer* buffer) : target(buffer->HasPixels() ? buffer : nullptr) {
        if (target) target->LockBits();
    }
    ~LockGuard() {
        if (target) target->UnlockBits();
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    PixelBuffer* target;
};

}  // namespace

// Null bytes count as length 0, so the first read fails. A failed allocation of the work area
// shows up later, as false from ReadHeader or ReadImage.
GifDecoder::GifDecoder(const uint8_t* bytes, uint32_t length, PixelBuffer* out)
    : size(bytes ? length : 0), data(bytes), target(out), work(new (std::nothrow) WorkArea()) {}

GifDecoder::~GifDecoder() { delete work; }

bool GifDecoder::Read(void* out, uint32_t count) {
    // The position never passes the size, so the subtraction cannot wrap, whereas position + count
    // could. A failed read leaves the position unchanged.
    if (count > size - position) return false;
    std::memcpy(out, data + position, count);
    position += count;
    return true;
}

bool GifDecoder::ReadColourTable(uint8_t flags, ColourTable* table) {
    // Gives 2 to 256 entries, always a power of two; DecodeImage relies on that when it masks
    // indices.
    table->count = 2u << (flags & 7);
    // Entries past the count read as black, which covers a background index beyond the table.
    std::memset(table->entries, 0, sizeof(table->entries));
    for (uint32_t i = 0; i < table->count; i++) {
        if (!Read(table->entries[i], 3)) return false;
    }
    return true;
}

bool GifDecoder::ReadHeader() {
    if (!work) return false;
    uint8_t signature[6];
    if (!Read(signature, 6)) return false;
    if (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0) return false;
    uint8_t screen[7];
    if (!Read(screen, 7)) return false;
    screenWidth = uint16_t(Little16(screen));
    screenHeight = uint16_t(Little16(screen + 2));
    backgroundIndex = screen[5];
    if (screen[4] & kTableFlag) return ReadColourTable(screen[4], &global);
    return true;
}

// Each sub-block starts with its length, and a length of 0 ends the chain.
bool GifDecoder::SkipSubBlocks() {
    for (;;) {
        uint8_t length;
        if (!ReadByte(&length)) return false;
        if (length == 0) return true;
        if (length > size - position) return false;
        position += length;
    }
}

bool GifDecoder::ReadExtension() {
    uint8_t label;
    if (!ReadByte(&label)) return false;
    if (label == kGraphicControlLabel) {
        uint8_t blockSize, block[kGraphicControlSize];
        if (!ReadByte(&blockSize) || blockSize != kGraphicControlSize || !Read(block, kGraphicControlSize))
            return false;
        // Kept in the decoder, since the extension comes before the image it applies to.
        if (block[0] & kTransparentFlag) transparentIndex = block[3];
    }
    // After a graphic control block this consumes its terminator; for other labels it passes over
    // the whole extension.
    return SkipSubBlocks();
}

bool GifDecoder::ReadImage() {
    if (!work) return false;
    for (;;) {
        uint8_t introducer;
        if (!ReadByte(&introducer)) return false;
        if (introducer == kExtensionIntroducer) {
            if (!ReadExtension()) return false;
            continue;
        }
        // Anything else, including the end-of-file trailer, means there is no image to decode.
        if (introducer != kImageSeparator) return false;
        uint8_t descriptor[9];
        if (!Read(descriptor, 9)) return false;
        Placement place;
        place.left = int32_t(Little16(descriptor));
        place.top = int32_t(Little16(descriptor + 2));
        place.width = int32_t(Little16(descriptor + 4));
        place.height = int32_t(Little16(descriptor + 6));
        place.interlaced = (descriptor[8] & kInterlaceFlag) != 0;
        if (!(descriptor[8] & kTableFlag)) return DecodeImage(global, place);
        ColourTable local;
        // A local table replaces the global one for this image, background fill included.
        if (!ReadColourTable(descriptor[8], &local)) return false;
        return DecodeImage(local, place);
    }
}

void GifDecoder::FillBackground(const ColourTable& table) {
    if (!target->bits) return;
    const uint8_t* e = table.entries[backgroundIndex];
    // A transparent background becomes 0, which is also the premultiplied form of full
    // transparency.
    const uint32_t fill = transparentIndex == backgroundIndex
                              ? 0
                              : kOpaque | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    for (int32_t y = 0; y < target->height; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(target->bits + size_t(y) * size_t(target->rowBytes));
        for (int32_t x = 0; x < target->width; x++) row[x] = fill;
    }
}

// Codes are packed lowest bit first and may straddle bytes and sub-blocks. At width 3 the byte
// 0x8C yields 4, then 1, and leaves two bits for the next code. A zero-length block sets ended,
// which tells a regular finish from data that breaks off.
bool GifDecoder::NextCode(int32_t width, int32_t* code, bool* ended) {
    while (bitCount < width) {
        if (work->blockLeft == 0) {
            uint8_t length;
            if (!ReadByte(&length)) return false;
            if (length == 0) {
                *ended = true;
                return false;
            }
            if (!Read(work->block, length)) return false;
            work->blockPosition = 0;
            work->blockLeft = length;
        }
        // At most 11 bits are waiting here, so the buffer never holds more than 19 of its 32.
        bitBuffer |= uint32_t(work->block[work->blockPosition++]) << bitCount;
        work->blockLeft--;
        bitCount += 8;
    }
    *code = int32_t(bitBuffer & ((1u << width) - 1));
    bitBuffer >>= width;
    bitCount -= width;
    return true;
}

// A null rowPixels makes EmitStack skip the writes while its row and column still advance, so
// images reaching below the target decode to the end.
void GifDecoder::PointAtRow(Placement* place) const {
    const int32_t y = place->top + place->row;
    // Data past the image's last row belongs to no pixel.
    place->rowPixels = target->bits && place->row < place->height && y < target->height && place->visibleColumns > 0
                           ? reinterpret_cast<uint32_t*>(target->bits + size_t(y) * size_t(target->rowBytes)) + place->left
                           : nullptr;
}

// Row and column live in the Placement, so a string may run across row ends and the next one
// carries on from there.
void GifDecoder::EmitStack(int32_t depth, const uint32_t* pixels, Placement* place) {
    const uint8_t* indices = work->stack;
    // The string is on the stack last byte first.
    for (int32_t i = depth - 1; i >= 0; i--) {
        // Surplus data after the last row is ignored and is no error.
        if (place->row >= place->height || place->width == 0) return;
        if (place->rowPixels && place->column < place->visibleColumns) place->rowPixels[place->column] = pixels[indices[i]];
        if (++place->column < place->width) continue;
        place->column = 0;
        if (!place->interlaced) {
            place->row++;
        } else {
            place->row += kPassStep[place->pass];
            // Passes whose first row lies past the image have no rows.
            while (place->row >= place->height && place->pass + 1 < kInterlacePasses) {
                place->pass++;
                place->row = kPassStart[place->pass];
            }
        }
        PointAtRow(place);
    }
}

bool GifDecoder::DecodeImage(const ColourTable& table, Placement place) {
    if (!target->HasPixels() && !target->external) {
        if (target->Init(PixelBuffer::kArgb32, screenWidth, screenHeight, nullptr, 0, false))
            target->hasAlpha = transparentIndex >= 0 ? 1 : 0;
        else
            target->Free();
    }
    // Taken after the buffer may have been created above, as the guard looks for pixels once, when
    // it is constructed.
    LockGuard lock(target);
    FillBackground(table);
    // Each index's stored pixel: masked to the table, the transparent one 0.
    uint32_t pixels[256];
    for (uint32_t i = 0; i < 256; i++) {
        // With 4 table entries index 6 is read as 2, and it is transparent whenever 2 is.
        const uint32_t index = i & (table.count - 1) & 0xFF;
        const uint8_t* e = table.entries[index];
        pixels[i] = int32_t(index) == transparentIndex ? 0 : kOpaque | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2];
    }
    // An image 20 wide at left 90 in a target 100 wide shows 10 columns; one wholly to the right
    // shows 0.
    place.visibleColumns = target->bits ? std::max(0, std::min(place.width, target->width - place.left)) : 0;
    PointAtRow(&place);
    uint8_t minimum;
    if (!ReadByte(&minimum) || minimum > kMaxMinimumCodeSize) return false;
    // A minimum of 2 gives clear code 4, end code 5, first free entry 6 and codes of 3 bits.
    const int32_t clear = 1 << minimum, end = clear + 1;
    int32_t nextFree = clear + 2, width = minimum + 1;
    // Holding the clear code here means there is no previous string, so the first code after a
    // clear adds no table entry.
    int32_t previous = clear;
    uint8_t previousFirst = 0;
    work->blockLeft = 0;
    work->blockPosition = 0;
    bitBuffer = 0;
    bitCount = 0;
    for (;;) {
        int32_t code = 0;
        bool ended = false;
        // Data that stops at the block terminator without an end code still counts as complete.
        if (!NextCode(width, &code, &ended)) return ended;
        if (code == clear) {
            width = minimum + 1;
            nextFree = clear + 2;
            previous = clear;
            continue;
        }
        // The remaining sub-blocks are passed over, leaving the position after the image.
        if (code == end) return SkipSubBlocks();
        int32_t depth = 0, walk = code;
        // A code not in the table yet stands for the previous string followed by its own first
        // byte. With minimum 2, codes 1 and 6 after a clear give 1, then 1 1.
        if (code >= nextFree) {
            work->stack[depth++] = previousFirst;
            walk = previous;
        }
        // Follows the prefixes from the last byte back to a plain index below the clear code. The
        // limits keep damaged data from running past the tables or the stack.
        while (walk >= clear) {
            if (walk >= kMaxCodes || depth >= kStackSize) return false;
            work->stack[depth++] = work->suffix[walk];
            walk = work->prefix[walk];
        }
        if (depth >= kStackSize) return false;
        const uint8_t root = uint8_t(walk);
        work->stack[depth++] = root;
        if (previous != clear) {
            // A full table ends the image: no code may follow without a clear code.
            if (nextFree >= kMaxCodes) return false;
            // The new entry is the previous string plus the first byte of the current one.
            work->prefix[nextFree] = uint16_t(previous);
            work->suffix[nextFree] = root;
            nextFree++;
            // Codes widen as soon as the next free entry no longer fits: at 3 bits, when nextFree
            // reaches 8. At 12 bits the width stays.
            if (nextFree >= (1 << width) && width < kMaxCodeWidth) width++;
        }
        previous = code;
        previousFirst = root;
        EmitStack(depth, pixels, &place);
    }
}
