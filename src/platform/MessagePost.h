#pragma once
// Posting records to the main thread: worker threads hand over a message id and a
// record; the main thread takes them in order. The window's queue is one backend; the
// queue here is the one the tests and tools use until the window exists.

#include <cstdint>
#include <deque>
#include <mutex>

constexpr uint32_t kMessageUser = 0x400;

class MessagePost {
public:
    virtual ~MessagePost() = default;
    // False when the message could not be posted (the caller keeps the record).
    virtual bool Post(uint32_t message, void* record) = 0;
};

// A thread-safe queue of posted messages.
class QueuedMessagePost final : public MessagePost {
public:
    struct Message {
        uint32_t id = 0;
        void* record = nullptr;
    };

    bool Post(uint32_t message, void* record) override;
    // The oldest message; false when none waits.
    bool Take(Message* out);
    size_t Pending();

private:
    std::mutex lock;
    std::deque<Message> messages;
};
