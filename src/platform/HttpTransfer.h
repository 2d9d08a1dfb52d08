#pragma once
// One HTTP or HTTPS request through libcurl on a worker thread of its own. The worker
// only moves bytes: it puts the response and the body's blocks into a bounded queue,
// and the main thread takes them with Poll. Redirects are never followed here: a
// response of status 300 to 399 is reported with its resolved Location and ends the
// transfer, and the caller decides. The body is read only on status 200; any other
// status ends the transfer after its headers. Certificates are checked against the
// system's store; the proxy is the proxy service's answer (platform/ProxyService);
// connecting and stalls have time limits, and the body a size cap. Transfers run on the
// current network service's pool of workers (platform/NetworkService), and stop
// delivering once its registry is closed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class HttpError : int32_t {
    kNone = 0,
    kConnect,      // the host could not be reached or resolved
    kTimeout,      // connecting took longer than the limit
    kStalled,      // no bytes for longer than the stall limit
    kTooLarge,     // the body (announced or received) or the headers passed their cap
    kTruncated,    // the connection ended or was reset before the body was complete
    kCertificate,  // the secure connection failed or its certificate was refused
    kProtocol,     // not a well-formed HTTP response
    kUnsupported,  // a scheme other than http and https
    kCancelled,
    kTooManyRedirects,  // a stream passed its count of redirects
    kOther,
};

struct HttpRequest {
    static constexpr int32_t kDefaultConnectTimeoutMs = 30000;
    static constexpr int32_t kDefaultStallTimeoutMs = 60000;
    static constexpr int64_t kNoCap = INT64_MAX;
    static constexpr const char* kAgent = "Dorvantel Kibra";

    std::string url;
    bool post = false;
    std::vector<uint8_t> postData;
    // Extra request lines, each "Name: value".
    std::vector<std::string> headers;
    int64_t maxBodyBytes = kNoCap;
    int32_t connectTimeoutMs = kDefaultConnectTimeoutMs;
    int32_t stallTimeoutMs = kDefaultStallTimeoutMs;
    // A certificate file to trust instead of the system's store (tests).
    std::string caFile;
};

struct HttpEvent {
    enum Kind : int32_t {
        kResponse,  // status, headers, content length and, for redirects, location
        kData,      // a block of body bytes
        kComplete,  // the transfer ended as it should (all of the body, or no body)
        kFailed,    // the transfer failed: error, message
    };
    Kind kind = kComplete;
    int32_t status = 0;
    std::string headers;        // the raw header lines of the final response
    int64_t contentLength = -1; // -1 when not announced
    std::string location;       // a redirect's target, absolute
    std::vector<uint8_t> data;
    HttpError error = HttpError::kNone;
    std::string message;
};

class HttpTransfer {
public:
    // Body bytes are joined into blocks of at most this size; the worker waits while the
    // queue holds this many bytes.
    static constexpr int32_t kBlockBytes = 64 * 1024;
    static constexpr int64_t kQueueBytes = 16 * kBlockBytes;
    static constexpr int32_t kMaxHeaderBytes = 64 * 1024;

    // Starts the request on its worker; null when no worker could be made. A URL of
    // another scheme starts too and fails at once with kUnsupported.
    static std::unique_ptr<HttpTransfer> Start(const HttpRequest& request);
    // Cancels: the worker stops soon and frees what it holds by itself.
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Main thread: the next event, false when none is queued now. kComplete or kFailed
    // is the last event of a transfer.
    bool Poll(HttpEvent& out);
    // True once the last event was taken.
    bool Ended() const { return ended; }
    void Cancel();
    // Body bytes queued and not yet taken.
    int64_t QueuedBytes() const;
    // Transfers whose worker is running them now, in the whole process.
    static int32_t Running();

    struct Shared;

private:
    explicit HttpTransfer(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
    std::shared_ptr<Shared> shared;
    bool ended = false;
};

// The text of an error, for messages and traces.
const char* HttpErrorText(HttpError error);
