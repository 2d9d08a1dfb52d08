#pragma once
// A small HTTP server for tests, on 127.0.0.1 only and an ephemeral port, serving
// scripted responses from its own thread (one more thread per connection): status
// codes, headers, redirects, chunked and slow bodies, truncated bodies and reset
// connections. Each connection serves one request and closes. A policy-socket
// responder (LoopbackPolicyServer) answers the socket policy request with a scripted
// document. Neither ever listens beyond the machine.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvx::test {

struct LoopbackResponse {
    static constexpr size_t kWhole = SIZE_MAX;

    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Chunked transfer coding, in chunks of this many bytes (0: the whole body in one).
    bool chunked = false;
    size_t chunkSize = 0;
    // A slow body: written in slices of this many bytes with a pause after each.
    size_t sliceSize = 0;
    int sliceDelayMs = 0;
    // A pause before anything is sent (after the request was read).
    int delayMs = 0;
    // No Content-Length: the body ends when the connection closes.
    bool closeDelimited = false;
    // The connection closes after this many body bytes although more were announced;
    // with `reset` it is reset (RST) instead of closed.
    size_t truncateAfter = kWhole;
    bool reset = false;
    // Sent as it is instead of a response made from the fields above.
    std::string raw;

    static LoopbackResponse Ok(std::string body, std::string contentType = "text/plain");
    static LoopbackResponse Status(int status);
    static LoopbackResponse Redirect(int status, std::string location);
    static LoopbackResponse Raw(std::string bytes);
    // Copies with one field changed, so cases read as one expression.
    LoopbackResponse Chunked(size_t size) const;
    LoopbackResponse Slow(size_t slice, int delayMs) const;
    LoopbackResponse Delayed(int ms) const;
    LoopbackResponse TillClose() const;
    LoopbackResponse TruncatedAfter(size_t bytes, bool resetAfter = false) const;
};

// Bytes of a recognisable pattern (no two neighbouring windows alike), so a body that
// arrives shifted, cut or doubled is told from the right one.
std::string PatternBytes(size_t count);

struct LoopbackRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (ignoring case), or empty.
    std::string Header(const std::string& name) const;
};

class LoopbackListener;
class LoopbackChannel;
struct LoopbackTls;

class LoopbackHttpServer {
public:
    // A secure server speaks TLS with a self-signed certificate for 127.0.0.1 made for
    // it; clients trust it only through CertificateFile.
    explicit LoopbackHttpServer(bool secure = false);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // False when the server could not listen.
    bool Listening() const;
    uint16_t Port() const;
    // "http://127.0.0.1:PORT" ("https:" when secure) followed by the path.
    std::string Url(const std::string& path) const;
    // The secure server's certificate as a PEM file (empty when not secure).
    const std::string& CertificateFile() const;
    // The response for a path (the target without its query); unknown paths get 404.
    void Route(const std::string& path, LoopbackResponse response);
    // The requests read so far, in order of arrival.
    std::vector<LoopbackRequest> Requests() const;
    size_t RequestCount() const;

private:
    void Serve(int fd);
    void Serve(LoopbackChannel& channel);
    void Respond(LoopbackChannel& channel, const LoopbackResponse& response);
    bool WriteSlow(LoopbackChannel& channel, const std::string& bytes, const LoopbackResponse& response);

    mutable std::mutex mutex;
    std::map<std::string, LoopbackResponse> routes;
    std::vector<LoopbackRequest> requests;
    std::unique_ptr<LoopbackTls> tls;
    std::unique_ptr<LoopbackListener> listener;
};

// Answers "<policy-file-request/>" and its zero byte with a scripted document.
class LoopbackPolicyServer {
public:
    // On 127.0.0.N (N = lastByte, 1 by default): servers on distinct loopback addresses
    // stand for distinct hosts.
    explicit LoopbackPolicyServer(uint8_t lastByte = 1);
    ~LoopbackPolicyServer();
    LoopbackPolicyServer(const LoopbackPolicyServer&) = delete;
    LoopbackPolicyServer& operator=(const LoopbackPolicyServer&) = delete;

    bool Listening() const;
    uint16_t Port() const;
    const std::string& Host() const { return host; }
    // "xmlsocket://" host ":" port.
    std::string SocketUrl() const { return "xmlsocket://" + host + ":" + std::to_string(Port()); }
    // The bytes sent after the request (a policy document usually ends with a zero byte;
    // without one the server closes after sending). With `hold` set, answers wait until
    // Release, so tests can see how many fetches run at once.
    void SetReply(std::string bytes, bool hold = false);
    void Release();
    // The bytes each connection sent before its zero byte (the byte included).
    std::vector<std::string> Received() const;
    size_t ConnectionCount() const;
    // The most connections open at the same time.
    int32_t PeakConnections() const;
    // Connections open now.
    int32_t OpenConnections() const;

private:
    void Serve(int fd);

    mutable std::mutex mutex;
    std::condition_variable released;
    std::string reply;
    bool hold = false;
    bool releasedFlag = false;
    std::vector<std::string> received;
    int32_t open = 0;
    int32_t peak = 0;
    std::string host;
    std::unique_ptr<LoopbackListener> listener;
};

// A port of 127.0.0.1 where nothing listens (one just bound and closed again).
uint16_t ClosedLoopbackPort();

}  // namespace qvx::test
