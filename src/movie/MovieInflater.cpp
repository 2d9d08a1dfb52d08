/*
 * Wraps one zlib stream whose state carries over between calls, so each block of a body must
 * arrive once and in order.
 */
#include "movie/MovieInflater.h"

#include <cstring>

MovieInflater::MovieInflater() {
    std::memset(&stream, 0, sizeof stream);
    // The version text of the zlib the format was made with; zlib checks its first digit.
    ready = inflateInit_(&stream, "1.2.3", int(sizeof(z_stream))) == Z_OK;
}

MovieInflater::~MovieInflater() {
    if (ready) inflateEnd(&stream);
}

bool MovieInflater::Inflate(const uint8_t* input, uint32_t inputLength, uint8_t* out, uint32_t room,
                            uint32_t* produced) {
    *produced = 0;
    if (finished) return true;
    if (!ready) return false;
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputLength;
    stream.next_out = out;
    stream.avail_out = room;
    uLong before = stream.total_out;
    int result = inflate(&stream, Z_NO_FLUSH);
    *produced = uint32_t(stream.total_out - before);
    if (result == Z_STREAM_END) {
        finished = true;
        return true;
    }
    // When zlib can make no progress, for example with no input left to read, it returns
    // Z_BUF_ERROR, which counts as false here.
    return result == Z_OK;
}
