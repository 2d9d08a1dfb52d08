#pragma once
// The frame state of a timeline: the reader over its tags and where it stands. A Movie
// is the timeline of a level or loaded movie; a sprite instance has a timeline of its own.

#include <cstdint>

#include "movie/TagReader.h"

class Movie;

class Timeline {
public:
    explicit Timeline(Movie* owner) : movie(owner) {}
    virtual ~Timeline() = default;
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    Movie* GetMovie() const { return movie; }

    TagReader reader;
    int32_t currentFrame = -1;  // -1 before the first frame
    int32_t labelPosition = 0;

protected:
    Movie* movie;
};
