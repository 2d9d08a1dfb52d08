// Arbitrary bytes through the movie receiver in blocks of arbitrary sizes, then through
// the tag reader's record decoders over every tag that arrived.
//
// Input: byte 0 holds the count of block sizes (low 4 bits) and options (0x10 a 64 KiB
// length cap instead of 1 MiB, which keeps runs fast; 0x20 raw bytes instead of a movie;
// 0x40 decode the bytes as text, URL-decoded with 0x80); then one byte per block size (size = byte + 1); the rest is the data, fed in blocks that
// cycle through the sizes (one block of everything when there are none).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/TextHelpers.h"
#include "movie/Movie.h"

namespace {

void ReadRecords(const Movie& movie) {
    if (!movie.IsMovieHeaderParsed()) return;
    TagReader r;
    r.Init(movie.GetData(), movie.GetFirstTagPosition(), movie.GetTotalLength());
    for (int tags = 0; tags < 4096; tags++) {
        int code = r.ReadTagHeader(movie.GetLoaded());
        if (code < 0) break;
        int32_t next = r.tagEnd;
        TagReader body = r;
        switch (code % 6) {
            case 0: {
                Rect rect;
                body.ReadRect(&rect);
                Matrix m;
                body.ReadMatrix(&m);
                break;
            }
            case 1: {
                ColorTransform cx;
                body.ReadColorTransform(&cx, (code & 8) != 0);
                body.ReadColor(true);
                break;
            }
            case 2: {
                char* copy = body.ReadStringCopy();
                FreeText(copy);
                body.SkipString();
                body.ReadEncodedU32();
                break;
            }
            case 3: {
                SoundInfo info;
                body.ReadSoundInfo(&info);
                break;
            }
            case 4: {
                uint8_t bytes[256];
                body.ReadBytes(bytes, int32_t(body.ReadU8()));
                body.ReadU32Checked();
                break;
            }
            default:
                while (!body.HasError() && body.position < body.tagEnd) body.ReadSignedBits(int(body.ReadBits(5)));
                break;
        }
        r.position = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size < 1) return 0;
    uint8_t control = input[0];
    size_t sizeCount = control & 0x0f;
    if (size < 1 + sizeCount) return 0;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < sizeCount; i++) sizes.push_back(size_t(input[1 + i]) + 1);
    const uint8_t* data = input + 1 + sizeCount;
    size_t length = size - 1 - sizeCount;

    Movie movie;
    movie.SetMaxTotalLength((control & 0x10) ? 1 << 16 : 1 << 20);
    if (control & 0x20) movie.SetKeepsRawBytes(true);
    size_t at = 0, turn = 0;
    while (at < length) {
        size_t n = sizes.empty() ? length : sizes[turn++ % sizes.size()];
        if (n > length - at) n = length - at;
        movie.ReceiveData(data + at, int32_t(n));
        at += n;
    }
    movie.ProcessLoadedData();
    if (control & 0x40) FreeText(movie.DecodeLoadedText((control & 0x80) != 0));
    SniffMovieData(data, int32_t(length));
    ReadRecords(movie);
    return 0;
}
