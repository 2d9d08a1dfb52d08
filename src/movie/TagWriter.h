#pragma once
// Builds movie bytes in memory: little-endian fields, bit runs written most significant
// bit first, and tags whose headers are filled in when they end. One tag is open at a
// time; a nested tag list (a sprite's) is built in its own writer and appended.

#include <cstdint>
#include <memory>

#include "foundation/Rect.h"

class TagWriter {
public:
    TagWriter() = default;
    ~TagWriter();
    TagWriter(const TagWriter&) = delete;
    TagWriter& operator=(const TagWriter&) = delete;
    TagWriter(TagWriter&& other) noexcept;
    TagWriter& operator=(TagWriter&& other) noexcept;

    // Room for n more bytes; false (and the write dropped) when allocation fails.
    bool Reserve(int32_t n);

    void WriteU8(uint32_t v);
    void WriteU16(uint32_t v);
    void WriteU32(uint32_t v);
    void WriteBytes(const void* bytes, int32_t count);
    // The text and its NUL.
    void WriteString(const char* text);
    void WriteEncodedU32(uint32_t v);

    // The low n bits of value, most significant first; bytes are appended as they fill.
    void WriteBits(uint32_t value, int n);
    // Ends a bit run: a partly filled byte is appended.
    void FlushBits();

    // Opens a tag and reserves its header (2 bytes, or 6 in the long form).
    void BeginTag(int code, bool longForm);
    // Fills the open tag's header. A short-form tag whose body grew past 62 bytes is
    // given the long form, since its length does not fit the 6-bit field.
    void EndTag();
    bool InTag() const { return tagCode >= 0; }

    // A fresh bit run of the rectangle with at least 15 bits per value.
    void WriteRect(const Rect& r);
    // A straight edge record of a shape along one axis.
    void WriteStraightEdge(int32_t delta, bool vertical);
    // A matrix scaling by 20 (twips per pixel), without rotation or translation.
    void WriteTwipsScaleMatrix();

    const uint8_t* Data() const { return data.get(); }
    int32_t Length() const { return length; }
    bool Failed() const { return failed; }
    // Overwrites bytes already written (headers filled in later).
    void PatchU32(int32_t offset, uint32_t v);

private:
    int bitsFree = 8;
    uint8_t partial = 0;
    std::unique_ptr<uint8_t[]> data;
    int32_t length = 0;
    int32_t capacity = 0;
    int tagCode = -1;
    int32_t tagOffset = 0;
    bool longForm = false;
    bool failed = false;
};

// Bits needed for v as an unsigned field (0 for 0).
int BitLength(uint32_t v);
// Bits needed for v as a signed field (1 for 0 and -1).
int SignedBitLength(int32_t v);
