#include "platform/sdl/SdlWaveOut.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kPreferredRate = 44100;
constexpr int kBufferFrames = 1024;

uint32_t CapabilitiesOf(const SDL_AudioSpec& have) {
    if (SDL_AUDIO_BITSIZE(have.format) < 16) return 0;
    uint32_t caps = 0;
    if (have.freq >= 44100) caps |= kWave44Mono16;
    if (have.freq >= 22050) caps |= kWave22Mono16;
    if (have.freq >= 22050 && have.channels >= 2) caps |= kWave22Stereo16;
    return caps;
}
}  // namespace

SdlWaveOut::SdlWaveOut(SoundLock& l, TimerHost& t) : lock(l), timers(t) {}

SdlWaveOut::~SdlWaveOut() {
    Close();
    if (audioReady) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlWaveOut::Setup(uint32_t& format, int32_t& count, int32_t& bytes) {
    count = kDefaultBufferCount;
    bytes = kDefaultBufferBytes;
    // SDL's audio brings its event loop, which would turn SIGINT and SIGTERM into quit
    // events that nobody reads here: the player could then no longer be stopped that way.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    audioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (audioReady) {
        // The output's own format, as SDL would choose it, gives the capabilities.
        SDL_AudioSpec want{};
        want.freq = kPreferredRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kBufferFrames;
        SDL_AudioSpec have{};
        SDL_AudioDeviceID probe = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
        if (probe) {
            capabilities = CapabilitiesOf(have);
            SDL_CloseAudioDevice(probe);
        }
    }
    format = LowerWaveFormat(format, capabilities);
}

void SdlWaveOut::ReportOpenFailure() {
    if (failureReported) return;
    failureReported = true;
    std::fprintf(stderr, "qvx: no sound output: %s\n", audioReady ? SDL_GetError() : "audio could not start");
}

bool SdlWaveOut::Open(uint32_t format, int32_t samplesPerBuffer, WaveOutClient& c) {
    if (device) return false;
    if (!audioReady) {
        ReportOpenFailure();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = WaveFormatRate(format);
    want.format = (format & 0x02) ? AUDIO_S16SYS : AUDIO_U8;
    want.channels = (format & 0x01) ? 2 : 1;
    want.samples = kBufferFrames;
    want.callback = &SdlWaveOut::AudioCallback;
    want.userdata = this;
    silence = (format & 0x02) ? 0 : 128;
    head.store(0);
    tail.store(0);
    offset = 0;
    client.store(&c);
    // SDL converts to the output's own format, so the mixer's format is kept.
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device.load()) {
        client.store(nullptr);
        ReportOpenFailure();
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    const int32_t ms = WaveBufferMs(samplesPerBuffer);
    timer = timers.Start(static_cast<uint32_t>(std::max(ms / 2, 1)), true, &SdlWaveOut::OnTimer, this);
    return true;
}

bool SdlWaveOut::Close() {
    if (timer) timers.Kill(timer);
    timer = 0;
    if (!device) return true;
    SDL_AudioDeviceID d = device.exchange(0);
    // After this the callback no longer runs; what is still queued comes back as done.
    SDL_CloseAudioDevice(d);
    WaveOutClient* c = client.exchange(nullptr);
    for (int t = tail.load(); t != head.load(); t = (t + 1) % kQueueSlots) {
        if (c) c->BufferDone(queue[t]->index, 0);
    }
    tail.store(head.load());
    offset = 0;
    return true;
}

void SdlWaveOut::Submit(WaveBuffer& buffer) {
    const int h = head.load(std::memory_order_relaxed);
    const int next = (h + 1) % kQueueSlots;
    if (next == tail.load(std::memory_order_acquire)) return;  // cannot happen with 32 buffers at most
    queue[h] = &buffer;
    head.store(next, std::memory_order_release);
}

void SdlWaveOut::AudioCallback(void* user, uint8_t* stream, int length) {
    static_cast<SdlWaveOut*>(user)->Fill(stream, length);
}

void SdlWaveOut::Fill(uint8_t* stream, int length) {
    WaveOutClient* c = client.load(std::memory_order_acquire);
    while (length > 0) {
        const int t = tail.load(std::memory_order_relaxed);
        if (t == head.load(std::memory_order_acquire)) {
            std::memset(stream, silence, static_cast<size_t>(length));
            return;
        }
        WaveBuffer* b = queue[t];
        const int take = std::min(length, b->size - offset);
        std::memcpy(stream, b->data + offset, static_cast<size_t>(take));
        stream += take;
        length -= take;
        offset += take;
        if (offset >= b->size) {
            offset = 0;
            tail.store((t + 1) % kQueueSlots, std::memory_order_release);
            buffersPlayed.fetch_add(1, std::memory_order_relaxed);
            if (c) c->BufferDone(b->index, 0);
        }
    }
}

void SdlWaveOut::OnTimer(void* user) {
    auto* self = static_cast<SdlWaveOut*>(user);
    // A thread that holds the lock may be closing the device and waiting for this
    // callback to end: skip this service then, the device has buffers queued.
    std::unique_lock<std::recursive_mutex> hold(self->lock.mutex, std::try_to_lock);
    if (!hold.owns_lock()) return;
    if (WaveOutClient* c = self->client.load()) c->Service();
}
