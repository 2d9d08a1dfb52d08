#pragma once
// ID3 tags of MP3 data: the 128-byte version 1 block and version 2 tags (2.2 is
// recognised without frames; 2.3 and 2.4 with unsynchronisation, compressed frames
// and text, URL and comment frames), read into named UTF-8 values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

constexpr size_t kId3v1Bytes = 128;
constexpr size_t kId3v2HeaderBytes = 10;
// Sizes a tag or a frame may claim. A larger tag is refused, and a larger frame
// ends the reading, so a file cannot make the reader allocate what it merely claims.
constexpr uint32_t kId3MaxTagBytes = 8u << 20;
constexpr uint32_t kId3MaxFrameBytes = 1u << 20;

// The values in the order they were first set; setting a name again replaces its value.
struct Id3Tags {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> comments;  // every "COMM" frame, in order

    void Set(const std::string& name, const std::string& value);
    const std::string* Find(const std::string& name) const;
};

// A block of at least 128 bytes that begins with "TAG".
bool IsId3v1Block(const uint8_t* block, size_t length);
// "songname", "artist", "album", "year", "comment", then "track" and "genre".
void ReadId3v1(const uint8_t* block, Id3Tags* tags);

enum class Id3HeaderStatus {
    NoTag,       // not a valid header
    Incomplete,  // valid, but the data ends before the tag does
    TooLarge,    // valid, but the tag is above kId3MaxTagBytes
    Complete,
};

struct Id3v2Header {
    uint8_t majorVersion = 0;
    uint8_t flags = 0;
    uint32_t tagBytes = 0;  // the whole tag, header included
};

constexpr uint8_t kId3TagUnsynchronised = 0x80;
constexpr uint8_t kId3TagExtendedHeader = 0x40;

Id3HeaderStatus ReadId3v2Header(const uint8_t* data, size_t length, Id3v2Header* header);

// The frames of a complete tag of version 3 or 4 at the start of data; other
// versions add nothing. A malformed frame ends the list with what was read.
void ReadId3v2(const uint8_t* data, size_t length, Id3Tags* tags);
