/*
 * Gathers a version 2 tag across successive blocks and copies a version 1 block from a block's
 * tail, leaving the parsing to the Id3Tag functions. Deliver opens the version 2 tag through
 * StartV2, appends bytes until the claimed size is reached and reports when tags can be read. Tags
 * parses the stored bytes afresh on each call.
 */
#include "sound/Id3Collector.h"

#include <algorithm>
#include <cstring>

void Id3Collector::Clear() { *this = Id3Collector(); }

void Id3Collector::StartV2(const uint8_t* block, size_t length) {
    Id3v2Header header;
    const Id3HeaderStatus status = ReadId3v2Header(block, length, &header);
    if (status == Id3HeaderStatus::TooLarge) v2Refused = true;
    if (status != Id3HeaderStatus::Complete && status != Id3HeaderStatus::Incomplete) return;
    if (header.majorVersion != 3 && header.majorVersion != 4) return;
    hasV2 = true;
    v2Size = header.tagBytes;
    v2.reserve(v2Size);
}

bool Id3Collector::Deliver(const uint8_t* block, size_t length, int phase) {
    if (!block) length = 0;
    if (phase == kId3PhaseFirst || phase == kId3PhaseMiddle) {
        if (!hasV2 && !v2Refused && length >= kId3v2HeaderBytes) StartV2(block, length);
        if (hasV2 && v2.size() < v2Size) {
            // A block may run past the tag, so just the missing bytes are taken: with v2Size 1000
            // and 600 held, a 512-byte block gives 400.
            const size_t n = std::min<size_t>(length, v2Size - v2.size());
            v2.insert(v2.end(), block, block + n);
            if (v2.size() < v2Size) return false;
        }
    }
    if ((phase == kId3PhaseMiddle || phase == kId3PhaseLast) && length >= kId3v1Bytes) {
        const uint8_t* last = block + length - kId3v1Bytes;
        if (IsId3v1Block(last, kId3v1Bytes)) {
            std::memcpy(v1, last, kId3v1Bytes);
            hasV1 = true;
        }
    }
    bool tell = hasV1;
    if (HasCompleteV2() && !v2Delivered) {
        v2Delivered = true;
        tell = true;
    }
    return tell;
}

Id3Tags Id3Collector::Tags() const {
    Id3Tags tags;
    if (hasV1) ReadId3v1(v1, &tags);
    if (HasCompleteV2()) ReadId3v2(v2.data(), v2.size(), &tags);
    return tags;
}
