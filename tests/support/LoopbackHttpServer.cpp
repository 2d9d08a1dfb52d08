/*
 * Runs small HTTP, HTTPS and fixed-reply servers on the loopback network, so that client code can
 * be tried against real sockets. A listener accepts on its own thread and gives each connection
 * another, which calls back into the owning server; that wraps the socket in a plain or TLS
 * channel, reads one request, records it and writes the configured reply. Tests and connection
 * threads share the replies and records under the server's mutex. Socket waits are cut into short
 * slices that look at the listener's stop flag, and each server stops its listener before its own
 * members go.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace qvx::test {

namespace {

// The longest a socket wait goes on before the stop flag is looked at again: shorter stops sooner,
// longer wakes idle threads less often.
constexpr int kPollSliceMs = 20;
constexpr size_t kMaxRequestBytes = 1 << 20;

// The casts matter: tolower is defined only for unsigned char values and EOF, and a plain char may
// be negative.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const char* ReasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// The listening socket, its accept thread and one thread per connection; all are
// stopped and joined by the destructor.
class LoopbackListener {
public:
    // On any failure fd stays or becomes -1 and no thread starts, which Listening() then reports.
    // The accept thread starts last, when the socket and port are settled.
    LoopbackListener(std::function<void(int)> serve, uint32_t loopbackAddress) : serve(std::move(serve)) {
        // Only addresses of the loopback network: nothing outside the machine can connect.
        if ((loopbackAddress >> 24) != 127) return;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(loopbackAddress);
        // Port 0 lets the system choose a free port, so servers running side by side do not
        // collide; getsockname reads the choice back.
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        port = ntohs(address.sin_port);
        acceptThread = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackListener() { Stop(); }

    // Stops accepting and joins every thread; the handlers may still use the listener
    // while they end.
    void Stop() {
        // The order matters. Once the accept thread is joined no connection can be added, so the
        // swapped list is complete, and the socket is closed only when nobody polls it. A second
        // call finds nothing left to do, which lets an owner stop the listener before destroying
        // it.
        stopping = true;
        stopped.notify_all();
        if (acceptThread.joinable()) acceptThread.join();
        std::vector<Connection> threads;
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.swap(connections);
        }
        // Joined without the mutex, because a handler inside Pause needs it to finish.
        for (Connection& c : threads) c.thread.join();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    bool Listening() const { return fd >= 0; }
    uint16_t Port() const { return port; }
    bool Stopping() const { return stopping; }

    // Sleeps, waking early when the server stops; false then.
    bool Pause(int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return !stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    // Waits until the socket can be read; false when the server stops first.
    bool WaitReadable(int socket) {
        while (!stopping) {
            pollfd p{socket, POLLIN, 0};
            const int r = ::poll(&p, 1, kPollSliceMs);
            // A hang-up or socket error also counts as readable; the read that follows then
            // reports it.
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

    // Writes everything unless the peer goes or the server stops.
    bool WriteAll(int socket, const char* data, size_t length) {
        while (length > 0 && !stopping) {
            // MSG_DONTWAIT keeps a peer that does not read from blocking the thread past a stop,
            // and MSG_NOSIGNAL turns a broken connection into an error instead of SIGPIPE.
            const ssize_t n = ::send(socket, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd p{socket, POLLOUT, 0};
                ::poll(&p, 1, kPollSliceMs);
                continue;
            }
            if (n <= 0) return false;
            data += n;
            length -= size_t(n);
        }
        // False here means the stop came with bytes still unsent; a length of zero succeeds at
        // once.
        return length == 0;
    }

private:
    void AcceptLoop() {
        while (!stopping) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kPollSliceMs) <= 0) continue;
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            // Ended threads are collected only when a new client arrives or the listener stops, so
            // the last few may stay in the list for a while.
            JoinEnded();
            // The flag is shared because the vector may move its elements while the thread runs.
            // It is set as the thread's last act, after the socket is closed, so joining a flagged
            // thread hardly waits.
            auto ended = std::make_shared<std::atomic<bool>>(false);
            connections.push_back(Connection{std::thread([this, client, ended] {
                                                 serve(client);
                                                 ::close(client);
                                                 *ended = true;
                                             }),
                                             ended});
        }
    }

    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    // Joins the connections that have ended, so a long run keeps no dead threads.
    void JoinEnded() {
        // Closes the gaps in place and keeps the order. With three connections of which the middle
        // one has ended, the second is joined, the third moves into its slot and the list shrinks
        // to two. The caller holds the mutex.
        size_t kept = 0;
        for (size_t i = 0; i < connections.size(); i++) {
            if (*connections[i].ended) {
                connections[i].thread.join();
                continue;
            }
            // Never onto itself: a running thread moved onto itself would end the process.
            if (kept != i) connections[kept] = std::move(connections[i]);
            kept++;
        }
        connections.resize(kept);
    }

    // Runs on the connection's thread and must return once the listener is stopping, or Stop()
    // waits forever. It must not close the socket, as the thread does so afterwards.
    std::function<void(int)> serve;
    int fd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable stopped;
    std::thread acceptThread;
    std::vector<Connection> connections;
};

// One accepted connection, plain or secure: reads and writes that give up when the
// peer goes or the server stops.
class LoopbackChannel {
public:
    LoopbackChannel(LoopbackListener& listener, int fd) : listener(listener), fd(fd) {}
    virtual ~LoopbackChannel() = default;
    // Appends what arrives next; false at the end.
    virtual bool Read(std::string& buffer) {
        if (!listener.WaitReadable(fd)) return false;
        char chunk[4096];
        ssize_t n;
        do n = ::recv(fd, chunk, sizeof chunk, 0);
        while (n < 0 && errno == EINTR);
        // Zero is the peer's orderly close and a negative value an error; callers treat both as
        // the end.
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
        return true;
    }
    virtual bool Write(const char* data, size_t length) { return listener.WriteAll(fd, data, length); }
    // The connection is reset (RST) rather than closed.
    void Reset() {
        // Lingering for zero seconds makes the later close drop unsent data and send the reset.
        // Nothing happens until the connection's thread closes the socket.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }

protected:
    LoopbackListener& listener;
    // Borrowed: the connection's thread closes it after the channel is gone.
    const int fd;
};

// TLS over the connection, with the server's own certificate.
class LoopbackTlsChannel : public LoopbackChannel {
public:
    LoopbackTlsChannel(LoopbackListener& listener, int fd, SSL_CTX* context)
        : LoopbackChannel(listener, fd), ssl(SSL_new(context)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        // The socket was made non-blocking first, so that the TLS calls return and ask for a wait
        // instead of sitting in the kernel where a stop goes unseen.
        SSL_set_fd(ssl, fd);
        int r;
        while ((r = SSL_accept(ssl)) != 1 && Retry(r)) {
        }
        // False after a failed handshake or a stop; the owner must then leave the channel unused.
        ready = r == 1;
    }
    ~LoopbackTlsChannel() override {
        if (ready) SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    bool Ready() const { return ready; }
    bool Read(std::string& buffer) override {
        char chunk[4096];
        // Tries the TLS layer before waiting on the socket, since decrypted bytes may already be
        // held there while the socket itself has nothing to read.
        for (;;) {
            size_t n = 0;
            const int r = SSL_read_ex(ssl, chunk, sizeof chunk, &n);
            if (r == 1) {
                buffer.append(chunk, n);
                return true;
            }
            if (!Retry(r)) return false;
        }
    }
    bool Write(const char* data, size_t length) override {
        while (length > 0) {
            size_t n = 0;
            // When this has to be retried, the next round passes the same pointer and length, as
            // OpenSSL requires of an unfinished write.
            const int r = SSL_write_ex(ssl, data, length, &n);
            if (r == 1) {
                data += n;
                length -= n;
            } else if (!Retry(r)) {
                return false;
            }
        }
        return true;
    }

private:
    // Waits for what the TLS layer wants; false on an error or when the server stops.
    bool Retry(int result) {
        const int error = SSL_get_error(ssl, result);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
        if (listener.Stopping()) return false;
        // The wait follows what the TLS layer asks for and not the caller's direction: a write may
        // need incoming data first, as during a handshake.
        pollfd p{fd, short(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        ::poll(&p, 1, kPollSliceMs);
        return !listener.Stopping();
    }

    SSL* ssl;
    bool ready = false;
};

namespace {

// Reads until the delimiter has arrived; false when the peer closes or the server stops.
bool ReadUntil(LoopbackChannel& channel, std::string& buffer, const std::string& delimiter) {
    while (buffer.find(delimiter) == std::string::npos) {
        // The size is checked before each read, so the buffer can pass the limit by one chunk.
        // Bytes after the delimiter stay in the buffer, and the caller must take them from there.
        if (buffer.size() > kMaxRequestBytes || !channel.Read(buffer)) return false;
    }
    return true;
}

std::string Trim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) a++;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) b--;
    return text.substr(a, b - a);
}

// Expects a head that ends with its blank line, as the caller cuts it. In "GET /a?b HTTP/1.1" the
// spaces are at 3 and 8, which gives the target "/a?b"; the protocol version is not looked at.
// Header lines without a colon are skipped, and repeated names are all kept in order.
bool ParseRequest(const std::string& head, LoopbackRequest& request) {
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t s1 = first.find(' ');
    const size_t s2 = first.find(' ', s1 == std::string::npos ? s1 : s1 + 1);
    if (s1 == std::string::npos || s2 == std::string::npos) return false;
    request.method = first.substr(0, s1);
    request.target = first.substr(s1 + 1, s2 - s1 - 1);
    size_t at = lineEnd + 2;
    while (at < head.size()) {
        const size_t end = head.find("\r\n", at);
        const std::string line = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.empty()) break;
        const size_t colon = line.find(':');
        if (colon != std::string::npos) request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return true;
}

}  // namespace

// Binds a port without listening and lets it go, so that a connection to it is refused. The port
// is not reserved: another program may take it later. Returns 0 when no port could be bound.
uint16_t ClosedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

LoopbackResponse LoopbackResponse::Ok(std::string body, std::string contentType) {
    LoopbackResponse r;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

LoopbackResponse LoopbackResponse::Status(int status) {
    LoopbackResponse r;
    r.status = status;
    r.body = ReasonOf(status);
    return r;
}

LoopbackResponse LoopbackResponse::Redirect(int status, std::string location) {
    LoopbackResponse r = Status(status);
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// Non-empty raw bytes replace the whole reply, status line included; only the delay and the
// slicing still apply to them.
LoopbackResponse LoopbackResponse::Raw(std::string bytes) {
    LoopbackResponse r;
    r.raw = std::move(bytes);
    return r;
}

// Like the other modifiers, works on a copy, so calls can be chained and the original stays as it
// was.
LoopbackResponse LoopbackResponse::Chunked(size_t size) const {
    LoopbackResponse r = *this;
    r.chunked = true;
    r.chunkSize = size;
    return r;
}

LoopbackResponse LoopbackResponse::Slow(size_t slice, int delay) const {
    LoopbackResponse r = *this;
    r.sliceSize = slice;
    r.sliceDelayMs = delay;
    return r;
}

LoopbackResponse LoopbackResponse::Delayed(int ms) const {
    LoopbackResponse r = *this;
    r.delayMs = ms;
    return r;
}

LoopbackResponse LoopbackResponse::TillClose() const {
    LoopbackResponse r = *this;
    r.closeDelimited = true;
    return r;
}

// Only the body is cut, while Content-Length still states the full size: 10 bytes cut after 4
// announce 10, send 4 and then end the connection.
LoopbackResponse LoopbackResponse::TruncatedAfter(size_t bytes, bool resetAfter) const {
    LoopbackResponse r = *this;
    r.truncateAfter = bytes;
    r.reset = resetAfter;
    return r;
}

// Steps by 7 letters, giving a, h, o, v, c, and one more after every 251 bytes, so the text does
// not simply repeat every 26. Byte 251 is q where the plain step would give p. The same count
// gives the same bytes, so a test can compute what it expects.
std::string PatternBytes(size_t count) {
    std::string s(count, '\0');
    for (size_t i = 0; i < count; i++) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

// The first match wins; a missing header and an empty one both give an empty string.
std::string LoopbackRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (SameTextIgnoringCase(key, name)) return value;
    return std::string();
}

// The secure server's identity: a fresh key and a self-signed certificate for the
// address 127.0.0.1, and the certificate in a file for the client to trust.
struct LoopbackTls {
    // Stays null when the key, the certificate or the context fails, and the server then reports
    // that it is not listening.
    SSL_CTX* context = nullptr;
    std::string certificateFile;

    LoopbackTls() {
        // TLS writes to a client that left would raise SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        if (key && certificate && Sign(certificate, key)) {
            context = SSL_CTX_new(TLS_server_method());
            if (context && (SSL_CTX_use_certificate(context, certificate) != 1 || SSL_CTX_use_PrivateKey(context, key) != 1)) {
                SSL_CTX_free(context);
                context = nullptr;
            }
            static std::atomic<int> count{0};
            // An empty variable counts as unset. The process id and the counter keep file names
            // apart between test processes and between servers in one process.
            const char* folder = std::getenv("QVX_TEST_TMP");
            certificateFile = std::string(folder && *folder ? folder : "/tmp") + "/loopback-" + std::to_string(getpid()) +
                              "-" + std::to_string(count++) + ".pem";
            FILE* file = std::fopen(certificateFile.c_str(), "w");
            if (!file || PEM_write_X509(file, certificate) != 1) certificateFile.clear();
            if (file) std::fclose(file);
        }
        // The context holds its own references to both, so they are released here whether or not
        // it was made.
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    ~LoopbackTls() {
        if (context) SSL_CTX_free(context);
        if (!certificateFile.empty()) std::remove(certificateFile.c_str());
    }

    static bool Sign(X509* certificate, EVP_PKEY* key) {
        // The stored number is one less than the version: 2 means version 3, which extensions
        // need.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from an hour ago, to allow for clock differences, until a day from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same, which makes the certificate self-signed.
        X509_set_issuer_name(certificate, name);
        X509V3_CTX v3;
        X509V3_set_ctx_nodb(&v3);
        X509V3_set_ctx(&v3, certificate, certificate, nullptr, nullptr, 0);
        // Clients compare an address with this extension's IP entry, so the common name alone
        // would not do.
        X509_EXTENSION* names = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
        if (!names) return false;
        X509_add_ext(certificate, names, -1);
        X509_EXTENSION_free(names);
        // Signing comes last because the signature covers all the fields set above.
        return X509_sign(certificate, key, EVP_sha256()) > 0;
    }
};

LoopbackHttpServer::LoopbackHttpServer(bool secure)
    : tls(secure ? std::make_unique<LoopbackTls>() : nullptr),
      listener(std::make_unique<LoopbackListener>([this](int fd) { Serve(fd); }, INADDR_LOOPBACK)) {}

// Connection threads use the routes, records, mutex and TLS context, so they must have ended
// before any member is destroyed.
LoopbackHttpServer::~LoopbackHttpServer() { listener->Stop(); }

const std::string& LoopbackHttpServer::CertificateFile() const {
    static const std::string none;
    return tls ? tls->certificateFile : none;
}

bool LoopbackHttpServer::Listening() const { return listener->Listening() && (!tls || tls->context); }

uint16_t LoopbackHttpServer::Port() const { return listener->Port(); }

std::string LoopbackHttpServer::Url(const std::string& path) const {
    // The path needs its own leading slash, and the port is known only if the server listens.
    return (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(Port()) + path;
}

void LoopbackHttpServer::Route(const std::string& path, LoopbackResponse response) {
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces an earlier response for the path. The key has no query, because lookups cut the
    // target at '?': "/a?x=1" finds "/a".
    routes[path] = std::move(response);
}

std::vector<LoopbackRequest> LoopbackHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return requests;
}

size_t LoopbackHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    return requests.size();
}

void LoopbackHttpServer::Serve(int fd) {
    if (tls) {
        // The channel is destroyed before the caller closes the socket, so the TLS goodbye can
        // still be sent.
        LoopbackTlsChannel channel(*listener, fd, tls->context);
        if (channel.Ready()) Serve(channel);
        return;
    }
    LoopbackChannel channel(*listener, fd);
    Serve(channel);
}

void LoopbackHttpServer::Serve(LoopbackChannel& channel) {
    std::string buffer;
    if (!ReadUntil(channel, buffer, "\r\n\r\n")) return;
    // Counts the four delimiter bytes in, so this is where the body starts; part of it may have
    // arrived with the head.
    const size_t headEnd = buffer.find("\r\n\r\n") + 4;
    LoopbackRequest request;
    if (!ParseRequest(buffer.substr(0, headEnd), request)) return;
    const std::string lengthText = request.Header("Content-Length");
    const size_t bodyLength = lengthText.empty() ? 0 : size_t(std::stoul(lengthText));
    if (bodyLength > kMaxRequestBytes) return;
    while (buffer.size() < headEnd + bodyLength)
        if (!channel.Read(buffer)) return;
    request.body = buffer.substr(headEnd, bodyLength);
    const std::string path = request.target.substr(0, request.target.find('?'));
    LoopbackResponse response;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the reply goes out, so a test that has its answer also finds the
        // request. The response is copied under the same lock, and a later Route() cannot change
        // it halfway.
        requests.push_back(request);
        auto found = routes.find(path);
        response = found != routes.end() ? found->second : LoopbackResponse::Status(404);
    }
    Respond(channel, response);
}

void LoopbackHttpServer::Respond(LoopbackChannel& channel, const LoopbackResponse& response) {
    if (response.delayMs > 0 && !listener->Pause(response.delayMs)) return;
    if (!response.raw.empty()) {
        WriteSlow(channel, response.raw, response);
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonOf(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (response.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!response.closeDelimited)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    std::string body = response.body.substr(0, std::min(response.truncateAfter, response.body.size()));
    if (response.chunked) {
        // No chunk size means one chunk for the whole body. A body of 10 with size 4 is coded as
        // chunks of 4, 4 and 2; the sizes are written in hexadecimal.
        const size_t step = response.chunkSize ? response.chunkSize : std::max<size_t>(body.size(), 1);
        std::string coded;
        char size[32];
        for (size_t at = 0; at < body.size(); at += step) {
            const size_t n = std::min(step, body.size() - at);
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            coded += size + body.substr(at, n) + "\r\n";
        }
        // A truncated chunked body never sends its last chunk.
        if (response.truncateAfter == LoopbackResponse::kWhole) coded += "0\r\n\r\n";
        // From here the coded text is the body, so slices may end in the middle of a chunk or its
        // size line.
        body.swap(coded);
    }
    if (!channel.Write(head.data(), head.size())) return;
    if (!WriteSlow(channel, body, response)) return;
    if (response.reset) channel.Reset();
}

// Pauses between slices but not after the last: 10 bytes in slices of 4 go out as 4, 4 and 2 with
// two pauses. Returns false when the peer goes or a pause is cut short by a stop.
bool LoopbackHttpServer::WriteSlow(LoopbackChannel& channel, const std::string& bytes, const LoopbackResponse& response) {
    const size_t step = response.sliceSize ? response.sliceSize : std::max<size_t>(bytes.size(), 1);
    for (size_t at = 0; at < bytes.size(); at += step) {
        if (!channel.Write(bytes.data() + at, std::min(step, bytes.size() - at))) return false;
        if (response.sliceDelayMs > 0 && at + step < bytes.size() && !listener->Pause(response.sliceDelayMs))
            return false;
    }
    return true;
}

LoopbackPolicyServer::LoopbackPolicyServer(uint8_t lastByte)
    : host("127.0.0." + std::to_string(lastByte)),
      listener(std::make_unique<LoopbackListener>([this](int fd) { Serve(fd); }, INADDR_LOOPBACK - 1 + lastByte)) {}

LoopbackPolicyServer::~LoopbackPolicyServer() {
    // Frees the held handlers first, so that Stop() can join them quickly.
    Release();
    listener->Stop();
}

bool LoopbackPolicyServer::Listening() const { return listener->Listening(); }

uint16_t LoopbackPolicyServer::Port() const { return listener->Port(); }

void LoopbackPolicyServer::SetReply(std::string bytes, bool holdReplies) {
    std::lock_guard<std::mutex> lock(mutex);
    reply = std::move(bytes);
    hold = holdReplies;
    // Clears an earlier release, so a new hold takes effect.
    releasedFlag = false;
}

void LoopbackPolicyServer::Release() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        releasedFlag = true;
    }
    released.notify_all();
}

std::vector<std::string> LoopbackPolicyServer::Received() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
}

size_t LoopbackPolicyServer::ConnectionCount() const {
    std::lock_guard<std::mutex> lock(mutex);
    // Every connection adds its entry on arrival, before it has sent anything, so the entries
    // count the connections.
    return received.size();
}

int32_t LoopbackPolicyServer::PeakConnections() const {
    std::lock_guard<std::mutex> lock(mutex);
    return peak;
}

int32_t LoopbackPolicyServer::OpenConnections() const {
    std::lock_guard<std::mutex> lock(mutex);
    return open;
}

void LoopbackPolicyServer::Serve(int fd) {
    std::string answer;
    size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        open++;
        peak = std::max(peak, open);
        // An index is kept instead of a reference, since later connections may make the vector
        // move its strings.
        index = received.size();
        received.emplace_back();
    }
    std::string buffer;
    LoopbackChannel channel(*listener, fd);
    // The delimiter is one zero byte; a plain "\0" literal would become an empty string, which is
    // found at once.
    const bool gotRequest = ReadUntil(channel, buffer, std::string(1, '\0'));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Keeps the request with its zero byte. If none arrived, find gives npos, adding 1 wraps
        // to 0 and the entry stays empty.
        received[index] = buffer.substr(0, buffer.find('\0') + 1);
        while (gotRequest && hold && !releasedFlag && !listener->Stopping())
            released.wait_for(lock, std::chrono::milliseconds(kPollSliceMs));
        // Read after the hold, so a held connection answers with the reply set most recently.
        answer = reply;
    }
    if (gotRequest) channel.Write(answer.data(), answer.size());
    std::lock_guard<std::mutex> lock(mutex);
    // Counted down before the socket is closed, so a test may see the lower number slightly before
    // the client sees the end.
    open--;
}

}  // namespace qvx::test
