/*
 * Reads and writes big-endian values at one shared position, over borrowed bytes or a buffer of
 * its own. Writes funnel through WriteBytes, which has EnsureRoom grow or copy the storage first;
 * reads ask CanRead before touching data. A failure in either direction sets an error flag that
 * stays set, so a caller can run a series of calls and check once at the end. The size is the
 * extent of the storage, which growth can push beyond the last byte written.
 */
#include "foundation/ByteBuffer.h"

#include <cstring>
#include <new>

// The const_cast is never written through, because EnsureRoom replaces borrowed bytes with an
// owned copy before the first write.
ByteBuffer::ByteBuffer(const uint8_t* bytes, uint32_t byteCount)
    : ownsBytes(false), data(const_cast<uint8_t*>(bytes)), size(bytes ? byteCount : 0) {}

ByteBuffer::~ByteBuffer() {
    if (ownsBytes) delete[] data;
}

bool ByteBuffer::EnsureRoom(uint32_t count) {
    // Tested by subtraction, as position + count could wrap around 32 bits.
    if (count > UINT32_MAX - position) return false;
    uint32_t need = position + count;
    if (need <= size && ownsBytes) return true;
    uint32_t newSize = size;
    if (need > size) {
        // Computed in 64 bits so growth cannot wrap. An empty buffer goes to 256 bytes; size 300
        // with 2000 needed doubles to 600, which is too small, so it becomes 3024; size 100000
        // grows by 65536 to 165536.
        uint64_t grown = size <= kDoublingLimit ? uint64_t{size} * 2 : uint64_t{size} + kLinearGrowth;
        if (grown < kMinimumSize) grown = kMinimumSize;
        if (grown < need) grown = uint64_t{need} + kExtraOverNeed;
        if (grown > UINT32_MAX) grown = need;
        newSize = static_cast<uint32_t>(grown);
    }
    // Zero-filled, so a write placed beyond the old end leaves zeros in the gap.
    uint8_t* fresh = new (std::nothrow) uint8_t[newSize]();
    if (!fresh) return false;
    if (data && size) std::memcpy(fresh, data, size);
    if (ownsBytes) delete[] data;
    data = fresh;
    size = newSize;
    ownsBytes = true;
    return true;
}

bool ByteBuffer::WriteBytes(const void* bytes, uint32_t count) {
    if (!count) return true;
    if (!EnsureRoom(count)) {
        error = true;
        return false;
    }
    std::memcpy(data + position, bytes, count);
    position += count;
    return true;
}

bool ByteBuffer::WriteU8(uint8_t v) { return WriteBytes(&v, 1); }

bool ByteBuffer::WriteU16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return WriteBytes(b, 2);
}

bool ByteBuffer::WriteU32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
    return WriteBytes(b, 4);
}

bool ByteBuffer::WriteDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // High word first: 1.0 is stored as 3F F0 followed by six zero bytes.
    return WriteU32(static_cast<uint32_t>(bits >> 32)) && WriteU32(static_cast<uint32_t>(bits));
}

bool ByteBuffer::CanRead(uint32_t count) {
    // position may lie past the end after a failed read or SetPosition, so it is compared first;
    // otherwise size - position would wrap.
    if (position <= size && count <= size - position) return true;
    error = true;
    position = count > UINT32_MAX - position ? UINT32_MAX : position + count;
    return false;
}

uint8_t ByteBuffer::ReadU8() {
    if (!CanRead(1)) return 0;
    return data[position++];
}

uint16_t ByteBuffer::ReadU16() {
    if (!CanRead(2)) return 0;
    uint16_t v = static_cast<uint16_t>((data[position] << 8) | data[position + 1]);
    position += 2;
    return v;
}

uint32_t ByteBuffer::ReadU32() {
    if (!CanRead(4)) return 0;
    const uint8_t* p = data + position;
    position += 4;
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would overflow a signed
    // int.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

double ByteBuffer::ReadDouble() {
    // Checks all eight bytes at once, so a short buffer gives 0 and not half a value.
    if (!CanRead(8)) return 0;
    uint64_t hi = ReadU32();
    uint64_t lo = ReadU32();
    uint64_t bits = (hi << 32) | lo;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool ByteBuffer::ReadBytes(void* out, uint32_t count) {
    if (!CanRead(count)) {
        std::memset(out, 0, count);
        return false;
    }
    std::memcpy(out, data + position, count);
    position += count;
    return true;
}
