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

class MoviePlayer;
class PlayerStream;

class PlayerSound : public MovieSoundHooks, public AudioChannelHost {
public:
    // The mixer outlives the player's sounds.
    PlayerSound(MoviePlayer& player, AudioMixer& mixer);
    ~PlayerSound() override;
    PlayerSound(const PlayerSound&) = delete;
    PlayerSound& operator=(const PlayerSound&) = delete;

    void StartSound(Timeline& clip, Definition& sound, const SoundInfo& info) override;
    void StartButtonSound(Definition& sound, const SoundInfo& info, int32_t version) override;
    void StopAllSounds() override;
    void StopChannelsOf(Definition& sound) override;

    void StreamHead(Timeline& clip, int code, const uint8_t* body, int32_t length) override;
    bool HasStreamChannel(Timeline& clip) override;
    void StartStreamSound(Timeline& clip) override;
    void StreamBlock(Timeline& clip, const uint8_t* body, int32_t length) override;
    void StopStreamSound(Timeline& clip) override;

    void ServiceSound() override;
    bool FindStreamLead(StreamLead* out) override;

    void* RootClip() override;
    void ChannelFinished(AudioChannel& channel) override;

    AudioMixer& Mixer() { return mixer; }
    MoviePlayer& Player() { return player; }
    // The player's global sound transform, which every channel of the player combines.
    VolumeTransform GlobalTransform() override { return globalTransform; }
    void SetGlobalTransform(const VolumeTransform& t) { globalTransform = t; }
    // The clip's stream state, made on first use.
    ClipSoundState& StreamState(Timeline& clip);

private:
    // A channel of the sound character with the record's settings, admitted for version.
    bool Start(Timeline* clip, Definition& sound, const SoundInfo& info, int32_t version);
    PlayerStream& Stream(Timeline& clip);
    void LeaveStreamList(Timeline& clip);

    MoviePlayer& player;
    AudioMixer& mixer;
    VolumeTransform globalTransform;
    // Guarded by the sound lock: the fetchers run wherever the mixer is serviced.
    std::unordered_map<Timeline*, std::unique_ptr<PlayerStream>> streams;
    std::vector<Timeline*> streamList;  // clips whose stream plays, in start order
};
