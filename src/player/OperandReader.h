#pragma once

#include <cstdint>

// Reads an operand inside [position, end); a read past the end gives 0 and sets the
// error flag, a text without its NUL inside the range gives "" and sets it too.
class OperandReader {
public:
    OperandReader(const uint8_t* start, const uint8_t* end) : position(start), end(end) {}
    uint8_t U8();
    uint16_t U16();
    int16_t S16() { return int16_t(U16()); }
    uint32_t U32();
    const char* Text();
    bool AtEnd() const { return position >= end; }
    bool HasError() const { return error; }
    const uint8_t* Position() const { return position; }

private:
    const uint8_t* position;
    const uint8_t* end;
    bool error = false;
};
