#include "player/PlayerSound.h"

#include <algorithm>
#include <climits>

#include "movie/Definition.h"
#include "movie/Movie.h"
#include "movie/SoundInfo.h"
#include "movie/Timeline.h"
#include "player/MoviePlayer.h"
#include "player/PlayerStream.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The record's settings on a new channel; envelopes keep their first points.
void ApplySoundInfo(AudioChannel& ch, const SoundInfo& info) {
    if (info.flags & SoundInfo::kNoMultiple) ch.flags |= AudioChannel::kNoMultiple;
    if (info.flags & SoundInfo::kStop) ch.flags |= AudioChannel::kStopRequest;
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

constexpr uint32_t kLastStreamCodec = kCodecSpeechNominal;

}  // namespace

PlayerSound::PlayerSound(MoviePlayer& p, AudioMixer& m) : player(p), mixer(m) {}

PlayerSound::~PlayerSound() {
    Guard hold(mixer.Lock().mutex);
    for (auto& entry : streams) entry.second->state.ReleaseChannel();
    mixer.StopSoundsOfPlayer(this);
}

bool PlayerSound::Start(Timeline* clip, Definition& sound, const SoundInfo& info, int32_t version) {
    if (sound.kind != kKindSound) return false;
    auto* ch = new AudioChannel(this, nullptr);
    ch->sound = &sound.sound.data;
    ch->soundCharacter = &sound;
    ch->ownerKey = clip;
    ch->targetClip = clip;
    ch->soundOfMovie = true;
    ApplySoundInfo(*ch, info);
    const bool admitted = mixer.AddChannel(*ch, version);
    ch->Release();  // the mixer keeps its own while the sound plays
    // The device gets the sound now rather than at its next service.
    if (admitted) mixer.Service();
    return admitted;
}

void PlayerSound::StartSound(Timeline& clip, Definition& sound, const SoundInfo& info) {
    Start(&clip, sound, info, clip.Version());
}

void PlayerSound::StartButtonSound(Definition& sound, const SoundInfo& info, int32_t version) {
    Start(nullptr, sound, info, version);
}

void PlayerSound::StopAllSounds() {
    Guard hold(mixer.Lock().mutex);
    for (Timeline* clip : std::vector<Timeline*>(streamList)) StopStreamSound(*clip);
    mixer.StopSoundsOfPlayer(this);
}

void PlayerSound::StopChannelsOf(Definition& sound) { mixer.StopChannelsOfCharacter(&sound); }

PlayerStream& PlayerSound::Stream(Timeline& clip) {
    std::unique_ptr<PlayerStream>& s = streams[&clip];
    if (!s) s = std::make_unique<PlayerStream>(*this, clip);
    return *s;
}

ClipSoundState& PlayerSound::StreamState(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    return Stream(clip).state;
}

void PlayerSound::StreamHead(Timeline& clip, int, const uint8_t* body, int32_t length) {
    ::StreamHead head;
    if (!ParseStreamHead(body, length, &head)) return;
    Guard hold(mixer.Lock().mutex);
    Stream(clip).state.ReadHead(head);
}

bool PlayerSound::HasStreamChannel(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    auto it = streams.find(&clip);
    return it != streams.end() && it->second->state.channel && it->second->state.channel->IsAdmitted();
}

void PlayerSound::StartStreamSound(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    PlayerStream& s = Stream(clip);
    ClipSoundState& state = s.state;
    if ((state.stream.format & kSoundCodecMask) > kLastStreamCodec || state.stream.sampleCount <= 0) return;
    state.ReleaseChannel();
    auto* ch = new AudioChannel(this, nullptr);
    ch->sound = &state.stream;
    const int32_t frame = std::max(clip.GetCurrentFrame(), 0);
    ch->SetPlayed(state.stream.sampleCount * frame);
    ch->streamClip = &clip;
    ch->targetClip = &clip;
    ch->feeder = &s;
    state.ended = 0;
    state.Restart();
    state.fetchedFrames = frame;
    state.cursor = clip.reader.tagStart;
    if (!mixer.AddChannel(*ch, clip.Version())) {
        ch->Release();
        LeaveStreamList(clip);
        return;
    }
    state.channel = ch;  // the creation reference
    if (std::find(streamList.begin(), streamList.end(), &clip) == streamList.end()) streamList.push_back(&clip);
}

void PlayerSound::StreamBlock(Timeline&, const uint8_t*, int32_t) {
    // The fetcher reads the blocks ahead of the display; the display's pass only starts
    // the stream (Timeline::StreamSoundBlockTag).
}

void PlayerSound::StopStreamSound(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    auto it = streams.find(&clip);
    if (it == streams.end()) return;
    it->second->state.ReleaseChannel();
    LeaveStreamList(clip);
    // A movie's main timeline buffers again before its stream goes on; sprites do not.
    if (clip.IsMovieRoot()) it->second->state.buffering = 1;
}

void PlayerSound::TimelineGone(Timeline& clip) {
    Guard hold(mixer.Lock().mutex);
    auto it = streams.find(&clip);
    if (it == streams.end()) return;
    it->second->state.ReleaseChannel();
    LeaveStreamList(clip);
    streams.erase(it);
}

void PlayerSound::LeaveStreamList(Timeline& clip) {
    streamList.erase(std::remove(streamList.begin(), streamList.end(), &clip), streamList.end());
}

void PlayerSound::ServiceSound() {
    mixer.Service();
    mixer.ResumeDeferred();
}

bool PlayerSound::FindStreamLead(StreamLead* out) {
    Guard hold(mixer.Lock().mutex);
    const uint32_t now = mixer.NowMs();
    for (Timeline* clip : streamList) {
        PlayerStream& stream = *streams[clip];
        if (!stream.DrivesTiming()) continue;
        AudioChannel* ch = stream.state.channel;
        out->clip = clip;
        out->streamFrame = stream.StreamFrame(now);
        out->samplesPerBlock = ch->sound->sampleCount;
        out->rateIndex = SoundFormatRateIndex(ch->sound->format);
        return true;
    }
    return false;
}

void* PlayerSound::RootClip() {
    Movie* main = player.levels.MainMovie();
    return main ? static_cast<Timeline*>(main) : nullptr;
}

void PlayerSound::ChannelFinished(AudioChannel& channel) {
    // Nothing waits on the completion of a movie's own sounds yet: the reference ends here.
    channel.Release();
}
