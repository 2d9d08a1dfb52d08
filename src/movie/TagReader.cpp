/*
 * Decodes little-endian fields, tag headers, strings and bit fields from a borrowed byte buffer.
 * Fixed-size byte reads are checked by Take against Limit, while bit reads load four bytes ahead
 * in Refill and are checked in ReadBits as the bits are used. ReadTagHeader sets tagEnd, which
 * narrows Limit to the tag's body until the caller moves position there and puts kNoTagEnd back.
 * The error flag stays set across reads, so a caller can read several fields and test it once. Bit
 * reads leave position ahead of the bits used, so AlignToByte has to come before the next byte
 * read.
 */
#include "movie/TagReader.h"

#include <cstring>

#include "foundation/TextHelpers.h"

namespace {

int32_t AddSaturated(int32_t a, int32_t b) {
    int64_t s = int64_t(a) + b;
    return s > INT32_MAX ? INT32_MAX : int32_t(s);
}

}  // namespace

void TagReader::Init(const uint8_t* bytes, int32_t start, int32_t length) {
    *this = TagReader();
    data = bytes;
    position = start;
    end = length < 0 ? kUnbounded : length;
    tagEnd = kNoTagEnd;
}

int32_t TagReader::Limit() const {
    if (!data) return 0;  // a reader that was never given a buffer reads nothing
    int32_t limit = end < 0 ? kUnbounded : end;
    // kNoTagEnd takes part as well, so an unbounded reader outside a tag has a limit of
    // 0x20000000.
    if (tagEnd >= 0 && tagEnd < limit) limit = tagEnd;
    return limit;
}

// A successful check leaves the position alone, so the readers save it first and advance it
// themselves.
bool TagReader::Take(int32_t count) {
    if (position >= 0 && int64_t(position) + count <= Limit()) return true;
    error = 1;
    // Still move on, so that a loop over a damaged tag always ends.
    position = AddSaturated(position, count);
    return false;
}

uint8_t TagReader::ReadU8() {
    int32_t p = position;
    if (!Take(1)) return 0;
    position = p + 1;
    return data[p];
}

uint16_t TagReader::ReadU16() {
    int32_t p = position;
    if (!Take(2)) return 0;
    position = p + 2;
    return uint16_t(data[p] | data[p + 1] << 8);
}

uint32_t TagReader::ReadU32() {
    int32_t p = position;
    if (!Take(4)) return 0;
    position = p + 4;
    return uint32_t(data[p]) | uint32_t(data[p + 1]) << 8 | uint32_t(data[p + 2]) << 16 |
           uint32_t(data[p + 3]) << 24;
}

uint32_t TagReader::ReadU32Checked() {
    // Tested here first because a failing Take would move the position.
    if (position < 0 || int64_t(position) + 4 > Limit()) {
        error = 1;
        return 0;
    }
    return ReadU32();
}

int TagReader::ReadTagHeader(int32_t available) {
    // The buffer's end is used instead of Limit, so a tagEnd left from the previous tag does not
    // block the next header.
    int32_t boundedEnd = !data ? 0 : end < 0 ? kUnbounded : end;
    if (position < 0 || position > boundedEnd) {
        error = 1;
        return kTagBad;
    }
    if (available > boundedEnd) available = boundedEnd;
    tagStart = position;
    if (int64_t(available) - position < TagHeader::kShortSize) {
        tagCode = 0;
        return kTagNotArrived;
    }
    uint32_t word = uint32_t(data[position] | data[position + 1] << 8);
    position += TagHeader::kShortSize;
    tagCode = int32_t(word);
    int64_t length = word & TagHeader::kLongLength;
    // The word 0x0043 is code 1 with a length of 3; 0x007f is code 1 with its length in the next
    // four bytes.
    if (length == TagHeader::kLongLength) {
        if (int64_t(available) - position < 4) {
            position = tagStart;
            return kTagNotArrived;
        }
        const uint8_t* p = data + position;
        length = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        position += 4;
        if (length < 0) return kTagBad;
    }
    int64_t bodyEnd = position + length;
    // tagEnd is set even when the body is still arriving, while the position goes back to the
    // header so that the same call can be repeated.
    tagEnd = bodyEnd > INT32_MAX ? INT32_MAX : int32_t(bodyEnd);
    if (bodyEnd > available) {
        position = tagStart;
        return kTagNotArrived;
    }
    tagCode = int32_t(word >> 6);
    return tagCode;
}

int32_t TagReader::ReadBytes(void* destination, int32_t count) {
    if (position < 0 || count < 0) {
        error = 1;
        return 0;
    }
    int64_t n = count;
    // A count past the tag's end is shortened: at position 10 with tagEnd 16, asking for 20 copies
    // 6. A buffer that ends before that copies nothing.
    if (int64_t(tagEnd) - position < n) n = int64_t(tagEnd) - position;
    if (n < 0 || position + n > Limit()) {
        error = 1;
        return 0;
    }
    if (n) std::memcpy(destination, data + position, size_t(n));
    position += int32_t(n);
    return int32_t(n);
}

bool TagReader::Skip(int32_t count) {
    if (count < 0) {
        error = 1;
        return false;
    }
    int32_t p = position;
    if (!Take(count)) return false;
    position = p + count;
    return true;
}

const char* TagReader::ReadStringInPlace() {
    int32_t limit = Limit();
    if (position < 0 || position > limit) {
        error = 1;
        return nullptr;
    }
    const void* nul = std::memchr(data + position, 0, size_t(limit - position));
    if (!nul) {
        error = 1;
        position = limit;
        return nullptr;
    }
    const char* s = reinterpret_cast<const char*>(data + position);
    position = int32_t(static_cast<const uint8_t*>(nul) - data) + 1;
    return s;
}

char* TagReader::ReadStringCopy() {
    int32_t start = position;
    const char* s = ReadStringInPlace();
    if (!s) return nullptr;
    // The position is now one past the NUL: a start of 5 and a position of 9 give a length of 3.
    return DuplicateTextN(s, size_t(position - start - 1));
}

bool TagReader::SkipString() { return ReadStringInPlace() != nullptr; }

uint32_t TagReader::ReadColor(bool withAlpha) {
    // Declarators are initialised from left to right, which keeps the bytes in file order; calls
    // inside one expression would have no fixed order.
    uint32_t r = ReadU8(), g = ReadU8(), b = ReadU8();
    uint32_t a = withAlpha ? ReadU8() : 0xff;
    return r | g << 8 | b << 16 | a << 24;
}

void TagReader::ReadColorWide(bool withAlpha, uint16_t out[4]) {
    out[2] = ReadU8();
    out[1] = ReadU8();
    out[0] = ReadU8();
    out[3] = withAlpha ? ReadU8() : 255;
}

// Seven-bit groups, lowest first, with the top bit meaning that another follows: 0xac 0x02 gives
// 0x2c + (2 << 7) = 300. The fifth byte adds its low four bits and ends the value whatever its top
// bit says. A failed read gives 0, which also ends the loop.
uint32_t TagReader::ReadEncodedU32() {
    uint32_t value = 0;
    for (int i = 0; i < 5; i++) {
        uint32_t byte = ReadU8();
        if (i < 4)
            value |= (byte & 0x7f) << (7 * i);
        else
            value |= byte << 28;
        if (!(byte & 0x80)) break;
    }
    return value;
}

void TagReader::Refill() {
    // Four bytes at once, big-endian; bytes past the limit read as 0 (the error shows when
    // a bit of theirs is used).
    int32_t limit = Limit();
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) {
        int64_t at = int64_t(position) + i;
        v <<= 8;
        if (at >= 0 && at < limit) v |= data[at];
    }
    bitBuffer = v;
    bitsLeft = 32;
    position = AddSaturated(position, 4);
}

uint32_t TagReader::ReadBits(int n) {
    if (n <= 0) return 0;
    if (n > 32) n = 32;
    uint32_t result;
    if (n <= bitsLeft) {
        // Shifting a 32-bit value by 32 is undefined, so full-width reads are handled apart here
        // and below.
        result = n == 32 ? bitBuffer : bitBuffer >> (32 - n);
        bitBuffer = n == 32 ? 0 : bitBuffer << n;
        bitsLeft -= n;
    } else {
        // The field straddles two loads: with 3 bits left and n = 10, those 3 become the high
        // part, 7 come from the new load and 25 remain.
        int have = bitsLeft;
        uint32_t high = have ? bitBuffer >> (32 - have) : 0;
        int rest = n - have;
        Refill();
        uint32_t low = bitBuffer >> (32 - rest);
        bitBuffer = rest == 32 ? 0 : bitBuffer << rest;
        bitsLeft = 32 - rest;
        result = rest == 32 ? low : (high << rest) | low;
    }
    // The bytes touched end where the whole unread bytes of the buffer begin.
    if (position < 0 || int64_t(position) - bitsLeft / 8 > Limit()) {
        error = 1;
        return 0;
    }
    return result;
}

int32_t TagReader::ReadSignedBits(int n) {
    uint32_t v = ReadBits(n);
    if (n <= 0) return 0;
    if (n >= 32) return int32_t(v);
    // Sign extension by flipping and subtracting the sign bit: for n = 5, 29 becomes 13, then 13 -
    // 16 = -3.
    uint32_t sign = uint32_t(1) << (n - 1);
    return int32_t((v ^ sign) - sign);
}

void TagReader::AlignToByte() {
    // Gives back the whole bytes loaded but not used. Fewer than 8 bits may stay in the buffer,
    // which is why the record readers begin with ResetBits.
    while (bitsLeft >= 8) {
        position--;
        bitsLeft -= 8;
    }
}

void TagReader::ReadRect(Rect* out) {
    ResetBits();
    int n = int(ReadBits(5));
    out->xmin = ReadSignedBits(n);
    out->xmax = ReadSignedBits(n);
    out->ymin = ReadSignedBits(n);
    out->ymax = ReadSignedBits(n);
    AlignToByte();
}

int32_t TagReader::ReadMatrix(Matrix* out) {
    ResetBits();
    Matrix m;
    // A scale or rotation pair that is absent keeps the default values of Matrix.
    if (ReadBit()) {
        int n = int(ReadBits(5));
        m.a = ReadSignedBits(n);
        m.d = ReadSignedBits(n);
    }
    if (ReadBit()) {
        int n = int(ReadBits(5));
        m.b = ReadSignedBits(n);
        m.c = ReadSignedBits(n);
    }
    int n = int(ReadBits(5));
    m.tx = ReadSignedBits(n);
    m.ty = ReadSignedBits(n);
    m.form = Matrix::kFixedForm;
    AlignToByte();
    if (position > Limit()) error = 1;
    *out = m;
    return position;
}

void TagReader::ReadColorTransform(ColorTransform* out, bool withAlpha) {
    ResetBits();
    ColorTransform cx;
    int f = int(ReadBits(2));
    // One width serves both groups, and the multipliers come before the offsets.
    int n = int(ReadBits(4));
    cx.flags = f;
    if (f & ColorTransform::kHasMultipliers) {
        cx.redMultiplier = int16_t(ReadSignedBits(n));
        cx.greenMultiplier = int16_t(ReadSignedBits(n));
        cx.blueMultiplier = int16_t(ReadSignedBits(n));
        if (withAlpha) cx.alphaMultiplier = int16_t(ReadSignedBits(n));
    }
    if (f & ColorTransform::kHasOffsets) {
        cx.redOffset = int16_t(ReadSignedBits(n));
        cx.greenOffset = int16_t(ReadSignedBits(n));
        cx.blueOffset = int16_t(ReadSignedBits(n));
        if (withAlpha) cx.alphaOffset = int16_t(ReadSignedBits(n));
    }
    AlignToByte();
    *out = cx;
}

void TagReader::ReadSoundInfo(SoundInfo* out) {
    SoundInfo info;
    info.flags = ReadU8();
    if (info.flags & SoundInfo::kHasInPoint) info.inPoint = ReadU32();
    if (info.flags & SoundInfo::kHasOutPoint) info.outPoint = ReadU32();
    if (info.flags & SoundInfo::kHasLoops) info.loopCount = ReadU16();
    if (info.flags & SoundInfo::kHasEnvelope) {
        int count = ReadU8();
        for (int i = 0; i < count && !error; i++) {
            SoundEnvelopePoint p;
            p.position = ReadU32();
            p.leftLevel = ReadU16();
            p.rightLevel = ReadU16();
            // Points beyond the array's size are still read, so that the position ends after the
            // whole record.
            if (i < SoundInfo::kMaxEnvelopePoints) info.envelope[info.envelopeCount++] = p;
        }
    }
    if (out) *out = info;
}

// A filter list in the file encoding, skipped; false when it runs past the tag.
bool TagReader::SkipFilterList() {
    int count = ReadU8();
    for (int i = 0; i < count && !HasError(); i++) {
        int type = ReadU8();
        int32_t size = 0;
        switch (type) {
        case 0: size = 23; break;
        case 1: size = 9; break;
        case 2: size = 15; break;
        case 3: size = 27; break;
        case 4:
        case 7: {
            int n = ReadU8();
            // Sizes leave out the bytes already read here, the type and the counts: n = 2 leaves
            // 29 bytes to skip.
            size = 5 * n + 19;
            break;
        }
        case 5: {
            int columns = ReadU8();
            int rows = ReadU8();
            size = 8 + 4 * columns * rows + 4 + 1;
            break;
        }
        case 6: size = 80; break;
        default: size = 0; break;
        }
        Skip(size);
    }
    return !HasError();
}

bool TagReader::TakeFilterListBytes(const uint8_t** bytes, int32_t* length) {
    *bytes = nullptr;
    *length = 0;
    // An error from an earlier field is not mistaken for a cut list and stays set.
    if (HasError()) return false;
    const int32_t start = position;
    const bool whole = SkipFilterList();
    if (!whole) {
        // A failed skip may have run past the limit. The position comes back to it and the flag is
        // cleared, so the bytes before the limit can still be used.
        position = Limit() > start ? Limit() : start;
        error = 0;
        ResetBits();
    }
    if (position > start) {
        *bytes = data + start;
        *length = position - start;
    }
    return whole;
}
