/*
 * Writes the tags for whole sounds, for starting them by id or class name, and for streamed sound.
 * The methods open a tag, write its fields in order and close it, except StreamBlock, which hands
 * finished bytes to Tag.
 */
#include "asm-lib/MovieWriter.h"

namespace {
// Compared with the upper four bits of a format byte: 0x2F >> 4 gives 2.
constexpr uint8_t kCodecMpegNibble = 2;
}

MovieWriter& MovieWriter::DefineSound(uint16_t id, uint8_t format, uint32_t sampleCount,
                                      const std::vector<uint8_t>& data, uint16_t mpegSeek) {
    TagWriter& w = BeginTag(kTagCodeSound, true);
    w.WriteU16(id);
    w.WriteU8(format);
    w.WriteU32(sampleCount);
    // The seek field exists only for this codec; for other formats mpegSeek is ignored.
    if ((format >> 4) == kCodecMpegNibble) w.WriteU16(mpegSeek);
    w.WriteBytes(data.data(), static_cast<int32_t>(data.size()));
    return EndTag();
}

MovieWriter& MovieWriter::StartSound(uint16_t id, const SoundInfo& info) {
    TagWriter& w = BeginTag(kTagCodeStartSound);
    w.WriteU16(id);
    WriteSoundInfo(w, info);
    return EndTag();
}

MovieWriter& MovieWriter::StartSound2(const std::string& className, const SoundInfo& info) {
    TagWriter& w = BeginTag(kTagCodeStartSound2);
    w.WriteString(className.c_str());
    WriteSoundInfo(w, info);
    return EndTag();
}

MovieWriter& MovieWriter::StreamHead(uint8_t playbackFormat, uint8_t streamFormat, uint16_t blockSamples,
                                     uint16_t latencySeek, bool second) {
    TagWriter& w = BeginTag(second ? kTagCodeStreamSoundHead2 : kTagCodeStreamSoundHead);
    w.WriteU8(playbackFormat);
    w.WriteU8(streamFormat);
    w.WriteU16(blockSamples);
    // The stream format decides here, not the playback format, since the field describes the
    // streamed data.
    if ((streamFormat >> 4) == kCodecMpegNibble) w.WriteU16(latencySeek);
    return EndTag();
}

MovieWriter& MovieWriter::StreamBlock(const std::vector<uint8_t>& data) {
    return Tag(kTagCodeStreamSoundBlock, data, true);
}

MovieWriter& MovieWriter::StreamBlockMpeg(uint16_t sampleCount, int16_t seek, const std::vector<uint8_t>& frames) {
    TagWriter& w = BeginTag(kTagCodeStreamSoundBlock, true);
    w.WriteU16(sampleCount);
    // The cast keeps the bits of a negative seek: -1 is written as 0xFFFF.
    w.WriteU16(static_cast<uint16_t>(seek));
    w.WriteBytes(frames.data(), static_cast<int32_t>(frames.size()));
    return EndTag();
}
