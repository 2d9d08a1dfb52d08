#pragma once
// The sound side of a player: the movie's start-sound tags, button sounds, stops and
// stream sounds become channels of the process's mixer, and the mixer asks back for the
// player's transforms and completions.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "movie/MovieSoundHooks.h"
#include "sound/AudioMixer.h"
#include "sound/StreamSound.h"

class FinishedSound;
class MoviePlayer;
class PlayerStream;
class SoundObjectLink;

class PlayerSound : public MovieSoundHooks, public AudioChannelHost {
public:
    // The mixer outlives the player's sounds.
    PlayerSound(MoviePlayer& player, AudioMixer& mixer);
    ~PlayerSound() override;
    PlayerSound(const PlayerSound&) = delete;
    PlayerSound& operator=(const PlayerSound&) = delete;

    void StartSound(Timeline& clip, Definition& sound, const SoundInfo& info) override;
    void StartSound2(Timeline& clip, const uint8_t* body, int32_t length) override;
    void StartButtonSound(Definition& sound, const SoundInfo& info, int32_t version) override;
    void StopAllSounds() override;
    void StopChannelsOf(Definition& sound) override;

    void StreamHead(Timeline& clip, int code, const uint8_t* body, int32_t length) override;
    bool HasStreamChannel(Timeline& clip) override;
    void StartStreamSound(Timeline& clip) override;
    void StreamBlock(Timeline& clip, const uint8_t* body, int32_t length) override;
    void StopStreamSound(Timeline& clip) override;
    bool StreamJoinsLoop(Timeline& clip) override;
    void TimelineGone(Timeline& clip) override;

    void ServiceSound() override;
    bool FindStreamLead(StreamLead* out) override;
    bool StreamHoldsClip(Timeline& clip) override;

    void* RootClip() override;
    void ChannelFinished(AudioChannel& channel) override;
    VolumeTransform TargetTransform(void* targetClip) override;
    bool MayAccess(const SecurityContext* accessor, const SecurityContext* target) override;

    AudioMixer& Mixer() { return mixer; }
    MoviePlayer& Player() { return player; }
    // The player's global sound transform, which every channel of the player combines.
    VolumeTransform GlobalTransform() override { return globalTransform; }
    void SetGlobalTransform(const VolumeTransform& t) { globalTransform = t; }
    // The clip's stream state, made on first use.
    ClipSoundState& StreamState(Timeline& clip);

    // A script sound object's start: the sound character on the clip (the owner of the
    // channel, whose transforms apply), from an offset in 44 kHz units, with a loop count;
    // the link hears the position and the completion. False when the mixer refused it.
    struct ScriptSoundStart {
        Timeline* clip = nullptr;
        Definition* sound = nullptr;
        SoundObjectLink* link = nullptr;
        const char* linkageName = "";
        int32_t offsetUnits = 0;
        int32_t loops = 0;
        int32_t version = 0;
    };
    bool StartScriptSound(const ScriptSoundStart& start);
    // The owner's channels, of the linkage name only when one is given.
    void StopSoundsOf(Timeline& owner, const char* linkageName);
    // A clip's sound transform changed: every clip's combined transform is worked out
    // again, on the main thread, for the mixer to read.
    void TransformsChanged();

private:
    // A channel of the sound character with the record's settings, admitted for version.
    bool Start(Timeline* clip, Definition& sound, const SoundInfo& info, int32_t version);
    PlayerStream& Stream(Timeline& clip);
    void LeaveStreamList(Timeline& clip);
    // A new channel of the player with the security context of the clip's movie.
    AudioChannel* NewChannel(Timeline* clip);
    // Under the sound lock: the clip's transform combined with those of the clips above it.
    VolumeTransform CombinedTransform(Timeline& clip);
    void RememberTarget(Timeline* clip);
    void HandOverCompletions();

    MoviePlayer& player;
    AudioMixer& mixer;
    VolumeTransform globalTransform;
    // Guarded by the sound lock: the fetchers run wherever the mixer is serviced.
    std::unordered_map<Timeline*, std::unique_ptr<PlayerStream>> streams;
    std::vector<Timeline*> streamList;  // clips whose stream plays, in start order
    const Timeline* streamLead = nullptr;  // the clip the last frame tick followed, or none
    // Guarded by the sound lock. The combined transform of each clip that sounds have
    // targeted, kept current by the main thread: the mixer never walks the display tree.
    std::unordered_map<const void*, VolumeTransform> targetTransforms;
    // Completions of script sounds, from the mixer's sweep, for the next tick.
    std::vector<FinishedSound*> completions;
};
