/*
 * Runs a TCP connection on a detached worker so that the caller never waits for the network.
 * Connect starts the worker, which resolves, connects and then loops in poll, turning what it
 * receives into events that the caller collects with Poll. Send and Close leave their request in
 * the shared state and write to an eventfd, which wakes the worker. Both sides hold the shared
 * state by shared_ptr, so either may finish first.
 */
#include "platform/TcpSocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/DetachedWorker.h"

namespace {

using Clock = std::chrono::steady_clock;

// The size of one read, and also the most that neighbouring data events are merged into.
constexpr int32_t kReadBytes = 64 * 1024;
// How often a worker whose queue is full looks again.
constexpr int kThrottledPollMs = 20;

}  // namespace

// What the two threads share. The mutex guards events, queuedBytes and outgoing; state and closing
// are atomic and read without it; the rest is fixed at construction.
struct TcpSocket::Shared {
    Shared(std::string host, int32_t port, int32_t timeoutMs)
        : host(std::move(host)), port(port), timeoutMs(timeoutMs), wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    // The last owner closes the wake descriptor, so the main thread never writes to one
    // the worker already gave back.
    ~Shared() {
        if (wake >= 0) ::close(wake);
    }

    std::mutex mutex;
    std::deque<Event> events;
    int32_t queuedBytes = 0;
    std::vector<uint8_t> outgoing;
    std::atomic<int32_t> state{kResolving};
    std::atomic<bool> closing{false};

    const std::string host;
    const int32_t port;
    const int32_t timeoutMs;
    const int wake;

    // Adds one to the eventfd's counter, which stays readable until the worker reads it, so a wake
    // sent before the worker reaches poll is not lost.
    void Wake() {
        const uint64_t one = 1;
        if (wake >= 0) (void)!::write(wake, &one, sizeof one);
    }

    void Push(Event::Kind kind, const uint8_t* data = nullptr, size_t length = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        // Small reads are joined to the last event to keep the queue short. Only the last one may
        // grow, so data never moves past another kind of event.
        if (kind == Event::kData && !events.empty() && events.back().kind == Event::kData &&
            events.back().data.size() + length <= size_t(kReadBytes)) {
            events.back().data.insert(events.back().data.end(), data, data + length);
        } else {
            events.emplace_back();
            events.back().kind = kind;
            if (data) events.back().data.assign(data, data + length);
        }
        queuedBytes += int32_t(length);
    }

    // Ends the worker's part with a last event (none when closed from the main thread).
    void End(int fd, Event::Kind kind) {
        if (fd >= 0) ::close(fd);
        state = kClosed;
        if (!closing) Push(kind);
    }

    // Connects to one address; the socket, or -1.
    int ConnectTo(const addrinfo& address, Clock::time_point deadline) {
        const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
        if (fd < 0) return -1;
        if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
        // A non-blocking connect normally reports EINPROGRESS and finishes later; other errors
        // give this address up.
        if (errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        while (!closing) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            // The wake descriptor is watched too, so Close ends the wait before the deadline.
            pollfd p[2] = {{fd, POLLOUT, 0}, {wake, POLLIN, 0}};
            if (::poll(p, 2, int(left)) < 0 && errno != EINTR) break;
            // A finished connect shows up here whether it worked or not; SO_ERROR tells which.
            if (p[0].revents) {
                int error = 0;
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) return fd;
                break;
            }
            // The counter must be emptied, or poll would return at once on every round. A Send
            // cannot cause this wake for nothing: its bytes stay in outgoing until Run flushes
            // them.
            if (p[1].revents) {
                uint64_t count;
                (void)!::read(wake, &count, sizeof count);
            }
        }
        ::close(fd);
        return -1;
    }

    int Open() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // The lookup blocks, and closing is looked at only after it returns.
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
        state = kConnecting;
        // One deadline covers all the addresses together, and the time of the lookup is not
        // counted in it.
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        int fd = -1;
        for (addrinfo* at = found; at && fd < 0 && !closing; at = at->ai_next) fd = ConnectTo(*at, deadline);
        ::freeaddrinfo(found);
        return fd;
    }

    // Sends what is queued; false on an error.
    bool Flush(int fd) {
        std::lock_guard<std::mutex> lock(mutex);
        while (!outgoing.empty()) {
            const ssize_t n = ::send(fd, outgoing.data(), outgoing.size(), MSG_NOSIGNAL);
            // A full socket buffer or a signal is no failure: the rest stays in outgoing and is
            // tried again when poll reports room.
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            outgoing.erase(outgoing.begin(), outgoing.begin() + n);
        }
        return true;
    }

    void Run() {
        const int fd = Open();
        if (fd < 0) return End(-1, Event::kFailed);
        if (closing) return End(fd, Event::kClosed);
        state = kConnected;
        // Pushed before the loop reads anything, so the caller sees the connection before its
        // first data.
        Push(Event::kConnected);
        uint64_t wakeCount = 0;
        std::vector<uint8_t> chunk(static_cast<size_t>(kReadBytes));
        for (;;) {
            bool full, sending;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Once this much is waiting, the worker stops reading and the peer is slowed by
                // TCP itself. Poll does not wake the worker when it makes room, hence the short
                // poll timeout in this state.
                full = queuedBytes >= kMaxQueuedBytes;
                sending = !outgoing.empty();
            }
            const short wanted = short((full ? 0 : POLLIN) | (sending ? POLLOUT : 0));
            // A socket with nothing wanted is left out, so a hang-up cannot spin the loop.
            pollfd p[2] = {{wanted ? fd : -1, wanted, 0}, {wake, POLLIN, 0}};
            if (::poll(p, 2, full ? kThrottledPollMs : -1) < 0 && errno != EINTR) return End(fd, Event::kFailed);
            if (p[1].revents) (void)!::read(wake, &wakeCount, sizeof wakeCount);
            // Tested right after the wake is consumed, so Close takes effect before more is sent
            // or read.
            if (closing) return End(fd, Event::kClosed);
            if ((p[0].revents & POLLOUT) && !Flush(fd)) return End(fd, Event::kFailed);
            // Hang-ups and errors also go through recv, which still hands over the remaining data
            // before it reports the end or the error.
            if (!full && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
                if (n == 0) return End(fd, Event::kClosed);
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return End(fd, Event::kFailed);
                if (n > 0) Push(Event::kData, chunk.data(), size_t(n));
            }
        }
    }
};

std::unique_ptr<TcpSocket> TcpSocket::Connect(const std::string& host, int32_t port, int32_t connectTimeoutMs) {
    if (port < 1 || port > 65535 || host.empty()) return nullptr;
    auto shared = std::make_shared<Shared>(host, port, connectTimeoutMs);
    if (shared->wake < 0) return nullptr;
    // The worker's copy of the pointer keeps the shared state alive after the TcpSocket is gone.
    if (!StartDetachedWorker([shared] { shared->Run(); })) return nullptr;
    return std::unique_ptr<TcpSocket>(new TcpSocket(shared));
}

TcpSocket::~TcpSocket() { Close(); }

bool TcpSocket::Poll(Event& out) {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->events.empty()) return false;
    out = std::move(shared->events.front());
    shared->events.pop_front();
    // Balances the count made in Push; this is what lets a full worker read again.
    shared->queuedBytes -= int32_t(out.data.size());
    return true;
}

int32_t TcpSocket::Send(const uint8_t* data, int32_t count) {
    if (count <= 0 || shared->closing || shared->state == kClosed) return 0;
    int32_t accepted;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Takes only what fits under the limit, so the result may be less than count, or 0, and
        // the caller must offer the rest again.
        accepted = std::min(count, kMaxOutgoingBytes - int32_t(shared->outgoing.size()));
        shared->outgoing.insert(shared->outgoing.end(), data, data + accepted);
    }
    // The worker may be asleep without watching for room to write, so it must look at outgoing
    // again.
    shared->Wake();
    return accepted;
}

// Only asks the worker to stop and does not wait for it; outgoing bytes are not waited for either.
// Events already queued can still be taken with Poll, but End adds no closing event. Calling it
// twice does no harm, as the destructor does after an explicit Close.
void TcpSocket::Close() {
    shared->closing = true;
    shared->state = kClosed;
    shared->Wake();
}

TcpSocket::State TcpSocket::GetState() const { return State(shared->state.load()); }
