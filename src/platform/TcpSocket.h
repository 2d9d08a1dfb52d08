#pragma once
// A TCP connection run by a worker thread of its own: the host-name lookup, the
// non-blocking connect with its time limit, sending what the main thread queued, and
// receiving. The main thread never blocks on it: it takes state changes and received
// bytes with Poll, and queues bytes with Send. Both directions are bounded: the worker
// stops reading while the main thread has not taken kMaxQueuedBytes, and Send accepts
// only what fits the outgoing ring.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TcpSocket {
public:
    // The socket's states as the socket objects report them.
    enum State : int32_t {
        kClosed = 0,      // failed, closed by the peer, or closed here
        kResolving = 1,
        kConnecting = 2,
        kConnected = 3,
    };
    struct Event {
        enum Kind : int32_t {
            kConnected,
            kData,
            kClosed,  // the peer closed, after all its data
            kFailed,  // the lookup or the connection failed, or an error ended it
        };
        Kind kind = kClosed;
        std::vector<uint8_t> data;
    };
    static constexpr int32_t kDefaultConnectTimeoutMs = 20000;
    static constexpr int32_t kMaxQueuedBytes = 256 * 1024;
    static constexpr int32_t kMaxOutgoingBytes = 256 * 1024;

    // Starts connecting to the host (a name or a dotted address) and port 1 to 65535;
    // null when the port is out of range or no worker could be made.
    static std::unique_ptr<TcpSocket> Connect(const std::string& host, int32_t port,
                                              int32_t connectTimeoutMs = kDefaultConnectTimeoutMs);
    // Closes; the worker ends by itself.
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Main thread: the next event, false when none is queued. kClosed and kFailed end it.
    bool Poll(Event& out);
    // Queues bytes for sending; the count accepted (0 once closed).
    int32_t Send(const uint8_t* data, int32_t count);
    void Close();
    State GetState() const;

    struct Shared;

private:
    explicit TcpSocket(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
    std::shared_ptr<Shared> shared;
};
