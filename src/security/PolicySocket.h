#pragma once
// The fetch of one socket policy file: connects to the file's host and port, sends the
// policy-file request and its zero byte, and collects the answer up to its zero byte
// (or the peer's close) within the receive limits. Driven on the main thread by
// Service; the socket's own worker moves the bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TcpSocket;

class PolicySocket {
public:
    // "<policy-file-request/>" and its zero byte: 23 bytes.
    static constexpr char kRequest[] = "<policy-file-request/>";
    static constexpr int32_t kRequestBytes = sizeof kRequest;
    // A fetch that has not ended after this long fails, so no server holds a fetch slot
    // for ever.
    static constexpr uint32_t kFetchTimeoutMs = 15000;

    PolicySocket();
    ~PolicySocket();
    PolicySocket(const PolicySocket&) = delete;
    PolicySocket& operator=(const PolicySocket&) = delete;

    // Starts connecting; false (and failed) when no socket could be made.
    bool Start(const std::string& host, int32_t port, uint32_t nowMs);
    // Takes what arrived; true once the fetch has ended, then Failed or Document.
    bool Service(uint32_t nowMs);
    bool Failed() const { return error; }
    bool Done() const { return done; }
    // The document with its ending zero byte.
    const std::vector<uint8_t>& Document() const { return received; }

private:
    // Adds received bytes; ends the fetch at a zero byte or past the limit.
    void Receive(const std::vector<uint8_t>& data);
    void End(bool failed);

    std::unique_ptr<TcpSocket> socket;
    std::vector<uint8_t> received;
    uint32_t startMs = 0;
    bool error = false;
    bool done = false;
};
