#pragma once
// A URL stream over a local file, read on the main thread in blocks of 64 KB. Only
// "file:" URLs and plain paths are read; other schemes wait for the network streams.

#include <cstdint>
#include <cstdio>
#include <string>

class UrlStream {
public:
    static constexpr int32_t kBlockSize = 64 * 1024;

    UrlStream() = default;
    ~UrlStream();
    UrlStream(const UrlStream&) = delete;
    UrlStream& operator=(const UrlStream&) = delete;

    // False when the URL names no local file or the file cannot be opened.
    bool Open(const std::string& url);
    // Reads the next block into the stream's buffer; 0 at the end or after an error.
    int32_t ReadBlock();
    const uint8_t* Block() const { return block; }
    bool Failed() const { return failed; }
    bool Finished() const { return finished; }
    const std::string& Path() const { return path; }

    // The file path of a "file:" URL or a plain path; empty for other schemes.
    static std::string LocalPathOf(const std::string& url);

private:
    std::string path;
    FILE* file = nullptr;
    uint8_t* block = nullptr;
    bool failed = false;
    bool finished = false;
};
