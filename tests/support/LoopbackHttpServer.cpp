#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>

namespace qvx::test {

namespace {

constexpr int kPollSliceMs = 20;
constexpr size_t kMaxRequestBytes = 1 << 20;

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
    explicit LoopbackListener(std::function<void(int)> serve) : serve(std::move(serve)) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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
        stopping = true;
        stopped.notify_all();
        if (acceptThread.joinable()) acceptThread.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.swap(connections);
        }
        for (std::thread& t : threads) t.join();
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
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
        return false;
    }

    // Writes everything unless the peer goes or the server stops.
    bool WriteAll(int socket, const char* data, size_t length) {
        while (length > 0 && !stopping) {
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
            connections.emplace_back([this, client] {
                serve(client);
                ::close(client);
            });
        }
    }

    std::function<void(int)> serve;
    int fd = -1;
    uint16_t port = 0;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable stopped;
    std::thread acceptThread;
    std::vector<std::thread> connections;
};

namespace {


// Reads until the delimiter has arrived; false when the peer closes or the server stops.
bool ReadUntil(LoopbackListener& listener, int fd, std::string& buffer, const std::string& delimiter) {
    while (buffer.find(delimiter) == std::string::npos) {
        if (buffer.size() > kMaxRequestBytes || !listener.WaitReadable(fd)) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.append(chunk, size_t(n));
    }
    return true;
}

void ResetConnection(int fd) {
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

std::string Trim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) a++;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t' || text[b - 1] == '\r')) b--;
    return text.substr(a, b - a);
}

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

LoopbackResponse LoopbackResponse::Raw(std::string bytes) {
    LoopbackResponse r;
    r.raw = std::move(bytes);
    return r;
}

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

LoopbackResponse LoopbackResponse::TruncatedAfter(size_t bytes, bool resetAfter) const {
    LoopbackResponse r = *this;
    r.truncateAfter = bytes;
    r.reset = resetAfter;
    return r;
}

std::string PatternBytes(size_t count) {
    std::string s(count, '\0');
    for (size_t i = 0; i < count; i++) s[i] = char('a' + (i * 7 + i / 251) % 26);
    return s;
}

std::string LoopbackRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (SameTextIgnoringCase(key, name)) return value;
    return std::string();
}

LoopbackHttpServer::LoopbackHttpServer()
    : listener(std::make_unique<LoopbackListener>([this](int fd) { Serve(fd); })) {}

LoopbackHttpServer::~LoopbackHttpServer() { listener->Stop(); }

bool LoopbackHttpServer::Listening() const { return listener->Listening(); }

uint16_t LoopbackHttpServer::Port() const { return listener->Port(); }

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(Port()) + path;
}

void LoopbackHttpServer::Route(const std::string& path, LoopbackResponse response) {
    std::lock_guard<std::mutex> lock(mutex);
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
    std::string buffer;
    if (!ReadUntil(*listener, fd, buffer, "\r\n\r\n")) return;
    const size_t headEnd = buffer.find("\r\n\r\n") + 4;
    LoopbackRequest request;
    if (!ParseRequest(buffer.substr(0, headEnd), request)) return;
    const std::string lengthText = request.Header("Content-Length");
    const size_t bodyLength = lengthText.empty() ? 0 : size_t(std::stoul(lengthText));
    if (bodyLength > kMaxRequestBytes) return;
    while (buffer.size() < headEnd + bodyLength) {
        if (!listener->WaitReadable(fd)) return;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, size_t(n));
    }
    request.body = buffer.substr(headEnd, bodyLength);
    const std::string path = request.target.substr(0, request.target.find('?'));
    LoopbackResponse response;
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
        auto found = routes.find(path);
        response = found != routes.end() ? found->second : LoopbackResponse::Status(404);
    }
    Respond(fd, response);
}

void LoopbackHttpServer::Respond(int fd, const LoopbackResponse& response) {
    if (response.delayMs > 0 && !listener->Pause(response.delayMs)) return;
    if (!response.raw.empty()) {
        WriteSlow(fd, response.raw, response);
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
        body.swap(coded);
    }
    if (!listener->WriteAll(fd, head.data(), head.size())) return;
    if (!WriteSlow(fd, body, response)) return;
    if (response.reset) ResetConnection(fd);
}

bool LoopbackHttpServer::WriteSlow(int fd, const std::string& bytes, const LoopbackResponse& response) {
    const size_t step = response.sliceSize ? response.sliceSize : std::max<size_t>(bytes.size(), 1);
    for (size_t at = 0; at < bytes.size(); at += step) {
        if (!listener->WriteAll(fd, bytes.data() + at, std::min(step, bytes.size() - at))) return false;
        if (response.sliceDelayMs > 0 && at + step < bytes.size() && !listener->Pause(response.sliceDelayMs))
            return false;
    }
    return true;
}

LoopbackPolicyServer::LoopbackPolicyServer()
    : listener(std::make_unique<LoopbackListener>([this](int fd) { Serve(fd); })) {}

LoopbackPolicyServer::~LoopbackPolicyServer() {
    Release();
    listener->Stop();
}

bool LoopbackPolicyServer::Listening() const { return listener->Listening(); }

uint16_t LoopbackPolicyServer::Port() const { return listener->Port(); }

void LoopbackPolicyServer::SetReply(std::string bytes, bool holdReplies) {
    std::lock_guard<std::mutex> lock(mutex);
    reply = std::move(bytes);
    hold = holdReplies;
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
        index = received.size();
        received.emplace_back();
    }
    std::string buffer;
    const bool gotRequest = ReadUntil(*listener, fd, buffer, std::string(1, '\0'));
    {
        std::unique_lock<std::mutex> lock(mutex);
        received[index] = buffer.substr(0, buffer.find('\0') + 1);
        while (gotRequest && hold && !releasedFlag && !listener->Stopping())
            released.wait_for(lock, std::chrono::milliseconds(kPollSliceMs));
        answer = reply;
    }
    if (gotRequest) listener->WriteAll(fd, answer.data(), answer.size());
    std::lock_guard<std::mutex> lock(mutex);
    open--;
}

}  // namespace qvx::test
