#pragma once
// A URL stream over a local file, read on the main thread in blocks of 64 KB. Only
// "file:" URLs and plain paths of regular files are read; other schemes wait for the
// network streams.
// A stream delivers into a movie, or keeps what arrives (a buffered stream) for a
// movie made when it closes; a load stream, when one is attached, takes the data.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Movie;
class PlatformFile;

// The loader's side of a stream: what it does with arriving and finished data.
class LoadStream {
public:
    virtual ~LoadStream() = default;
    virtual void ProcessData(const uint8_t* data, int32_t length) = 0;
    // Hands the buffered data to its receiver.
    virtual void DeliverBuffer() = 0;
    // All data is in: the receiver hears of it (flag 1) for the script version.
    virtual void DeliverLoadedData(int flag, int scriptVersion) = 0;
};

class UrlStream {
public:
    static constexpr int32_t kBlockSize = 64 * 1024;
    // Flags.
    static constexpr uint32_t kBuffered = 0x80;
    static constexpr uint32_t kNoBufferDelivery = 0x200;

    UrlStream();
    ~UrlStream();
    UrlStream(const UrlStream&) = delete;
    UrlStream& operator=(const UrlStream&) = delete;

    // False when the URL names no local file or the file cannot be opened (anything but
    // a regular file is refused).
    bool Open(const std::string& url);
    // Files longer than this fail when the reading passes it (no limit by default).
    void SetReadLimit(int64_t bytes) { readLimit = bytes; }
    // Reads the next block into the stream's buffer; 0 at the end or after an error. A
    // file past the read limit fails with the bytes up to the limit delivered.
    int32_t ReadBlock();
    // Ends the reading as failed (the data was refused).
    void Fail();
    const uint8_t* Block() const { return block.get(); }
    bool Failed() const { return failed; }
    bool Finished() const { return finished; }
    const std::string& Path() const { return path; }
    const std::string& UrlText() const { return url; }

    // The file path of a "file:" URL or a plain path; empty for other schemes.
    static std::string LocalPathOf(const std::string& url);

    // What the player's stream callbacks look at.
    Movie* movie = nullptr;  // the movie the stream delivers into, or null
    LoadStream* loadStream = nullptr;
    uint32_t flags = 0;
    bool done = false;          // set once all data was delivered
    std::vector<uint8_t> kept;  // a buffered stream's data

private:
    std::string url;
    std::string path;
    std::unique_ptr<PlatformFile> file;
    std::unique_ptr<uint8_t[]> block;
    int64_t bytesRead = 0;
    int64_t readLimit = INT64_MAX;
    bool failed = false;
    bool finished = false;
};
