#pragma once
// The main thread's message queue. Any thread may post; the main thread takes. At most
// one frame tick waits at a time: the flag is set by the post and cleared by the main
// thread when its tick is done, so a slow tick never fills the queue.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/MessagePost.h"
#include "platform/WindowMessages.h"

class MessageQueue final : public MessagePost {
public:
    // Called on the posting thread, under the queue's lock (it must not post), after
    // each post, so a backend whose loop sleeps elsewhere can wake it.
    using WakeFunction = void (*)(void* user);

    MessageQueue() = default;
    ~MessageQueue() override;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // MessagePost: a worker record; refused after Quit (the caller keeps the record).
    bool Post(uint32_t message, void* record) override;
    bool PostMessage(Message message);
    // A window timer message, unless one for the same timer already waits.
    bool PostTimer(uint32_t timerId);
    // The tick (word parameter 1) unless one is pending; true when it was posted.
    bool PostTick();
    void ClearTickPending() { tickPending.store(false); }
    bool TickPending() const { return tickPending.load(); }
    // Posts the quit message; later posts are refused.
    void PostQuit(int32_t exitCode);

    // The oldest message; false when none waits within timeoutMs (0 = do not wait).
    bool Take(Message* out, uint32_t timeoutMs = 0);
    size_t Pending();

    void SetWake(WakeFunction function, void* user);
    // Frees the records of worker messages that will never be dispatched.
    using RecordDeleter = void (*)(uint32_t message, void* record);
    void SetRecordDeleter(RecordDeleter deleter) { recordDeleter = deleter; }

private:
    bool Push(Message&& message, bool coalesceTimer);

    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Message> messages;
    std::atomic<bool> tickPending{false};
    bool quitting = false;
    WakeFunction wake = nullptr;
    void* wakeUser = nullptr;
    RecordDeleter recordDeleter = nullptr;
};
