#pragma once
#include <cstdint>
#include <cstring>

#include "vm/VmRuntime.h"

namespace qvx {

// Bounded reader over a bytecode file: every read past the end, and every length or count
// larger than what remains, throws the malformed-file error.
class PoolReader {
public:
    PoolReader(VmRuntime* rt, const uint8_t* bytes, uint32_t length, uint32_t position = 0)
        : runtime(rt), start(bytes), size(length), pos(position) {}

    [[noreturn]] void Fail() { runtime->ThrowError(ErrorClass::Verification, kErrMalformed); }

    uint32_t Position() const { return pos; }
    uint32_t Remaining() const { return size - pos; }

    uint8_t U8() {
        if (pos >= size) Fail();
        return start[pos++];
    }
    uint32_t U16() {
        uint32_t lo = U8();
        return lo | (uint32_t(U8()) << 8);
    }
    // Seven bits per byte, at most five bytes; the fifth contributes all its bits.
    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            uint32_t byte = U8();
            if (i == 4) return value | (byte << 28);
            value |= (byte & 0x7F) << (7 * i);
            if (!(byte & 0x80)) break;
        }
        return value;
    }
    uint32_t U30() {
        uint32_t value = U32();
        if (value & 0xC0000000u) Fail();
        return value;
    }
    double D64() {
        if (Remaining() < 8) Fail();
        double d;
        std::memcpy(&d, start + pos, 8);
        pos += 8;
        return d;
    }
    const uint8_t* Bytes(uint32_t count) {
        if (count > Remaining()) Fail();
        const uint8_t* p = start + pos;
        pos += count;
        return p;
    }
    // A count of entries that each take at least one byte.
    uint32_t Count() {
        uint32_t n = U30();
        if (n > Remaining()) Fail();
        return n;
    }

private:
    VmRuntime* runtime;
    const uint8_t* start;
    uint32_t size;
    uint32_t pos;
};

}  // namespace qvx
