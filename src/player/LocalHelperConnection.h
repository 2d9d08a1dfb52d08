#pragma once
// A TCP connection to a helper service on this machine: only 127.0.0.1, only ports
// 1024 to 65535. An exchange sends a text with its zero byte and reads the reply up to
// the zero byte that ends it, within a time limit, so a silent peer cannot hold the
// player.

#include <cstdint>
#include <string>

class LocalHelperConnection {
public:
    static constexpr int32_t kLowestPort = 1024;
    static constexpr int32_t kHighestPort = 65535;

    LocalHelperConnection() = default;
    virtual ~LocalHelperConnection();
    LocalHelperConnection(const LocalHelperConnection&) = delete;
    LocalHelperConnection& operator=(const LocalHelperConnection&) = delete;

    // False for any other host or port, or when nothing listens there.
    virtual bool Connect(const char* host, int32_t port);
    bool IsConnected() const { return socketFd >= 0; }
    // False (with an empty reply) without a connection or a text, when the peer closes
    // or fails, sends more than kMaxReplyBytes, or the time runs out.
    static constexpr size_t kMaxReplyBytes = 1 << 20;
    bool Exchange(const char* text, int32_t timeoutMs, std::string* reply);
    void Close();

private:
    int socketFd = -1;
};
