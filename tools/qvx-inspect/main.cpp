// qvx-inspect [--block-size N] [--header] [--tags] FILE
// Feeds a movie file to the receiver in blocks and prints what it made of it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "movie/Movie.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qvx-inspect [--block-size N] [--header] [--tags] FILE\n");
    return 1;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

void PrintHeader(const Movie& movie) {
    const uint8_t* h = movie.GetHeaderBytes();
    int collected = movie.GetHeaderBytesCollected();
    char signature[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3 && i < collected; i++) signature[i] = (h[i] >= 0x20 && h[i] < 0x7f) ? char(h[i]) : '?';
    uint32_t fileLength = 0;
    if (collected >= 8) fileLength = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
    bool parsed = movie.IsMovieHeaderParsed();
    Rect r = parsed ? movie.GetFrameRect() : Rect::FromPoints(0, 0, 0, 0);
    std::printf("signature: %s\n", signature);
    std::printf("version: %d\n", collected >= 4 ? int(h[3]) : 0);
    std::printf("file-length: %u\n", fileLength);
    std::printf("frame-rect: %d %d %d %d\n", r.xmin, r.xmax, r.ymin, r.ymax);
    std::printf("frame-rate: %g\n", parsed ? movie.GetFrameRate() : 0.0);
    std::printf("frame-interval-ms: %.3f\n", parsed ? movie.GetFrameInterval() : 0.0);
    std::printf("frame-count: %d\n", parsed ? movie.GetFrameCount() : 0);
    std::printf("loaded: %d\n", movie.GetLoaded());
    std::printf("frames-loaded: %d\n", movie.GetFramesLoaded());
    std::printf("status: %d\n", movie.GetStatus());
}

// The tags of the main timeline, up to its end tag or the first one not present.
void PrintTags(const Movie& movie) {
    if (!movie.IsMovieHeaderParsed()) return;
    TagReader r;
    r.Init(movie.GetData(), movie.GetFirstTagPosition(), movie.GetTotalLength());
    for (;;) {
        int code = r.ReadTagHeader(movie.GetLoaded());
        if (code < 0) break;
        std::printf("%d %d %d\n", r.tagStart, code, r.tagEnd - r.position);
        if (code == 0) break;
        r.position = r.tagEnd;
    }
}

}  // namespace

int main(int argc, char** argv) {
    long blockSize = 65536;
    bool header = false, tags = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--block-size") == 0 && i + 1 < argc) {
            char* end = nullptr;
            blockSize = std::strtol(argv[++i], &end, 10);
            if (!end || *end || blockSize <= 0 || blockSize > (1L << 30)) return Usage();
        } else if (std::strcmp(argv[i], "--header") == 0) {
            header = true;
        } else if (std::strcmp(argv[i], "--tags") == 0) {
            tags = true;
        } else if (argv[i][0] == '-' || path) {
            return Usage();
        } else {
            path = argv[i];
        }
    }
    if (!path) return Usage();
    if (!header && !tags) header = true;

    std::vector<uint8_t> file;
    if (!ReadWholeFile(path, &file)) {
        std::fprintf(stderr, "qvx-inspect: cannot read %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    Movie movie;
    for (size_t at = 0; at < file.size(); at += size_t(blockSize)) {
        size_t n = file.size() - at < size_t(blockSize) ? file.size() - at : size_t(blockSize);
        movie.ReceiveData(file.data() + at, int32_t(n));
    }
    if (header) PrintHeader(movie);
    if (tags) PrintTags(movie);
    return movie.GetStatus() == 0 ? 0 : 2;
}
