#pragma once

#include <cstdint>

#include "foundation/Assert.h"

// Reads an operand inside [position, end); a read past the end gives 0 and sets the
// error flag, a text without its NUL inside the range gives "" and sets it too.
class OperandReader {
public:
    OperandReader(const uint8_t* start, const uint8_t* end) : position(start), end(end) {}
    // Inline while the whole value lies inside the range (every push and jump reads
    // one); the byte-wise reads take the rest.
    uint8_t U8() { return position < end ? *position++ : ByteAtEnd(); }
    uint16_t U16() {
        if (end - position < 2) return U16ByBytes();
        uint16_t v = uint16_t(position[0] | position[1] << 8);
        position += 2;
        return v;
    }
    int16_t S16() { return int16_t(U16()); }
    uint32_t U32() {
        if (end - position < 4) return U32ByBytes();
        uint32_t v = uint32_t(position[0]) | uint32_t(position[1]) << 8 | uint32_t(position[2]) << 16 |
                     uint32_t(position[3]) << 24;
        position += 4;
        return v;
    }
    const char* Text();
    bool AtEnd() const { return position >= end; }
    bool HasError() const { return error; }
    const uint8_t* Position() const { return position; }
    const uint8_t* End() const { return end; }
    // Passes bytes the caller has read itself (at most those left).
    void Skip(uint32_t count) {
        QVX_ASSERT(count <= uint32_t(end - position));
        position += count;
    }

private:
    uint8_t ByteAtEnd();
    uint16_t U16ByBytes();
    uint32_t U32ByBytes();

    const uint8_t* position;
    const uint8_t* end;
    bool error = false;
};
