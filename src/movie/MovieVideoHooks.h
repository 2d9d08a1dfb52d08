#pragma once
// What the display list asks of the video codecs for placed video objects. The inert
// defaults make no decoder state.

struct Definition;
class PlacedObject;

class MovieVideoHooks {
public:
    virtual ~MovieVideoHooks() = default;

    // The one inert instance, for a movie that is given none.
    static MovieVideoHooks inert;

    // The decoder state of a placed video; null when none is made.
    virtual void* CreateDecoderState(PlacedObject& object, Definition& video) {
        (void)object;
        (void)video;
        return nullptr;
    }
    virtual void ReleaseDecoderState(void* state) { (void)state; }
};

inline MovieVideoHooks MovieVideoHooks::inert;
