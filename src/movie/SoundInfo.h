#pragma once
// The sound-info record of start-sound tags and button sounds.

#include <cstdint>

struct SoundEnvelopePoint {
    uint32_t position = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

struct SoundInfo {
    static constexpr int kMaxEnvelopePoints = 8;
    static constexpr uint8_t kHasInPoint = 0x01;
    static constexpr uint8_t kHasOutPoint = 0x02;
    static constexpr uint8_t kHasLoops = 0x04;
    static constexpr uint8_t kHasEnvelope = 0x08;
    static constexpr uint8_t kNoMultiple = 0x10;
    static constexpr uint8_t kStop = 0x20;

    uint8_t flags = 0;  // the record's first byte as it stands
    uint32_t inPoint = 0;
    uint32_t outPoint = 0;
    uint16_t loopCount = 0;
    uint8_t envelopeCount = 0;  // points kept, at most 8
    SoundEnvelopePoint envelope[kMaxEnvelopePoints];

    uint8_t SyncFlags() const { return uint8_t(flags >> 4); }
};
