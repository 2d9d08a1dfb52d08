/*
 * Mixes the playing channels into a set of device buffers and keeps count of what the device has
 * really played. AddChannel puts a channel at the end of a linked list; Service then collects
 * finished buffers, refills the free ones through MixBuffer and submits them. Device completions
 * arrive in BufferDone, which takes no lock and leaves its news in atomics for ApplyCompletions.
 * Stopping has two steps: a mark on the channel, then Sweep, which unlinks marked channels and
 * gives up the mixer's reference. The list is guarded by one recursive lock, so methods holding it
 * may call each other.
 */
#include "sound/AudioMixer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <strings.h>

#include "platform/TimerHost.h"
#include "sound/SoundDecoder.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t kFormatLowBits = 0x0F;
// Counted in 44.1 kHz units, so a quarter of a second.
constexpr int32_t kFadeInUnits = 11025;
// Times wrap at 31 bits. A completion at 5 against a last one at 0x7FFFFFFE differs by 7 after
// masking and so counts as later.
constexpr uint32_t kMs31Bits = 0x7FFFFFFFu;
// Whether the 31-bit time at is the same as or later than since (within half the range).
bool NotBefore(uint32_t at, uint32_t since) { return ((at - since) & kMs31Bits) < (kMs31Bits >> 1); }

// Signed 16-bit samples rest at 0, unsigned 8-bit ones at their midpoint 128.
void FillSilence(uint8_t* p, int32_t frames, uint32_t format) {
    if (!p || frames <= 0) return;
    std::memset(p, SoundFormatIs16Bit(format) ? 0 : 128, static_cast<size_t>(frames) * SoundFormatFrameSize(format));
}
// Null stays null, so a channel without a scratch buffer can run through the same fill loop and
// keep its counts.
uint8_t* Advance(uint8_t* p, int32_t frames, uint32_t format) {
    return p ? p + static_cast<ptrdiff_t>(frames) * SoundFormatFrameSize(format) : nullptr;
}
}  // namespace

AudioMixer::AudioMixer(SoundLock& l, WaveOutDevice& d, TimerHost& c) : lock(l), device(d), clock(c) {
    for (int i = 0; i < kMaxBuffers; ++i) buffers[i].index = i;
}

AudioMixer::~AudioMixer() { Shutdown(); }

uint32_t AudioMixer::NowMs() const { return static_cast<uint32_t>(clock.NowMs()) & kMs31Bits; }

void AudioMixer::Init() {
    Guard hold(lock.mutex);
    uint32_t format = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    device.Setup(format, count, bytes);
    outputFormat = format & kFormatLowBits;
    bufferCount = std::clamp(count, 1, kMaxBuffers);
    // Buffer length is kept in full-rate units, whatever the output rate: 8192 bytes of 4-byte
    // frames are 2048 frames, and with a rate shift of 1 that makes 4096 units.
    samplesPerBuffer = (bytes / SoundFormatFrameSize(outputFormat)) << SoundFormatRateShift(outputFormat);
    // Four bytes a unit hold 16-bit stereo at the full rate, the largest form a channel takes
    // while it is converted in place.
    scratchSize = samplesPerBuffer * 4;
    idleCount = 0;
}

int32_t AudioMixer::ChannelCount() {
    Guard hold(lock.mutex);
    int32_t n = 0;
    for (AudioChannel* c = head; c; c = c->next) n += c->IsMarkedForStop() ? 0 : 1;
    return n;
}

// Returns true only when the channel is in the list and the mixer holds a reference of its own.
// Channels already marked for stop do not count against the limits, and old versions have a lower
// limit among themselves.
bool AudioMixer::AddChannel(AudioChannel& ch, int32_t version) {
    Guard hold(lock.mutex);
    int32_t oldCount = 0;
    int32_t all = 0;
    for (AudioChannel* c = head; c; c = c->next) {
        if (c->IsMarkedForStop()) continue;
        ++all;
        if (c->version <= kOldVersion) ++oldCount;
    }
    if ((oldCount >= kMaxOldChannels && version <= kOldVersion) || all >= kMaxChannels) {
        // A refused stop request still stops the other instances of its sound.
        if (!ch.feeder && (ch.flags & AudioChannel::kStopRequest) && ch.sound) {
            MarkChannelsOf(ch.sound);
            Sweep();
        }
        return false;
    }
    if (ch.scriptObject) EnableSnapshot();
    // A deferred channel joins the list without a decoder; ResumeDeferred starts it once its sound
    // has a format.
    if (!ch.deferredStart && !StartChannel(ch)) return false;
    ch.previousValid = false;
    ch.version = version;
    Sweep();
    // Without a device no completion would ever arrive, so the channels already listed are stopped
    // as well.
    if (!device.IsOpen() && !OpenDevice()) {
        StopWhere([](AudioChannel&) { return true; });
        return false;
    }
    ch.AddRef();
    ch.mixer = this;
    ch.next = nullptr;
    AudioChannel** tail = &head;
    while (*tail) tail = &(*tail)->next;
    *tail = &ch;
    return true;
}

// Prepares the decoder and the play range. False means the channel has nothing to play, which is
// also the answer for a stop request after it has stopped the other instances of its sound.
bool AudioMixer::StartChannel(AudioChannel& ch) {
    if (!ch.sound) return false;
    ch.decoder.reset(CreateSoundDecoder(ch.sound->format & kSoundCodecMask));
    if (!ch.decoder) return false;
    std::fill(std::begin(ch.consumed), std::end(ch.consumed), 0);
    // Completions are ordered against this: they come after the start.
    ch.lastCompletion.store(NowMs(), std::memory_order_relaxed);
    // A stream takes its data block by block from the feeder, so the in and out points and the
    // flags below do not apply to it.
    if (ch.feeder) {
        ch.decoder->Open(ch.sound, true);
        return true;
    }
    if (ch.flags & AudioChannel::kStopRequest) {
        MarkChannelsOf(ch.sound);
        Sweep();
        return false;
    }
    if ((ch.flags & AudioChannel::kNoMultiple) && IsSoundPlaying(ch.sound)) return false;
    const uint32_t format = ch.sound->format;
    ch.position = SoundUnitsToFrames(std::max(ch.inPoint, 0), format);
    // The default out point is the largest int32_t, so the sample count is what limits it.
    ch.end = std::min(SoundUnitsToFrames(ch.outPoint, format), ch.sound->sampleCount);
    ch.envelopePosition = 0;
    if (ch.position >= ch.end) return false;
    ch.decoder->Open(ch.sound, true);
    // Decoding into null moves the decoder forward without output, so that its state is right at
    // the in point.
    if (ch.position > 0) ch.decoder->Decode(nullptr, ch.position);
    return true;
}

// Used for loops: the end stays as StartChannel set it, and the envelope position is left alone,
// so an envelope runs on across the loops instead of starting again.
void AudioMixer::RestartAtInPoint(AudioChannel& ch) {
    ch.position = SoundUnitsToFrames(std::max(ch.inPoint, 0), ch.sound->format);
    ch.decoder->Open(ch.sound, true);
    if (ch.position > 0) ch.decoder->Decode(nullptr, ch.position);
}

void AudioMixer::ResumeDeferred() {
    Guard hold(lock.mutex);
    for (AudioChannel* c = head; c; c = c->next) {
        if (!c->deferredStart || !c->sound || c->sound->format == 0) continue;
        c->deferredStart = false;
        if (!StartChannel(*c)) c->stopMark.store(1, std::memory_order_relaxed);
    }
    Sweep();
}

// Marks first and sweeps once afterwards, so the predicate sees the whole list before anything is
// unlinked or released.
template <class Pred>
void AudioMixer::StopWhere(Pred pred) {
    Guard hold(lock.mutex);
    for (AudioChannel* c = head; c; c = c->next) {
        if (pred(*c)) c->stopMark.store(1, std::memory_order_relaxed);
    }
    Sweep();
}

// Only marks: the caller holds the lock and must call Sweep for the channels to leave the list.
void AudioMixer::MarkChannelsOf(const SoundData* sound) {
    for (AudioChannel* c = head; c; c = c->next) {
        if (c->sound == sound) c->stopMark.store(1, std::memory_order_relaxed);
    }
}

void AudioMixer::StopAll() {
    StopWhere([](AudioChannel&) { return true; });
}

void AudioMixer::StopSoundsOfPlayer(AudioChannelHost* player) {
    StopWhere([player](AudioChannel& c) { return c.player == player; });
}

void AudioMixer::StopSoundData(const SoundData* sound) {
    StopWhere([sound](AudioChannel& c) { return c.sound == sound; });
}

void AudioMixer::StopChannelsOfCharacter(const void* character) {
    StopWhere([character](AudioChannel& c) { return c.soundCharacter == character; });
}

// A null name stops every channel of the owner; otherwise the linkage name must match, letter case
// ignored.
void AudioMixer::StopSoundsOf(const void* ownerKey, const char* name) {
    StopWhere([ownerKey, name](AudioChannel& c) {
        return c.ownerKey == ownerKey && (!name || strcasecmp(c.linkageName.c_str(), name) == 0);
    });
}

void AudioMixer::StopSoundsOfDomain(const SecurityContext* context, AudioChannelHost* player) {
    StopWhere([context, player](AudioChannel& c) {
        return c.player == player && player && player->MayAccess(context, c.context);
    });
}

bool AudioMixer::IsSoundPlaying(const SoundData* sound) {
    Guard hold(lock.mutex);
    for (AudioChannel* c = head; c; c = c->next) {
        if (c->sound == sound && !c->IsMarkedForStop()) return true;
    }
    return false;
}

bool AudioMixer::IsCharacterPlaying(const void* character) {
    Guard hold(lock.mutex);
    for (AudioChannel* c = head; c; c = c->next) {
        if (c->soundCharacter == character && !c->IsMarkedForStop()) return true;
    }
    return false;
}

bool AudioMixer::HasChannelFromOtherDomain(const SecurityContext* context) {
    Guard hold(lock.mutex);
    for (AudioChannel* c = head; c; c = c->next) {
        AudioChannelHost fallback;
        // A channel without a player is judged by the base class's rule: access is granted when
        // either context is null or both are the same.
        AudioChannelHost* host = c->player ? c->player : &fallback;
        if (!host->MayAccess(context, c->context)) return true;
    }
    return false;
}

void AudioMixer::RetargetChannels(void* clip) {
    Guard hold(lock.mutex);
    for (AudioChannel* c = head; c; c = c->next) {
        if (c->targetClip != clip) continue;
        void* root = c->player ? c->player->RootClip() : nullptr;
        // When the clip going away is itself the root, the target becomes null, and
        // ChannelTransform then no longer asks for that clip's transform.
        c->targetClip = root == clip ? nullptr : root;
    }
}

// Walks with a pointer to the link, so the head and later channels are removed the same way. A
// channel is fully detached before ReleaseChannel, since that may hand it to its host or destroy
// it.
void AudioMixer::Sweep() {
    Guard hold(lock.mutex);
    AudioChannel** link = &head;
    while (AudioChannel* c = *link) {
        if (!c->IsMarkedForStop()) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        c->next = nullptr;
        c->mixer = nullptr;
        c->stopMark.store(0, std::memory_order_relaxed);
        ReleaseChannel(*c);
    }
}

// Gives up the mixer's reference in one of two ways: a finished channel that has something to
// notify passes it to the host, any other drops it here.
void AudioMixer::ReleaseChannel(AudioChannel& ch) {
    if (ch.IsFinished() && (ch.scriptObject || ch.positionLink) && ch.player) {
        ch.player->ChannelFinished(ch);  // takes the mixer's reference
        return;
    }
    if (ch.scriptObject) {
        AudioChannelObject* o = ch.scriptObject;
        // Cleared because the channel may outlive this call through other references, and its
        // destructor would release the object a second time.
        ch.scriptObject = nullptr;
        o->Release();
    }
    ch.Release();
}

// The order matters: the device is closed before the buffers are freed, because submitted buffers
// point into that memory.
void AudioMixer::Shutdown() {
    Guard hold(lock.mutex);
    StopAll();
    CloseDevice();
    device.EndTimerPeriod();
    for (auto& d : bufferData) d.reset();
    for (auto& s : scratch) s.reset();
    for (auto& b : buffers) {
        b.data = nullptr;
        b.size = 0;
    }
    framesPerBuffer = 0;
}

bool AudioMixer::AllocateBuffers() {
    const int32_t frames = samplesPerBuffer >> SoundFormatRateShift(outputFormat);
    // The memory outlives a device close, so reopening with the same length reuses it. The length
    // goes back from units to output frames: 4096 units with a rate shift of 1 are 2048 frames, or
    // 8192 bytes in 16-bit stereo.
    if (frames == framesPerBuffer && bufferData[0]) return true;
    framesPerBuffer = frames;
    bytesPerBuffer = frames * SoundFormatFrameSize(outputFormat);
    for (int i = 0; i < bufferCount; ++i) {
        bufferData[i].reset(new (std::nothrow) uint8_t[bytesPerBuffer]());
        if (!bufferData[i]) return false;
        buffers[i].data = bufferData[i].get();
        buffers[i].size = bytesPerBuffer;
        buffers[i].inUse.store(false);
        device.InitHeader(buffers[i]);
    }
    return true;
}

// Adds one more buffer to the queue, up to kMaxBuffers. When memory runs out the count stays as it
// was and mixing goes on with the buffers there are.
void AudioMixer::AddBuffer() {
    if (bufferCount >= kMaxBuffers) return;
    const int i = bufferCount;
    bufferData[i].reset(new (std::nothrow) uint8_t[bytesPerBuffer]());
    if (!bufferData[i]) return;
    buffers[i].data = bufferData[i].get();
    buffers[i].size = bytesPerBuffer;
    buffers[i].inUse.store(false);
    device.InitHeader(buffers[i]);
    ++bufferCount;
}

bool AudioMixer::OpenDevice() {
    idleCount = 0;
    if (samplesPerBuffer <= 0) return false;
    if (!AllocateBuffers() || !device.Open(outputFormat, samplesPerBuffer, *this)) {
        CloseDevice();
        return false;
    }
    // Tells the next Service that all buffers are free because of the opening, not because the
    // queue ran dry.
    justOpened = true;
    return true;
}

void AudioMixer::CloseDevice() {
    device.Close();
    // Collects what the device reported up to its closing, so those frames still count as played.
    ApplyCompletions();
    for (auto& b : buffers) b.inUse.store(false);
}

void AudioMixer::BufferDone(int32_t index, int32_t offsetMs) {
    if (index < 0 || index >= kMaxBuffers) return;
    // The time is stored before the bit is set with release order, so whoever takes the bit with
    // acquire order also sees the time.
    completedAt[index].store((NowMs() + static_cast<uint32_t>(offsetMs)) & kMs31Bits, std::memory_order_relaxed);
    completedBits.fetch_or(1u << index, std::memory_order_release);
    buffers[index].inUse.store(false, std::memory_order_release);
}

// Credits each channel with the frames it put into every finished buffer. The exchange takes all
// bits at once: 5 means buffers 0 and 2.
void AudioMixer::ApplyCompletions() {
    uint32_t bits = completedBits.exchange(0, std::memory_order_acquire);
    for (int i = 0; bits; ++i, bits >>= 1) {
        if (!(bits & 1)) continue;
        const uint32_t at = completedAt[i].load(std::memory_order_relaxed);
        for (AudioChannel* c = head; c; c = c->next) {
            c->played.fetch_add(c->consumed[i], std::memory_order_relaxed);
            // Buffers are taken by index: only a later completion says what sounds now.
            const uint32_t last = c->lastCompletion.load(std::memory_order_relaxed);
            if (NotBefore(at, last)) {
                c->lastCompletion.store(at, std::memory_order_relaxed);
                c->lastCredited.store(c->consumed[i] > 0, std::memory_order_relaxed);
            }
            // Cleared so that a later completion of the same buffer does not credit these frames
            // twice.
            c->consumed[i] = 0;
        }
    }
}

void AudioMixer::Service() {
    // A call that finds a service under way leaves at once instead of waiting for the lock. The
    // flag is tested again under the lock, where it is taken.
    if (!device.IsOpen() || lock.serviceBusy.load()) return;
    {
        Guard hold(lock.mutex);
        if (lock.serviceBusy.exchange(true)) return;
        ApplyCompletions();
        int32_t freeCount = 0;
        // The second pass picks up buffers that the device finished while the first was mixing.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < bufferCount && device.IsOpen(); ++i) {
                WaveBuffer& b = buffers[i];
                if (b.inUse.load(std::memory_order_acquire)) continue;
                ++freeCount;
                if (!b.data) continue;
                device.Unprepare(b);
                MixBuffer(i);
                // Set before the submit, since BufferDone may come at any moment after it and must
                // be the last to write the flag.
                b.inUse.store(true, std::memory_order_release);
                device.Submit(b);
            }
        }
        if (justOpened) {
            justOpened = false;
        } else if (freeCount >= bufferCount - 1) {
            // At most about one buffer was still queued, as when 3 of 4 are free, so the queue
            // gets longer to ride out late service calls.
            AddBuffer();
        }
        Sweep();
        // With 4 buffers the device closes after the fifth idle mix in a row; by then the audible
        // ones have been played and reused.
        if (idleCount > bufferCount) CloseDevice();
    }
    lock.serviceBusy.store(false);
}

uint8_t* AudioMixer::ScratchBuffer(int i) {
    if (i >= kMaxBuffers) return nullptr;
    if (!scratch[i]) scratch[i].reset(new (std::nothrow) uint8_t[scratchSize]());
    return scratch[i].get();
}

// Fills one device buffer: each channel is decoded into a scratch buffer, shaped to the output
// format and then summed with the rest. A channel that ends here is only marked, so its last
// samples are still mixed before Service sweeps.
void AudioMixer::MixBuffer(int index) {
    std::fill(std::begin(owners), std::end(owners), nullptr);
    const uint8_t* mixed[kMaxBuffers];
    int used = 0;
    int ownerCount = 0;
    bool active = false;
    for (AudioChannel* c = head; c; c = c->next) {
        if (c->deferredStart) {
            // A waiting channel keeps the device from closing as idle, though it adds no sound.
            active = true;
            continue;
        }
        if (c->IsMarkedForStop() || !c->sound || !c->decoder) continue;
        active = true;
        if (SnapshotOn() && ownerCount < kMaxChannels) {
            owners[ownerCount++] = c->sound->owner ? c->sound->owner : c->context;
        }
        uint8_t* s = ScratchBuffer(used);
        const uint32_t soundFormat = c->sound->format & kFormatLowBits;
        // The same stretch of time in the sound's own frames: 4096 units at a rate shift of 2 are
        // 1024 frames.
        const int32_t n = samplesPerBuffer >> SoundFormatRateShift(soundFormat);
        if (c->feeder) {
            FillStream(*c, index, s, n);
        } else {
            FillSound(*c, index, s, n);
        }
        // Without scratch memory the channel is not heard in this buffer, but the fill above has
        // kept its position moving. The scratch index advances only for channels that are mixed.
        if (!s) continue;
        ShapeChannel(*c, s, soundFormat);
        mixed[used++] = s;
    }
    idleCount = active ? 0 : idleCount + 1;
    WaveBuffer& out = buffers[index];
    const int32_t samples = framesPerBuffer * SoundFormatChannels(outputFormat);
    if (SoundFormatIs16Bit(outputFormat)) {
        MixSamples16(reinterpret_cast<int16_t*>(out.data), reinterpret_cast<const int16_t* const*>(mixed), used,
                     samples, accumulator);
        if (SnapshotOn()) TakeSnapshot(used ? out.data : nullptr);
    } else {
        MixSamples8(out.data, mixed, used, samples);
    }
}

// Each turn of the loop uses up lead silence, then the rest of the current block, then fetches
// another. With 500 frames left and blocks of 1152, a request for 2048 takes 500, 1152 and 396,
// leaving 756 for the next buffer.
void AudioMixer::FillStream(AudioChannel& ch, int index, uint8_t* p, int32_t n) {
    const uint32_t format = ch.sound->format & kFormatLowBits;
    ch.consumed[index] = 0;
    while (n > 0) {
        if (ch.leadSilence > 0) {
            const int32_t k = std::min(n, ch.leadSilence);
            FillSilence(p, k, format);
            // Silence counts as played time while the stream runs, but not once a fetch has
            // failed, so the stream frame does not advance during a wait.
            if (!ch.HasEnded()) ch.consumed[index] += k;
            p = Advance(p, k, format);
            n -= k;
            ch.leadSilence -= k;
            continue;
        }
        const int32_t k = std::min(n, ch.blockRemaining);
        if (k > 0) {
            int32_t got = k;
            if (ch.silence) {
                FillSilence(p, k, format);
            } else {
                got = ch.decoder->Decode(p, k);
                if (got <= 0 && ch.HasEnded()) {
                    FillSilence(p, n, format);
                    break;
                }
                // A short block plays out as silence, keeping the stream's timing.
                FillSilence(Advance(p, std::max(got, 0), format), k - std::max(got, 0), format);
            }
            if (!ch.HasEnded()) ch.consumed[index] += k;
            p = Advance(p, k, format);
            n -= k;
            ch.blockRemaining -= k;
            continue;
        }
        const bool more = ch.feeder->FetchBlock(ch);
        ch.ended.store(more ? 0 : 1, std::memory_order_relaxed);
        if (ch.blockRemaining <= 0) {
            if (ch.sound->sampleCount <= 0) {
                FillSilence(p, n, format);
                break;
            }
            // Nothing to play yet: one block's length of silence goes out before the feeder is
            // asked again.
            ch.silence = 1;
            ch.blockRemaining = ch.sound->sampleCount;
            continue;
        }
        ch.silence = 0;
        if (ch.firstBlock) {
            ch.firstBlock = 0;
            // A negative seek on the first block delays it: -576 puts 576 silent frames before its
            // first sample.
            if (ch.blockSeek < 0) ch.leadSilence = -ch.blockSeek;
            ch.blockSeek = 0;
        }
        if (ch.positionLink) ch.positionLink->AddPosition(SoundFramesToUnits(ch.sound->sampleCount, format));
    }
    if (ch.feeder->StreamEnded()) {
        ch.finished.store(true, std::memory_order_relaxed);
        ch.stopMark.store(1, std::memory_order_relaxed);
    }
}

// Plays a sound from its position to its end, looping as asked. A channel with a script object may
// run ahead of its data; it then waits in silence without moving its position, so the sound
// resumes where it stopped.
void AudioMixer::FillSound(AudioChannel& ch, int index, uint8_t* p, int32_t n) {
    const uint32_t format = ch.sound->format & kFormatLowBits;
    const bool loaded = ch.scriptObject != nullptr;
    ch.consumed[index] = 0;
    bool restarted = false;
    while (n > 0) {
        const int32_t k = std::min(n, ch.end - ch.position);
        int32_t got = 0;
        // Once starved, a sound still loading is not decoded again until the mark is cleared or
        // the data is complete.
        if (k > 0 && (!loaded || ch.sound->IsComplete() || !ch.sound->starved)) got = ch.decoder->Decode(p, k);
        got = std::max(got, 0);
        ch.consumed[index] += got;
        ch.position += got;
        p = Advance(p, got, format);
        n -= got;
        if (got > 0) restarted = false;
        if (got > 0 && ch.positionLink && !loaded) {
            ch.positionLink->SetPosition(SoundFramesToUnits(ch.position, format));
        }
        if (got == k && k > 0) continue;
        if (loaded && !ch.sound->IsComplete()) {
            // Data still arriving: silence until it is complete or the loader clears it.
            ch.sound->starved = 1;
            const int32_t gap = k > 0 ? k - got : n;
            FillSilence(p, gap, format);
            p = Advance(p, gap, format);
            n -= gap;
            continue;
        }
        // The end of the sound (or of its data): loop or finish.
        if (--ch.loopCount > 0 && !restarted) {
            // The loop count is the number of plays: 3 gives two restarts, while 0 and 1 both play
            // once.
            RestartAtInPoint(ch);
            restarted = true;  // a loop that yields nothing ends the sound
            continue;
        }
        FillSilence(p, n, format);
        if (ch.soundOfMovie || loaded || ch.positionLink) ch.finished.store(true, std::memory_order_relaxed);
        // The mark takes effect at the next Sweep, where the finished flag decides whether the
        // host is told.
        ch.stopMark.store(1, std::memory_order_relaxed);
        break;
    }
}

void AudioMixer::ShapeChannel(AudioChannel& ch, uint8_t* s, uint32_t soundFormat) {
    const int fs = SoundFormatFrameSize(soundFormat);
    const int32_t frames = samplesPerBuffer >> SoundFormatRateShift(soundFormat);
    // A stream's first buffer ramps up to unity once, over a quarter of a second or the whole
    // buffer if that is shorter; with 4096 units the ramp ends at 4096.
    if (ch.feeder && ch.fadeInPending) {
        ch.fadeInPending = 0;
        SoundEnvelope fade;
        fade.count = 2;
        fade.points[1] = {static_cast<uint32_t>(std::min(samplesPerBuffer, kFadeInUnits)), SoundEnvelope::kUnity,
                          SoundEnvelope::kUnity};
        ApplyEnvelope(soundFormat, s, samplesPerBuffer, 0, fade);
    }
    // Saved before the conversion overwrites the samples in place; it becomes the previous frame
    // from which the next buffer's conversion carries on. The first buffer has none and uses its
    // own first frame.
    uint8_t last[4] = {};
    if (frames > 0) std::memcpy(last, s + (frames - 1) * fs, fs);
    if (!ch.previousValid) {
        std::memcpy(ch.previousFrame, s, fs);
        ch.previousValid = true;
    }
    ConvertSampleFormat(s, samplesPerBuffer, soundFormat, outputFormat, ch.previousFrame);
    std::memcpy(ch.previousFrame, last, fs);
    if (ch.envelope.count > 0) {
        // Envelope positions are in full-rate units, so they advance by the same amount whatever
        // the output rate.
        ApplyEnvelope(outputFormat, s, samplesPerBuffer, static_cast<uint32_t>(ch.envelopePosition), ch.envelope);
        ch.envelopePosition += samplesPerBuffer;
    }
    ApplyVolumeTransform(s, framesPerBuffer, outputFormat, ChannelTransform(ch));
    if (ch.peakRequest && SoundFormatIs16Bit(outputFormat)) {
        const auto* v = reinterpret_cast<const int16_t*>(s);
        const int step = SoundFormatChannels(outputFormat);
        int32_t lo[2] = {32767, 32767};
        int32_t hi[2] = {-32768, -32768};
        for (int32_t i = 0; i < framesPerBuffer; ++i) {
            for (int side = 0; side < step; ++side) {
                lo[side] = std::min<int32_t>(lo[side], v[i * step + side]);
                hi[side] = std::max<int32_t>(hi[side], v[i * step + side]);
            }
        }
        const int right = step - 1;
        // The peak is the distance between the highest and lowest sample: -300 to 500 gives 800.
        // In mono, right is 0, so both sides report the same value.
        ch.leftPeak.store(hi[0] - lo[0], std::memory_order_relaxed);
        ch.rightPeak.store(hi[right] - lo[right], std::memory_order_relaxed);
    }
}

// A channel's own transform replaces that of its target clip; the player's global one applies in
// each case.
VolumeTransform AudioMixer::ChannelTransform(const AudioChannel& ch) const {
    VolumeTransform global = ch.player ? ch.player->GlobalTransform() : VolumeTransform{};
    VolumeTransform t;
    if (ch.ownTransform) {
        VolumeTransform::Combine(t, global, *ch.ownTransform);
    } else if (ch.targetClip && ch.player) {
        VolumeTransform::Combine(t, ch.player->TargetTransform(ch.targetClip), global);
    } else {
        t = global;
    }
    return t;
}

// Copies the start of the mix for readers on other threads. A null buffer, or frames past its end,
// are written as zeros so no old sound remains, and mono goes to both sides.
void AudioMixer::TakeSnapshot(const uint8_t* out) {
    const auto* v = reinterpret_cast<const int16_t*>(out);
    const int step = SoundFormatChannels(outputFormat);
    for (int i = 0; i < kSnapshotFrames; ++i) {
        int16_t l = 0;
        int16_t r = 0;
        if (v && i < framesPerBuffer) {
            l = v[i * step];
            r = v[i * step + step - 1];
        }
        snapshotLeft[i].store(l, std::memory_order_relaxed);
        snapshotRight[i].store(r, std::memory_order_relaxed);
    }
}
