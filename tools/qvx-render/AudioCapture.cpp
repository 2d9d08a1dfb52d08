/*
 * Plays a movie's sounds through a mixer into a recording device and saves the result as a RIFF
 * wave file. Device and mixer share one virtual clock that moves only through Advance, and Write
 * takes the device's timeline from the start up to that clock's present time.
 */
#include "AudioCapture.h"

#include <cstdio>

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
}  // namespace

AudioCapture::AudioCapture() {
    mixer.Init();
    device.KeepTimeline(clock.NowMs());
}

AudioCapture::~AudioCapture() {
    // The sound hooks were built on the mixer, so they go before it shuts down.
    sound.reset();
    mixer.Shutdown();
}

PlayerSound& AudioCapture::Attach(MoviePlayer& player) {
    sound = std::make_unique<PlayerSound>(player, mixer);
    return *sound;
}

void AudioCapture::Advance(uint32_t ms) { clock.Advance(ms); }

bool AudioCapture::Write(const std::string& path) {
    return WriteWaveFile(path, device.TimelineUntil(clock.NowMs()), mixer.OutputFormat());
}

bool WriteWaveFile(const std::string& path, const std::vector<uint8_t>& pcm, uint32_t format) {
    const uint32_t channels = (format & 0x01) ? 2 : 1;
    const uint32_t bits = (format & 0x02) ? 16 : 8;
    const uint32_t rate = uint32_t(WaveFormatRate(format & 0x0F));
    // Bytes per sample frame: format 3 means 2 channels of 16 bits, so 4.
    const uint32_t align = channels * bits / 8;
    std::vector<uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: WAVE takes 4, the fmt chunk 24 and the data header
    // 8, which makes 36.
    PutU32(file, uint32_t(36 + pcm.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutU32(file, 16);
    PutU16(file, 1);  // PCM
    PutU16(file, channels);
    PutU32(file, rate);
    PutU32(file, rate * align);
    PutU16(file, align);
    PutU16(file, bits);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutU32(file, uint32_t(pcm.size()));
    file.insert(file.end(), pcm.begin(), pcm.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}
