#pragma once
// A sound object's load: the private movie its MP3 file becomes (a one-frame movie with
// a sound definition, or a streaming movie that plays while it loads), the byte counts
// the object reads back, and the way the loader shows the object its ID3 tags. The
// sound object and its loader share the state, so either may go first.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/LoadRequest.h"

class ActionObject;
class Definition;
class Movie;
class MoviePlayer;
struct MovieLifeHandle;

class SoundLoadState {
public:
    // Request flags of a sound load, and of one that streams.
    static constexpr uint32_t kSoundLoadFlags = 0x1100;
    static constexpr uint32_t kStreamingFlag = 0x800;
    // The character id the wrapped sound has in its movie.
    static constexpr uint16_t kSoundCharacterId = 1;
    // Shows a block of the MP3 data to the sound object, in one of the collector's phases.
    using Id3Delivery = bool (*)(MoviePlayer& player, ActionObject* sound, const uint8_t* block, size_t length,
                                 int phase);

    SoundLoadState(Movie* movie, bool streams, Id3Delivery deliver);
    ~SoundLoadState();
    SoundLoadState(const SoundLoadState&) = delete;
    SoundLoadState& operator=(const SoundLoadState&) = delete;

    // The private movie while it lives (a reset frees it with the other levels).
    Movie* GetMovie() const;
    // The loaded event sound's definition, or null.
    Definition* LoadedSound() const;
    bool Streams() const { return streams; }
    Id3Delivery Delivery() const { return deliver; }

    // What the loader counts: the file's bytes so far and its announced length (0 while
    // unknown).
    int32_t bytesLoaded = 0;
    int32_t bytesTotal = 0;
    // The streaming movie's length in milliseconds so far, and its frame interval.
    double durationMs = 0;
    double frameIntervalMs = 0;
    bool ended = false;
    // A newer load of the same object took over: this one ends without a word.
    bool superseded = false;

private:
    MovieLifeHandle* movie = nullptr;  // counted
    bool streams;
    Id3Delivery deliver;
};

// The request's record of a sound load; the loader takes the state from it.
class SoundLoadRecord : public LoadListener {
public:
    explicit SoundLoadRecord(std::shared_ptr<SoundLoadState> load) : state(std::move(load)) {}
    const SoundLoadRecord* AsSoundLoad() const override { return this; }
    const std::shared_ptr<SoundLoadState>& State() const { return state; }

private:
    std::shared_ptr<SoundLoadState> state;
};
