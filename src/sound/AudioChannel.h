#pragma once
// One playing sound: what to play, how (envelope, loops, in and out points, transform),
// where the mixer has got to, and what it reports back. The starter fills the public
// settings before admission; the mixer owns the rest. Fields the mixer's thread writes
// and the main thread reads are atomic.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "sound/SampleConversion.h"
#include "sound/SoundDecoder.h"
#include "sound/SoundData.h"
#include "sound/VolumeTransform.h"

class AudioChannel;
class AudioMixer;
class SecurityContext;

// The player that started a channel, as the mixer sees it.
class AudioChannelHost {
public:
    virtual ~AudioChannelHost() = default;
    // The player's global sound transform.
    virtual VolumeTransform GlobalTransform() { return {}; }
    // The combined sound transforms of the target clip and the clips above it.
    virtual VolumeTransform TargetTransform(void* targetClip) {
        (void)targetClip;
        return {};
    }
    // Whether code of accessor may reach sounds started by code of target.
    virtual bool MayAccess(const SecurityContext* accessor, const SecurityContext* target) {
        return !accessor || !target || accessor == target;
    }
    // The root clip that channels of a clip going away target instead.
    virtual void* RootClip() { return nullptr; }
    // A finished channel with a script object or position link: the host takes the
    // reference given here and delivers the completion on its own thread.
    virtual void ChannelFinished(AudioChannel& channel) { (void)channel; }
};

// A script object a channel keeps alive (counted) and reports its position to.
class AudioChannelObject {
public:
    virtual ~AudioChannelObject() = default;
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    // The position the mixer has reached, in 44 kHz units.
    virtual void SetPosition(int32_t units) { (void)units; }
    virtual void AddPosition(int32_t units) { (void)units; }
};

// The fill side of a stream channel.
class AudioStreamFeeder {
public:
    virtual ~AudioStreamFeeder() = default;
    // Points the channel at the next block; false when the stream must wait or stopped.
    virtual bool FetchBlock(AudioChannel& channel) = 0;
    // The stream reached its end.
    virtual bool StreamEnded() = 0;
};

class AudioChannel {
public:
    static constexpr int kMaxBuffers = 32;
    static constexpr int32_t kNoOutPoint = 2147483647;
    enum Flags : int32_t { kNoMultiple = 1, kStopRequest = 2 };

    AudioChannel(AudioChannelHost* player, const SecurityContext* context) : player(player), context(context) {}
    ~AudioChannel();
    AudioChannel(const AudioChannel&) = delete;
    AudioChannel& operator=(const AudioChannel&) = delete;

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the channel is destroyed at 0.
    void Release();

    // Copies t into the channel's own transform.
    void SetTransform(const VolumeTransform& t);
    const VolumeTransform* OwnTransform() const { return ownTransform.get(); }
    // Marks the channel for stop and sweeps the mixer it plays on.
    void Stop();
    // The stream frame the sound has reached, for the frame tick.
    // `origin` is the played count the frames are counted from (a looping clip's pass).
    int32_t StreamFrame(uint32_t nowMs, int32_t origin = 0) const;
    // Whether the latest completed buffer held any of the channel's sound.
    bool LastBufferSounded() const { return lastCredited.load(std::memory_order_relaxed); }

    bool IsAdmitted() const { return mixer != nullptr; }
    bool IsMarkedForStop() const { return stopMark.load(std::memory_order_relaxed) != 0; }
    bool IsFinished() const { return finished.load(std::memory_order_relaxed); }
    bool HasEnded() const { return ended.load(std::memory_order_relaxed) != 0; }
    int32_t Played() const { return played.load(std::memory_order_relaxed); }
    // A stream that starts at a later frame counts the frames before it as played.
    void SetPlayed(int32_t frames) { played.store(frames, std::memory_order_relaxed); }
    int32_t LeftPeak() const { return leftPeak.load(std::memory_order_relaxed); }
    int32_t RightPeak() const { return rightPeak.load(std::memory_order_relaxed); }

    // Set by the starter before admission.
    AudioChannelHost* player;
    const SecurityContext* context;
    void* ownerKey = nullptr;
    void* targetClip = nullptr;
    const void* soundCharacter = nullptr;
    std::string linkageName;
    SoundData* sound = nullptr;
    SoundEnvelope envelope;
    int32_t flags = 0;
    int32_t loopCount = 0;
    int32_t inPoint = 0;
    int32_t outPoint = kNoOutPoint;
    AudioStreamFeeder* feeder = nullptr;
    void* streamClip = nullptr;
    bool deferredStart = false;
    bool soundOfMovie = false;  // a finished movie sound reports its completion
    bool peakRequest = false;
    int32_t version = 0;
    // Counted references, released when the channel goes.
    AudioChannelObject* scriptObject = nullptr;
    AudioChannelObject* positionLink = nullptr;

    // The stream block the feeder points the channel at.
    int32_t blockRemaining = 0;
    int32_t blockSeek = 0;
    uint8_t firstBlock = 0;
    std::unique_ptr<SoundDecoder> decoder;

private:
    friend class AudioMixer;

    std::atomic<int32_t> references{1};
    AudioMixer* mixer = nullptr;
    AudioChannel* next = nullptr;
    std::atomic<int32_t> stopMark{0};
    int32_t consumed[kMaxBuffers] = {};
    std::atomic<int32_t> played{0};
    std::atomic<uint32_t> lastCompletion{0};
    // Whether the latest completed buffer held any of the channel's sound: a stream that
    // waited sounds silence the device still plays after the wait ends.
    std::atomic<bool> lastCredited{true};
    int32_t leadSilence = 0;
    uint8_t fadeInPending = 1;
    uint8_t silence = 0;
    std::atomic<uint8_t> ended{0};
    std::atomic<bool> finished{false};
    int32_t envelopePosition = 0;
    int32_t position = 0;
    int32_t end = 0;
    bool previousValid = false;
    uint8_t previousFrame[4] = {};
    std::unique_ptr<VolumeTransform> ownTransform;
    std::atomic<int32_t> leftPeak{0};
    std::atomic<int32_t> rightPeak{0};
};
