/*
 * Runs one request and answer over a TCP connection. Start connects, then repeated Service calls
 * drain the socket's events: connecting sends the request, and data goes to Receive. Success,
 * failure and timeout alike go through End, whose done flag stops the event loop.
 */
#include "security/PolicySocket.h"

#include <algorithm>
#include <string>

#include "platform/TcpSocket.h"
#include "security/PolicyFile.h"

PolicySocket::PolicySocket() = default;

PolicySocket::~PolicySocket() = default;

bool PolicySocket::Start(const std::string& host, int32_t port, uint32_t nowMs) {
    startMs = nowMs;
    socket = TcpSocket::Connect(host, port);
    if (!socket) End(true);
    return socket != nullptr;
}

bool PolicySocket::Service(uint32_t nowMs) {
    TcpSocket::Event event;
    while (!done && socket && socket->Poll(event)) {
        switch (event.kind) {
            case TcpSocket::Event::kConnected: {
                const auto* request = reinterpret_cast<const uint8_t*>(kRequest);
                if (socket->Send(request, kRequestBytes) != kRequestBytes) End(true);
                break;
            }
            case TcpSocket::Event::kData: Receive(event.data); break;
            case TcpSocket::Event::kClosed:
                // The peer closed first: what arrived is the document; nothing is a failure.
                if (received.empty()) {
                    End(true);
                } else {
                    // Supplies the zero byte the peer left out, so a successful document ends in
                    // one on either path.
                    received.push_back(0);
                    End(false);
                }
                break;
            case TcpSocket::Event::kFailed: End(true); break;
        }
    }
    // Unsigned subtraction stays right when the clock wraps: from 4294967290 to 10 is 16 ms.
    if (!done && nowMs - startMs > kFetchTimeoutMs) End(true);
    return done;
}

void PolicySocket::Receive(const std::vector<uint8_t>& data) {
    const auto zero = std::find(data.begin(), data.end(), uint8_t(0));
    // Counts the zero byte but nothing after it: of five bytes with the zero at index 3, four are
    // taken.
    const size_t taken = size_t(zero - data.begin()) + (zero != data.end() ? 1 : 0);
    if (received.size() + taken > size_t(PolicyFile::kMaxSocketFileBytes)) return End(true);
    // The buffer grows in steps, as the limits count it.
    const size_t needed = received.size() + taken;
    if (needed > received.capacity()) {
        // Rounds up to whole steps: one byte more than two steps reserves three, capped at the
        // file limit.
        const size_t steps = (needed + PolicyFile::kSocketBufferStep - 1) / PolicyFile::kSocketBufferStep;
        received.reserve(std::min(steps * PolicyFile::kSocketBufferStep, size_t(PolicyFile::kMaxSocketFileBytes)));
    }
    received.insert(received.end(), data.begin(), data.begin() + ptrdiff_t(taken));
    if (zero != data.end()) {
        End(false);
    }
}

void PolicySocket::End(bool failed) {
    error = failed;
    done = true;
    if (socket) socket->Close();
}
