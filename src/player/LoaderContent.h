#pragma once
// What loaded bytes are: a movie, a JPEG, PNG or GIF picture, MPEG audio, or raw data,
// told by their first bytes; and the one-frame movie that shows a whole picture or plays
// a whole sound through the ordinary movie parser.

#include <cstdint>

class TagWriter;

// A load target's content kinds.
enum LoadContentKind : uint32_t {
    kContentUnknown = 0,
    kContentMovie = 0x1,
    kContentJpeg = 0x2,
    kContentEventSound = 0x4,
    kContentStreamSound = 0x8,
    kContentPng = 0x10,
    kContentGif = 0x20,
    kContentRaw = 0x40,
};

constexpr bool IsImageContent(uint32_t kind) {
    return kind == kContentJpeg || kind == kContentPng || kind == kContentGif;
}

// At least 3 bytes beginning "XVQ", "CVQ" (either case) or "<?".
bool SniffMovie(const uint8_t* bytes, int32_t count);
// At least 8 bytes of the PNG signature.
bool SniffPng(const uint8_t* bytes, int32_t count);
// At least 6 bytes beginning "GIF87a" or "GIF89a".
bool SniffGif(const uint8_t* bytes, int32_t count);
// MPEG audio: not "RIFF" (either case); somewhere a valid frame header whose frame ends
// exactly at the end of the data or is followed by a second valid header.
bool SniffMpegAudio(const uint8_t* bytes, int32_t count);
// The position of the first frame SniffMpegAudio accepts, or -1.
int32_t FindFirstMpegFrame(const uint8_t* bytes, int32_t count);

// How a load's buffered bytes are sniffed.
struct SniffRules {
    int32_t loadingVersion = 0;  // the version of the movie that asked for the load (0: none)
    bool rawData = false;        // the data goes unparsed to a receiver
    bool soundLoad = false;
    bool soundStreams = false;
};
// The kind the buffered bytes show, in the loader's order; kContentUnknown while more
// bytes are needed (or nothing matches).
uint32_t SniffContentKind(const uint8_t* bytes, int32_t count, const SniffRules& rules);

// The version byte of a synthetic movie: 8 for a loading movie of version 8 or more or
// none, 7 for 7, else 6.
int32_t WrappedMovieVersion(int32_t loadingVersion);

// A picture's size in pixels as the wrapper uses it (a JPEG's capped at 2880 a side);
// false when the header cannot be read or a side is too large to be given in twips.
bool ReadPictureSize(uint32_t kind, const uint8_t* bytes, int32_t count, int32_t* width, int32_t* height);

// Builds the one-frame movie for a whole JPEG, PNG or GIF picture or an event sound into
// the empty writer; false (nothing to parse) when the content's header cannot be read.
// secondEngine: the movie is made for a second-engine loader.
bool WrapContent(uint32_t kind, const uint8_t* bytes, int32_t count, int32_t loadingVersion, bool secondEngine,
                 TagWriter* out);
