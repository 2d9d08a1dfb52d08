#pragma once
// The URL stream of one load. A local file ("file:" URLs and plain paths of regular
// files) is read on the main thread in blocks of 64 KB. An "http:" or "https:" URL is
// fetched by a worker thread (platform/HttpTransfer) that only moves bytes; the main
// thread takes what arrived with Poll at the tick: the response (status, headers,
// announced length), a redirect, blocks of body bytes, and the end. Redirects are never
// followed by themselves: Poll reports each one and the loader decides (FollowRedirect,
// or Fail). The body is read only on status 200; any other status fails the stream
// with that status. Other schemes do not open.
// A stream delivers into a movie, or keeps what arrives (a buffered stream) for a
// movie made when it closes; a load stream, when one is attached, takes the data.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpTransfer.h"
#include "security/PolicyFile.h"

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

    // Size caps for what is not a movie (a movie's cap is its own, issue 2's): variables
    // and other text data, and URL policy files.
    static constexpr int64_t kMaxTextBytes = 16 * 1024 * 1024;
    static constexpr int64_t kMaxPolicyFileBytes = PolicyFile::kMaxUrlFileBytes;
    // Redirects a stream takes before it fails.
    static constexpr int32_t kMaxRedirects = 10;

    // What Poll found.
    enum class Event {
        kNothing,   // nothing new yet: a network stream waits for its worker
        kResponse,  // HttpStatus, ResponseHeaders and ExpectedLength are known
        kRedirect,  // RedirectUrl names where the server sends the request
        kData,      // Block holds BlockLength bytes
        kComplete,  // all data is in
        kFailed,    // the stream failed: NetworkError, and HttpStatus when one arrived
    };

    UrlStream();
    ~UrlStream();
    UrlStream(const UrlStream&) = delete;
    UrlStream& operator=(const UrlStream&) = delete;

    // Network requests: set before Open (and kept for redirects). Post data makes the
    // request a POST; header lines are "Name: value". The time limits bound connecting
    // and a transfer that stops moving.
    void SetPostData(std::vector<uint8_t> data);
    void AddHeader(std::string line) { request.headers.push_back(std::move(line)); }
    void SetTimeLimits(int32_t connectMs, int32_t stallMs);
    // A certificate file trusted instead of the system's store (tests of secure loads).
    void SetCaFile(std::string file) { request.caFile = std::move(file); }

    // False when the URL names no local file or the file cannot be opened (anything but
    // a regular file is refused), or names a network URL whose worker could not start,
    // or another scheme.
    bool Open(const std::string& url);
    // Data longer than this fails when the reading passes it (no limit by default); a
    // network stream whose announced length passes it fails at its response.
    void SetReadLimit(int64_t bytes) { readLimit = bytes; }
    // Reads the next block into the stream's buffer; 0 at the end, after an error, or
    // while a network stream waits for data (Waiting). Data past the read limit fails
    // with the bytes up to the limit delivered. A network stream read only this way
    // takes no redirect: a redirect fails it.
    int32_t ReadBlock();
    // The next thing that happened, on the main thread; a file stream reads a block.
    // After kComplete or kFailed there is nothing more.
    Event Poll();
    // Restarts the request at the URL of a redirect that Poll reported (the method and
    // post data are kept for statuses 307 and 308; others become a GET); false, with the
    // stream failed, past kMaxRedirects or when the request cannot start.
    bool FollowRedirect(std::string newUrl);
    // Ends the reading as failed (the data was refused); a transfer is cancelled.
    void Fail();
    const uint8_t* Block() const { return blockData; }
    int32_t BlockLength() const { return blockLength; }
    bool Failed() const { return failed; }
    bool Finished() const { return finished; }
    // A network stream that has not ended and has nothing new.
    bool Waiting() const { return transfer && !finished && !redirectPending; }
    bool IsNetwork() const { return network; }
    const std::string& Path() const { return path; }
    // The URL the stream reads now (a followed redirect's).
    const std::string& UrlText() const { return url; }
    const std::string& OriginalUrl() const { return originalUrl; }

    // Network streams: the final response's status (0 before one arrived), its raw
    // header lines, the announced length (-1 unknown), the pending redirect's target,
    // the redirects followed, and why the stream failed.
    int32_t HttpStatus() const { return httpStatus; }
    const std::string& ResponseHeaders() const { return responseHeaders; }
    int64_t ExpectedLength() const { return expectedLength; }
    const std::string& RedirectUrl() const { return redirectUrl; }
    int32_t RedirectCount() const { return redirects; }
    HttpError NetworkError() const { return networkError; }
    int64_t BytesRead() const { return bytesRead; }

    // The file path of a "file:" URL or a plain path; empty for other schemes.
    static std::string LocalPathOf(const std::string& url);
    // Whether the URL's scheme is "http" or "https" (either case).
    static bool IsNetworkUrl(const std::string& url);

    // What the player's stream callbacks look at.
    Movie* movie = nullptr;  // the movie the stream delivers into, or null
    LoadStream* loadStream = nullptr;
    uint32_t flags = 0;
    bool done = false;          // set once all data was delivered
    std::vector<uint8_t> kept;  // a buffered stream's data

private:
    bool StartTransfer();
    Event TakeTransferEvent(HttpEvent& event);
    void FailWith(HttpError error);

    std::string url;
    std::string originalUrl;
    std::string path;
    std::unique_ptr<PlatformFile> file;
    std::unique_ptr<uint8_t[]> block;
    const uint8_t* blockData = nullptr;
    int32_t blockLength = 0;
    HttpRequest request;
    std::unique_ptr<HttpTransfer> transfer;
    std::vector<uint8_t> netBlock;
    std::string responseHeaders;
    std::string redirectUrl;
    int32_t httpStatus = 0;
    int32_t redirects = 0;
    int64_t expectedLength = -1;
    HttpError networkError = HttpError::kNone;
    bool network = false;
    bool redirectPending = false;
    bool endReported = false;
    int64_t bytesRead = 0;
    int64_t readLimit = INT64_MAX;
    bool failed = false;
    bool finished = false;
};
