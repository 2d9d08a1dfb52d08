/*
 * Builds movie bytes in a buffer that grows as fields are appended. Appended bytes go through
 * WriteBytes, which asks Reserve for room and drops the write when there is none. Bits collect in
 * partial and reach the buffer a byte at a time, so a run has to be flushed before byte fields
 * follow, or those bytes would land ahead of the pending bits. BeginTag leaves a blank header and
 * EndTag fills it once the body's length is known. An allocation failure sets a flag that stays
 * set, so one test of Failed at the end is enough.
 */
#include "movie/TagWriter.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "movie/TagReader.h"

int BitLength(uint32_t v) {
    int n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

int SignedBitLength(int32_t v) {
    // The complement makes negative values one smaller in magnitude: -4 becomes 3 and needs 3 bits
    // with its sign, while 4 needs 4.
    uint32_t m = v < 0 ? ~uint32_t(v) : uint32_t(v);
    return BitLength(m) + 1;
}

TagWriter::~TagWriter() = default;

TagWriter::TagWriter(TagWriter&& other) noexcept { *this = static_cast<TagWriter&&>(other); }

TagWriter& TagWriter::operator=(TagWriter&& other) noexcept {
    if (this == &other) return *this;
    bitsFree = other.bitsFree;
    partial = other.partial;
    data = std::move(other.data);
    length = other.length;
    capacity = other.capacity;
    tagCode = other.tagCode;
    tagOffset = other.tagOffset;
    longForm = other.longForm;
    failed = other.failed;
    // The source is left empty with no open tag and no pending bits, matching its moved-out
    // buffer.
    other.length = other.capacity = 0;
    other.bitsFree = 8;
    other.partial = 0;
    other.tagCode = -1;
    return *this;
}

bool TagWriter::Reserve(int32_t n) {
    if (n < 0) return false;
    int64_t need = int64_t(length) + n;
    if (need <= capacity) return true;
    // Doubles up to 64 KiB, then grows in steps of 64 KiB. A larger request gets 1024 spare bytes:
    // from 256, a need of 2000 gives 3024.
    int64_t grown = capacity <= 0x10000 ? int64_t(capacity) * 2 : int64_t(capacity) + 0x10000;
    if (grown < 256) grown = 256;
    if (grown < need) grown = need + 1024;
    if (grown > INT32_MAX) {
        failed = true;
        return false;
    }
    uint8_t* block = new (std::nothrow) uint8_t[size_t(grown)];
    if (!block) {
        failed = true;
        return false;
    }
    if (length) std::memcpy(block, data.get(), size_t(length));
    data.reset(block);
    capacity = int32_t(grown);
    return true;
}

void TagWriter::WriteBytes(const void* bytes, int32_t count) {
    if (count <= 0 || !Reserve(count)) return;
    std::memcpy(data.get() + length, bytes, size_t(count));
    length += count;
}

void TagWriter::WriteU8(uint32_t v) {
    uint8_t b = uint8_t(v);
    WriteBytes(&b, 1);
}

void TagWriter::WriteU16(uint32_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    WriteBytes(b, 2);
}

void TagWriter::WriteU32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    WriteBytes(b, 4);
}

void TagWriter::WriteString(const char* text) { WriteBytes(text, int32_t(std::strlen(text)) + 1); }

void TagWriter::WriteEncodedU32(uint32_t v) {
    for (int i = 0; i < 5; i++) {
        // The value 300 is written as 0xac 0x02. After four groups at most four bits are left, so
        // the fifth byte needs no mask.
        uint32_t group = i < 4 ? (v & 0x7f) : v;
        v = i < 4 ? v >> 7 : 0;
        WriteU8(v ? (group | 0x80) : group);
        if (!v) break;
    }
}

void TagWriter::WriteBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
        // Counting down first makes bitsFree the index of the bit to set, so a new byte fills from
        // bit 7.
        bitsFree--;
        if ((value >> i) & 1) partial |= uint8_t(1u << bitsFree);
        if (bitsFree == 0) {
            WriteU8(partial);
            partial = 0;
            bitsFree = 8;
        }
    }
}

void TagWriter::FlushBits() {
    if (bitsFree == 8) return;
    WriteU8(partial);
    partial = 0;
    bitsFree = 8;
}

void TagWriter::PatchU32(int32_t offset, uint32_t v) {
    if (offset < 0 || int64_t(offset) + 4 > length) return;
    uint8_t* p = data.get() + offset;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void TagWriter::BeginTag(int code, bool longFormWanted) {
    if (InTag()) EndTag();
    FlushBits();
    tagCode = code & TagHeader::kMaxCode;
    // Taken after the flush, so the byte of a pending bit run stays in front of the header.
    tagOffset = length;
    longForm = longFormWanted;
    uint8_t header[TagHeader::kLongSize] = {};
    WriteBytes(header, longForm ? TagHeader::kLongSize : TagHeader::kShortSize);
}

void TagWriter::EndTag() {
    if (!InTag()) return;
    FlushBits();
    int headerSize = longForm ? TagHeader::kLongSize : TagHeader::kShortSize;
    // After a dropped write the header may not be in the buffer, so the tag is closed without
    // patching anything.
    if (failed || int64_t(tagOffset) + headerSize > length) {
        tagCode = -1;
        return;
    }
    int32_t bodyLength = length - tagOffset - headerSize;
    // A length field of 0x3f announces the long form, so a body of 63 bytes already needs it. The
    // body moves up four bytes to make room for the length.
    if (!longForm && bodyLength >= TagHeader::kLongLength) {
        if (!Reserve(4)) {
            tagCode = -1;
            return;
        }
        // The pointer is taken after Reserve, which may have moved the buffer.
        uint8_t* body = data.get() + tagOffset + TagHeader::kShortSize;
        std::memmove(body + 4, body, size_t(bodyLength));
        length += 4;
        longForm = true;
    }
    uint8_t* header = data.get() + tagOffset;
    if (longForm) {
        uint32_t word = uint32_t(tagCode) << 6 | TagHeader::kLongLength;
        header[0] = uint8_t(word);
        header[1] = uint8_t(word >> 8);
        PatchU32(tagOffset + 2, uint32_t(bodyLength));
    } else {
        // Code 9 with a body of 3 gives 0x0243, stored as 43 02.
        uint32_t word = uint32_t(tagCode) << 6 | uint32_t(bodyLength);
        header[0] = uint8_t(word);
        header[1] = uint8_t(word >> 8);
    }
    tagCode = -1;
}

void TagWriter::WriteRect(const Rect& r) {
    FlushBits();
    uint32_t largest = 0;
    for (int32_t v : {r.xmin, r.xmax, r.ymin, r.ymax}) {
        // Negating as unsigned also works for the lowest int32_t, which has no positive
        // counterpart.
        uint32_t m = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
        if (m > largest) largest = m;
    }
    int n = BitLength(largest) + 1;
    if (n < 15) n = 15;
    if (n > 31) n = 31;  // the widest the 5-bit count can announce
    WriteBits(uint32_t(n), 5);
    WriteBits(uint32_t(r.xmin), n);
    WriteBits(uint32_t(r.xmax), n);
    WriteBits(uint32_t(r.ymin), n);
    WriteBits(uint32_t(r.ymax), n);
    FlushBits();
}

void TagWriter::WriteStraightEdge(int32_t delta, bool vertical) {
    // The 4-bit size field holds 2..17 bits.
    if (delta > 65535) delta = 65535;
    if (delta < -65535) delta = -65535;
    uint32_t m = delta < 0 ? uint32_t(-delta) : uint32_t(delta);
    // The clamp above keeps this at 17 or less: 65535 takes 16 bits and a sign, stored as 15.
    int n = BitLength(m) + 1;
    if (n < 2) n = 2;
    WriteBits(1, 1);  // edge
    WriteBits(1, 1);  // straight
    WriteBits(uint32_t(n - 2), 4);
    WriteBits(0, 1);  // along one axis
    WriteBits(vertical ? 1 : 0, 1);
    WriteBits(uint32_t(delta), n);
}

void TagWriter::WriteTwipsScaleMatrix() {
    static const uint8_t kScale20[7] = {0xd9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00};
    FlushBits();
    WriteBytes(kScale20, 7);
}
