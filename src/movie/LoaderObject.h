#pragma once
// The second-engine loader object that owns a load, as the movie data receiver sees it.

#include <cstdint>

class LoaderObject {
public:
    static constexpr int kErrorMixedContent = 2111;
    static constexpr int kErrorSandboxMismatch = 2140;

    virtual ~LoaderObject() = default;

    // The domain of the loader's own security context (compared for identity).
    virtual const void* GetDomain() { return nullptr; }
    virtual void DropQueuedActions() {}
    // An error event with the URLs it names (null when it names none).
    virtual void SendError(int code, const char* url, const char* otherUrl) {
        (void)code;
        (void)url;
        (void)otherUrl;
    }
    virtual void SetExpectedLength(int32_t length) { (void)length; }
    virtual void NotifyStreamClosed() {}
    // Bytes of content that the receiver does not play as a movie.
    virtual void ReceiveBlock(const uint8_t* bytes, int32_t count) {
        (void)bytes;
        (void)count;
    }
};
