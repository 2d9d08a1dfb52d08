/*
 * Plays the sounds of timelines, buttons and scripts through a mixer. An event or script sound
 * gets a channel that is filled in, offered to the mixer and then let go, while a clip's stream
 * keeps its channel in a PlayerStream until it is stopped. Streams, pending completions and
 * remembered volumes are handled under the mixer's recursive lock, since the mixer may call in
 * from its own thread. ServiceSound, run on each tick, refreshes the volumes and passes finished
 * script sounds to the main thread. Streams and volumes are keyed by clip address, so TimelineGone
 * has to run when a clip goes.
 */
#include "player/PlayerSound.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/PlacedObject.h"
#include "movie/SoundInfo.h"
#include "movie/TagReader.h"
#include "movie/Timeline.h"
#include "player/FinishedSound.h"
#include "player/MoviePlayer.h"
#include "player/PlayerSoundObject.h"
#include "player/PlayerStream.h"
#include "security/SecurityContext.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The record's settings on a new channel; envelopes keep their first points.
void ApplySoundInfo(AudioChannel& ch, const SoundInfo& info) {
    if (info.flags & SoundInfo::kNoMultiple) ch.flags |= AudioChannel::kNoMultiple;
    if (info.flags & SoundInfo::kStop) ch.flags |= AudioChannel::kStopRequest;
    // The record's points are unsigned; the cap keeps a value above INT32_MAX from turning
    // negative in the channel's signed field. Settings whose flag is absent leave the channel's
    // defaults alone.
    if (info.flags & SoundInfo::kHasInPoint) ch.inPoint = static_cast<int32_t>(std::min<uint32_t>(info.inPoint, INT32_MAX));
    if (info.flags & SoundInfo::kHasOutPoint) {
        ch.outPoint = static_cast<int32_t>(std::min<uint32_t>(info.outPoint, INT32_MAX));
    }
    if (info.flags & SoundInfo::kHasLoops) ch.loopCount = info.loopCount;
    if (info.flags & SoundInfo::kHasEnvelope) {
        const int count = std::min<int>(info.envelopeCount, SoundEnvelope::kMaxPoints);
        ch.envelope.count = count;
        for (int i = 0; i < count; ++i) {
            ch.envelope.points[i] = {info.envelope[i].position, info.envelope[i].leftLevel, info.envelope[i].rightLevel};
        }
    }
}

// The highest codec number a stream may have; StartStreamSound refuses anything above it.
constexpr uint32_t kLastStreamCodec = kCodecSpeechNominal;

}  // namespace

PlayerSound::PlayerSound(MoviePlayer& p, AudioMixer& m) : player(p), mixer(m) {}

// Channels refer back to this object and take data from its streams, so both ties are cut under
// the lock before the members go. Completions come last, so that any added during the stops are
// released as well.
PlayerSound::~PlayerSound() {
    Guard hold(mixer.Lock().mutex);
    for (auto& entry : streams) entry.second->state.ReleaseChannel();
    mixer.StopSoundsOfPlayer(this);
    for (FinishedSound* f : completions) f->Release();
}

// Common path of timeline and button sounds. A button passes no clip, which leaves its channel
// without owner, target or security context. False means the definition is no sound or the mixer
// refused the channel.
bool PlayerSound::Start(Timeline* clip, Definition& sound, const SoundInfo& info, int32_t version) {
    if (sound.kind != kKindSound) return false;
    AudioChannel* ch = NewChannel(clip);
    ch->sound = &sound.sound.data;
    ch->soundCharacter = &sound;
    ch->ownerKey = clip;
    ch->targetClip = clip;
    ch->soundOfMovie = true;
    ApplySoundInfo(*ch, info);
    // Done before the channel is added, because the mixer may ask for the target's volume as soon
    // as it has the channel.
    RememberTarget(clip);
    const bool admitted = mixer.AddChannel(*ch, version);
    ch->Release();  // the mixer keeps its own while the sound plays
    // The device gets the sound now rather than at its next service.
    if (admitted) mixer.Service();
    return admitted;
}

void PlayerSound::StartSound(Timeline& clip, Definition& sound, const SoundInfo& info) {
    Start(&clip, sound, info, clip.Version());
}

void PlayerSound::StartSound2(Timeline& clip, const uint8_t* body, int32_t length) {
    // The class name, then the sound's record; the name is the sound's linkage name.
    const void* nul = body && length > 0 ? std::memchr(body, 0, size_t(length)) : nullptr;
    // Without a terminator inside the body the name would run past its end, so the tag is ignored.
    if (!nul) return;
    TagReader reader;
    reader.Init(body, 0, length);
    // Reading goes on one byte past the terminator: a four-letter name has its nul at 4, so the
    // record starts at 5.
    reader.position = int32_t(static_cast<const uint8_t*>(nul) - body) + 1;
    SoundInfo info;
    reader.ReadSoundInfo(&info);
    if (reader.HasError()) return;
    Definition* sound = clip.FindExportedCharacter(reinterpret_cast<const char*>(body));
    if (sound) Start(&clip, *sound, info, clip.Version());
}

void PlayerSound::StartButtonSound(Definition& sound, const SoundInfo& info, int32_t version) {
    Start(nullptr, sound, info, version);
}

void PlayerSound::StopAllSounds() {
    Guard hold(mixer.Lock().mutex);
    // Walks a copy, because StopStreamSound takes the clip out of streamList.
    for (Timeline* clip : std::vector<Timeline*>(streamList)) StopStreamSound(*clip);
    mixer.StopSoundsOfPlayer(this);
}

void PlayerSound::StopChannelsOf(Definition& sound) { mixer.StopChannelsOfCharacter(&sound); }

// Makes the stream on first request; it then stays until TimelineGone, even while it has no
// channel. The caller must hold the sound lock, as the map may grow here.
PlayerStream& PlayerSound::Stream(Timeline& clip) {
    std::unique_ptr<PlayerStream>& s = streams[&clip];
    if (!s) s = std::make_unique<PlayerStream>(*this, clip);
    return *s;
}

// The lock covers the lookup. The state sits in a separately allocated stream, so the reference
// stays valid when other clips are added to the map.
ClipSoundState& PlayerSound::StreamState(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    return Stream(clip).state;
}

void PlayerSound::StreamHead(Timeline& clip, int, const uint8_t* body, int32_t length) {
    ::StreamHead head;
    if (!ParseStreamHead(body, length, &head)) return;
    Guard hold(mixer.Lock().mutex);
    ClipSoundState& state = Stream(clip).state;
    // A looping clip meets its head again while its stream plays on through the loop.
    if (state.channel && state.HasHead(head)) return;
    state.ReadHead(head);
}

bool PlayerSound::HasStreamChannel(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    auto it = streams.find(&clip);
    return it != streams.end() && it->second->state.channel && it->second->state.channel->IsAdmitted();
}

// Starts the clip's stream afresh at the frame on display, replacing a channel it already has.
void PlayerSound::StartStreamSound(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    PlayerStream& s = Stream(clip);
    ClipSoundState& state = s.state;
    // Without a positive sample count for each block, frames cannot be turned into samples, so
    // there is nothing to start.
    if ((state.stream.format & kSoundCodecMask) > kLastStreamCodec || state.stream.sampleCount <= 0) return;
    state.ReleaseChannel();
    AudioChannel* ch = NewChannel(&clip);
    ch->sound = &state.stream;
    const int32_t frame = std::max(clip.GetCurrentFrame(), 0);
    // Counts the samples as if the stream had played from the beginning: at frame 10 with 735
    // samples for each block, 7350 have passed.
    ch->SetPlayed(state.stream.sampleCount * frame);
    ch->streamClip = &clip;
    ch->targetClip = &clip;
    ch->feeder = &s;
    RememberTarget(&clip);
    state.ended = 0;
    state.Restart();
    state.fetchedFrames = frame;
    // Fetching begins at the tag the clip's reader is on, and the pass counters return to zero
    // with it.
    state.cursor = clip.reader.tagStart;
    state.passStart = 0;
    state.passStartSamples = 0;
    state.passesAhead = 0;
    state.fetchedSamples = state.stream.sampleCount * frame;
    // The stream is brought into step before the channel is added, since the mixer may ask its
    // feeder for data from then on.
    s.FollowClip();
    s.FindPrimingBlocks();
    // On refusal the creation reference is dropped here. The clip may still be listed from an
    // earlier stream whose channel was released above, so it leaves the list too.
    if (!mixer.AddChannel(*ch, clip.Version())) {
        ch->Release();
        LeaveStreamList(clip);
        return;
    }
    state.channel = ch;  // the creation reference
    // A restarted stream may still be listed; it keeps its one entry and its place, which matters
    // to the search in FindStreamLead.
    if (std::find(streamList.begin(), streamList.end(), &clip) == streamList.end()) streamList.push_back(&clip);
}

void PlayerSound::StreamBlock(Timeline&, const uint8_t*, int32_t) {
    // The fetcher reads the blocks ahead of the display; the display's pass only starts
    // the stream (Timeline::StreamSoundBlockTag).
}

// Drops the channel but keeps the PlayerStream and what its head set, so StartStreamSound can
// begin again without a new head.
void PlayerSound::StopStreamSound(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    auto it = streams.find(&clip);
    if (it == streams.end()) return;
    it->second->state.ReleaseChannel();
    LeaveStreamList(clip);
    // A movie's main timeline buffers again before its stream goes on; sprites do not.
    if (clip.IsMovieRoot()) it->second->state.buffering = 1;
}

bool PlayerSound::StreamJoinsLoop(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    auto it = streams.find(&clip);
    return it != streams.end() && it->second->JoinLoop();
}

// Clears what is kept under the clip's address, so that a new timeline there does not inherit it.
// Channels are retargeted even when the clip has no stream, because event sounds name a target as
// well.
void PlayerSound::TimelineGone(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    targetTransforms.erase(&clip);
    mixer.RetargetChannels(&clip);
    auto it = streams.find(&clip);
    if (it == streams.end()) return;
    it->second->state.ReleaseChannel();
    LeaveStreamList(clip);
    streams.erase(it);
    if (streamLead == &clip) streamLead = nullptr;
}

void PlayerSound::LeaveStreamList(Timeline& clip) {
    streamList.erase(std::remove(streamList.begin(), streamList.end(), &clip), streamList.end());
}

// Completions are handed over last, so a sound that finishes during this service is reported in
// the same tick.
void PlayerSound::ServiceSound() {
    mixer.Service();
    mixer.ResumeDeferred();
    TransformsChanged();  // clips may have moved in the tree since the last tick
    HandOverCompletions();
}

// Chooses the first listed stream that drives timing and reports its frame. Streams of clips that
// no longer play are stopped first, and all the others follow their clips before any is asked, so
// the choice rests on current positions. On false there is no lead and the output is untouched.
bool PlayerSound::FindStreamLead(StreamLead* out) {
    Guard hold(mixer.Lock().mutex);
    const uint32_t now = mixer.NowMs();
    streamLead = nullptr;
    // A jump that stops a clip (its rebuild meets the target frame's block and starts the
    // stream anew) leaves a stream that would play on past the stopped display.
    for (Timeline* clip : std::vector<Timeline*>(streamList))
        if (!(clip->flags & Timeline::kPlaying)) StopStreamSound(*clip);
    for (Timeline* clip : streamList) streams[clip]->FollowClip();
    for (Timeline* clip : streamList) {
        PlayerStream& stream = *streams[clip];
        if (!stream.DrivesTiming()) continue;
        AudioChannel* ch = stream.state.channel;
        out->clip = clip;
        streamLead = clip;
        out->streamFrame = stream.StreamFrame(now);
        out->samplesPerBlock = ch->sound->sampleCount;
        out->rateIndex = SoundFormatRateIndex(ch->sound->format);
        return true;
    }
    return false;
}

// The lead sets the pace, so its own stream does not hold it back.
bool PlayerSound::StreamHoldsClip(Timeline& clip) {
    if (&clip == streamLead) return false;
    Guard hold(mixer.Lock().mutex);
    auto it = streams.find(&clip);
    return it != streams.end() && it->second->HoldsClip(mixer.NowMs());
}

void* PlayerSound::RootClip() {
    Movie* main = player.levels.MainMovie();
    // Clips are identified by their Timeline address. A Movie pointer turned straight into void*
    // could differ from it, hence the cast first.
    return main ? static_cast<Timeline*>(main) : nullptr;
}

void PlayerSound::ChannelFinished(AudioChannel& channel) {
    // Under the sound lock, perhaps on the mixer's thread: the entry waits here for the
    // main thread. A movie's own sounds have nobody to tell.
    auto* link = dynamic_cast<SoundObjectLink*>(channel.positionLink);
    if (link) {
        FinishedSound* done = link->NewCompletion();
        if (done) completions.push_back(done);
    }
    // Comes after the link has been used, since the channel may not outlive this release.
    channel.Release();
}

// Swapping the list out keeps the lock short; the queueing below runs without it.
void PlayerSound::HandOverCompletions() {
    std::vector<FinishedSound*> ready;
    {
        Guard hold(mixer.Lock().mutex);
        ready.swap(completions);
    }
    // Finished first, first told.
    for (auto it = ready.rbegin(); it != ready.rend(); ++it) player.timing.QueueFinishedSound(*it);
}

// The script counterpart of Start: the range comes from an offset and a loop count instead of a
// sound record, and a link ties the channel to its script object. A clip is required here.
bool PlayerSound::StartScriptSound(const ScriptSoundStart& s) {
    assert(s.link && s.sound);
    if (s.sound->kind != kKindSound || !s.clip) return false;
    AudioChannel* ch = NewChannel(s.clip);
    ch->sound = &s.sound->sound.data;
    ch->soundCharacter = s.sound;
    ch->ownerKey = s.clip;
    ch->targetClip = s.clip;
    ch->linkageName = s.linkageName ? s.linkageName : "";
    ch->inPoint = std::max(s.offsetUnits, 0);
    ch->loopCount = s.loops;
    // The channel gets a reference of its own, so the link is still there for ChannelFinished
    // whatever the caller does with its copy.
    s.link->AddRef();
    ch->positionLink = s.link;
    // Uses the clamped start, so an offset of -5 is reported as 0.
    s.link->SetPosition(ch->inPoint);
    RememberTarget(s.clip);
    const bool admitted = mixer.AddChannel(*ch, s.version);
    ch->Release();
    if (admitted) mixer.Service();
    return admitted;
}

// The caller owns the new channel's one reference: Start and StartScriptSound release it after
// offering the channel to the mixer, while StartStreamSound keeps it in the clip's state.
AudioChannel* PlayerSound::NewChannel(Timeline* clip) {
    Movie* movie = clip ? clip->GetMovie() : nullptr;
    return new AudioChannel(this, movie ? movie->GetSecurityContext() : nullptr);
}

// A missing context on either side, or the same one on both, allows access; otherwise the
// accessor's own rule decides.
bool PlayerSound::MayAccess(const SecurityContext* accessor, const SecurityContext* target) {
    return !accessor || !target || accessor == target || accessor->CanAccessUnlessBothOld(target);
}

void PlayerSound::StopSoundsOf(Timeline& owner, const char* linkageName) { mixer.StopSoundsOf(&owner, linkageName); }

// Folds the clip's own volume together with those of the clips around it, skipping placed objects
// of other kinds. A clip without a placed object has only its own.
VolumeTransform PlayerSound::CombinedTransform(Timeline& clip) {
    // Looks up without creating: a timeline that has no stream entry counts as the default volume.
    auto own = [this](Timeline* t) {
        auto it = t ? streams.find(t) : streams.end();
        return it == streams.end() ? VolumeTransform{} : it->second->state.transform;
    };
    PlacedObject* object = clip.GetOwnObject();
    if (!object) return own(&clip);
    VolumeTransform combined;
    // Up to the stage root, which has no parent and no transform of its own.
    for (PlacedObject* o = object; o && o->parent; o = o->parent) {
        const int32_t kind = o->Kind();
        if (kind != kKindSprite && kind != kKindLoadedRoot && kind != kKindMovieClip) continue;
        VolumeTransform::Combine(combined, combined, own(o->OwnTimeline()));
    }
    return combined;
}

void PlayerSound::RememberTarget(Timeline* clip) {
    if (!clip) return;
    Guard hold(mixer.Lock().mutex);
    targetTransforms[clip] = CombinedTransform(*clip);
}

void PlayerSound::TransformsChanged() {
    Guard hold(mixer.Lock().mutex);
    for (auto it = targetTransforms.begin(); it != targetTransforms.end();) {
        auto* clip = static_cast<Timeline*>(const_cast<void*>(it->first));
        // Asked before the clip is read, because the key may be the address of a timeline that has
        // gone. The erase already yields the next entry, so only the other path advances.
        if (!Timeline::Exists(clip)) {
            it = targetTransforms.erase(it);
            continue;
        }
        it->second = CombinedTransform(*clip);
        ++it;
    }
}

VolumeTransform PlayerSound::TargetTransform(void* targetClip) {
    // The mixer holds the sound lock.
    auto it = targetTransforms.find(targetClip);
    // The remembered value includes the surrounding clips; the fallback below is the clip's own
    // volume alone, or the default when it has no stream.
    if (it != targetTransforms.end()) return it->second;
    auto stream = streams.find(static_cast<Timeline*>(targetClip));
    return stream == streams.end() ? VolumeTransform{} : stream->second->state.transform;
}
