#pragma once
// Gathers the ID3 tags of MP3 data that arrives in blocks: the version 2 tag at the
// start (refused above the size cap) and the version 1 block at the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/Id3Tag.h"

// The loader's phases for each block of data.
constexpr int kId3PhaseFirst = 2;
constexpr int kId3PhaseMiddle = 3;
constexpr int kId3PhaseLast = 4;

class Id3Collector {
public:
    // Takes one block (null and 0 to ask again without data); true when the sound's
    // handler is to be told that tags are there.
    bool Deliver(const uint8_t* block, size_t length, int phase);
    void Clear();

    bool HasV1() const { return hasV1; }
    const uint8_t* V1() const { return hasV1 ? v1 : nullptr; }
    // The whole version 2 tag once every byte of it has arrived.
    bool HasCompleteV2() const { return hasV2 && v2.size() == v2Size; }
    const std::vector<uint8_t>& V2() const { return v2; }
    // The tags the collected bytes hold, version 2 values replacing version 1 ones.
    Id3Tags Tags() const;

private:
    void StartV2(const uint8_t* block, size_t length);

    uint8_t v1[kId3v1Bytes] = {};
    bool hasV1 = false;
    std::vector<uint8_t> v2;
    uint32_t v2Size = 0;
    bool hasV2 = false;
    bool v2Delivered = false;
    bool v2Refused = false;  // the header claimed more than the cap
};
