/*
 * Talks to a helper on the same machine over a TCP connection to the loopback address. Connect
 * must succeed before Exchange, which sends one zero-terminated text and collects the answer up to
 * its zero byte. One deadline covers both directions, and the socket stays open afterwards for the
 * next exchange until Close or the destructor.
 */
#include "player/LocalHelperConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int64_t MonotonicMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits for the socket to be ready for the events until the deadline.
bool WaitFor(int fd, short events, int64_t deadline) {
    for (;;) {
        // Recomputed on each turn, so a wait interrupted by a signal does not start its full time
        // again.
        int64_t left = deadline - MonotonicMs();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, int(left));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

LocalHelperConnection::~LocalHelperConnection() { Close(); }

void LocalHelperConnection::Close() {
    if (socketFd >= 0) close(socketFd);
    socketFd = -1;
}

bool LocalHelperConnection::Connect(const char* host, int32_t port) {
    if (!host || std::strcmp(host, "127.0.0.1") != 0) return false;
    if (port < kLowestPort || port > kHighestPort) return false;
    // Comes after the argument checks, so a rejected host or port leaves an existing connection
    // open.
    Close();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    socketFd = fd;
    return true;
}

bool LocalHelperConnection::Exchange(const char* text, int32_t timeoutMs, std::string* reply) {
    reply->clear();
    if (socketFd < 0 || !text) return false;
    const int64_t deadline = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    // The text goes with its zero byte.
    const size_t length = std::strlen(text) + 1;
    for (size_t sent = 0; sent < length;) {
        if (!WaitFor(socketFd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
        // end the process.
        ssize_t n = send(socketFd, text + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    char buffer[4096];
    for (;;) {
        if (!WaitFor(socketFd, POLLIN, deadline)) break;
        ssize_t n = recv(socketFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        // Bytes after the zero in the same read are discarded.
        const char* end = static_cast<const char*>(std::memchr(buffer, 0, size_t(n)));
        reply->append(buffer, end ? size_t(end - buffer) : size_t(n));
        if (end) return true;
        if (reply->size() > kMaxReplyBytes) break;
    }
    // A partial answer is dropped, so false always comes with an empty reply.
    reply->clear();
    return false;
}
