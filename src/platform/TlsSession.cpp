#include "platform/TlsSession.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <csignal>

struct TlsSession::State {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    ~State() {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
    }

    Result Classify(int result) const {
        switch (SSL_get_error(ssl, result)) {
            case SSL_ERROR_WANT_READ: return kWantRead;
            case SSL_ERROR_WANT_WRITE: return kWantWrite;
            case SSL_ERROR_ZERO_RETURN: return kClosed;
            default: return kError;
        }
    }
};

SecureSocketProvider::SecureSocketProvider() {
    // A write to a peer that left raises SIGPIPE on a secure socket: it is ignored and
    // seen as the write's error.
    std::signal(SIGPIPE, SIG_IGN);
    // Workers may still be inside a transfer when the process exits: OpenSSL is not torn
    // down under them.
    ready = OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

SecureSocketProvider& SecureSocketProvider::Get() {
    // Made once, under the lock of a function's static.
    static SecureSocketProvider* provider = new SecureSocketProvider;
    return *provider;
}

TlsSession::TlsSession(std::unique_ptr<State> s) : state(std::move(s)) {}

TlsSession::~TlsSession() = default;

std::unique_ptr<TlsSession> TlsSession::Make(int fd, const std::string& host, const std::string& caFile) {
    if (!SecureSocketProvider::Get().Ready()) return nullptr;
    auto s = std::make_unique<State>();
    s->context = SSL_CTX_new(TLS_client_method());
    if (!s->context) return nullptr;
    SSL_CTX_set_verify(s->context, SSL_VERIFY_PEER, nullptr);
    // Messages carry their own ends (zero bytes): a peer that closes without the TLS
    // goodbye has closed, not failed.
    SSL_CTX_set_options(s->context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    const int loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(s->context)
                                      : SSL_CTX_load_verify_locations(s->context, caFile.c_str(), nullptr);
    if (loaded != 1) return nullptr;
    s->ssl = SSL_new(s->context);
    if (!s->ssl || SSL_set_fd(s->ssl, fd) != 1) return nullptr;
    // The certificate must name what was asked for: an address, or a host name (which
    // also goes out as the server name).
    in6_addr address;
    const bool literal = inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
    X509_VERIFY_PARAM* param = SSL_get0_param(s->ssl);
    if (literal) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) return nullptr;
    } else {
        if (SSL_set1_host(s->ssl, host.c_str()) != 1 || SSL_set_tlsext_host_name(s->ssl, host.c_str()) != 1)
            return nullptr;
    }
    SSL_set_connect_state(s->ssl);
    return std::unique_ptr<TlsSession>(new TlsSession(std::move(s)));
}

TlsSession::Result TlsSession::Handshake() {
    const int r = SSL_do_handshake(state->ssl);
    return r == 1 ? kDone : state->Classify(r);
}

TlsSession::Result TlsSession::Read(uint8_t* out, size_t capacity, size_t& got) {
    got = 0;
    const int r = SSL_read_ex(state->ssl, out, capacity, &got);
    return r == 1 ? kDone : state->Classify(r);
}

TlsSession::Result TlsSession::Write(const uint8_t* data, size_t length, size_t& sent) {
    sent = 0;
    const int r = SSL_write_ex(state->ssl, data, length, &sent);
    return r == 1 ? kDone : state->Classify(r);
}
