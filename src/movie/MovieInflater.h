#pragma once
// The zlib inflater of a compressed movie body: one inflate step per received block,
// straight into the movie's buffer.

#include <cstdint>

#include <zlib.h>

class MovieInflater {
public:
    MovieInflater();
    ~MovieInflater();
    MovieInflater(const MovieInflater&) = delete;
    MovieInflater& operator=(const MovieInflater&) = delete;

    bool IsReady() const { return ready; }
    bool IsFinished() const { return finished; }

    // Inflates the input into room bytes at out; false when zlib rejects the data. Once
    // the stream has ended it does nothing and succeeds.
    bool Inflate(const uint8_t* input, uint32_t inputLength, uint8_t* out, uint32_t room, uint32_t* produced);

private:
    z_stream stream;
    bool ready = false;
    bool finished = false;
};
