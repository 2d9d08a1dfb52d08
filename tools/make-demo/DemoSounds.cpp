#include "DemoSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "asm-lib/MovieWriter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 11025;
constexpr uint8_t kPcm11Mono16 = 0x06;  // PCM, 11 kHz, 16-bit, mono
constexpr uint8_t kPcm11Mono8 = 0x04;   // PCM, 11 kHz, 8-bit, mono
constexpr uint8_t kPlayback44Stereo16 = 0x0F;
constexpr uint16_t kTuneId = 40;
constexpr uint16_t kStreamSpriteId = 41;
constexpr uint16_t kStreamSpriteDepth = 30;
constexpr uint16_t kDemoButtonId = 15;  // the shapes demo's button
constexpr int kPressSlot = 2;           // over, then pressed

int16_t Sample16(double v) { return int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)); }

// Six plucked notes rising and falling, each a decaying sine with its octave.
std::vector<uint8_t> Tune() {
    const double notes[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25};
    const int noteSamples = kRate * 12 / 100;
    std::vector<uint8_t> out;
    for (double f : notes) {
        for (int i = 0; i < noteSamples; ++i) {
            const double t = double(i) / kRate;
            const double decay = std::exp(-t * 18) * std::min(1.0, i / 20.0);
            const int16_t s = Sample16(0.45 * decay * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t)));
            out.push_back(uint8_t(s));
            out.push_back(uint8_t(uint16_t(s) >> 8));
        }
    }
    return out;
}

// A quiet A minor chord, 8-bit, whose loudness swells once over the loop so that the
// loop joins without a click.
std::vector<uint8_t> Chord(int samples) {
    const double tones[] = {220.0, 261.63, 329.63};
    std::vector<uint8_t> out;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / kRate;
        const double swell = 0.5 - 0.5 * std::cos(2 * kPi * i / samples);
        double v = 0;
        for (double f : tones) v += std::sin(2 * kPi * f * t);
        out.push_back(uint8_t(std::lround(128 + 12 * swell * v)));
    }
    return out;
}

// A sprite of one second of frames, each with its block of the chord.
MovieWriter StreamSprite(double fps, int* frames) {
    *frames = std::max(1, int(std::lround(fps)));
    const int block = int(std::lround(kRate / fps));
    const std::vector<uint8_t> chord = Chord(block * *frames);
    MovieWriter sprite;
    sprite.StreamHead(kPlayback44Stereo16, kPcm11Mono8, uint16_t(block));
    for (int f = 0; f < *frames; ++f) {
        sprite.StreamBlock(std::vector<uint8_t>(chord.begin() + long(block) * f, chord.begin() + long(block) * (f + 1)));
        sprite.ShowFrame();
    }
    sprite.End();
    return sprite;
}

}  // namespace

std::function<void(MovieWriter&, int)> DemoSounds(double fps, bool withButton) {
    return [=](MovieWriter& w, int frame) {
        if (frame != 0) return;
        if (withButton) {
            const std::vector<uint8_t> tune = Tune();
            w.DefineSound(kTuneId, kPcm11Mono16, uint32_t(tune.size() / 2), tune);
            std::vector<ButtonSoundEntry> slots(4);
            slots[kPressSlot].id = kTuneId;
            w.ButtonSounds(kDemoButtonId, slots);
        }
        int spriteFrames = 0;
        const MovieWriter sprite = StreamSprite(fps, &spriteFrames);
        w.DefineSprite(kStreamSpriteId, sprite, spriteFrames);
        w.PlaceObject(kStreamSpriteId, kStreamSpriteDepth, Matrix());
    };
}
