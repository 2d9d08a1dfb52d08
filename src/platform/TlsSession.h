#pragma once
// A TLS client session over a connected non-blocking socket, run by the socket's worker:
// the handshake checks the server's certificate (the system's store, or a given file)
// against the host name or address asked for; then reads and writes. The calls never
// block: they say what the socket must become ready for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// OpenSSL, started once on first use (transfers start it too); sockets ask it whether
// secure sockets can be made.
class SecureSocketProvider {
public:
    static SecureSocketProvider& Get();
    bool Ready() const { return ready; }

private:
    SecureSocketProvider();
    bool ready = false;
};

class TlsSession {
public:
    enum Result : int32_t {
        kDone,
        kWantRead,
        kWantWrite,
        kClosed,  // the peer ended the session
        kError,   // a failed handshake (a refused certificate too) or a broken session
    };

    // Null when the provider is not ready or the session cannot be made.
    static std::unique_ptr<TlsSession> Make(int fd, const std::string& host, const std::string& caFile);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    Result Handshake();
    // kDone with `got` bytes (at least one), or what stopped it.
    Result Read(uint8_t* out, size_t capacity, size_t& got);
    Result Write(const uint8_t* data, size_t length, size_t& sent);

    struct State;

private:
    explicit TlsSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};
