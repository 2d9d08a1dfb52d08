#pragma once
// What the timelines hand to the sound engine: start-sound tags, the stream-sound
// tags of a clip and button sounds. The inert defaults play nothing, so a movie steps
// without a mixer.

#include <cstdint>

struct Definition;
struct SoundInfo;
class Timeline;

class MovieSoundHooks {
public:
    virtual ~MovieSoundHooks() = default;

    // The one inert instance, for a movie that is given none.
    static MovieSoundHooks inert;

    // The clip's sound state keeps its sounds from starting.
    virtual bool IsMuted(Timeline& clip) {
        (void)clip;
        return false;
    }
    // Start sound (15): starts or stops the sound character as the record says.
    virtual void StartSound(Timeline& clip, Definition& sound, const SoundInfo& info) {
        (void)clip;
        (void)sound;
        (void)info;
    }
    // Start sound 2 (89): the tag body.
    virtual void StartSound2(Timeline& clip, const uint8_t* body, int32_t length) {
        (void)clip;
        (void)body;
        (void)length;
    }
    // Stream sound head (18, 45).
    virtual void StreamHead(Timeline& clip, int code, const uint8_t* body, int32_t length) {
        (void)clip;
        (void)code;
        (void)body;
        (void)length;
    }
    // Whether the clip's stream sound has a channel.
    virtual bool HasStreamChannel(Timeline& clip) {
        (void)clip;
        return false;
    }
    // Timeline::StartStreamSound: gives the stream sound a channel.
    virtual void StartStreamSound(Timeline& clip) { (void)clip; }
    // Stream sound block (19).
    virtual void StreamBlock(Timeline& clip, const uint8_t* body, int32_t length) {
        (void)clip;
        (void)body;
        (void)length;
    }
    // The clip loops back to its first frame: true when its stream sound goes on through
    // the loop (its fetcher has joined or will join it), false when it must stop there.
    virtual bool StreamJoinsLoop(Timeline& clip) {
        (void)clip;
        return false;
    }
    // Timeline::StopStreamSound.
    virtual void StopStreamSound(Timeline& clip) { (void)clip; }
    // The clip is being destroyed: its stream state goes with it.
    virtual void TimelineGone(Timeline& clip) { (void)clip; }
    // A button's transition sound: the sound character on a new channel with the slot's
    // record, mixed by the rules of the button's movie version.
    virtual void StartButtonSound(Definition& sound, const SoundInfo& info, int32_t version) {
        (void)sound;
        (void)info;
        (void)version;
    }
    // Every sound of the player stops.
    virtual void StopAllSounds() {}
    // The clip's stream audio comes from the source (a network stream or a microphone),
    // or from none (null); the previous source is released.
    virtual void AttachStreamAudio(Timeline& clip, void* source) {
        (void)clip;
        (void)source;
    }
    // A sound character goes away: its channels stop.
    virtual void StopChannelsOf(Definition& sound) { (void)sound; }

    // The frame tick's share (main thread): the sound service, and the stream sound that
    // drives the timing when one plays.
    virtual void ServiceSound() {}
    struct StreamLead {
        Timeline* clip = nullptr;
        int32_t streamFrame = 0;  // the frame the stream's sound has reached
        int32_t samplesPerBlock = 0;
        int rateIndex = 0;
    };
    // False when no playing stream drives the timing.
    virtual bool FindStreamLead(StreamLead* out) {
        (void)out;
        return false;
    }
    // Whether the clip waits this frame: its stream sound plays, it is not the stream the
    // frame tick follows, and the sound has not reached the clip's next frame.
    virtual bool StreamHoldsClip(Timeline& clip) {
        (void)clip;
        return false;
    }
};

inline MovieSoundHooks MovieSoundHooks::inert;
