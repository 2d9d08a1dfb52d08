#pragma once
// The process's one mixer: it admits channels, decodes each into a scratch buffer at the
// sound's own rate, converts, shapes and sums them into the device's buffers. The sound
// lock guards the channel list, admission, sweeping and mixing; the device's completion
// callback only marks a buffer played and takes no lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/SoundLock.h"
#include "platform/WaveOutDevice.h"
#include "sound/AudioChannel.h"

class TimerHost;

class AudioMixer final : public WaveOutClient {
public:
    static constexpr int kMaxBuffers = AudioChannel::kMaxBuffers;
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxOldChannels = 8;
    static constexpr int32_t kOldVersion = 7;
    static constexpr int kSnapshotFrames = 512;

    // The device and the clock outlive the mixer.
    AudioMixer(SoundLock& lock, WaveOutDevice& device, TimerHost& clock);
    ~AudioMixer() override;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Asks the device for the format and buffers.
    void Init();
    // True when the channel now plays; the mixer then holds a reference of its own.
    bool AddChannel(AudioChannel& channel, int32_t version);
    void Service() override;
    void BufferDone(int32_t index, int32_t offsetMs) override;

    void StopAll();
    void StopSoundsOfPlayer(AudioChannelHost* player);
    void StopSoundData(const SoundData* sound);
    // Channels of the owner, and of the linkage name (without regard to case) when given.
    void StopSoundsOf(const void* ownerKey, const char* linkageName);
    void StopSoundsOfDomain(const SecurityContext* context, AudioChannelHost* player);
    void StopChannelsOfCharacter(const void* soundCharacter);
    void Sweep();

    bool IsSoundPlaying(const SoundData* sound);
    bool IsCharacterPlaying(const void* soundCharacter);
    bool HasChannelFromOtherDomain(const SecurityContext* context);
    // Channels targeting the clip target the player's root clip instead (or none).
    void RetargetChannels(void* clip);
    // Starts deferred channels whose sound's format is now known.
    void ResumeDeferred();
    void Shutdown();

    uint32_t OutputFormat() const { return outputFormat; }
    int32_t SamplesPerBuffer() const { return samplesPerBuffer; }
    int32_t BufferCount() const { return bufferCount; }
    int32_t ChannelCount();
    bool IsDeviceOpen() const { return device.IsOpen(); }
    uint32_t NowMs() const;
    SoundLock& Lock() { return lock; }

    // The last output frames, once a channel with a script object switched it on.
    bool SnapshotOn() const { return snapshotOn.load(std::memory_order_relaxed); }
    void EnableSnapshot() { snapshotOn.store(true, std::memory_order_relaxed); }
    int16_t SnapshotLeft(int i) const { return snapshotLeft[i].load(std::memory_order_relaxed); }
    int16_t SnapshotRight(int i) const { return snapshotRight[i].load(std::memory_order_relaxed); }

private:
    struct Scratch;

    bool StartChannel(AudioChannel& channel);
    void RestartAtInPoint(AudioChannel& channel);
    void MarkChannelsOf(const SoundData* sound);
    bool OpenDevice();
    void CloseDevice();
    bool AllocateBuffers();
    void AddBuffer();
    void ApplyCompletions();
    void MixBuffer(int index);
    void FillStream(AudioChannel& ch, int index, uint8_t* out, int32_t n);
    void FillSound(AudioChannel& ch, int index, uint8_t* out, int32_t n);
    void ShapeChannel(AudioChannel& ch, uint8_t* scratch, uint32_t soundFormat);
    VolumeTransform ChannelTransform(const AudioChannel& ch) const;
    void TakeSnapshot(const uint8_t* out);
    uint8_t* ScratchBuffer(int i);
    void ReleaseChannel(AudioChannel& ch);
    template <class Pred>
    void StopWhere(Pred pred);

    SoundLock& lock;
    WaveOutDevice& device;
    TimerHost& clock;
    AudioChannel* head = nullptr;
    int32_t idleCount = 0;
    int32_t samplesPerBuffer = 0;
    int32_t bufferCount = 0;
    int32_t framesPerBuffer = 0;
    int32_t bytesPerBuffer = 0;
    bool justOpened = false;
    uint32_t outputFormat = 0;
    std::array<WaveBuffer, kMaxBuffers> buffers;
    std::array<std::unique_ptr<uint8_t[]>, kMaxBuffers> bufferData;
    int32_t scratchSize = 0;
    std::array<std::unique_ptr<uint8_t[]>, kMaxBuffers> scratch;
    int32_t accumulator[kAccumulatorSamples] = {};
    // Played buffers waiting for their credit, one bit per index, with the time each was
    // played; written by the device's callback, applied under the lock.
    std::atomic<uint32_t> completedBits{0};
    std::array<std::atomic<uint32_t>, kMaxBuffers> completedAt{};
    std::atomic<bool> snapshotOn{false};
    std::array<std::atomic<int16_t>, kSnapshotFrames> snapshotLeft{};
    std::array<std::atomic<int16_t>, kSnapshotFrames> snapshotRight{};
    const SecurityContext* owners[kMaxChannels] = {};
};
