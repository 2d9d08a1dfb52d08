#pragma once
// A TCP connection to a helper service on this machine: only 127.0.0.1, only ports
// 1024 to 65535.

#include <cstdint>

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
    void Close();

private:
    int socketFd = -1;
};
