#pragma once
// The reader of tags, bit fields and shared records over a movie's bytes. A plain record
// that does not own its buffer; copy it freely to scan ahead.
//
// Every read is checked: a read that would pass the readable limit (the end, and inside
// a tag the tag's end) returns 0 (or null) and sets the error flag, so a tag whose fields
// claim more than its length never reads into the following tag or out of the buffer.

#include <cstdint>

#include "foundation/ColorTransform.h"
#include "foundation/Matrix.h"
#include "foundation/Rect.h"
#include "movie/SoundInfo.h"

// The 16-bit tag header word: code in the upper 10 bits, a 6-bit length, and 0x3f for a
// 32-bit length that follows.
struct TagHeader {
    static constexpr int kLongLength = 0x3f;
    static constexpr int kShortSize = 2;
    static constexpr int kLongSize = 6;
    static constexpr int kMaxCode = 1023;
};

// Results of TagReader::ReadTagHeader besides a tag code.
constexpr int kTagNotArrived = -1;
constexpr int kTagBad = -2;

struct TagReader {
    static constexpr int32_t kUnbounded = 0x7fffffff;
    static constexpr int32_t kNoTagEnd = 0x20000000;

    const uint8_t* data = nullptr;
    int32_t position = 0;
    int32_t end = kUnbounded;  // -1 also means unbounded
    int32_t tagStart = 0;
    int32_t tagEnd = kNoTagEnd;
    int32_t tagCode = 0;  // the raw header word while it is read, then the code
    uint32_t bitBuffer = 0;
    int32_t bitsLeft = 0;
    uint8_t error = 0;

    // A negative length means unbounded.
    void Init(const uint8_t* bytes, int32_t start, int32_t length);

    // The offset below which reads succeed: the end, and the tag's end once a tag is open.
    int32_t Limit() const;
    bool HasError() const { return error != 0; }

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    // Leaves the position on failure.
    uint32_t ReadU32Checked();
    int32_t ReadFixed() { return int32_t(ReadU32()); }      // 16.16
    int16_t ReadFixed8() { return int16_t(ReadU16()); }     // 8.8

    // The tag code, kTagNotArrived (position back at the tag's start) or kTagBad.
    // `available` is how many bytes of the buffer are present.
    int ReadTagHeader(int32_t available);

    // Copies min(count, tag end - position) bytes; nothing (and the error flag) when that
    // would pass the limit.
    int32_t ReadBytes(void* destination, int32_t count);
    bool Skip(int32_t count);

    // A NUL-terminated string inside the buffer; null (error flag set, position at the
    // limit) when no NUL comes before the limit.
    const char* ReadStringInPlace();
    // The same as a new text (FreeText); null on failure.
    char* ReadStringCopy();
    bool SkipString();
    const char* ReadStringChecked() { return ReadStringInPlace(); }
    bool SkipStringChecked() { return SkipString(); }

    // red | green << 8 | blue << 16 | alpha << 24, alpha 0xff when absent.
    uint32_t ReadColor(bool withAlpha);
    // Components in the order blue, green, red, alpha.
    void ReadColorWide(bool withAlpha, uint16_t out[4]);
    uint32_t ReadEncodedU32();

    void ResetBits() { bitsLeft = 0; bitBuffer = 0; }
    uint32_t ReadBits(int n);
    int32_t ReadSignedBits(int n);
    bool ReadBit() { return ReadBits(1) != 0; }
    void AlignToByte();

    void ReadRect(Rect* out);
    int32_t ReadMatrix(Matrix* out);
    void ReadColorTransform(ColorTransform* out, bool withAlpha);
    // Skips the record when out is null.
    void ReadSoundInfo(SoundInfo* out);
    // Skips a filter list in the file encoding; false when it runs past the tag.
    bool SkipFilterList();
    // The bytes of a filter list. A list cut short by the limit keeps what there is (its
    // reader ends it at the last whole filter): the position goes to the limit, the error
    // flag stays clear and the answer is false.
    bool TakeFilterListBytes(const uint8_t** bytes, int32_t* length);

private:
    bool Take(int32_t count);  // advances over count bytes when they are readable
    void Refill();
};
